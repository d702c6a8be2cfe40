// Saving the entry table: in place in its file's format, or in the format of the
// output format setting; in either case in the table's encoding and line ends.
#include "subfiles/saving.h"

#include <algorithm>
#include <array>

#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "encoding/codepage.h"
#include "subfiles/frame_rate.h"
#include "subfiles/replace_file.h"
#include "formats/microdvd.h"
#include "formats/reading.h"
#include "formats/subrip.h"
#include "formats/text_stream.h"

namespace subfiles {

namespace {

// The table keeps its texts within what the readers take, so that a saved file
// loads back as it was saved.
static_assert(entries::kTextCellLimit == kTextHolderSize - 1);

void WriteSubtitleFile(plat::Window dlg, const std::string& path, FileKind format);

}  // namespace

// The writers take the cells as the table holds them, a run of rows at a time.
void WriteMicroDvdRows(plat::Window dlg, int row, std::span<std::string_view> texts, TextWriter* w,
                       std::int32_t frameRate) {
  entries::GetEntryTextViewRun(dlg, row, texts);
  microdvd::WriteEntries(w, texts, frameRate);
}

void WriteSubRipRows(plat::Window dlg, int row, std::span<std::string_view> texts, TextWriter* w) {
  entries::GetEntryTextViewRun(dlg, row, texts);
  subrip::WriteEntries(w, row + 1, texts);
}

bool ChooseFileToSave(plat::Window owner, std::string* path) {
  path->clear();
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Save;
  request.owner = owner;
  // The format that a save writes comes first and gives a name typed without an
  // extension its own, so that a SubRip file is not named x.sub.
  const plat::FileFilter microDvd{"MicroDVD (*.sub)", "*.sub"};
  const plat::FileFilter subRip{"SubRib (*.srt)", "*.srt"};
  if (entries::SettingsOf(owner).outputFormat == FileKind::SubRip) {
    request.filters = {subRip, microDvd, {"All Files(*.*)", "*.*"}};
  } else {
    request.filters = {microDvd, subRip, {"All Files(*.*)", "*.*"}};
  }
  request.defaultExtension = request.filters[0].pattern;
  request.flags = plat::chooser::kOverwritePrompt | plat::chooser::kPathMustExist | plat::chooser::kFileMustExist |
                  plat::chooser::kHideReadOnly | plat::chooser::kNoNetworkButton;
  request.place = "save";
  return plat::ChooseFile(request, path);
}

void SaveSubtitleFile(plat::Window dlg, const std::string& path) {
  WriteSubtitleFile(dlg, path, entries::SettingsOf(dlg).outputFormat);
}

bool SaveToTableFile(plat::Window dlg) {
  const std::string path = entries::EntryTableFile(dlg);
  const FileKind kind = entries::EntryTableLayout(dlg).kind;
  if (path.empty() || kind == FileKind::Unsupported || entries::EntryTableMerged(dlg)) return false;
  WriteSubtitleFile(dlg, path, kind);
  return true;
}

namespace {

void WriteSubtitleFile(plat::Window dlg, const std::string& path, FileKind format) {
  const int rows = entries::GetEntryCount(dlg);
  if (rows == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    return;
  }
  std::int32_t frameRate = 0;
  if (format == FileKind::MicroDvd) {
    frameRate = ReadFrameRateValue(dlg);
    if (frameRate == 0) return;
  }
  // The rows go to a temporary file that replaces the target only when every write
  // and the close succeeded; a failure leaves the old file as it was.
  ReplaceFile file;
  if (!BeginReplaceFile(path, &file)) {
    plat::MessageBox(dlg, plat::Lit("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"), "Message", plat::kMbOk);
    return;
  }
  // In the table's encoding (its byte order mark first, and UTF-16 for its forms) and
  // with its line ends.
  const entries::FileLayout layout{format, entries::EntryTableLayout(dlg).lineEnds};
  TextWriter writer;
  OpenTextWriter(&writer, file.fd, entries::GetTableEncoding(dlg).form, layout.lineEnds);
  constexpr int kRunRows = 256;
  std::array<std::string_view, 3 * kRunRows> views;
  for (int row = 0; row < rows && !writer.failed; row += kRunRows) {
    const std::span<std::string_view> texts(views.data(), 3 * static_cast<std::size_t>(std::min(kRunRows, rows - row)));
    if (format == FileKind::SubRip) {
      WriteSubRipRows(dlg, row, texts, &writer);
    } else {
      WriteMicroDvdRows(dlg, row, texts, &writer, frameRate);
    }
  }
  bool ok = FlushTextWriter(&writer);
  CloseTextWriter(&writer);
  if (ok) {
    ok = CommitReplaceFile(&file);
  } else {
    AbortReplaceFile(&file);
  }
  if (!ok) {
    plat::MessageBox(dlg, plat::Lit("保存に失敗しました。"), "Message", plat::kMbOk);
    return;
  }
  // The saved file is the table's from now on: a save in place writes it, in the
  // format just written.
  entries::SetEntryTableDocument(dlg, path, entries::GetTableEncoding(dlg), layout);
  entries::SetUnsavedChanges(dlg, false);
  plat::MessageBox(dlg, plat::Lit("保存完了。"), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
}

}  // namespace

}  // namespace subfiles
