// Saving the entry table: in place in its file's format, or in the format of the
// output format setting; in either case in the table's encoding and line ends.
#include "subfiles/saving.h"

#include <algorithm>
#include <array>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/reading.h"
#include "formats/text_stream.h"
#include "subfiles/frame_rate.h"
#include "subfiles/replace_file.h"
#include "ui/ids.h"

namespace subfiles {

namespace {

// The table keeps its texts within what the readers take, so that a saved file
// loads back as it was saved.
static_assert(entries::kTextCellLimit == kTextHolderSize - 1);

void WriteSubtitleFile(plat::Window dlg, const std::string& path, const SubtitleFormat& format);

}  // namespace

// The writers take the cells as the table holds them, a run of rows at a time.
void WriteFormatRows(plat::Window dlg, const SubtitleFormat& format, const WriteSetup& setup, int row,
                     std::span<std::string_view> texts, TextWriter* w) {
  entries::GetEntryTextViewRun(dlg, row, texts);
  format.write(w, setup, row, texts);
}

void NameFormatItems(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  const auto formats = SubtitleFormats();
  for (std::size_t i = 0; i < formats.size() && i < static_cast<std::size_t>(ids::kMenuFormatSlots); ++i)
    plat::SetMenuItemText(menu, ids::MenuFormatItem(static_cast<int>(i)), formats[i]->name);
}

void SetOutputFormat(plat::Window dlg, const SubtitleFormat& format) {
  plat::Menu menu = plat::GetMenu(dlg);
  const auto formats = SubtitleFormats();
  for (std::size_t i = 0; i < formats.size() && i < static_cast<std::size_t>(ids::kMenuFormatSlots); ++i)
    plat::CheckMenuItem(menu, ids::MenuFormatItem(static_cast<int>(i)), formats[i] == &format);
  entries::SettingsOf(dlg).outputFormat = &format;
}

bool ChooseFileToSave(plat::Window owner, std::string* path) {
  path->clear();
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Save;
  request.owner = owner;
  // The format that a save writes comes first and gives a name typed without an
  // extension its own, so that a SubRip file is not named x.sub.
  const SubtitleFormat* output = entries::SettingsOf(owner).outputFormat;
  auto filterOf = [](const SubtitleFormat* f) {
    // (Made piece by piece: GCC 12 at -O3 warns falsely of overlapping copies when a
    // string is added to a literal.)
    std::string pattern = "*";
    pattern += f->extensions[0];
    return plat::FileFilter{std::string(f->filterText), pattern};
  };
  request.filters.push_back(filterOf(output));
  for (const SubtitleFormat* format : SubtitleFormats()) {
    if (format != output) request.filters.push_back(filterOf(format));
  }
  request.filters.push_back({"All Files(*.*)", "*.*"});
  request.defaultExtension = request.filters[0].pattern;
  request.flags = plat::chooser::kOverwritePrompt | plat::chooser::kPathMustExist | plat::chooser::kFileMustExist |
                  plat::chooser::kHideReadOnly | plat::chooser::kNoNetworkButton;
  request.place = "save";
  return plat::ChooseFile(request, path);
}

void SaveSubtitleFile(plat::Window dlg, const std::string& path) {
  WriteSubtitleFile(dlg, path, *entries::SettingsOf(dlg).outputFormat);
}

bool SaveToTableFile(plat::Window dlg) {
  const std::string path = entries::EntryTableFile(dlg);
  const SubtitleFormat* format = entries::EntryTableLayout(dlg).format;
  if (path.empty() || format == nullptr || entries::EntryTableMerged(dlg)) return false;
  WriteSubtitleFile(dlg, path, *format);
  return true;
}

namespace {

void WriteSubtitleFile(plat::Window dlg, const std::string& path, const SubtitleFormat& format) {
  const int rows = entries::GetEntryCount(dlg);
  if (rows == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    return;
  }
  WriteSetup setup;
  if (format.countsFrames) {
    setup.frameRate = ReadFrameRateValue(dlg);
    if (setup.frameRate == 0) return;
  }
  // The rows go to a temporary file that replaces the target only when every write
  // and the close succeeded; a failure leaves the old file as it was.
  ReplaceFile file;
  if (!BeginReplaceFile(path, &file)) {
    plat::MessageBox(dlg, plat::Lit("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"), "Message", plat::kMbOk);
    return;
  }
  // In the table's encoding (its byte order mark first, and UTF-16 for its forms) and
  // with its line ends; what the format kept of the table's file is written back
  // when the file is saved in its own format.
  const entries::FileLayout& table = entries::EntryTableLayout(dlg);
  const entries::FileLayout layout{&format, table.lineEnds, table.format == &format ? table.formatData : std::string()};
  setup.fileData = layout.formatData;
  TextWriter writer;
  OpenTextWriter(&writer, file.fd, entries::GetTableEncoding(dlg).form, layout.lineEnds);
  constexpr int kRunRows = 256;
  std::array<std::string_view, 3 * kRunRows> views;
  for (int row = 0; row < rows && !writer.failed; row += kRunRows) {
    const std::span<std::string_view> texts(views.data(), 3 * static_cast<std::size_t>(std::min(kRunRows, rows - row)));
    WriteFormatRows(dlg, format, setup, row, texts, &writer);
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
