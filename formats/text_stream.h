// Text streams for subtitle files. Reading drops every CR byte wherever it stands,
// and a 0x1A byte ends the data for good; a line is delivered with at most 4095
// bytes, its LF kept, so a longer line arrives in pieces. Writing turns each LF
// into CR LF and writes every other byte, CR included, unchanged; a stream of a
// file with LF line ends writes each LF as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

namespace subfiles {

// One line as the stream delivers it: 4095 bytes, its LF, a zero byte.
constexpr int kLineBufferSize = 4096;

// A thread that reads a large file ahead, or writes it behind, a block at a time
// while the block before is taken apart or the next one fills (text_stream.cpp).
struct BlockWorker;
struct BlockWorkerEnd {
  void operator()(BlockWorker* w) const;
};

struct TextReader {
  int fd = -1;
  char* block = nullptr;  // read buffer of a file stream (null for a memory stream)
  std::unique_ptr<BlockWorker, BlockWorkerEnd> ahead;
  const char* pos = nullptr;
  const char* end = nullptr;
  bool atEnd = false;   // no more data: end of file, or a 0x1A byte was met
  bool failed = false;  // a read of the file failed
  // The line of the file (counted from 1) where the piece that the next ReadLine
  // delivers begins; pieces of one overlong line share its number.
  std::int64_t nextLine = 1;
  std::int64_t lastLine = 0;  // the line of the piece delivered last
  int textLength = 0;         // of the piece delivered last, up to its first zero byte
};

// Writes all n bytes to fd (a write cut short goes on, an interrupted one is tried
// again); false when a write fails or writes nothing.
bool WriteAll(int fd, const char* data, std::size_t size);

// Opens a file for reading; false (nothing to close) when it cannot be opened.
bool OpenTextReader(TextReader* r, const std::string& path);
// A stream over bytes in memory, which must outlive it.
void OpenMemoryReader(TextReader* r, const char* data, std::size_t size);
void CloseTextReader(TextReader* r);
// Reads the next line into line (capacity kLineBufferSize): at most 4095 bytes,
// the LF kept if the line has one within them, then a zero byte. Returns the number
// of bytes, 0 at the end of the data (or after a failed read); textLength tells
// how many of them come before the first zero byte.
int ReadLine(TextReader* r, char* line);

// A line of nothing but spaces and tabs (before its LF, if any).
bool IsBlankLine(std::string_view line);

// The line ends a file's lines have, and a save of it writes.
enum class LineEnds : unsigned char { CrLf, Lf };
// The line ends of a text (as the readers see it, no mark, UTF-16 decoded) from its
// first LF: Lf when no CR stands before it, CrLf otherwise and for a text without one.
LineEnds LineEndsOfText(std::string_view text);

struct TextWriter {
  int fd = -1;
  char* buffer = nullptr;
  std::unique_ptr<BlockWorker, BlockWorkerEnd> behind;
  std::size_t used = 0;
  bool failed = false;              // a write failed; everything after it is dropped
  FileForm form = FileForm::Plain;  // UTF-16: the UTF-8 given is written as UTF-16
  LineEnds lineEnds = LineEnds::CrLf;
};

// Starts with the byte order mark of the form.
void OpenTextWriter(TextWriter* w, int fd, FileForm form = FileForm::Plain, LineEnds lineEnds = LineEnds::CrLf);
// Writes the bytes, each LF as CR LF (as it is with LF line ends; in UTF-16 when
// the form says so).
void WriteText(TextWriter* w, std::string_view text);
// Writes bytes whose line ends are CR LF already and that hold no other LF, as
// they are (each CR LF as LF with LF line ends; in UTF-16 when the form says so):
// the bytes WriteText writes of the same text with LF line ends, without looking
// for them.
void WriteCrLfText(TextWriter* w, std::string_view text);
// The format writers make their lines straight in the buffer of a writer that
// writes bytes as they are given (every form but UTF-16), with its line ends:
// BeginDirect gives the place for up to n bytes (n at most kDirectMost), and
// EndDirect takes those made, up to end. After a failed write they are dropped.
constexpr std::size_t kDirectMost = std::size_t{64} << 10;
inline bool WritesDirect(const TextWriter* w) { return w->form != FileForm::Utf16Le && w->form != FileForm::Utf16Be; }
char* BeginDirect(TextWriter* w, std::size_t n);
inline void EndDirect(TextWriter* w, const char* end) { w->used = static_cast<std::size_t>(end - w->buffer); }
// Writes what is buffered; false when any write of the stream failed.
bool FlushTextWriter(TextWriter* w);
// Frees the buffer; does not close the file.
void CloseTextWriter(TextWriter* w);

}  // namespace subfiles
