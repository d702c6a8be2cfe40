// Helpers shared by the subtitle file tests.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"
#include "entries/table_encoding.h"
#include "formats/microdvd.h"
#include "formats/reading.h"
#include "formats/subrip.h"
#include "formats/subtitle_format.h"

namespace subfiles_test {

// The formats of the table, as the tests name them.
inline const subfiles::SubtitleFormat* const kMicroDvd = &subfiles::microdvd::kFormat;
inline const subfiles::SubtitleFormat* const kSubRip = &subfiles::subrip::kFormat;

struct Entry {
  std::string start, end, text;
  bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.start << ", " << e.end << ", \"" << e.text << "\"}";
}

struct Loaded {
  std::vector<Entry> entries;
  subfiles::ReadOutcome outcome;
};

inline void Collect(void* context, const subfiles::EntryTexts& e) {
  static_cast<std::vector<Entry>*>(context)->push_back(
      {std::string(e.start()), std::string(e.end()), std::string(e.text())});
}

// Reads bytes held in memory as a file of the given kind, by default in the
// system code page's character rules.
inline Loaded ReadBytes(const subfiles::SubtitleFormat* format, const std::string& bytes,
                        std::int32_t frameRate = 29971, subfiles::CharRules rules = entries::SystemEncoding().rules) {
  Loaded out;
  subfiles::TextReader r;
  subfiles::OpenMemoryReader(&r, bytes.data(), bytes.size());
  out.outcome = subfiles::ReadEntries(&r, *format, frameRate, rules, Collect, &out.entries);
  subfiles::CloseTextReader(&r);
  return out;
}

// The standard encoding of the menu's name.
inline const subfiles::Encoding& Standard(const char* label) {
  for (const subfiles::Encoding& e : subfiles::StandardEncodings()) {
    if (e.label == label) return e;
  }
  ADD_FAILURE() << "no standard encoding " << label;
  return subfiles::StandardEncodings()[0];
}

// UTF-8 text in a standard encoding's file form: converted, every character held,
// UTF-16 coded, its mark first.
inline std::string FileBytes(const char* label, const std::string& utf8) {
  const subfiles::Encoding& e = Standard(label);
  std::size_t replaced = 0;
  std::string bytes = subfiles::ConvertText(utf8, Standard("UTF-8"), e, &replaced);
  EXPECT_EQ(replaced, 0u) << label;
  if (e.form == subfiles::FileForm::Utf16Le || e.form == subfiles::FileForm::Utf16Be) {
    bytes = subfiles::EncodeUtf16(bytes, e.form == subfiles::FileForm::Utf16Be);
  }
  return std::string(subfiles::ByteOrderMark(e.form)) + bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Sets a file's modification time (seconds since the epoch), as if written then.
inline void SetWrittenAt(const std::string& path, std::int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kirvo-subfiles-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace subfiles_test
