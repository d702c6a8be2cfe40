// Choosing and loading subtitle files, and files dropped on the dialog.
#include "subfiles/opening.h"

#include <sys/stat.h>

#include <string>

#include "entries/entry_table.h"
#include "platform/codepage.h"
#include "subfiles/frame_rate.h"
#include "subfiles/reading.h"

namespace subfiles {

namespace {

struct LoadTarget {
  plat::Window dlg;
  int row;
};

void AppendToTable(void* context, const char* start, const char* end, const char* text) {
  auto* target = static_cast<LoadTarget*>(context);
  entries::AppendEntry(target->dlg, target->row, start, end, text);
  ++target->row;
}

}  // namespace

bool ChooseFileToOpen(plat::Window owner, std::string* path) {
  path->clear();
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Open;
  request.owner = owner;
  request.filters = {{"All Files (*.*)", "*.*"}};
  request.defaultExtension = "*.*";
  request.flags = plat::chooser::kExplorer | plat::chooser::kHideReadOnly;
  return plat::ChooseFile(request, path);
}

bool HasSubtitleExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string_view tail = std::string_view(name).substr(name.size() - 4);
  for (const char* ext : {".sub", ".SUB", ".srt", ".SRT", ".txt", ".TXT"}) {
    if (tail == ext) return true;
  }
  return false;
}

void LoadSubtitleFile(plat::Window dlg, const std::string& path) {
  FileKind kind = DetectFileKind(path);
  if (kind == FileKind::Unsupported) {
    plat::MessageBox(dlg, plat::Lit("非対応ﾌｫｰﾏｯﾄです。"), "Message", plat::kMbOk);
    return;
  }
  std::int32_t frameRate = ReadFrameRateValue(dlg);
  if (frameRate == 0) return;
  TextReader reader;
  if (!OpenTextReader(&reader, path)) {
    plat::MessageBox(dlg, plat::Lit("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"), "Message", plat::kMbOk);
    return;
  }
  LoadTarget target{dlg, entries::GetEntryCount(dlg)};
  const bool intoEmptyTable = target.row == 0;
  plat::LockWindowUpdate(dlg);
  ReadOutcome outcome = ReadEntries(&reader, kind, frameRate, AppendToTable, &target);
  CloseTextReader(&reader);
  plat::LockWindowUpdate(nullptr);
  // The table now holds nothing but what the file holds; appended rows (set by
  // AppendEntry) are changes that no file holds yet.
  if (intoEmptyTable) entries::SetUnsavedChanges(dlg, false);
  if (outcome.complete) {
    plat::MessageBox(dlg, plat::Lit("読み込み完了。"), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
  } else {
    // Which line stopped the load, so that the user knows the file was read in part.
    std::string text = std::to_string(outcome.stoppedLine) + plat::Lit("行目で読み込みを中止しました。");
    plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
  }
}

void AcceptDroppedFiles(plat::Window dlg, plat::Drop drop) {
  // A drop replaces the table, so unsaved rows are only given up when the user agrees.
  if (!entries::ConfirmDiscardEntries(dlg)) {
    plat::DragFinish(drop);
    return;
  }
  entries::DeleteAllEntries(dlg);
  if (plat::DropFileCount(drop) >= 1) {
    std::string path = plat::DropFilePath(drop, 0);
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && HasSubtitleExtension(path)) {
      LoadSubtitleFile(dlg, path);
    }
  }
  plat::DragFinish(drop);
}

}  // namespace subfiles
