// The reading rules, their presets, the check of rows against them and the mends.
#include "readability/rules.h"

#include <algorithm>
#include <cstdio>

namespace readability {
namespace {

// Japanese subtitles: 4 characters a second, 13 full-width characters a line;
// English: 17 characters a second, 42 a line, every character counting one. Both
// two lines, between five sixths of a second and seven seconds, two frames apart.
constexpr Preset kPresets[] = {
    {"ja", "日本語字幕 (1秒4文字、1行13文字、2行、間隔2ﾌﾚｰﾑ)", Rules{40, 13, 2, 833, 7000, 2, 0, true}},
    {"en", "英語字幕 (1秒17文字、1行42文字、2行、間隔2ﾌﾚｰﾑ)", Rules{170, 42, 2, 833, 7000, 2, 0, false}},
};

// Division rounded up, for b above zero: 7 / 2 gives 4. For a negative a, truncation toward zero
// already rounds up, so -7 / 2 gives -3.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

std::int64_t Duration(const RowFigures& r) { return r.endMs - r.startMs; }

// The least time the row's text needs at the rules' reading speed, in milliseconds.
std::int64_t ReadingTimeMs(const Rules& rules, const TextMeasure& text) {
  // A speed of zero switches this rule off and would otherwise be a divisor.
  if (rules.cpsTenths == 0) return 0;
  // halves / 2 characters at cpsTenths / 10 a second.
  return CeilDiv(std::int64_t{text.halves} * 5000, rules.cpsTenths);
}

}  // namespace

std::span<const Preset> Presets() { return kPresets; }

// The pointer leads into the static table, so it stays valid and must not be freed; null when no
// preset has the key.
const Preset* FindPreset(std::string_view key) {
  for (const Preset& p : kPresets)
    if (key == p.key) return &p;
  return nullptr;
}

// Finds the key by comparing the figures, so own rules that equal a preset's give that preset's
// key.
std::string PresetKeyOf(const Rules& rules) {
  for (const Preset& p : kPresets)
    if (p.rules == rules) return p.key;
  return kOwnRulesKey;
}

// Rates are in thousandths of a frame a second. A rate in the rules takes precedence over the
// table's; zero leaves the choice to the table.
std::int32_t GapFrameRate(const Rules& rules, std::int32_t tableFrameRate) {
  return rules.gapFrameRate > 0 ? rules.gapFrameRate : tableFrameRate;
}

// Rounded up, so that the gap is not shorter than the frames asked for: 2 frames at 23976 take
// 83.4 ms and give 84. Without a usable rate no gap is required.
std::int64_t LeastGapMs(const Rules& rules, std::int32_t frameRate) {
  if (frameRate <= 0) return 0;
  return CeilDiv(std::int64_t{rules.gapFrames} * 1000000, frameRate);
}

// Tenths of a character a second, rounded up: 26 halves in 3000 ms give 44, or 4.4. Rounding up
// keeps a speed just over the limit from being shown as equal to it. The -1 stands for text with
// no time to read it, which FormatTenths shows as a dash.
std::int64_t ReadingSpeedTenths(const TextMeasure& text, std::int64_t durationMs) {
  if (text.halves == 0) return 0;
  if (durationMs <= 0) return -1;
  return CeilDiv(std::int64_t{text.halves} * 5000, durationMs);
}

bool ReadingSpeedOver(const Rules& rules, const TextMeasure& text, std::int64_t durationMs) {
  if (text.halves == 0 || rules.cpsTenths == 0) return false;
  if (durationMs <= 0) return true;
  // halves / 2 / (ms / 1000) > tenths / 10, without a division.
  return std::int64_t{text.halves} * 5000 > std::int64_t{rules.cpsTenths} * durationMs;
}

// Appends what is wrong with row i, possibly several problems. The row is compared with its
// successor in the span alone, so the rows are expected in display order, and a changed start also
// affects the result for the row before it.
void CheckRow(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows, std::size_t i,
              std::vector<Problem>* out) {
  const RowFigures& r = rows[i];
  const int row = static_cast<int>(i);
  const std::int64_t duration = Duration(r);
  auto add = [&](ProblemKind kind, std::int64_t figure, std::int64_t limit) {
    out->push_back({row, kind, figure, limit});
  };
  if (ReadingSpeedOver(rules, r.text, duration))
    add(ProblemKind::ReadingSpeed, ReadingSpeedTenths(r.text, duration), rules.cpsTenths);
  // Both figure and limit are in halves, as FormatHalves expects: 13 characters make a limit of
  // 26. The wider type keeps the doubling from overflowing.
  if (rules.maxLineChars > 0 && r.text.longestLine > std::uint64_t{rules.maxLineChars} * 2)
    add(ProblemKind::LineLength, r.text.longestLine, std::int64_t{rules.maxLineChars} * 2);
  if (rules.maxLines > 0 && r.text.lines > rules.maxLines) add(ProblemKind::LineCount, r.text.lines, rules.maxLines);
  if (duration < rules.minDurationMs) add(ProblemKind::TooShort, duration, rules.minDurationMs);
  if (rules.maxDurationMs > 0 && duration > rules.maxDurationMs)
    add(ProblemKind::TooLong, duration, rules.maxDurationMs);
  if (i + 1 < rows.size()) {
    const std::int64_t gap = rows[i + 1].startMs - r.endMs;
    const std::int64_t least = LeastGapMs(rules, frameRate);
    // Overlap and narrow gap exclude each other; rows that touch have gap 0 and count as a gap
    // problem when least is above zero.
    if (gap < 0)
      add(ProblemKind::Overlap, -gap, 0);
    else if (gap < least)
      add(ProblemKind::Gap, gap, least);
  }
  if (r.text.halves == 0) add(ProblemKind::Empty, 0, 0);
}

std::vector<Problem> CheckRows(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows) {
  std::vector<Problem> out;
  for (std::size_t i = 0; i < rows.size(); ++i) CheckRow(rules, frameRate, rows, i, &out);
  return out;
}

std::string KindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::ReadingSpeed:
      return "読む速さ";
    case ProblemKind::LineLength:
      return "行が長い";
    case ProblemKind::LineCount:
      return "行が多い";
    case ProblemKind::TooShort:
      return "表示が短い";
    case ProblemKind::TooLong:
      return "表示が長い";
    case ProblemKind::Gap:
      return "間隔が狭い";
    case ProblemKind::Overlap:
      return "次と重なる";
    case ProblemKind::Empty:
      return "空の字幕";
  }
  // The switch has no default, so a compiler can warn about a kind left out; this return serves
  // values outside the enum.
  return "";
}

std::string FormatSeconds(std::int64_t ms) {
  char text[40];
  const char* sign = ms < 0 ? "-" : "";
  // Negating in unsigned arithmetic also works for the smallest 64-bit value. The sign is printed
  // apart because -500 / 1000 would be 0 and lose it: -500 gives "-0.500".
  const std::uint64_t m = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  std::snprintf(text, sizeof text, "%s%llu.%03llu", sign, static_cast<unsigned long long>(m / 1000),
                static_cast<unsigned long long>(m % 1000));
  return text;
}

std::string FormatTenths(std::int64_t tenths) {
  if (tenths < 0) return "—";
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  return text;
}

// Halves back to characters: 27 gives "13.5" and 26 gives "13".
std::string FormatHalves(std::int64_t halves) {
  char text[32];
  std::snprintf(text, sizeof text, halves % 2 ? "%lld.5" : "%lld", static_cast<long long>(halves / 2));
  return text;
}

// The unit follows the kind, so a problem's figure and its limit can both be formatted here.
std::string FormatFigure(ProblemKind kind, std::int64_t value) {
  switch (kind) {
    case ProblemKind::ReadingSpeed:
      return FormatTenths(value) + "文字/秒";
    case ProblemKind::LineLength:
      return FormatHalves(value) + "文字";
    case ProblemKind::LineCount:
      return std::to_string(value) + "行";
    case ProblemKind::TooShort:
    case ProblemKind::TooLong:
      return FormatSeconds(value) + "秒";
    case ProblemKind::Gap:
    case ProblemKind::Overlap:
      return std::to_string(value) + "ms";
    case ProblemKind::Empty:
      return "";
  }
  return "";
}

// ---- Mends ------------------------------------------------------------------

std::vector<EndChange> LengthenShortEnds(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows,
                                         std::span<const std::size_t> chosen) {
  // The mends return new ends and leave rows untouched. Starts do not move, so the changes do not
  // depend on one another or on the order of chosen, whose entries must be valid indices into
  // rows.
  std::vector<EndChange> out;
  const std::int64_t least = LeastGapMs(rules, frameRate);
  for (std::size_t i : chosen) {
    const RowFigures& r = rows[i];
    if (r.text.halves == 0) continue;  // an empty row wants removing, not time
    // The longer of the two needs wins: under the Japanese preset 26 halves need 3250 ms, well
    // above the minimum of 833.
    const std::int64_t need = std::max<std::int64_t>(rules.minDurationMs, ReadingTimeMs(rules, r.text));
    std::int64_t end = r.startMs + need;
    if (rules.maxDurationMs > 0) end = std::min<std::int64_t>(end, r.startMs + rules.maxDurationMs);
    // The next row has the last word. A row starting at 0 that needs 3250 ms, with the next at
    // 3200 and a least gap of 84, ends at 3116. A next row that does not start later sets no
    // bound.
    if (i + 1 < rows.size() && rows[i + 1].startMs > r.startMs) end = std::min(end, rows[i + 1].startMs - least);
    // Lengthens only; a row that is already long enough, or has no room, gets no change.
    if (end > r.endMs) out.push_back({i, end});
  }
  return out;
}

std::vector<EndChange> ShortenOverlaps(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows,
                                       std::span<const std::size_t> chosen) {
  std::vector<EndChange> out;
  const std::int64_t least = LeastGapMs(rules, frameRate);
  for (std::size_t i : chosen) {
    if (i + 1 >= rows.size()) continue;
    const RowFigures& r = rows[i];
    const std::int64_t next = rows[i + 1].startMs;
    if (next >= r.endMs || next < r.startMs) continue;  // no overlap, or the next row starts first
    // Leaves the least gap if the row keeps some time, else ends it where the next one starts.
    // With a gap of 84, a row from 1000 ends at 2416 before one at 2500, but at 1050 before one at
    // 1050.
    const std::int64_t end = next - least > r.startMs ? next - least : next;
    out.push_back({i, end});
  }
  return out;
}

std::vector<EndChange> OpenGaps(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows,
                                std::span<const std::size_t> chosen) {
  std::vector<EndChange> out;
  const std::int64_t least = LeastGapMs(rules, frameRate);
  for (std::size_t i : chosen) {
    if (i + 1 >= rows.size()) continue;
    const RowFigures& r = rows[i];
    const std::int64_t gap = rows[i + 1].startMs - r.endMs;
    // Overlaps are left to ShortenOverlaps, and gaps that are wide enough stay as they are.
    if (gap < 0 || gap >= least) continue;
    const std::int64_t end = rows[i + 1].startMs - least;
    // A row too short to give up the time is left unchanged, since its end would fall at or before
    // its start.
    if (end > r.startMs) out.push_back({i, end});
  }
  return out;
}

// Uses the same test as CheckRow's Empty problem. As MeasureText counts neither spaces nor tags, a
// row holding nothing else is empty too. The indices keep the order of chosen.
std::vector<std::size_t> EmptyRows(std::span<const RowFigures> rows, std::span<const std::size_t> chosen) {
  std::vector<std::size_t> out;
  for (std::size_t i : chosen)
    if (rows[i].text.halves == 0) out.push_back(i);
  return out;
}

}  // namespace readability
