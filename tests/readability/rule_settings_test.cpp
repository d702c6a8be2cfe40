// The reading rules in the settings file: the preset chosen and the author's own
// figures, read back as written.
#include <gtest/gtest.h>

#include "readability/rule_settings.h"
#include "settings/ini.h"

namespace {

TEST(RuleSettings, KeepThePresetAndTheAuthorsOwnFigures) {
  readability::RuleChoice c;
  c.key = "own";
  c.own = readability::FindPreset("en")->rules;
  c.own.cpsTenths = 155;
  c.own.gapFrameRate = 23976;
  c.rules = c.own;
  settings::Ini ini;
  readability::RulesToIni(c, &ini);
  EXPECT_EQ(ini.Get("readability", "cps"), "15.5");
  EXPECT_EQ(ini.Get("readability", "gap_fps"), "23.976");
  EXPECT_EQ(ini.Get("readability", "half_width"), "one");
  const readability::RuleChoice back = readability::RulesFromIni(*settings::ReadIni(ini.Write()));
  EXPECT_EQ(back.key, "own");
  EXPECT_EQ(back.rules, c.own);
  EXPECT_EQ(back.own, c.own);
  // A preset chosen is in force with its own figures; a value that is no number
  // keeps the default.
  settings::Ini other;
  other.Set("readability", "preset", "en");
  other.Set("readability", "cps", "fast");
  const readability::RuleChoice en = readability::RulesFromIni(other);
  EXPECT_EQ(en.rules, readability::FindPreset("en")->rules);
  EXPECT_EQ(en.own.cpsTenths, readability::FindPreset("ja")->rules.cpsTenths);
  // Nothing set: the Japanese preset.
  EXPECT_EQ(readability::RulesFromIni(settings::Ini{}).rules, readability::FindPreset("ja")->rules);
}

}  // namespace
