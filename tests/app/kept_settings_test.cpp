// The settings kept between runs: read and written in their sections, restored at
// the next start, a damaged file set aside with a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/kept_settings.h"
#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/table_encoding.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "headless/headless_host.h"
#include "settings/ini.h"
#include "settings/settings_file.h"
#include "subfiles/opening.h"
#include "subfiles/saving.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "winapi/video_surface.h"
#include "winapi/window.h"

namespace {

// KeptFromIni is given parsed text directly, so this needs no window and no file on disk. The
// first half checks a well-formed value of each kind; the second gives one bad value after another
// and checks that each comes out as not kept.
TEST(KeptSettings, ValuesAreReadOnlyWhenTheyAreOfTheirKind) {
  const std::optional<settings::Ini> ini = settings::ReadIni(
      "[editor]\nfps=23.976\nformat=subrip\ndetect-encoding=false\nencoding=UTF-8\n"
      "[window]\nx=-20\ny=40\nwidth=800\nheight=600\n"
      "[video]\nwidth=1280\nheight=720\n"
      "[folders]\nopen=/home/a/subs\nmux-video=/home/a/videos\nelsewhere=/tmp\n"
      "[recent]\n1=/a.srt\n2=/b.sub\n3=/a.srt\n5=/c.srt\n11=/d.srt\n");
  ASSERT_TRUE(ini);
  const app::KeptSettings k = app::KeptFromIni(*ini);
  EXPECT_EQ(k.frameRate, "23.976");
  EXPECT_EQ(k.outputFormat, &subfiles::subrip::kFormat);
  EXPECT_EQ(k.detectEncoding, false);
  EXPECT_EQ(k.encoding, "UTF-8");
  EXPECT_EQ(k.windowX, -20);
  EXPECT_EQ(k.windowY, 40);
  EXPECT_EQ(k.windowWidth, 800);
  EXPECT_EQ(k.windowHeight, 600);
  EXPECT_EQ(k.videoWidth, 1280);
  EXPECT_EQ(k.videoHeight, 720);
  // The elsewhere entry is missing from the expected map: a folder is taken just for a chooser
  // name the program knows, not for whatever key stands in the section.
  EXPECT_EQ(k.folders, (std::map<std::string, std::string>{{"open", "/home/a/subs"}, {"mux-video", "/home/a/videos"}}));
  // Entry 3 repeats entry 1 and is dropped, the missing 4 does not end the list, and 11 lies past
  // the ten slots, which leaves a, b and c in the order of their numbers.
  EXPECT_EQ(k.recent, (std::vector<std::string>{"/a.srt", "/b.sub", "/c.srt"}));

  // Values not of their kind are not kept; the rest is.
  const app::KeptSettings bad = app::KeptFromIni(
      *settings::ReadIni("[editor]\nformat=ass\ndetect-encoding=yes\n[window]\nx=1e3\ny=5\nwidth=0\nheight=600\n"
                         "[video]\nwidth=-5\nheight=7\n"));
  EXPECT_EQ(bad.outputFormat, nullptr);
  EXPECT_FALSE(bad.detectEncoding);
  // The text 1e3 must be refused as a whole: read as 1 or as 1000, windowX would test true here.
  EXPECT_FALSE(bad.windowX);
  // A size of 0 stands for none kept, so the zero width here and the negative video width below
  // both end as 0.
  EXPECT_EQ(bad.windowWidth, 0);
  EXPECT_EQ(bad.videoWidth, 0);
}

TEST(KeptSettings, WrittenSectionsReadBackAndLeaveOthersAlone) {
  app::KeptSettings k;
  k.frameRate = "25";
  k.outputFormat = &subfiles::microdvd::kFormat;
  k.detectEncoding = true;
  k.encoding = "Shift_JIS (CP932)";
  k.windowX = 10;
  k.windowY = 20;
  k.windowWidth = 640;
  k.windowHeight = 480;
  // The blank, the quotes and the semicolon are there to make the writer quote and escape; a
  // semicolon left bare would begin a comment when the text is read back.
  k.folders = {{"save", "/home/a b/\"quoted\"; and more"}};
  k.recent = {"/x/1.srt", "/x/2.srt"};
  // The starting text has a section that KeptToIni does not own, and one more recent file than k
  // has, so that a stale entry 3 would show up in the result.
  settings::Ini ini = *settings::ReadIni("[readability]\npreset=en\n[recent]\n1=/old.srt\n2=/a.srt\n3=/b.srt\n");
  app::KeptToIni(k, &ini);
  // The check goes through the written text and a second parse, so it covers quoting in Write as
  // well as the values KeptToIni stores.
  const std::optional<settings::Ini> back = settings::ReadIni(ini.Write());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Get("readability", "preset"), "en");
  const app::KeptSettings r = app::KeptFromIni(*back);
  EXPECT_EQ(r.frameRate, "25");
  EXPECT_EQ(r.outputFormat, &subfiles::microdvd::kFormat);
  EXPECT_EQ(r.encoding, "Shift_JIS (CP932)");
  EXPECT_EQ(r.windowX, 10);
  EXPECT_EQ(r.windowHeight, 480);
  // No video size was set in k, and it must come back as none, not as some number.
  EXPECT_EQ(r.videoWidth, 0);
  EXPECT_EQ(r.folders, k.folders);
  EXPECT_EQ(r.recent, k.recent);  // the old third entry is gone
}

// The recent list is shared by the whole process, so the test empties it before it starts and
// again at its end, or other tests would meet these names.
TEST(KeptSettings, RecentFilesAreTheNewestTenEachOnce) {
  app::SetRecentFiles({});
  // Twelve names go in, f0 to f11, each to the front. With room for ten, f0 and f1 fall off the
  // end, leaving f11 first and f2 last.
  for (int i = 0; i < 12; ++i) app::NoteRecentFile("/f" + std::to_string(i) + ".srt");
  ASSERT_EQ(app::RecentFiles().size(), 10u);
  EXPECT_EQ(app::RecentFiles().front(), "/f11.srt");
  EXPECT_EQ(app::RecentFiles().back(), "/f2.srt");
  // The result says whether the list changed: moving f5 from the middle gives true, and noting it
  // again while it is already in front gives false.
  EXPECT_TRUE(app::NoteRecentFile("/f5.srt"));  // to the front, once
  EXPECT_FALSE(app::NoteRecentFile("/f5.srt"));
  EXPECT_EQ(app::RecentFiles()[0], "/f5.srt");
  EXPECT_EQ(app::RecentFiles()[1], "/f11.srt");
  EXPECT_EQ(app::RecentFiles().size(), 10u);
  // The list now runs f5, f11, f10 and so on; taking out f11 moves f10 up to index 1.
  app::ForgetRecentFile("/f11.srt");
  EXPECT_EQ(app::RecentFiles()[1], "/f10.srt");
  // A single ampersand in a menu text marks the access key, so one in the path has to be doubled
  // to show as itself.
  EXPECT_EQ(app::RecentFileMenuText(0, "/a&b.srt"), "&1 /a&&b.srt");
  // The index counts from 0, so 9 is the tenth item; its access key is the 0 of 10, as 1 already
  // belongs to the first.
  EXPECT_EQ(app::RecentFileMenuText(9, "/z.srt"), "1&0 /z.srt");
  app::SetRecentFiles({});
}

// A video window that keeps a size, as the front end's does.
class SizedSurface : public plat::VideoSurface {
 public:
  std::uint64_t NativeId() override { return 0; }
  void Show(const plat::Rect&, const std::string&, plat::Window) override {}
  void Hide() override {}
  bool IsShown() override { return false; }
  // A width of 0 means the user has set no size; the result is then false and the outputs are left
  // untouched.
  bool UserSize(int* w, int* h) override {
    if (width == 0) return false;
    *w = width;
    *h = height;
    return true;
  }
  void SetUserSize(int w, int h) override {
    width = w;
    height = h;
  }
  // Public so that a test can set them back to 0 between runs and see whether the program restores
  // the size.
  int width = 0, height = 0;
};

// The program on the headless host with its own settings file.
class KeptProgramTest : public ::testing::Test {
 protected:
  // The variable has to point at the test's own file before KirvoMain runs, or the run would read
  // and write the settings of whoever runs the tests.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("kirvo-kept-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run that was cut short may have this
    // name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    path = (folder / "settings.ini").string();
    const char* saved = std::getenv("KIRVO_SETTINGS_FILE");
    // Copied into a string, because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    keep = saved ? saved : "";
    ::setenv("KIRVO_SETTINGS_FILE", path.c_str(), 1);
    plat::SetVideoSurface(&video);
  }
  void TearDown() override {
    // The surface is a member of the fixture, so the platform layer must let go of it before the
    // fixture is destroyed.
    plat::SetVideoSurface(nullptr);
    // An empty keep stands for a variable that was not set, and it is then removed again, not set
    // to an empty text.
    if (keep.empty())
      ::unsetenv("KIRVO_SETTINGS_FILE");
    else
      ::setenv("KIRVO_SETTINGS_FILE", keep.c_str(), 1);
    std::filesystem::remove_all(folder);
    // Recent files and chooser folders live in the process, not in the host, and would otherwise
    // reach the next test.
    app::SetRecentFiles({});
    plat::SetChooserFolders({});
  }
  // One run of the editor: script acts on the shown window, then it ends by 終了.
  void Run(plat::HeadlessHost& host, const std::function<void(plat::Window)>& script) {
    // The script is registered first and runs inside KirvoMain below, while the window is up. An
    // ASSERT that fails in it returns from the script alone, so the exit command still follows and
    // the run ends.
    host.ScriptDialog("IDD_MAIN", [&](plat::Window d) {
      script(d);
      host.AnswerMessageBox(plat::kIdOk);  // should the exit ask about the rows
      plat::UserCommand(d, ids::kMenuExit);
    });
    EXPECT_EQ(app::KirvoMain(ui::ProgramInstance()), 0);
  }
  // A file that cannot be opened gives an empty text, which then fails the comparisons of the
  // caller.
  std::string FileText() const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path folder;
  std::string path, keep;
  SizedSurface video;
};

// The first run makes choices through the controls, the second must start with them, and a third
// starts from a hand-written window position on a smaller desktop.
TEST_F(KeptProgramTest, ChoicesOfOneRunAreTheNextRunsStart) {
  const std::string subs = (folder / "a.srt").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the editor opens it.
  std::ofstream(subs, std::ios::binary) << "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n";
  {
    plat::HeadlessHost host;
    host.SetDesktop(plat::Rect{0, 0, 1920, 1080});
    Run(host, [&](plat::Window d) {
      plat::Window rates = plat::GetDlgItem(d, ids::kFrameRateList);
      for (int i = 0; i < plat::ComboCount(rates); ++i)
        if (plat::ComboItem(rates, i) == "25") plat::UserSelectCombo(rates, i);
      plat::UserCommand(d, ids::kMenuSubRip);
      plat::UserCommand(d, ids::kMenuDetectEncoding);
      const auto& choices = entries::EncodingChoices();
      // The form is compared along with the charset, so a UTF-8 choice of another form is not
      // taken. The menu item's id is the first encoding id plus the index in the list.
      for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].charset == "UTF-8" && choices[i].form == subfiles::FileForm::Plain)
          plat::UserCommand(d, ids::kMenuEncodingFirst + static_cast<int>(i));
      plat::UserResizeDialog(d, 900, 700);
      plat::UserMoveDialog(d, 100, 50);
      video.SetUserSize(800, 450);  // the user's, by the frame
      host.AnswerChooser(subs);
      plat::UserCommand(d, ids::kMenuOpen);
    });
  }
  const std::string text = FileText();
  EXPECT_NE(text.find("[editor]\nfps=25\nformat=subrip\ndetect-encoding=false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[window]\nx=100\ny=50\nwidth=900\nheight=700\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[video]\nwidth=800\nheight=450\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[folders]\nopen=" + folder.string() + "\n"), std::string::npos) << text;
  // A slot without a file is written as an empty value, which is how old entries past the end of a
  // shorter list get overwritten.
  EXPECT_NE(text.find("[recent]\n1=" + subs + "\n2=\"\"\n"), std::string::npos) << text;

  // Everything the first run left in memory is wiped, so what the second run shows can come just
  // from the settings file.
  video.width = video.height = 0;
  app::SetRecentFiles({});
  plat::SetChooserFolders({});
  plat::HeadlessHost host;
  host.SetDesktop(plat::Rect{0, 0, 1920, 1080});
  Run(host, [&](plat::Window d) {
    plat::Window rates = plat::GetDlgItem(d, ids::kFrameRateList);
    EXPECT_EQ(plat::ComboItem(rates, plat::ComboGetCurSel(rates)), "25");
    EXPECT_EQ(entries::SettingsOf(d).outputFormat, &subfiles::subrip::kFormat);
    EXPECT_TRUE(plat::IsMenuItemChecked(plat::GetMenu(d), ids::kMenuSubRip));
    EXPECT_FALSE(plat::IsMenuItemChecked(plat::GetMenu(d), ids::kMenuMicroDvd));
    EXPECT_FALSE(entries::SettingsOf(d).detectEncoding);
    EXPECT_EQ(entries::GetTableEncoding(d).charset, "UTF-8");
    int w = 0, h = 0;
    plat::GetClientSize(d, &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);
    EXPECT_EQ(plat::GetWindowRect(d).left, 100);
    EXPECT_EQ(plat::GetWindowRect(d).top, 50);
    EXPECT_EQ(video.width, 800);
    EXPECT_EQ(plat::MenuItemText(plat::GetMenu(d), ids::kMenuRecentFirst), "&1 " + subs);
    EXPECT_TRUE(plat::IsMenuItemEnabled(plat::GetMenu(d), ids::kMenuRecentFirst));
    EXPECT_EQ(plat::MenuItemText(plat::GetMenu(d), ids::kMenuRecentFirst + 1), "");
    // The open chooser starts where the last one was left.
    host.AnswerChooser(std::nullopt);
    plat::UserCommand(d, ids::kMenuOpen);
    ASSERT_FALSE(host.choosers.empty());
    EXPECT_EQ(host.choosers.back().request.folder, folder.string());
    // A recent file's item loads it, as a drop does.
    plat::UserCommand(d, ids::kMenuRecentFirst);
    EXPECT_EQ(plat::ListRowCount(plat::GetDlgItem(d, ids::kEntryTable)), 1);
    plat::UserCommand(d, ids::kMenuMicroDvd);  // the defaults again for the runs after
    plat::UserCommand(d, ids::kMenuDetectEncoding);
  });
  // A window kept off a smaller screen comes back onto it.
  std::ofstream(path) << "[window]\nx=3000\ny=2000\nwidth=700\nheight=500\n";
  // The kept window would span 3000 to 3700 across and 2000 to 2500 down, wholly outside this 1024
  // by 768 desktop.
  plat::HeadlessHost small;
  small.SetDesktop(plat::Rect{0, 0, 1024, 768});
  Run(small, [&](plat::Window d) {
    const plat::Rect r = plat::GetWindowRect(d);
    EXPECT_LE(r.right, 1024);
    EXPECT_LE(r.bottom, 768);
    EXPECT_GE(r.left, 0);
  });
}

TEST_F(KeptProgramTest, ARecentFileThatIsGoneIsSaidAndLeavesTheList) {
  std::ofstream(path) << "[recent]\n1=" << (folder / "gone.srt").string() << "\n";
  plat::HeadlessHost host;
  std::vector<std::string> boxes;
  std::string first;
  Run(host, [&](plat::Window d) {
    plat::UserCommand(d, ids::kMenuRecentFirst);
    // The texts are copied while the window is still up, so a box shown during the exit would not
    // be counted.
    for (const auto& b : host.messageBoxes) boxes.push_back(b.text);
    first = plat::MenuItemText(plat::GetMenu(d), ids::kMenuRecentFirst);
    EXPECT_FALSE(plat::IsMenuItemEnabled(plat::GetMenu(d), ids::kMenuRecentFirst));
  });
  // Comparing the whole list also checks that the message came once and that nothing else was
  // said.
  EXPECT_EQ(boxes, std::vector<std::string>{plat::Lit("ファイルが見つからないため、開きませんでした。") +
                                            std::string("\n") + (folder / "gone.srt").string()});
  // With its only entry gone, the first slot shows a placeholder, and it is disabled so that it
  // cannot be chosen.
  EXPECT_EQ(first, "(なし)");
}

// A damaged settings file is set aside under a name of its own, said once over the
// window, and the editor starts with its defaults; the next exit writes a new one.
TEST_F(KeptProgramTest, ADamagedFileIsSetAsideWithAMessage) {
  // The fps line is well formed and stands before the damage, to show that a damaged file is not
  // used in part.
  const std::string damaged = "[editor]\nfps=25\n\"not ini\x01\n[window\n";
  std::ofstream(path, std::ios::binary) << damaged;
  plat::HeadlessHost host;
  std::vector<std::string> boxes;
  std::string rate;
  Run(host, [&](plat::Window d) {
    // The script runs with the window already shown, and the message is in the list by then
    // without any command being sent.
    for (const auto& b : host.messageBoxes) boxes.push_back(b.text);
    plat::Window rates = plat::GetDlgItem(d, ids::kFrameRateList);
    rate = plat::ComboItem(rates, plat::ComboGetCurSel(rates));
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(path + ".damaged"), std::string::npos) << boxes[0];
  EXPECT_NE(rate, "25");
  std::ifstream aside(path + ".damaged", std::ios::binary);
  std::stringstream kept;
  kept << aside.rdbuf();
  // Read in binary and compared byte for byte, since the user may want to rescue settings from the
  // file set aside.
  EXPECT_EQ(kept.str(), damaged);
  EXPECT_TRUE(settings::ReadIni(FileText()));  // written anew at the exit
}

}  // namespace
