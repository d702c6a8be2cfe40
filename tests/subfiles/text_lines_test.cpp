// The lines of a subtitle text, as the SubRip writer saves them and the muxer and the
// preview show them: every kind of line break, empty lines, and long texts whole.
#include "formats/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const std::string& text) {
  Lines lines;
  subfiles::TextLines split(text);
  for (std::string_view line; split.Next(&line);) lines.emplace_back(line);
  return lines;
}

TEST(TextLines, EveryBreakEndsALineAndEmptyLinesAreLeftOut) {
  const std::string x2046(2046, 'x'), x2047(2047, 'x');
  const struct {
    const char* name;
    std::string text;
    Lines lines;
  } cases[] = {
      {"one line", "Hello", {"Hello"}},
      {"CR LF", "Hello\r\nWorld", {"Hello", "World"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"lone LF", "a\nb", {"a", "b"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "b"}},
      {"all kinds in one text", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"trailing break", "a\r\n", {"a"}},
      {"trailing lone CR", "a\r", {"a"}},
      {"leading breaks", "\r\n\r\na", {"a"}},
      {"empty lines between", "a\r\n\r\n\n\r\rb", {"a", "b"}},
      {"empty text", "", {}},
      {"only breaks", "\r\n\n\r", {}},
      {"other low bytes stay",
       "a\tb\x0b"
       "c\x0c",
       {"a\tb\x0b"
        "c\x0c"}},
      // No cut: the table keeps its texts within a cell's length, and what a cell
      // holds is saved and shown whole, wherever its bytes end.
      {"2047 bytes whole", x2047, {x2047}},
      {"longer text whole", x2047 + "yyy", {x2047 + "yyy"}},
      {"a line past 2047 bytes", x2047 + "\r\nnext", {x2047, "next"}},
      {"CR LF across byte 2047", x2046 + "\r\nnext", {x2046, "next"}},
      {"a line across byte 2047", std::string(2040, 'x') + "\r\n0123456789", {std::string(2040, 'x'), "0123456789"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(c.text), c.lines) << c.name;
    std::string joined;
    for (const std::string& line : c.lines) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(subfiles::JoinedTextLines(c.text), joined) << c.name;
  }
}

}  // namespace
