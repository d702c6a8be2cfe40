// The MicroDVD reader steps and writer.
#include "formats/microdvd.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/line_scan.h"
#include "formats/subtitle_format.h"
#include "timetext/time_text.h"

namespace subfiles::microdvd {

namespace {

// The value of up to eight digits that stand in the top bytes of v (byte i of v the
// i-th byte of the text), the bytes below them zero: they read as leading zeros.
// Pairs, fours and the eight combined.
inline std::uint64_t ValueOfTopDigits(std::uint64_t v) {
  v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
  v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
  return (v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}

// The two groups of a line that holds them both within its first 24 bytes, with at
// most eight digits each (every entry of a usual file), read from one look at those
// bytes: the places of both closers are found at once, so the two numbers are worked
// out side by side. False when the line is not such a line; ReadGroups then decides.
// The window may reach past the line where `readable` bytes can be read: the
// second closer must still stand inside the line.
bool ReadGroupsAtOnce(std::string_view line, std::size_t readable, std::uint32_t frames[2], std::size_t* after) {
#if defined(__SSE2__) && defined(__x86_64__)
  if constexpr (std::endian::native == std::endian::little) {
    constexpr int kWindow = 24;
    if (readable < static_cast<std::size_t>(kWindow)) return false;
    const char* p = line.data();
    // A bit a byte of the window: the closers, and the bytes that are no digit (bit
    // 24 stands for the byte after the window, so that every search ends). The upper
    // half of the second piece reads as zero bytes, which are neither.
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i closer = _mm_set1_epi8('}');
    const auto closers = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, closer))) |
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, closer))) << 16;
    auto digits = [](__m128i v) {
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)))));
    };
    const unsigned other = (~(digits(v0) | digits(v1) << 16) & 0xFFFFFFu) | 1u << kWindow;
    // The first opener is byte 0, the first no-digit after it must close the group;
    // the byte after that opens the second, which may not be a closer either.
    if (closers & 1u) return false;
    const int close1 = std::countr_zero(other & ~1u);
    const int open2 = close1 + 1;
    if (open2 >= kWindow || !((closers >> close1) & 1u) || ((closers >> open2) & 1u)) return false;
    const int close2 = std::countr_zero(other & ~((2u << open2) - 1u));
    if (close2 >= kWindow || static_cast<std::size_t>(close2) >= line.size() || !((closers >> close2) & 1u))
      return false;
    const int digits1 = close1 - 1, digits2 = close2 - open2 - 1;
    if (digits1 > 8 || digits2 > 8) return false;
    // Each number from the eight bytes that begin with its digits, the digits moved
    // to the top. The words are taken from the window's registers, not read again:
    // the line was just written by sixteen-byte stores, and a read across two of them
    // would wait until both reach the cache. The second number begins at byte 11 at
    // most (the first has at most eight digits), so its word lies in the window.
    const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v0));
    const auto mid = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v0, v0)));
    const auto hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v1));
    const int start2 = open2 + 1;
    const std::uint64_t word1 = lo >> 8 | mid << 56;
    const std::uint64_t a = start2 < 8 ? lo : mid, b = start2 < 8 ? mid : hi;
    const unsigned shift = 8u * static_cast<unsigned>(start2 & 7);
    const std::uint64_t word2 = shift == 0 ? a : a >> shift | b << (64u - shift);
    frames[0] = digits1 ? static_cast<std::uint32_t>(ValueOfTopDigits(word1 << (8 * (8 - digits1)))) : 0u;
    frames[1] = digits2 ? static_cast<std::uint32_t>(ValueOfTopDigits(word2 << (8 * (8 - digits2)))) : 0u;
    *after = static_cast<std::size_t>(close2) + 1;
    return true;
  }
#endif
  (void)line;
  (void)readable;
  (void)frames;
  (void)after;
  return false;
}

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
      if (digits > 0) value = ValueOfTopDigits(v << (8 * (8 - digits)));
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

// The two groups read a byte run at a time; false when they are not there.
bool ReadGroups(std::string_view line, std::uint32_t frames[2], std::size_t* after) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (int group = 0; group < 2; ++group) {
    // The opener is not examined (but may not be the '}' itself); the first '}'
    // after it closes the group, and only digits stand between them.
    if (p == end || *p == '}') return false;
    ++p;
    if (!ReadFrame(&p, end, &frames[group]) || p == end || *p != '}') return false;
    ++p;
  }
  *after = static_cast<std::size_t>(p - line.data());
  return true;
}

}  // namespace

namespace {

// ".000" to ".999", a byte a character from the lowest: the milliseconds of a time
// text in one look, which a load makes two of for every entry.
constexpr std::array<std::uint32_t, 1000> kMillisecondTexts = [] {
  std::array<std::uint32_t, 1000> texts{};
  for (std::uint32_t i = 0; i < 1000; ++i) {
    texts[i] = std::uint32_t{'.'} | (std::uint32_t{'0'} + i / 100) << 8 | (std::uint32_t{'0'} + i / 10 % 10) << 16 |
               (std::uint32_t{'0'} + i % 10) << 24;
  }
  return texts;
}();

// FormatDotTimeText into a time text buffer (kTimeTextSize bytes): a time below 100
// hours (every time of a usual file) made in two words and stored in two writes,
// the text's 12 bytes and zeros up to byte 16. Every field is worked out of the whole
// count side by side, so that the text waits on few steps after the division.
inline std::size_t PutDotTime(std::uint32_t millis, char* dest) {
  static_assert(entries::kTimeTextSize >= 16);
  if constexpr (std::endian::native == std::endian::little) {
    if (millis < 360000000u) {
      auto pair = [](std::uint32_t v) {
        std::uint16_t digits;
        std::memcpy(&digits, &entries::kDigitPairs[2 * v], 2);
        return std::uint64_t{digits};
      };
      const std::uint32_t hours = millis / 3600000u;
      const std::uint32_t allMinutes = millis / 60000u;
      const std::uint32_t allSeconds = millis / 1000u;
      // "HH:MM:SS" and ".mmm", a byte a character from the lowest.
      const std::uint64_t first = pair(hours) | pair(allMinutes - hours * 60u) << 24 |
                                  pair(allSeconds - allMinutes * 60u) << 48 | std::uint64_t{':'} << 16 |
                                  std::uint64_t{':'} << 40;
      const std::uint64_t second = kMillisecondTexts[millis - allSeconds * 1000u];
      std::memcpy(dest, &first, 8);
      std::memcpy(dest + 8, &second, 8);
      return 12;
    }
  }
  return entries::FormatDotTimeText(millis, dest);
}

// ReadEntryTimes of a line of which `readable` bytes can be read.
bool ReadTimes(std::string_view line, std::size_t readable, const entries::FrameDivider& rate, EntryTimes* times,
               std::size_t* textStart) {
  if (rate.rate <= 0) return false;
  std::uint32_t frames[2];
  std::size_t after = 0;
  if (!ReadGroupsAtOnce(line, readable, frames, &after) && !ReadGroups(line, frames, &after)) return false;
  // floor(frame * 1,000,000 / rate) > kMaxTime, without the division.
  const auto limit = static_cast<std::uint64_t>(scan::kMaxTime + 1) * static_cast<std::uint32_t>(rate.rate);
  if (std::uint64_t{frames[0]} * 1000000u >= limit || std::uint64_t{frames[1]} * 1000000u >= limit) return false;
  times->startLength = PutDotTime(entries::DivideFrame(rate, frames[0]), times->start);
  times->endLength = PutDotTime(entries::DivideFrame(rate, frames[1]), times->end);
  *textStart = after;
  return true;
}

}  // namespace

bool ReadEntryTimes(std::string_view line, const entries::FrameDivider& rate, EntryTimes* times,
                    std::size_t* textStart) {
  return ReadTimes(line, line.size(), rate, times, textStart);
}

std::string_view ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h) {
  std::string_view text = textStart < line.size() ? line.substr(textStart) : std::string_view();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Without a bar and within a text's size, the line's bytes are the text itself.
  if (text.size() < kTextHolderSize && text.find('|') == std::string_view::npos) return text;
  AppendLineText(h, text, true);
  return std::string_view(h->text, static_cast<std::size_t>(h->length));
}

namespace {

// The longest line that TakeUsualLine takes: well inside what ReadLine delivers whole.
constexpr std::size_t kUsualLineMost = 4000;

// The next line of the stream taken straight from its buffer, as ReadLine would
// deliver it, when it is a usual line: it lies whole in the buffer with at least 16
// bytes after it, and no byte of it is below 0x1B but its LF or the CR LF that ends
// it (ReadLine would drop any other CR, stop at 0x1A, or mark a zero byte). The
// line's bytes before its line end are given, and whether a '|' is among them, and
// how many bytes from its start the buffer holds; false (nothing taken) otherwise.
bool TakeUsualLine(TextReader* r, std::string_view* line, bool* bars, std::size_t* readable) {
#if defined(__SSE2__)
  const char* const p = r->pos;
  const std::ptrdiff_t left = r->end - p;
  const __m128i low = _mm_set1_epi8(0x1A);
  const __m128i bar = _mm_set1_epi8('|');
  unsigned barMarks = 0;
  for (std::size_t at = 0;; at += 16) {
    // One byte after the sixteen, for the LF of a CR LF at their end.
    if (left - static_cast<std::ptrdiff_t>(at) < 17 || at > kUsualLineMost) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, low), v)));
    const auto bars16 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, bar)));
    if (marks == 0) {
      barMarks |= bars16;
      continue;
    }
    const int k = std::countr_zero(marks);
    barMarks |= bars16 & ((1u << k) - 1u);
    const std::size_t n = at + static_cast<std::size_t>(k);
    std::size_t next;
    if (p[n] == '\n') {
      next = n + 1;
    } else if (p[n] == '\r' && p[n + 1] == '\n') {
      next = n + 2;
    } else {
      return false;
    }
    r->lastLine = r->nextLine++;
    r->pos = p + next;
    r->textLength = static_cast<int>(n + 1);
    *line = std::string_view(p, n);
    *bars = barMarks != 0;
    *readable = static_cast<std::size_t>(left);
    return true;
  }
#else
  (void)r;
  (void)line;
  (void)bars;
  (void)readable;
  return false;
#endif
}

}  // namespace

ReadOutcome ReadLines(TextReader* r, std::int32_t frameRate, CharRules rules, EntrySink sink, void* context) {
  ReadOutcome out;
  char buffer[kLineBufferSize];
  char start[entries::kTimeTextSize];
  char end[entries::kTimeTextSize];
  TextHolder holder;
  holder.rules = rules;
  const entries::FrameDivider rate = entries::MakeFrameDivider(frameRate);
  for (;;) {
    // A usual line is read where it stands in the stream's buffer; any other, and
    // one that runs on into the next block, through ReadLine.
    std::string_view line;
    bool bars = true;
    std::size_t readable = 0;
    if (TakeUsualLine(r, &line, &bars, &readable)) {
      if (line.empty() || ((line[0] == ' ' || line[0] == '\t') && IsBlankLine(line))) continue;
    } else {
      const int n = ReadLine(r, buffer);
      if (n == 0) {
        out.complete = !r->failed;
        if (!out.complete) out.stoppedLine = r->nextLine;
        return out;
      }
      // Blank by all its bytes; read up to its first zero byte.
      if (IsBlankLine(std::string_view(buffer, static_cast<std::size_t>(n)))) continue;
      line = std::string_view(buffer, static_cast<std::size_t>(r->textLength));
      readable = line.size();
    }
    const std::int64_t entryLine = r->lastLine;
    EntryTimes times{start, end, 0, 0};
    std::size_t textStart = 0;
    // A read that failed inside the entry leaves it incomplete.
    if (!ReadTimes(line, readable, rate, &times, &textStart) || r->failed) {
      out.stoppedLine = entryLine;
      return out;
    }
    std::string_view text;
    if (!bars && line.size() - textStart < kTextHolderSize) {
      text = line.substr(textStart);
    } else {
      ClearText(&holder);
      text = ReadEntryText(line, textStart, &holder);
      out.cut += holder.full;
    }
    sink(context,
         EntryTexts{{std::string_view(start, times.startLength), std::string_view(end, times.endLength), text}, {}});
    ++out.entries;
  }
}

namespace {

// The most bytes of a line: two groups of at most 13 bytes, the text (each byte at
// most one), the line end, and the spare bytes of the eight-byte copies.
std::size_t MostLineBytes(std::string_view text) { return 48 + text.size(); }

// The frame nearest to a time text's time, its usual form read from its fixed places.
std::int32_t NearestFrame(std::string_view timeText, std::int32_t frameRate) {
  const std::int32_t millis = scan::HasFixedTimeDigits(timeText)
                                  ? static_cast<std::int32_t>(scan::FixedTimeMilliseconds(timeText))
                                  : entries::ParseTimeText(timeText);
  return entries::MillisecondsToNearestFrame(millis, frameRate);
}

// The decimal digits of a frame at out, as std::to_chars writes them; up to eight
// digits at once in one word (its byte i the i-th digit), the leading zeros shifted
// out. Up to 12 bytes are written; the end of the digits is returned.
char* PutFrame(char* out, std::int32_t frame) {
  if constexpr (std::endian::native == std::endian::little) {
    if (frame >= 0 && frame < 100000000) {
      const auto v = static_cast<std::uint32_t>(frame);
      // Two halves of four digits in 32-bit lanes, each split into two pairs in
      // 16-bit lanes, each pair into two digits in bytes: each quotient by a
      // multiplication that is exact for the values a lane holds.
      std::uint64_t x = std::uint64_t{v / 10000} | std::uint64_t{v % 10000} << 32;
      std::uint64_t q = (x * 10486 >> 20) & 0x0000007F0000007Full;
      x = q | (x - q * 100) << 16;
      q = (x * 103 >> 10) & 0x000F000F000F000Full;
      x = q | (x - q * 10) << 8;
      const int zeros = x == 0 ? 7 : std::countr_zero(x) / 8;
      const std::uint64_t digits = (x + 0x3030303030303030ull) >> (8 * zeros);
      std::memcpy(out, &digits, 8);
      return out + 8 - zeros;
    }
  }
  return std::to_chars(out, out + 12, frame).ptr;
}

// The line of an entry made at out, ended CR LF or (lf) LF; its end. At most
// MostLineBytes(text) bytes are written, some of them perhaps past the end.
char* MakeLine(char* out, std::string_view start, std::string_view end, std::string_view text, std::int32_t frameRate,
               bool lf) {
  *out++ = '{';
  out = PutFrame(out, NearestFrame(start, frameRate));
  *out++ = '}';
  *out++ = '{';
  out = PutFrame(out, NearestFrame(end, frameRate));
  *out++ = '}';
  // A line break (CR LF, or a lone CR or LF, which a line could not hold either)
  // becomes one '|'; every other byte is written as it is.
  const char* p = text.data();
  const char* const limit = p + text.size();
  // Eight bytes at a time up to the next byte below 0x0E (scan::CopyToLowByte). The
  // output never runs ahead of the text, so the copies stay inside the line's room.
  const bool wordTail = text.size() >= 8;
  while (scan::CopyToLowByte(&p, limit, wordTail, &out)) {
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
  out[0] = lf ? '\n' : '\r';
  out[1] = '\n';
  return out + 2 - static_cast<int>(lf);
}

}  // namespace

void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text,
                std::int32_t frameRate) {
  const std::size_t most = MostLineBytes(text);
  if (WritesDirect(w) && most <= kDirectMost) {
    EndDirect(w, MakeLine(BeginDirect(w, most), start, end, text, frameRate, w->lineEnds == LineEnds::Lf));
    return;
  }
  // Made aside with a CR LF, which the stream turns into its own form: in a buffer of
  // the stack, or for a text longer than a cell's, on the heap.
  char shortLine[48 + kTextHolderSize];
  std::string longLine;
  char* line = shortLine;
  if (most > sizeof shortLine) {
    longLine.resize(most);
    line = longLine.data();
  }
  char* const out = MakeLine(line, start, end, text, frameRate, false);
  WriteCrLfText(w, std::string_view(line, static_cast<std::size_t>(out - line)));
}

void WriteEntries(TextWriter* w, std::span<const std::string_view> texts, std::int32_t frameRate) {
  const bool lf = w->lineEnds == LineEnds::Lf;
  const bool direct = WritesDirect(w);
  for (std::size_t i = 0; i + 3 <= texts.size(); i += 3) {
    const std::string_view start = texts[i], end = texts[i + 1], text = texts[i + 2];
    const std::size_t most = MostLineBytes(text);
    if (direct && most <= kDirectMost) {
      EndDirect(w, MakeLine(BeginDirect(w, most), start, end, text, frameRate, lf));
    } else {
      WriteEntry(w, start, end, text, frameRate);
    }
  }
}

bool IsFirstLine(std::string_view line) {
  // A zero byte ends the line, as in a C string.
  if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos) line = line.substr(0, zero);
  std::size_t pos = 0;
  for (int group = 0; group < 2; ++group) {
    if (pos >= line.size() || line[pos] != '{') return false;
    const std::size_t n = scan::FindFrom(line, pos + 1, '}');
    if (n == 0 || !entries::IsDigitRun(line.data() + pos + 1, static_cast<std::int32_t>(n))) return false;
    pos += n + 2;
  }
  return true;
}

namespace {

bool Probe(const DetectionHead& head) { return IsFirstLine(head.bytes.substr(0, head.lineEnd)); }

// A file may state its frame rate in its first entry, {1}{1}23.976.
std::string_view StatedFrameRate(std::string_view head) {
  constexpr std::string_view kRateEntry = "{1}{1}";
  if (!head.starts_with(kRateEntry)) return {};
  head.remove_prefix(kRateEntry.size());
  const std::size_t lineEnd = head.find_first_of("\r\n");
  if (lineEnd == std::string_view::npos) return {};
  return head.substr(0, lineEnd);
}

ReadOutcome Read(TextReader* r, const ReadSetup& setup, EntrySink sink, void* context) {
  return ReadLines(r, setup.frameRate, setup.rules, sink, context);
}

void Write(TextWriter* w, const WriteSetup& setup, int, std::span<const std::string_view> texts) {
  WriteEntries(w, texts, setup.frameRate);
}

constexpr std::string_view kExtensions[] = {".sub", ".txt"};

}  // namespace

// "{0}{0}" and a LF is the shortest entry.
constinit const SubtitleFormat kFormat{"MicroDVD", "MicroDVD (*.sub)", kExtensions, true, 7,
                                       Probe,      StatedFrameRate,    Read,        Write};

}  // namespace subfiles::microdvd
