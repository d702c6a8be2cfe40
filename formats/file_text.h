// The text of a subtitle file as the readers see it: its encoding found (or the one
// given), a byte order mark left out, UTF-16 decoded to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "formats/text_stream.h"

namespace subfiles {

struct FileText {
  Encoding encoding;     // what the file's bytes are in (the texts the readers give are held so)
  std::string head;      // the text's first bytes (after the mark, UTF-16 decoded), 64 KiB of the file
  std::size_t skip = 0;  // bytes of the file before its text: the byte order mark
  std::string decoded;   // the whole text of a UTF-16 file, made by OpenFileTextReader
  // The bytes told no encoding that holds them: the encoding is the one that keeps
  // every byte (BytePreservingEncoding), which the user is told of.
  bool assumed = false;
  // Characters of a UTF-16 file that were none (an unpaired surrogate, an odd last
  // byte), each '?' in the decoded text; counted by OpenFileTextReader.
  std::size_t replaced = 0;
};

// The encoding of a file whose first bytes are given: with detect, the one
// DetectEncoding finds, else fallback (in its plain form, as the file has no mark)
// when the bytes are valid in it, else BytePreservingEncoding (*assumed set, when
// given); without detect, fallback.
Encoding FileEncoding(std::string_view head, bool detect, const Encoding& fallback, bool* assumed = nullptr);
// The text of a file's bytes in its encoding as the readers see it: the byte order
// mark of its form left out, UTF-16 decoded to UTF-8 (what is no character counted
// in *replaced, when given).
std::string FileTextOfBytes(std::string_view bytes, const Encoding& encoding, std::size_t* replaced = nullptr);

// Reads the first bytes of the file, without waiting on a pipe or device. With
// detect, the encoding is the one DetectEncoding finds, else fallback; without, it
// is fallback. False when the file cannot be opened or read.
bool ReadFileText(const std::string& path, bool detect, const Encoding& fallback, FileText* text);
enum class ReadResult { Read, Failed, TooLarge };
// The whole of a regular file, as long as it was when opened, without waiting on a
// pipe. TooLarge, before a byte is read, when perByte bytes for each byte of the
// file do not fit in memory (FitsInMemory): the caller counts in what it makes of
// them. Failed when it cannot be opened or read, or is no regular file.
ReadResult ReadWholeFile(const std::string& path, std::string* out, std::uint64_t perByte = 1);
// Opens a text stream over the file's text (the whole file is read and decoded
// when it is UTF-16, TooLarge when that does not fit in memory). Failed when the
// file cannot be opened or read.
ReadResult OpenFileTextReader(const std::string& path, FileText* text, TextReader* r);

}  // namespace subfiles
