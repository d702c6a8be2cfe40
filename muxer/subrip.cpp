#include "muxer/subrip.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace muxer {
namespace {

constexpr std::size_t kLineCapacity = 4095;  // bytes per line read, the LF included
constexpr std::size_t kTextCapacity = 2047;  // bytes of one text, line breaks as CR LF
constexpr std::uint64_t kFieldMax = 1000000000;  // a digit field saturates here

// The file as a text stream gives it: CR dropped everywhere, the data ends at 0x1A.
std::string TextStreamBytes(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') out.push_back(c);
  }
  return out;
}

// Lines of at most 4095 bytes, each with its LF when it has one; a longer line
// arrives in pieces. Counts file lines for messages.
class LineReader {
 public:
  explicit LineReader(std::string_view data) : data_(data) {}
  // False at the end of the data.
  bool Next(std::string_view* line) {
    if (pos_ >= data_.size()) return false;
    if (pos_ > 0 && data_[pos_ - 1] == '\n') ++lineNo_;
    std::size_t limit = std::min(data_.size(), pos_ + kLineCapacity);
    std::size_t end = pos_;
    while (end < limit && data_[end] != '\n') ++end;
    if (end < limit) ++end;  // keep the LF
    *line = data_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
  int LineNumber() const { return lineNo_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  int lineNo_ = 1;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\n') return false;
  }
  return true;
}

// One digit field up to its delimiter: at least one digit, nothing else.
bool ReadField(std::string_view line, std::size_t* place, char delim, std::uint64_t* value) {
  std::size_t d = line.find(delim, *place);
  if (d == std::string_view::npos || d == *place) return false;
  std::uint64_t v = 0;
  for (std::size_t i = *place; i < d; ++i) {
    if (!IsDigit(line[i])) return false;
    v = std::min<std::uint64_t>(kFieldMax, v * 10 + static_cast<unsigned>(line[i] - '0'));
  }
  *value = v;
  *place = d + 1;
  return true;
}

bool ReadTime(std::string_view line, std::size_t* place, char last, std::int64_t* ms) {
  const char delims[4] = {':', ':', ',', last};
  std::uint64_t f[4];
  for (int i = 0; i < 4; ++i) {
    if (!ReadField(line, place, delims[i], &f[i])) return false;
  }
  *ms = static_cast<std::int64_t>(f[0] * 3600000 + f[1] * 60000 + f[2] * 1000 + f[3]);
  return true;
}

bool ParseTimingLine(std::string_view line, SubEntry* e) {
  std::size_t place = 0;
  if (!ReadTime(line, &place, ' ', &e->startMs)) return false;
  std::size_t sep = line.find(' ', place);  // the separator's bytes are not looked at
  if (sep == std::string_view::npos || sep == place) return false;
  place = sep + 1;
  return ReadTime(line, &place, '\n', &e->endMs);
}

std::size_t CharLength(std::string_view s, std::size_t i, bool utf8) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (utf8) {
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
  } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
    n = 2;
  }
  return std::min(n, s.size() - i);
}

// Builds one text as the editor's 2048-byte holder keeps it: a text that would grow
// past 2047 bytes is cut there, never inside a character or a line break.
class TextBuilder {
 public:
  explicit TextBuilder(bool utf8) : utf8_(utf8) {}
  void AppendLine(std::string_view bytes) {
    if (full_) return;
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t n = CharLength(bytes, i, utf8_);
      if (used_ + n > kTextCapacity) {
        full_ = true;
        return;
      }
      text_.append(bytes.substr(i, n));
      used_ += n;
      i += n;
    }
  }
  void AppendBreak() {
    if (full_) return;
    if (used_ + 2 > kTextCapacity) {
      full_ = true;
      return;
    }
    text_.push_back('\n');
    used_ += 2;
  }
  std::string Take() { return std::move(text_); }

 private:
  bool utf8_;
  bool full_ = false;
  std::size_t used_ = 0;
  std::string text_;
};

std::string_view WithoutLf(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// CP932 to UTF-8; a byte that does not convert becomes '?'.
std::string Cp932ToUtf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  out.resize(in.size() * 3 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: three bytes per input byte suffice
    // EILSEQ or EINVAL: skip one byte.
    ++src;
    --srcLeft;
    if (dstLeft > 0) {
      *dst++ = '?';
      --dstLeft;
    }
  }
  out.resize(out.size() - dstLeft);
  iconv_close(cd);
  return out;
}

// The length of the valid UTF-8 character at s[i], or 0.
std::size_t Utf8CharAt(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

// A text declared UTF-8 by its byte order mark may still hold bytes that are not:
// each such byte becomes '?', so that libass is given valid text only.
std::string ValidUtf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = Utf8CharAt(in, i);
    if (n == 0) {
      out.push_back('?');
      ++i;
    } else {
      out.append(in, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = Utf8CharAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

SubRipResult ParseSubRip(std::string_view raw) {
  SubRipResult r;
  bool bom = raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) raw.remove_prefix(3);
  std::string data = TextStreamBytes(raw);
  bool utf8 = bom || IsValidUtf8(data);
  r.encoding = utf8 ? "UTF-8" : "CP932";

  LineReader lines(data);
  std::string_view line;
  for (;;) {
    // Blank lines before a block are skipped; the end of the data ends the file.
    bool more;
    while ((more = lines.Next(&line)) && IsBlank(line)) {
    }
    if (!more) break;
    int blockLine = lines.LineNumber();
    auto fail = [&] {
      r.failedLine = blockLine;
      r.entries.clear();
      return r;
    };
    // Index line: digits only, then its LF.
    std::size_t lf = line.find('\n');
    if (lf == std::string_view::npos || lf == 0) return fail();
    for (std::size_t i = 0; i < lf; ++i) {
      if (!IsDigit(line[i])) return fail();
    }
    SubEntry e;
    if (!lines.Next(&line) || !ParseTimingLine(line, &e)) return fail();
    // Text lines up to an empty line. The first line is always text, even when empty;
    // the end of the data after the text ends the block too.
    TextBuilder text(utf8);
    if (lines.Next(&line)) {
      text.AppendLine(WithoutLf(line));
      while (lines.Next(&line) && line != "\n") {
        text.AppendBreak();
        text.AppendLine(WithoutLf(line));
      }
    }
    e.text = text.Take();
    e.text = utf8 ? ValidUtf8(e.text) : Cp932ToUtf8(e.text);
    r.entries.push_back(std::move(e));
  }
  if (r.entries.empty()) return r;  // no block at all
  r.ok = true;
  return r;
}

}  // namespace muxer
