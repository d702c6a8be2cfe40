// The recovery file: its format keeps every byte and refuses damage; the folder,
// the locks that keep editors apart, and the writer off the caller's thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "subfiles/recovery.h"
#include "tests/subfiles/support.h"

namespace {

namespace fs = std::filesystem;
using subfiles::RecoveryImage;

RecoveryImage SampleImage() {
  RecoveryImage image;
  image.fileName = "/tmp/\xE6\x98\xA0\xE7\x94\xBB movie.srt";
  image.encoding = "CP932";
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  image.rows.Add({"", "00:00:01:000", "00:00:02.500", "first\r\nline"});
  image.rows.Add({"", "", "", ""});
  image.rows.Add({"", "9999999:00:00:000", "x", every});
  return image;
}

void ExpectSameRows(const RecoveryImage& a, const RecoveryImage& b) {
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_EQ(a.encoding, b.encoding);
  ASSERT_EQ(a.rows.Count(), b.rows.Count());
  for (std::size_t r = 0; r < a.rows.Count(); ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(a.rows.Cell(r, c), b.rows.Cell(r, c)) << r << "," << c;
}

TEST(RecoveryFormat, KeepsEveryByteTheEncodingAndTheFileName) {
  const RecoveryImage image = SampleImage();
  RecoveryImage back;
  ASSERT_TRUE(subfiles::DecodeRecoveryImage(subfiles::EncodeRecoveryImage(image), &back));
  ExpectSameRows(image, back);
  RecoveryImage empty;
  ASSERT_TRUE(subfiles::DecodeRecoveryImage(subfiles::EncodeRecoveryImage(RecoveryImage{}), &empty));
  EXPECT_EQ(empty.rows.Count(), 0u);
  EXPECT_TRUE(empty.fileName.empty());
}

TEST(RecoveryFormat, RefusesEveryCutAndEveryChangedByte) {
  const std::string bytes = subfiles::EncodeRecoveryImage(SampleImage());
  RecoveryImage out;
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(subfiles::DecodeRecoveryImage(std::string_view(bytes).substr(0, n), &out)) << "cut at " << n;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
    EXPECT_FALSE(subfiles::DecodeRecoveryImage(damaged, &out)) << "byte " << i;
  }
  EXPECT_FALSE(subfiles::DecodeRecoveryImage(bytes + "x", &out));
}

TEST(RecoveryFolder, FollowsXdgStateHome) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const std::string saved = oldState ? oldState : "";
  const char* home = std::getenv("HOME");
  ::setenv("XDG_STATE_HOME", "/state/here", 1);
  EXPECT_EQ(subfiles::DefaultRecoveryFolder(), "/state/here/kirvo-ridaziz");
  ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(subfiles::DefaultRecoveryFolder(), std::string(home ? home : ".") + "/.local/state/kirvo-ridaziz");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(subfiles::DefaultRecoveryFolder(), std::string(home ? home : ".") + "/.local/state/kirvo-ridaziz");
  if (oldState) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

class RecoveryPlace : public ::testing::Test {
 protected:
  void TearDown() override { subfiles::CloseRecovery(false); }
  std::string Folder() const { return (fs::path(dir.path()) / "state" / "kirvo-ridaziz").string(); }
  subfiles_test::TempDir dir;
};

TEST_F(RecoveryPlace, WritesOffThreadAndRemovesOnClose) {
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));  // folders made as needed
  const std::string path = subfiles::RecoveryFilePath();
  EXPECT_FALSE(fs::exists(path));
  subfiles::WriteRecoveryLater(SampleImage());
  subfiles::FlushRecovery();
  RecoveryImage back;
  ASSERT_TRUE(subfiles::ReadRecoveryFile(path, &back));
  ExpectSameRows(SampleImage(), back);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A removal is not overtaken by the write before it.
  subfiles::WriteRecoveryLater(SampleImage());
  subfiles::RemoveRecoveryLater();
  subfiles::FlushRecovery();
  EXPECT_FALSE(fs::exists(path));
  subfiles::WriteRecoveryLater(SampleImage());
  subfiles::CloseRecovery(false);
  EXPECT_TRUE(fs::is_empty(Folder()));
}

// Another editor's file is offered only once that editor no longer holds its lock;
// declined, it stays for a later start; adopted, it becomes this editor's own.
TEST_F(RecoveryPlace, OffersOnlyFilesNoRunningEditorHolds) {
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  const std::string other = Folder() + "/recovery-other";
  ASSERT_TRUE(subfiles::WriteRecoveryFile(other + ".krr", SampleImage()));
  const int held = ::open((other + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  RecoveryImage found;
  EXPECT_FALSE(subfiles::FindOrphanRecovery(&found));
  ::close(held);  // that editor is gone

  // A damaged file is never offered.
  subfiles_test::WriteFile(Folder() + "/recovery-broken.krr", "KIRVOREC broken");
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  ExpectSameRows(SampleImage(), found);
  subfiles::ReleaseOrphanRecovery();
  EXPECT_TRUE(fs::exists(other + ".krr"));

  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  subfiles::AdoptOrphanRecovery();
  EXPECT_EQ(subfiles::RecoveryFilePath(), other + ".krr");
  RecoveryImage none;
  EXPECT_FALSE(subfiles::FindOrphanRecovery(&none));  // our own now
  subfiles::CloseRecovery(false);
  EXPECT_FALSE(fs::exists(other + ".krr"));
  EXPECT_FALSE(fs::exists(other + ".lock"));
}

TEST_F(RecoveryPlace, AFolderThatCannotBeMadeTurnsRecoveryOff) {
  subfiles_test::WriteFile(fs::path(dir.path()) / "file", "x");
  EXPECT_FALSE(subfiles::OpenRecovery((fs::path(dir.path()) / "file" / "below").string()));
  EXPECT_FALSE(subfiles::RecoveryOpen());
  subfiles::WriteRecoveryLater(SampleImage());  // ignored
  subfiles::FlushRecovery();
}

}  // namespace
