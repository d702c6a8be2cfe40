// The reading rules a delivery is checked against, their presets, and what breaks
// them: the problems of a table of rows, and the mends for them. Plain code on
// times and measured texts; no window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "readability/measure.h"

namespace readability {

struct Rules {
  std::uint32_t cpsTenths = 40;        // reading speed: characters a second, in tenths
  std::uint32_t maxLineChars = 13;     // longest line, in characters
  std::uint32_t maxLines = 2;          // most lines
  std::uint32_t minDurationMs = 833;   // shortest duration
  std::uint32_t maxDurationMs = 7000;  // longest duration
  std::uint32_t gapFrames = 2;         // least gap between neighbours, in frames
  std::int32_t gapFrameRate = 0;       // frames a second in thousandths; 0: the table's
  bool halfWidthAsHalf = true;         // a half-width character counts a half (else one)

  std::uint32_t HalfWidthHalves() const { return halfWidthAsHalf ? 1 : 2; }
  bool operator==(const Rules&) const = default;
};

// The presets, by the names the command line and the settings file use.
struct Preset {
  const char* key;    // "ja", "en"
  const char* label;  // UTF-8, as the rules dialog shows it
  Rules rules;
};
std::span<const Preset> Presets();
// The preset of the key, or null.
const Preset* FindPreset(std::string_view key);
// The key of the preset whose figures these are, or "own".
std::string PresetKeyOf(const Rules& rules);
constexpr char kOwnRulesKey[] = "own";

// A row as the check sees it: its times (milliseconds; an unreadable time is
// whatever TimeTextMilliseconds gives) and its measured text.
struct RowFigures {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  TextMeasure text;
};

enum class ProblemKind : std::uint8_t {
  ReadingSpeed,  // too many characters for the time shown
  LineLength,    // a line longer than the longest allowed
  LineCount,     // more lines than allowed
  TooShort,      // shown for less than the shortest duration
  TooLong,       // shown for more than the longest duration
  Gap,           // ends closer to the next row's start than the least gap
  Overlap,       // ends after the next row starts
  Empty,         // no character to read
};
constexpr int kProblemKinds = 8;

struct Problem {
  int row = 0;  // from 0
  ProblemKind kind = ProblemKind::Empty;
  std::int64_t figure = 0;  // the row's figure, in the kind's unit (see FormatFigure)
  std::int64_t limit = 0;   // the rule's, in the same unit
};

// The frame rate the gap is measured at: the rules' own, else the table's.
std::int32_t GapFrameRate(const Rules& rules, std::int32_t tableFrameRate);
// The least gap in milliseconds, rounded up (0 without a frame rate).
std::int64_t LeastGapMs(const Rules& rules, std::int32_t frameRate);

// The reading speed in tenths of a character a second, rounded up so that a
// figure over the limit never shows as the limit; -1 when the text has characters
// and no time to be read in.
std::int64_t ReadingSpeedTenths(const TextMeasure& text, std::int64_t durationMs);
bool ReadingSpeedOver(const Rules& rules, const TextMeasure& text, std::int64_t durationMs);

// Appends the problems of rows[i] (its neighbour rows[i + 1] for the gap and the
// overlap), in the order of the kinds.
void CheckRow(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows, std::size_t i,
              std::vector<Problem>* out);
// Every problem of the rows, row by row.
std::vector<Problem> CheckRows(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows);

// Texts for the list (UTF-8): the kind's name, the figure and the limit in their units.
std::string KindName(ProblemKind kind);
std::string FormatFigure(ProblemKind kind, std::int64_t value);
// Seconds with three decimals ("2.500"), and tenths with one ("4.5"); "—" for -1.
std::string FormatSeconds(std::int64_t ms);
std::string FormatTenths(std::int64_t tenths);
// Halves as characters: "13" or "13.5".
std::string FormatHalves(std::int64_t halves);

// ---- Mends ------------------------------------------------------------------
// Each gives the new end of each row it changes (the start never moves), for the
// rows chosen (indexes in order); a row's neighbour is the next row of the table.
struct EndChange {
  std::size_t row;
  std::int64_t endMs;
};
// Ends too early for the reading speed or the shortest duration are moved later,
// as far as needed and no further than the longest duration allows and than the
// least gap before the next row's start (when the next row starts after this one).
std::vector<EndChange> LengthenShortEnds(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows,
                                         std::span<const std::size_t> chosen);
// An end after the next row's start is moved back to that start, less the least gap
// while that leaves the row some time (else to the start itself).
std::vector<EndChange> ShortenOverlaps(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows,
                                       std::span<const std::size_t> chosen);
// An end closer than the least gap to the next row's start is moved back to leave
// that gap, while the row keeps some time.
std::vector<EndChange> OpenGaps(const Rules& rules, std::int32_t frameRate, std::span<const RowFigures> rows,
                                std::span<const std::size_t> chosen);
// The chosen rows with nothing to read.
std::vector<std::size_t> EmptyRows(std::span<const RowFigures> rows, std::span<const std::size_t> chosen);

}  // namespace readability
