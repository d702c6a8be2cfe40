// The settings file: QSettings' INI form read and written, a damaged file set aside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/ini.h"
#include "settings/settings_file.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder and a path inside it, but SetUp makes neither the file nor its
// parent folder. A test that wants a file on disk calls Write first; one that doesn't starts from
// a missing file.
class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/kirvo-settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    path = folder + "/kirvo-ridaziz/settings.ini";
  }
  void TearDown() override { fs::remove_all(folder); }
  void Write(const std::string& text) {
    // An ofstream doesn't create folders. Later calls in the same test find the folder there,
    // which create_directories accepts.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string folder, path;
};

TEST(Ini, ReadsWhatQSettingsWrites) {
  // Keys before a section are General's; quoted values keep their spaces and
  // escapes; comments and blank lines are skipped; CR LF is read as LF.
  const auto ini = settings::ReadIni(
      "top=1\r\n"
      "; a comment\n"
      "\n"
      "[readability]\n"
      "preset=own\n"
      "name=\" two  spaces \"\n"
      "path=\"a\\\\b \\\"c\\\"\"\n"
      "[Other]\n"
      "preset = ja ; the rest is a comment\n");
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->Get("General", "top"), "1");
  EXPECT_EQ(ini->Get("readability", "preset"), "own");
  EXPECT_EQ(ini->Get("readability", "name"), " two  spaces ");
  EXPECT_EQ(ini->Get("readability", "path"), "a\\b \"c\"");
  // The same key in two sections holds two values, and the spaces around "=" and before ";" belong
  // to neither key nor value.
  EXPECT_EQ(ini->Get("Other", "preset"), "ja");
  EXPECT_FALSE(ini->Get("readability", "missing"));
}

TEST(Ini, WritesWhatItReadsBack) {
  settings::Ini ini;
  ini.Set("readability", "preset", "ja");
  ini.Set("readability", "odd", " a;b=\"c\"\n");
  ini.Set("look", "size", "12");
  ini.Set("readability", "preset", "en");
  const std::string text = ini.Write();
  // The 27 characters are the section line (14), "preset=en" with its line end (10) and "odd" (3).
  // Setting preset again replaced its value in its first place, ahead of odd; how odd is quoted is
  // left to the read back.
  EXPECT_EQ(text.substr(0, 27), "[readability]\npreset=en\nodd");
  const auto back = settings::ReadIni(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Get("readability", "odd"), " a;b=\"c\"\n");
  EXPECT_EQ(back->Get("readability", "preset"), "en");
  EXPECT_EQ(back->Get("look", "size"), "12");
}

TEST(Ini, RefusesWhatIsNoIniFile) {
  for (const char* text : {"just words\n", "[open\n", "=value\n", "key=\"open quote\n", "a=1\n\x00\n"}) {
    // strlen stops at the NUL of the last text and gives 4, so 2 more bring in the NUL and the
    // line end. The first letter picks that case out: another text beginning with 'a' would also
    // be read two bytes further.
    const std::string bytes(text, std::strlen(text) + (text[0] == 'a' ? 2 : 0));
    EXPECT_FALSE(settings::ReadIni(bytes)) << text;
  }
}

TEST_F(SettingsFolder, AMissingFileIsEmptySettingsAndASaveMakesItsFolder) {
  const settings::LoadResult none = settings::LoadSettingsFile(path);
  EXPECT_TRUE(none.ini.Empty());
  EXPECT_TRUE(none.error.empty());
  EXPECT_TRUE(none.setAside.empty());
  settings::Ini ini;
  ini.Set("readability", "preset", "en");
  std::string error;
  ASSERT_TRUE(settings::SaveSettingsFile(path, ini, &error)) << error;
  EXPECT_EQ(Read(path), "[readability]\npreset=en\n");
  EXPECT_FALSE(fs::exists(path + ".new"));
  EXPECT_EQ(settings::LoadSettingsFile(path).ini.Get("readability", "preset"), "en");
}

TEST_F(SettingsFolder, ADamagedFileIsSetAsideWholeAndTheSettingsStartEmpty) {
  Write(
      "\x7f"
      "ELF garbage\n");
  const settings::LoadResult r = settings::LoadSettingsFile(path);
  EXPECT_TRUE(r.ini.Empty());
  EXPECT_EQ(r.setAside, path + ".damaged");
  // Moved, not copied: the next load finds no file here.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Read(r.setAside),
            "\x7f"
            "ELF garbage\n");
  // A second one does not take the first one's place.
  Write("also [broken\n");
  EXPECT_EQ(settings::LoadSettingsFile(path).setAside, path + ".damaged2");
  // A file too large to be settings is set aside too.
  Write(std::string((1u << 20) + 1, ';'));
  // The limit is passed by one byte, 1,048,577 in all. By its content alone the text would be a
  // single comment.
  EXPECT_EQ(settings::LoadSettingsFile(path).setAside, path + ".damaged3");
}

TEST_F(SettingsFolder, ThePathFollowsXdgConfigHome) {
  const char* saved = std::getenv("KIRVO_SETTINGS_FILE");
  // Copied into strings before the environment changes, since setenv and unsetenv may invalidate
  // what getenv returned.
  const std::string keep = saved ? saved : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("KIRVO_SETTINGS_FILE");
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  EXPECT_EQ(settings::SettingsFilePath(), path);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", folder.c_str(), 1);
  EXPECT_EQ(settings::SettingsFilePath(), folder + "/.config/kirvo-ridaziz/settings.ini");
  ::setenv("HOME", home.c_str(), 1);
  if (!keep.empty()) ::setenv("KIRVO_SETTINGS_FILE", keep.c_str(), 1);
}

}  // namespace
