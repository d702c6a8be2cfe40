#include "subfiles/writing.h"

#include <charconv>
#include <cstring>

#include "entries/entry_table.h"
#include "entries/time_text.h"

namespace subfiles {

namespace {

constexpr int kCellCapacity = 2048;

// "%02d:%02d:%02d,%03d" of the fields of a time text, taken as ParseTimeText reads
// them (not summed and split again: a minute field of 75 is written 75).
char* PutSubRipTime(char* out, const char* timeText) {
  entries::TimeFields t = entries::ParseTimeFields(timeText);
  out = entries::WritePaddedNumber(out, t.hours, 2);
  *out++ = ':';
  out = entries::WritePaddedNumber(out, t.minutes, 2);
  *out++ = ':';
  out = entries::WritePaddedNumber(out, t.seconds, 2);
  *out++ = ',';
  return entries::WritePaddedNumber(out, t.millis, 3);
}

}  // namespace

void WriteMicroDvdEntry(TextWriter* w, const char* start, const char* end, const char* text,
                        std::int32_t frameRate) {
  // Two groups of at most 13 bytes, the text (each byte at most one), the LF.
  char line[32 + kCellCapacity];
  char* out = line;
  *out++ = '{';
  auto res = std::to_chars(out, out + 12, entries::MillisecondsToNearestFrame(entries::ParseTimeText(start), frameRate));
  out = res.ptr;
  *out++ = '}';
  *out++ = '{';
  res = std::to_chars(out, out + 12, entries::MillisecondsToNearestFrame(entries::ParseTimeText(end), frameRate));
  out = res.ptr;
  *out++ = '}';
  // A line break (CR LF, or a lone CR or LF, which a line could not hold either)
  // becomes one '|'; every other byte is written as it is.
  const std::size_t length = std::strlen(text);
  const std::size_t room = static_cast<std::size_t>(line + sizeof line - 1 - out);
  for (std::size_t i = 0; i < length && i < room; ++i) {
    char c = text[i];
    if (c == '\r') {
      *out++ = '|';
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      *out++ = '|';
    } else {
      *out++ = c;
    }
  }
  *out++ = '\n';
  WriteText(w, std::string_view(line, static_cast<std::size_t>(out - line)));
}

void WriteSubRipEntry(TextWriter* w, int index, const char* start, const char* end, const char* text) {
  // The block is made in one buffer: the index and timing lines (at most 16 + 2 x 47
  // bytes), then the text, which grows by at most one LF per line.
  char block[192 + 2 * kCellCapacity];
  char* out = std::to_chars(block, block + 16, index).ptr;
  *out++ = '\n';
  out = PutSubRipTime(out, start);
  std::memcpy(out, " --> ", 5);
  out += 5;
  out = PutSubRipTime(out, end);
  *out++ = '\n';

  // Each line break of the text (CR LF, a lone CR or a lone LF) ends a line; an
  // empty line would end the block for every reader, so empty lines are left out.
  // An empty text stays one empty line, which reads back as an empty text.
  char* const textStart = out;
  const char* p = text;
  const char* const limit = text + kCellCapacity - 1;  // a text longer than a cell is cut
  while (p < limit && *p != '\0') {
    const char* q = p;
    while (q < limit && *q != '\0' && *q != '\r' && *q != '\n') ++q;
    if (q > p) {
      std::memcpy(out, p, static_cast<std::size_t>(q - p));
      out += q - p;
      *out++ = '\n';
    }
    if (q < limit && *q == '\r' && q + 1 < limit && q[1] == '\n') ++q;
    p = q < limit && *q != '\0' ? q + 1 : q;
  }
  if (out == textStart) *out++ = '\n';
  *out++ = '\n';
  WriteText(w, std::string_view(block, static_cast<std::size_t>(out - block)));
}

namespace {

// The three cells of a row, as each writer reads them (capacity 2048 each).
struct RowCells {
  char start[kCellCapacity];
  char end[kCellCapacity];
  char text[kCellCapacity];
};

void ReadRowCells(plat::Window dlg, int row, RowCells* cells) {
  entries::GetEntryText(dlg, row, entries::kStartColumn, cells->start, kCellCapacity);
  entries::GetEntryText(dlg, row, entries::kEndColumn, cells->end, kCellCapacity);
  entries::GetEntryText(dlg, row, entries::kTextColumn, cells->text, kCellCapacity);
}

}  // namespace

void WriteMicroDvdRow(plat::Window dlg, int row, TextWriter* w, std::int32_t frameRate) {
  RowCells cells;
  ReadRowCells(dlg, row, &cells);
  WriteMicroDvdEntry(w, cells.start, cells.end, cells.text, frameRate);
}

void WriteSubRipRow(plat::Window dlg, int row, TextWriter* w) {
  RowCells cells;
  ReadRowCells(dlg, row, &cells);
  WriteSubRipEntry(w, row + 1, cells.start, cells.end, cells.text);
}

}  // namespace subfiles
