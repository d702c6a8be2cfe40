// The reading rules in the settings file: section [readability], the chosen preset
// ("preset": ja, en or own) and the author's own figures beside it.
#pragma once

#include <string>

#include "readability/rules.h"
#include "settings/ini.h"

namespace readability {

struct RuleChoice {
  std::string key = "ja";  // the preset chosen, or "own"
  Rules rules;             // the rules in force: the preset's, or the own ones
  Rules own;               // the author's own figures (the Japanese preset's until set)
};

// What the settings hold; a value that is missing or no number keeps the default.
RuleChoice RulesFromIni(const settings::Ini& ini);
void RulesToIni(const RuleChoice& choice, settings::Ini* ini);

// Decimal text with at most one decimal ("4", "4.5") as tenths; false for other text.
bool ReadTenths(std::string_view text, std::uint32_t* tenths);
// Frames a second with up to three decimals ("23.976") as thousandths; false otherwise.
bool ReadThousandths(std::string_view text, std::int32_t* thousandths);
// A whole number of up to nine digits.
bool ReadCount(std::string_view text, std::uint32_t* value);
std::string FormatThousandths(std::int32_t thousandths);

}  // namespace readability
