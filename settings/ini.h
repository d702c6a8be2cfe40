// Settings files in the INI form that QSettings reads and writes: "[section]"
// lines, then "key=value" lines; values that need it in double quotes with
// backslash escapes. Plain code; no window and no Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {

class Ini {
 public:
  // The value of section/key, or nothing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Sets the value, adding the section or the key at the end when new.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool Empty() const { return sections_.empty(); }

  // The text of the file: sections in their order, keys in theirs; LF line ends.
  std::string Write() const;

  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  const std::vector<Section>& Sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

// Reads a file's text. Nothing when it is not such a file (a line that is no
// section, key or comment; a zero byte; a quote left open): the caller sets it aside.
// Keys before any section belong to "General", as QSettings has them.
std::optional<Ini> ReadIni(std::string_view text);

}  // namespace settings
