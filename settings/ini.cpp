// Reading and writing the INI form of QSettings.
#include "settings/ini.h"

namespace settings {
namespace {

// A CR goes only at the back, where a CRLF line leaves one after the split at LF. The view
// returned points into the caller's text and lasts no longer than it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A value as written: quoted with escapes when plain text would not read back the same.
std::string Quote(std::string_view v) {
  // An empty value is quoted, and so is one with a space at either end, which Unquote would trim.
  // Text such as a;b is quoted too, since the bare form would read back as a.
  bool plain = !v.empty() && v.front() != ' ' && v.back() != ' ';
  // The cast keeps the bytes of UTF-8 text, negative where char is signed, from counting as
  // control characters. A comma needs quotes because QSettings splits a bare one into a list.
  for (char c : v)
    if (c == '"' || c == '\\' || c == ';' || c == ',' || c == '=' || c == '#' || static_cast<unsigned char>(c) < 0x20)
      plain = false;
  if (plain) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// A value as read; nothing for a quote left open.
std::optional<std::string> Unquote(std::string_view v) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < v.size()) {
      // The escaped character is taken here, so an escaped quote is added without ending the
      // quoted part. An escape other than n, r or t gives the character itself; a lone backslash
      // at the end is kept by the last branch.
      const char e = v[++i];
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    } else if (!quoted && c == ';') {
      break;  // a comment after the value
    } else {
      out += c;
    }
  }
  if (quoted) return std::nullopt;
  // Unquoted text loses its spaces at the ends; quoted spaces stay.
  if (v.empty() || v.front() != '"') return std::string(Trim(out));
  return out;
}

}  // namespace

std::optional<std::string> Ini::Get(std::string_view section, std::string_view key) const {
  for (const Section& s : sections_)
    if (s.name == section)
      for (const auto& [k, v] : s.keys)
        if (k == key) return v;
  return std::nullopt;
}

// ReadIni adds its pairs through here, so a section opened twice is merged and a repeated key
// keeps its first place with its last value. Names stay unique, which lets Get stop at the first
// match.
void Ini::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* found = nullptr;
  for (Section& s : sections_)
    if (s.name == section) found = &s;
  if (!found) {
    sections_.push_back(Section{std::string(section), {}});
    found = &sections_.back();
  }
  for (auto& [k, v] : found->keys)
    if (k == key) {
      v = value;
      return;
    }
  found->keys.emplace_back(std::string(key), std::string(value));
}

std::string Ini::Write() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[' + s.name + "]\n";
    for (const auto& [k, v] : s.keys) out += k + '=' + Quote(v) + '\n';
  }
  return out;
}

std::optional<Ini> ReadIni(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // A byte order mark, as some editors leave.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Ini ini;
  std::string section = "General";
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    const std::string_view raw = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return std::nullopt;
      // Only remembered here: Set makes the section when its first key comes, so one without keys
      // is dropped.
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // The first = splits the line, so a=b=c gives key a and value b=c.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    std::optional<std::string> value = Unquote(Trim(line.substr(eq + 1)));
    if (!value) return std::nullopt;
    ini.Set(section, key, *value);
  }
  return ini;
}

}  // namespace settings
