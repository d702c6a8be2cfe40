// The reading rules to and from the settings file.
#include "readability/rule_settings.h"

#include <cstdio>

namespace readability {
namespace {

constexpr char kSection[] = "readability";

// Reads an unsigned decimal as an integer scaled by ten to the power of decimals, without floating
// point: "23.97" with 3 decimals gives 23970. Signs, spaces and a missing whole part are refused,
// and *out is written only on success. The limit max applies to the whole part before scaling.
bool ReadFixed(std::string_view text, int decimals, std::int64_t max, std::int64_t* out) {
  std::int64_t whole = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Checked after each digit, so that a long run of digits is refused before it can overflow.
    if (whole > max) return false;
  }
  if (i == 0) return false;
  std::int64_t fraction = 0;
  int digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (++digits > decimals) return false;
      fraction = fraction * 10 + (text[i] - '0');
    }
  }
  if (i != text.size()) return false;
  // Pads the fraction to full length: 97 with two digits read becomes 970.
  for (; digits < decimals; ++digits) fraction *= 10;
  std::int64_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  *out = whole * scale + fraction;
  return true;
}

}  // namespace

bool ReadTenths(std::string_view text, std::uint32_t* tenths) {
  std::int64_t v;
  if (!ReadFixed(text, 1, 100000, &v)) return false;
  *tenths = static_cast<std::uint32_t>(v);
  return true;
}

bool ReadThousandths(std::string_view text, std::int32_t* thousandths) {
  std::int64_t v;
  if (!ReadFixed(text, 3, 1000000, &v)) return false;
  *thousandths = static_cast<std::int32_t>(v);
  return true;
}

bool ReadCount(std::string_view text, std::uint32_t* value) {
  std::int64_t v;
  // The length check counts leading zeros too; nine digits fit the 32-bit result.
  if (text.size() > 9 || !ReadFixed(text, 0, 999999999, &v)) return false;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

std::string FormatThousandths(std::int32_t thousandths) {
  char text[32];
  if (thousandths % 1000 == 0) {
    std::snprintf(text, sizeof text, "%d", thousandths / 1000);
  } else {
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    // No trailing zeros: "23.976", "29.97".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    return s;
  }
  return text;
}

RuleChoice RulesFromIni(const settings::Ini& ini) {
  RuleChoice c;
  // The readers below leave their target alone on failure, so these figures remain wherever the
  // file holds nothing usable.
  c.own = FindPreset("ja")->rules;
  auto get = [&ini](const char* key) { return ini.Get(kSection, key).value_or(""); };
  ReadTenths(get("cps"), &c.own.cpsTenths);
  ReadCount(get("line"), &c.own.maxLineChars);
  ReadCount(get("lines"), &c.own.maxLines);
  ReadCount(get("shortest_ms"), &c.own.minDurationMs);
  ReadCount(get("longest_ms"), &c.own.maxDurationMs);
  ReadCount(get("gap_frames"), &c.own.gapFrames);
  ReadThousandths(get("gap_fps"), &c.own.gapFrameRate);
  const std::string half = get("half_width");
  if (half == "half") c.own.halfWidthAsHalf = true;
  if (half == "one") c.own.halfWidthAsHalf = false;
  const std::string key = get("preset");
  // The own figures are loaded whichever preset is chosen, so switching back to them loses
  // nothing.
  if (key == kOwnRulesKey) {
    c.key = key;
    c.rules = c.own;
  } else if (const Preset* p = FindPreset(key)) {
    c.key = key;
    c.rules = p->rules;
  } else {
    // An unknown key falls back to the default key that RuleChoice starts with.
    c.rules = FindPreset(c.key)->rules;
  }
  return c;
}

// Writes the own figures and the chosen key, not c.rules: RulesFromIni derives the rules in force
// from those two.
void RulesToIni(const RuleChoice& c, settings::Ini* ini) {
  ini->Set(kSection, "preset", c.key);
  ini->Set(kSection, "cps", FormatTenths(c.own.cpsTenths));
  ini->Set(kSection, "line", std::to_string(c.own.maxLineChars));
  ini->Set(kSection, "lines", std::to_string(c.own.maxLines));
  ini->Set(kSection, "shortest_ms", std::to_string(c.own.minDurationMs));
  ini->Set(kSection, "longest_ms", std::to_string(c.own.maxDurationMs));
  ini->Set(kSection, "gap_frames", std::to_string(c.own.gapFrames));
  ini->Set(kSection, "gap_fps", FormatThousandths(c.own.gapFrameRate));
  ini->Set(kSection, "half_width", c.own.halfWidthAsHalf ? "half" : "one");
}

}  // namespace readability
