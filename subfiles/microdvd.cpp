// The MicroDVD reader steps and writer.
#include "subfiles/microdvd.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "entries/time_text.h"
#include "subfiles/line_scan.h"

namespace subfiles::microdvd {

namespace {

// The value of the run of digits at *at (before end), *at moved past it; false when
// the value does not fit in a signed 32-bit integer. A run of up to seven digits
// followed by another byte (as every frame of a real file is) is read eight bytes
// at a time.
bool ReadFrame(const char** at, const char* end, std::uint32_t* frame) {
  const char* p = *at;
  if (end - p >= 8) {
    const std::uint64_t v = scan::LoadWord(p);
    // Byte i of v is p[i]. A byte is a digit when its high nibble is 3 and stays 3
    // with 6 added; a carry out of a byte reaches only the bytes after it, so the
    // lowest byte marked here is the first that is no digit.
    constexpr std::uint64_t kHighs = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t kThrees = 0x3030303030303030ull;
    const std::uint64_t other = ((v & kHighs) ^ kThrees) | (((v + 0x0606060606060606ull) & kHighs) ^ kThrees);
    if (other != 0) {
      const int digits = std::countr_zero(other) / 8;
      std::uint64_t value = 0;
      if (digits > 0) {
        // The digits moved to the top bytes, the bytes below them read as leading
        // zeros; then pairs, fours and the eight combined.
        value = v << (8 * (8 - digits));
        value = (value & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
        value = (value & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
        value = (value & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
      }
      *frame = static_cast<std::uint32_t>(value);
      *at = p + digits;
      return true;
    }
  }
  std::size_t pos = 0;
  std::int32_t value = 0;
  if (!scan::ReadDigits(std::string_view(p, static_cast<std::size_t>(end - p)), &pos, &value)) return false;
  *frame = static_cast<std::uint32_t>(value);
  *at = p + pos;
  return true;
}

}  // namespace

bool ReadEntryTimes(std::string_view line, const entries::FrameDivider& rate, EntryTimes* times,
                    std::size_t* textStart) {
  if (rate.rate <= 0) return false;
  const char* p = line.data();
  const char* const end = p + line.size();
  for (int group = 0; group < 2; ++group) {
    // The opener is not examined (but may not be the '}' itself); the first '}'
    // after it closes the group, and only digits stand between them.
    if (p == end || *p == '}') return false;
    ++p;
    std::uint32_t frame = 0;
    if (!ReadFrame(&p, end, &frame) || p == end || *p != '}') return false;
    // floor(frame * 1,000,000 / rate) > kMaxTime, without the division.
    const auto limit = static_cast<std::uint64_t>(scan::kMaxTime + 1) * static_cast<std::uint32_t>(rate.rate);
    if (std::uint64_t{frame} * 1000000u >= limit) return false;
    const std::uint32_t ms = entries::DivideFrame(rate, frame);
    if (group == 0)
      times->startLength = entries::FormatDotTimeText(ms, times->start);
    else
      times->endLength = entries::FormatDotTimeText(ms, times->end);
    ++p;
  }
  *textStart = static_cast<std::size_t>(p - line.data());
  return true;
}

std::string_view ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h) {
  std::string_view text = textStart < line.size() ? line.substr(textStart) : std::string_view();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Without a bar and within a text's size, the line's bytes are the text itself.
  if (text.size() < kTextHolderSize && text.find('|') == std::string_view::npos) return text;
  AppendLineText(h, text, true);
  return std::string_view(h->text, static_cast<std::size_t>(h->length));
}

void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text,
                std::int32_t frameRate) {
  // Each text is taken as a cell read into a text holder would hold it.
  constexpr std::size_t kCut = kTextHolderSize - 1;
  // Two groups of at most 13 bytes, the text (each byte at most one), CR LF.
  char line[32 + kTextHolderSize];
  char* out = line;
  *out++ = '{';
  out = std::to_chars(out, out + 12,
                      entries::MillisecondsToNearestFrame(entries::ParseTimeText(start.substr(0, kCut)), frameRate))
            .ptr;
  *out++ = '}';
  *out++ = '{';
  out = std::to_chars(out, out + 12,
                      entries::MillisecondsToNearestFrame(entries::ParseTimeText(end.substr(0, kCut)), frameRate))
            .ptr;
  *out++ = '}';
  // A line break (CR LF, or a lone CR or LF, which a line could not hold either)
  // becomes one '|'; every other byte is written as it is.
  text = text.substr(0, kCut);
  const char* p = text.data();
  const char* const limit = p + text.size();
  while (p < limit) {
    // Eight bytes at a time while none is below 0x0E (CR and LF are, and so are a
    // tab and a few other control bytes), each word copied whole; the output never
    // runs ahead of the text, so the copy stays inside the line.
    if (limit - p >= 8) {
      const std::uint64_t v = scan::LoadWord(p);
      std::memcpy(out, p, 8);
      const std::uint64_t low = scan::MarkBytesBelow(v, 0x0E);
      if (low == 0) {
        p += 8;
        out += 8;
        continue;
      }
      const int k = std::countr_zero(low) / 8;
      p += k;
      out += k;
    }
    const char c = *p++;
    if (c == '\r') {
      *out++ = '|';
      if (p < limit && *p == '\n') ++p;
    } else if (c == '\n') {
      *out++ = '|';
    } else {
      *out++ = c;
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  WriteCrLfText(w, std::string_view(line, static_cast<std::size_t>(out - line)));
}

}  // namespace subfiles::microdvd
