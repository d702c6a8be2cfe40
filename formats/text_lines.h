// The lines of a subtitle text: the one rule by which the SubRip writer saves a
// text, the muxer burns it in and the preview shows it, so that the three never
// differ.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace subfiles {

// The lines of a text, in turn, all of them: the table keeps its cells within a
// text holder's size, and what is saved is what it holds. Each CR LF, lone CR and lone LF ends a
// line, and empty lines are left out (an empty line would end a SubRip block for
// every reader): so every run of CR and LF bytes stands between two lines.
class TextLines {
 public:
  explicit TextLines(std::string_view text) {
    p_ = text.data();
    end_ = p_ + text.size();
  }
  // The next line (never empty); false when none is left.
  bool Next(std::string_view* line) {
    while (p_ < end_ && IsBreak(*p_)) ++p_;
    if (p_ == end_) return false;
    const char* const start = p_;
    while (p_ < end_ && !IsBreak(*p_)) ++p_;
    *line = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

 private:
  static bool IsBreak(char c) { return c == '\r' || c == '\n'; }
  const char* p_;
  const char* end_;
};

// The lines joined with LF, in the text's own encoding: the text that the muxer and
// the preview turn into UTF-8 and then into libass's form.
inline std::string JoinedTextLines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  TextLines lines(text);
  for (std::string_view line; lines.Next(&line);) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

}  // namespace subfiles
