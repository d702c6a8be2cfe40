// Choosing and loading subtitle files, and files dropped on the dialog.
#include "subfiles/opening.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/file_text.h"
#include "formats/reading.h"
#include "formats/subtitle_format.h"
#include "subfiles/frame_rate.h"
#include "system/memory_room.h"

namespace subfiles {

namespace {

struct LoadTarget {
  plat::Window dlg = nullptr;
  int row = 0;
  TextConverter* converter = nullptr;       // null when the texts are in the table's encoding already
  CharRules rules = CharRules::SingleByte;  // of the table's encoding, where a converted text is cut
  std::size_t replaced = 0;                 // characters the table's encoding could not hold
  std::size_t cut = 0;                      // converted texts cut to a cell's length
  std::string converted;
};

// The entry's text converted to the table's encoding, cut to a cell's length.
void ConvertEntryText(LoadTarget* target, const EntryTexts& entry) {
  target->converted.clear();
  ConvertText(target->converter, entry.text(), &target->converted, &target->replaced);
  if (target->converted.size() > entries::kTextCellLimit) {
    ++target->cut;
    target->converted.resize(entries::TextCellLength(target->rules, target->converted));
  }
}

// A first reading of a file that is to be converted: how many of its texts grow
// past a cell's length, so that the user is asked before any is cut.
void CountCutTexts(void* context, const EntryTexts& entry) {
  ConvertEntryText(static_cast<LoadTarget*>(context), entry);
}

void AppendToTable(void* context, const EntryTexts& entry) {
  auto* target = static_cast<LoadTarget*>(context);
  if (target->converter != nullptr) {
    ConvertEntryText(target, entry);
    entries::AppendEntry(target->dlg, target->row, entry.start(), entry.end(), target->converted);
  } else {
    entries::AppendEntry(target->dlg, target->row, entry.views);
  }
  ++target->row;
}

// A file may state its frame rate (a MicroDVD file in its first entry,
// {1}{1}23.976): the list then selects that rate, when it holds it, for this load
// and afterwards.
void SelectStatedFrameRate(plat::Window dlg, const SubtitleFormat& format, std::string_view head) {
  if (format.statedFrameRate == nullptr) return;
  const std::string_view rate = format.statedFrameRate(head);
  if (!rate.empty()) SelectFrameRateOfText(dlg, rate);
}

// The file's first bytes read and its encoding found (or the table's taken); its
// format, from its text (null: none).
const SubtitleFormat* FormatOfFile(plat::Window dlg, const std::string& path, const Encoding& tableEncoding,
                                   FileText* text) {
  if (!ReadFileText(path, entries::SettingsOf(dlg).detectEncoding, tableEncoding, text)) return nullptr;
  return DetectFormatOfBytes(text->head.data(), text->head.size());
}

// The run of appends of a load makes room for the rows that a file of this size
// holds at most, as the shortest entries that its format's reader takes, up to 16M rows, and for as many cell bytes as
// the file has. Reserved and not touched, that costs address space rather than memory; rows beyond it grow the storage
// as usual.
struct LoadRoom {
  std::size_t rows;
  std::size_t bytes;
};
LoadRoom RoomForFile(std::uint64_t size, const SubtitleFormat& format) {
  const std::uint64_t shortest = format.shortestEntry;
  return LoadRoom{static_cast<std::size_t>(std::min<std::uint64_t>(size / shortest, std::uint64_t{1} << 24)),
                  static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX))};
}

// Whether a load of the file fits in memory: the room it makes, each row with its
// address, four lengths and a selection byte (32 bytes is room) beside its cells,
// and for UTF-16 the bytes and their UTF-8 text besides (three bytes for each).
bool LoadFitsInMemory(const std::string& path, const FileText& file, const SubtitleFormat& format) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return true;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > UINT64_MAX / 8) return false;
  constexpr std::uint64_t kRowBytes = 32;
  const LoadRoom room = RoomForFile(size, format);
  const bool utf16 = file.encoding.form == FileForm::Utf16Le || file.encoding.form == FileForm::Utf16Be;
  return FitsInMemory(room.bytes + room.rows * kRowBytes + (utf16 ? 3 * size : 0));
}

void BeginAppendingFile(plat::Window dlg, const TextReader& reader, const SubtitleFormat& format) {
  // A stream over a decoded text in memory has all of it in view.
  std::uint64_t size = reader.fd < 0 ? static_cast<std::uint64_t>(reader.end - reader.pos) : 0;
  struct stat st;
  if (reader.fd >= 0 && ::fstat(reader.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    size = static_cast<std::uint64_t>(st.st_size);
  const LoadRoom room = RoomForFile(size, format);
  entries::BeginAppendEntries(dlg, room.rows, room.bytes);
}

void TellTooLarge(plat::Window dlg) { plat::MessageBox(dlg, plat::Lit(kTooLargeMessage), "Message", plat::kMbOk); }

// Before a converting load: when some texts would grow past a cell's length, asks
// whether to load them cut (Cancel loads nothing). True to go on.
bool AskToCutTexts(plat::Window dlg, const std::string& path, FileText* file, const SubtitleFormat& format,
                   std::int32_t frameRate, const Encoding& tableEncoding, LoadTarget* target) {
  TextReader reader;
  if (OpenFileTextReader(path, file, &reader) != ReadResult::Read) return true;  // the load itself then says it failed
  LoadTarget count = *target;
  ReadEntries(&reader, format, frameRate, file->encoding.rules, CountCutTexts, &count);
  CloseTextReader(&reader);
  if (count.cut == 0) return true;
  const std::string question =
      entries::LongTextsText(count.cut, tableEncoding) + plat::Lit("超えた分を切り捨てて読み込みますか？");
  return plat::MessageBox(dlg, question, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOkCancel | plat::kMbDefCancel) == plat::kIdOk;
}

// The load itself (LoadSubtitleFile): false when the file is too large for memory,
// before a byte of it is read or when an allocation fails while the rows go in,
// which leaves the table as it was.
bool LoadFile(plat::Window dlg, const std::string& path) {
  // The table's encoding as the load found it (the load changes it only at its end).
  const Encoding tableEncoding = entries::GetTableEncoding(dlg);
  FileText file;
  const SubtitleFormat* const found = FormatOfFile(dlg, path, tableEncoding, &file);
  if (found == nullptr) {
    plat::MessageBox(dlg, plat::Lit("非対応ﾌｫｰﾏｯﾄです。"), "Message", plat::kMbOk);
    return true;
  }
  const SubtitleFormat& format = *found;
  SelectStatedFrameRate(dlg, format, file.head);
  // Asked of every load, whatever its format.
  std::int32_t frameRate = ReadFrameRateValue(dlg);
  if (frameRate == 0) return true;
  // Before a byte is read: a file larger than memory holds is refused.
  if (!LoadFitsInMemory(path, file, format)) return false;
  // Into an empty table the texts keep the file's bytes and the table takes its
  // encoding; after rows already there they are converted to the table's.
  LoadTarget target;
  target.dlg = dlg;
  target.row = entries::GetEntryCount(dlg);
  target.rules = tableEncoding.rules;
  const bool intoEmptyTable = target.row == 0;
  TextConverter converter;
  if (!intoEmptyTable && !SameEncoding(file.encoding, tableEncoding)) {
    // A pair that iconv does not know converts too: what cannot be converted is
    // replaced and counted, never taken in the wrong encoding.
    OpenTextConverter(&converter, file.encoding, tableEncoding);
    target.converter = &converter;
    if (!AskToCutTexts(dlg, path, &file, format, frameRate, tableEncoding, &target)) {
      CloseTextConverter(&converter);
      return true;
    }
  }
  TextReader reader;
  const ReadResult opened = OpenFileTextReader(path, &file, &reader);
  if (opened != ReadResult::Read) {
    if (target.converter != nullptr) CloseTextConverter(&converter);
    if (opened == ReadResult::TooLarge) return false;
    plat::MessageBox(dlg, plat::Lit("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"), "Message", plat::kMbOk);
    return true;
  }
  // The whole load is one undo step.
  entries::BeginEntryEdit(dlg);
  plat::LockWindowUpdate(dlg);
  ReadOutcome outcome;
  std::string formatData;
  bool failed = false;
  try {
    // The rows go in as one run of appends, shown and announced once at its end.
    BeginAppendingFile(dlg, reader, format);
    // Into an empty table the format keeps what it keeps of the file, for a save to
    // write back.
    outcome =
        ReadEntries(&reader, format, ReadSetup{frameRate, file.encoding.rules, intoEmptyTable ? &formatData : nullptr},
                    AppendToTable, &target);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  CloseTextReader(&reader);
  if (target.converter != nullptr) CloseTextConverter(&converter);
  if (failed) {
    // Nothing of the load stays: its rows go, and the table's file and encoding
    // were not touched yet.
    entries::AbandonAppendEntries(dlg);
    plat::LockWindowUpdate(nullptr);
    entries::EndEntryEdit(dlg);
    return false;
  }
  // The table takes the file's encoding before its rows are shown in it.
  if (intoEmptyTable) {
    entries::SetEntryTableDocument(dlg, std::string(), file.encoding,
                                   entries::FileLayout{nullptr, LineEndsOfText(file.head), std::string()});
  }
  entries::EndAppendEntries(dlg);
  plat::LockWindowUpdate(nullptr);
  // A whole file loaded into an empty table is what the table stands for: nothing
  // is unsaved, and a save in place writes it, in its format. A file read in part is
  // not: saving over it would lose the rest, and so would one with blocks passed
  // over, texts cut or timing lines whose tails the rows do not keep. Rows of
  // another format after the table's file's leave a save in place without a format
  // to write.
  const bool whole = outcome.complete && outcome.skipped == 0 && outcome.cut == 0 && outcome.withTail == 0;
  if (intoEmptyTable && whole) {
    entries::SetEntryTableDocument(dlg, path, file.encoding,
                                   entries::FileLayout{&format, LineEndsOfText(file.head), std::move(formatData)});
    entries::SetUnsavedChanges(dlg, false);
  } else if (!intoEmptyTable && outcome.entries > 0 && &format != entries::EntryTableLayout(dlg).format) {
    entries::MarkEntryTableMerged(dlg);
  }
  entries::EndEntryEdit(dlg);
  std::string text = outcome.complete
                         ? std::string(plat::Lit("読み込み完了。"))
                         // Which line stopped the load, so that the user knows the file was read in part.
                         : std::to_string(outcome.stoppedLine) + plat::Lit("行目で読み込みを中止しました。");
  // Nothing is passed over, cut, replaced or assumed without being said.
  // (Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies in a
  // chain of string additions.)
  if (outcome.skipped > 0) {
    text += '\n';
    text += std::to_string(outcome.skipped);
    text += plat::Lit(" 個の字幕を読めませんでした（最初は ");
    text += std::to_string(outcome.firstSkippedLine);
    text += plat::Lit(" 行目）");
  }
  if (outcome.cut > 0) {
    text += '\n';
    text += std::to_string(outcome.cut);
    text += plat::Lit(" 個の字幕が 2047 バイトを超えたため切り詰めました");
  }
  if (outcome.withTail > 0) {
    text += '\n';
    text += std::to_string(outcome.withTail);
    text += plat::Lit(" 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません");
  }
  target.replaced += file.replaced;
  if (file.assumed) {
    text += '\n';
    text += plat::Lit("文字コードを判別できないため、");
    text += file.encoding.label;
    text += plat::Lit(" として読み込みました。");
  }
  if (target.replaced > 0) {
    text += '\n';
    text += std::to_string(target.replaced);
    text += plat::Lit(" 文字を ? に置き換えました。");
  }
  plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
  return true;
}

}  // namespace

bool ChooseFileToOpen(plat::Window owner, std::string* path, const char* place) {
  path->clear();
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Open;
  request.owner = owner;
  request.filters = {{"All Files (*.*)", "*.*"}};
  request.defaultExtension = "*.*";
  request.flags = plat::chooser::kExplorer | plat::chooser::kHideReadOnly;
  request.place = place;
  return plat::ChooseFile(request, path);
}

bool HasSubtitleExtension(const std::string& name) { return HasFormatExtension(name); }

void LoadSubtitleFile(plat::Window dlg, const std::string& path) {
  // No failed allocation ends the program: the file is too large for this machine.
  bool loaded = false;
  try {
    loaded = LoadFile(dlg, path);
  } catch (const std::bad_alloc&) {
  }
  if (!loaded) TellTooLarge(dlg);
}

void AcceptDroppedFiles(plat::Window dlg, plat::Drop drop) {
  // A drop replaces the table, so unsaved rows are only given up when the user agrees.
  if (!entries::ConfirmDiscardEntries(dlg)) {
    plat::DragFinish(drop);
    return;
  }
  std::string path;
  if (plat::DropFileCount(drop) >= 1) {
    path = plat::DropFilePath(drop, 0);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || !HasSubtitleExtension(path))
      path.clear();
  }
  // A file larger than memory holds is refused before the table is emptied: the
  // rows stay.
  FileText file;
  if (!path.empty()) {
    const SubtitleFormat* format = FormatOfFile(dlg, path, entries::GetTableEncoding(dlg), &file);
    if (format != nullptr && !LoadFitsInMemory(path, file, *format)) {
      TellTooLarge(dlg);
      plat::DragFinish(drop);
      return;
    }
  }
  // Emptying the table and the load are one undo step.
  entries::BeginEntryEdit(dlg);
  entries::DeleteAllEntries(dlg);
  if (!path.empty()) LoadSubtitleFile(dlg, path);
  entries::EndEntryEdit(dlg);
  plat::DragFinish(drop);
}

}  // namespace subfiles
