// The burned-in subtitle look shared by the muxer and the preview.
#include "look/subtitle_look.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace mux {

namespace {

// Only the text is lowered, so tag must be given in lower case: "<I>" matches "<i>". The index i
// must not be beyond s.size(), or the unsigned subtraction wraps.
bool StartsWithTag(std::string_view s, std::size_t i, const char* tag) {
  std::size_t n = std::strlen(tag);
  if (s.size() - i < n) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != tag[k]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The colour of <font color="#rrggbb"> (quotes and '#' optional) as &HBBGGRR&.
bool FontColor(std::string_view tag, std::string* ass) {
  // The lowered copy has the same length as tag, so a position found in it is also valid in tag.
  std::string lower;
  for (char c : tag) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::size_t at = lower.find("color");
  if (at == std::string::npos) return false;
  at = lower.find('=', at);
  if (at == std::string::npos) return false;
  ++at;
  while (at < tag.size() && (tag[at] == ' ' || tag[at] == '"' || tag[at] == '\'' || tag[at] == '#')) ++at;
  // Six digits are required, so a colour name such as "red" fails here or at the digit check
  // below.
  if (tag.size() - at < 6) return false;
  int v[6];
  for (int k = 0; k < 6; ++k) {
    v[k] = HexValue(tag[at + static_cast<std::size_t>(k)]);
    if (v[k] < 0) return false;
  }
  static const char* digits = "0123456789ABCDEF";
  *ass = "{\\c&H";
  // The digit pairs are taken last to first, as ASS puts blue before red: "ff8000" becomes
  // {\c&H0080FF&}.
  for (int k : {4, 5, 2, 3, 0, 1}) ass->push_back(digits[v[k]]);
  *ass += "&}";
  return true;
}

// An RGBA colour (A the transparency) as ASS writes it: &HAABBGGRR.
void AppendColour(std::string* out, std::uint32_t rgba) {
  char text[16];
  // The lowest byte, the transparency, is written first and the others follow in rising order:
  // 0x00000080 becomes &H80000000.
  std::snprintf(text, sizeof text, "&H%02X%02X%02X%02X", static_cast<unsigned>(rgba & 0xFF),
                static_cast<unsigned>((rgba >> 8) & 0xFF), static_cast<unsigned>((rgba >> 16) & 0xFF),
                static_cast<unsigned>((rgba >> 24) & 0xFF));
  *out += text;
}

// Times before zero are written as zero. Integer division drops the last digit of the
// milliseconds: 3723456 becomes 1:02:03.45.
void AppendAssTime(std::string* out, std::int64_t ms) {
  if (ms < 0) ms = 0;
  std::int64_t cs = ms / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
                static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
                static_cast<long long>(cs % 100));
  *out += text;
}

}  // namespace

// Sizes follow the height alone, with floors that keep text and outline visible in small pictures;
// the size floor takes over below 128 pixels. For 1920 × 1080 the size is 67.5, the outline 5.4,
// the side margins 96 and the bottom margin 60.
SubtitleStyle SubtitleStyleFor(int width, int height) {
  SubtitleStyle s;
  // Readable across a room: a line is a sixteenth of the picture's height.
  s.fontSize = std::max(8.0, height / 16.0);
  s.outline = std::max(1.0, height / 200.0);
  s.shadow = std::max(0.5, height / 480.0);
  s.marginL = s.marginR = width / 20;
  s.marginV = height / 18;
  s.primaryColour = 0xFFFFFF00;  // white
  s.secondaryColour = 0xFFFFFF00;
  s.outlineColour = 0x10101000;  // near black
  s.backColour = 0x00000080;     // half-transparent black
  return s;
}

std::string SubRipToAssText(std::string_view text) {
  // Each entry includes its closing bracket, so no tag is the start of another and their order
  // does not matter. {\c} without a value goes back to the style's colour.
  static const struct {
    const char* tag;
    const char* ass;
  } kTags[] = {
      {"<i>", "{\\i1}"},  {"</i>", "{\\i0}"}, {"<b>", "{\\b1}"},  {"</b>", "{\\b0}"},   {"<u>", "{\\u1}"},
      {"</u>", "{\\u0}"}, {"<s>", "{\\s1}"},  {"</s>", "{\\s0}"}, {"</font>", "{\\c}"},
  };
  std::string out;
  out.reserve(text.size() + 16);
  // Each pass either consumes a whole tag or handles one byte. Bytes of multi-byte UTF-8
  // characters never equal the ASCII marks tested here, so they are copied unchanged.
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '<') {
      bool done = false;
      for (const auto& t : kTags) {
        if (StartsWithTag(text, i, t.tag)) {
          out += t.ass;
          i += std::strlen(t.tag);
          done = true;
          break;
        }
      }
      if (!done && StartsWithTag(text, i, "<font ")) {
        std::size_t close = text.find('>', i);
        if (close != std::string_view::npos) {
          std::string color;
          // A font tag without a readable colour adds nothing but is still removed from the text.
          // One with no closing bracket is not taken as a tag, and its '<' is copied like any
          // other byte.
          if (FontColor(text.substr(i, close - i), &color)) out += color;
          i = close + 1;
          done = true;
        }
      }
      if (done) continue;
    }
    if (c == '\n') {
      out += "\\N";
    } else if (c == '\\') {
      out += "\\\xE2\x81\xA0";  // a word joiner after it: never the start of \N, \h ...
    } else if (c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

std::string AssDocumentHeader(int width, int height) {
  SubtitleStyle s = SubtitleStyleFor(width, height);
  char line[256];
  std::string doc = "[Script Info]\nScriptType: v4.00+\n";
  // The script's resolution is the picture's own, so the style's sizes and margins count as
  // pixels.
  std::snprintf(line, sizeof line, "PlayResX: %d\nPlayResY: %d\n", width, height);
  doc += line;
  // Long lines wrap, evenly; outline and shadow scale with the picture.
  doc +=
      "WrapStyle: 0\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
      "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
      "MarginL, MarginR, MarginV, Encoding\nStyle: Default,";
  doc += kSubtitleFontFamily;
  std::snprintf(line, sizeof line, ",%.3f,", s.fontSize);
  doc += line;
  // The order must match the four colour fields of the Format line above.
  for (std::uint32_t colour : {s.primaryColour, s.secondaryColour, s.outlineColour, s.backColour}) {
    AppendColour(&doc, colour);
    doc += ',';
  }
  // Not bold, italic, underlined or struck out; unscaled; one outline and a shadow;
  // centred at the bottom.
  std::snprintf(line, sizeof line, "0,0,0,0,100,100,0,0,1,%.3f,%.3f,2,%d,%d,%d,1\n\n", s.outline, s.shadow, s.marginL,
                s.marginR, s.marginV);
  doc += line;
  // Text is the last field, so commas inside it do not split it.
  doc += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  return doc;
}

// Fills the fields in the order of the header's events format line; the zero margins mean the
// style's own apply. An event is one line, so assText must hold no raw line feed, which
// SubRipToAssText ensures by writing \N.
void AppendAssEvent(std::string* document, std::int64_t startMs, std::int64_t endMs, std::string_view assText) {
  *document += "Dialogue: 0,";
  AppendAssTime(document, startMs);
  *document += ',';
  AppendAssTime(document, endMs);
  *document += ",Default,,0,0,0,,";
  *document += assText;
  *document += '\n';
}

}  // namespace mux
