// The recovery file: its format keeps every byte and refuses damage; the folder,
// the locks that keep editors apart, and the writer off the caller's thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  image.rows.Add({"", "9999999:00:00:000", "-1:-2:-3.-4", every});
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

// Files whose checksum is right but whose body is not what the format says (as a
// faulty writer would leave them): each is refused, none is read past its end.
TEST(RecoveryFormat, RefusesAWholeFileWithAWrongBody) {
  auto u32 = [](std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
    return out;
  };
  auto u64 = [&](std::uint64_t v) {
    return u32(static_cast<std::uint32_t>(v)) + u32(static_cast<std::uint32_t>(v >> 32));
  };
  auto sealed = [&](const std::string& body) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : body) h = (h ^ c) * 0x100000001b3ull;
    return body + u64(h);
  };
  const std::string head = std::string("KIRVOREC") + u32(1) + u32(1) + "f" + u32(5) + "UTF-8";
  const std::string row = u32(1) + u32(2) + u32(3) + "abbccc";
  const struct {
    const char* what;
    std::string body;
    bool whole;
  } cases[] = {
      {"one row", head + u64(1) + row, true},
      {"no rows", head + u64(0), true},
      {"more rows than the bytes hold", head + u64(2) + row, false},
      {"a row count of 2^64 - 1", head + u64(~std::uint64_t{0}) + row, false},
      {"a cell longer than the file", head + u64(1) + u32(1) + u32(0xFFFFFFFFu) + u32(0) + "a", false},
      {"a name longer than the file", std::string("KIRVOREC") + u32(1) + u32(0xFFFFFFF0u) + "f", false},
      {"bytes after the rows", head + u64(1) + row + "x", false},
      {"another format", std::string("KIRVOREC") + u32(2) + head.substr(12) + u64(0), false},
  };
  for (const auto& c : cases) {
    RecoveryImage out;
    EXPECT_EQ(subfiles::DecodeRecoveryImage(sealed(c.body), &out), c.whole) << c.what;
    if (c.whole && out.rows.Count() == 1) {
      EXPECT_EQ(out.fileName, "f");
      EXPECT_EQ(out.rows.Cell(0, 3), "ccc");
    }
  }
}

// What can be given back of a file that is not whole: the rows before the first one
// that is cut short or that no table holds, without the file name; nothing of a
// file whose head is gone or that is no recovery file; a newer format is told apart
// from damage.
TEST(RecoveryFormat, SalvagesTheRowsBeforeTheDamage) {
  using subfiles::RecoveryRead;
  auto image = [](std::string fileName, std::string secondEnd, std::string secondText) {
    RecoveryImage i;
    i.fileName = std::move(fileName);
    i.encoding = "CP932";
    i.rows.Add({"", "00:00:01:000", "00:00:02.500", "first"});
    i.rows.Add({"", "00:00:03:000", secondEnd, secondText});
    i.rows.Add({"", "", "", "third"});
    return subfiles::EncodeRecoveryImage(i);
  };
  const std::string whole = image("/films/a.srt", "00:00:04:000", "second");
  const std::string head = whole.substr(0, 8 + 4 + 4 + 12 + 4 + 5 + 8);  // up to the row count
  std::string changedName = whole;
  changedName[20] = 'X';
  std::string newer = whole;
  newer[8] = 2;
  std::string farFormat = whole;
  farFormat[10] = 1;  // format 65537: damage, not a newer editor
  const struct {
    const char* what;
    std::string bytes;
    RecoveryRead read;
    std::size_t rows;
    const char* fileName;
  } cases[] = {
      {"whole", whole, RecoveryRead::kWhole, 3, "/films/a.srt"},
      {"no checksum", whole.substr(0, whole.size() - 8), RecoveryRead::kDamaged, 3, ""},
      {"cut in the last row", whole.substr(0, whole.size() - 8 - 3), RecoveryRead::kDamaged, 2, ""},
      {"cut after the first row's lengths", head + whole.substr(head.size(), 12), RecoveryRead::kUnreadable, 0, ""},
      {"cut after the head", head, RecoveryRead::kUnreadable, 0, ""},
      {"cut in the head", whole.substr(0, 20), RecoveryRead::kUnreadable, 0, ""},
      {"a changed byte in the file name", changedName, RecoveryRead::kDamaged, 3, ""},
      {"a time of 31 bytes", image("/a", std::string(31, '9'), "x"), RecoveryRead::kWhole, 3, "/a"},
      {"a time of 32 bytes", image("/a", std::string(32, '9'), "x"), RecoveryRead::kDamaged, 1, ""},
      {"a time with a letter", image("/a", "00:00:04:00x", "x"), RecoveryRead::kDamaged, 1, ""},
      {"a text of 2047 bytes", image("/a", "1", std::string(2047, 't')), RecoveryRead::kWhole, 3, "/a"},
      {"a text of 2048 bytes", image("/a", "1", std::string(2048, 't')), RecoveryRead::kDamaged, 1, ""},
      {"a relative file name", image("a.srt", "1", "x"), RecoveryRead::kDamaged, 3, ""},
      {"a file name with a zero byte", image(std::string("/a\0b", 4), "1", "x"), RecoveryRead::kDamaged, 3, ""},
      {"a newer format", newer, RecoveryRead::kNewerFormat, 0, ""},
      {"a format far beyond ours", farFormat, RecoveryRead::kUnreadable, 0, ""},
      {"format 0", std::string("KIRVOREC") + std::string(4, '\0') + whole.substr(12), RecoveryRead::kUnreadable, 0, ""},
      {"no recovery file", "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n", RecoveryRead::kUnreadable, 0, ""},
      {"zeros", std::string(4096, '\0'), RecoveryRead::kUnreadable, 0, ""},
      {"empty", "", RecoveryRead::kUnreadable, 0, ""},
  };
  for (const auto& c : cases) {
    RecoveryImage out;
    out.fileName = "left from before";
    EXPECT_EQ(subfiles::SalvageRecoveryImage(c.bytes, &out), c.read) << c.what;
    EXPECT_EQ(out.rows.Count(), c.rows) << c.what;
    EXPECT_EQ(out.fileName, c.fileName) << c.what;
    if (c.rows > 0) {
      EXPECT_EQ(out.encoding, "CP932") << c.what;
      EXPECT_EQ(out.rows.Cell(0, 3), "first") << c.what;
    }
  }
  // Every cut gives the rows it holds whole, as they were; no changed byte passes
  // for a whole file, and none reads past the end.
  RecoveryImage original;
  ASSERT_TRUE(subfiles::DecodeRecoveryImage(whole, &original));
  for (std::size_t n = 0; n < whole.size(); ++n) {
    RecoveryImage out;
    const RecoveryRead read = subfiles::SalvageRecoveryImage(std::string_view(whole).substr(0, n), &out);
    EXPECT_NE(read, RecoveryRead::kWhole) << "cut at " << n;
    EXPECT_EQ(read == RecoveryRead::kDamaged, out.rows.Count() > 0) << "cut at " << n;
    for (std::size_t r = 0; r < out.rows.Count(); ++r)
      for (int col = 1; col <= 3; ++col) EXPECT_EQ(out.rows.Cell(r, col), original.rows.Cell(r, col)) << "cut at " << n;
  }
  for (std::size_t i = 0; i < whole.size(); ++i) {
    std::string changed = whole;
    changed[i] = static_cast<char>(changed[i] ^ 0x41);
    RecoveryImage out;
    EXPECT_NE(subfiles::SalvageRecoveryImage(changed, &out), RecoveryRead::kWhole) << "byte " << i;
    EXPECT_LE(out.rows.Count(), 3u) << "byte " << i;
  }
}

TEST(RecoveryFolder, FollowsXdgStateHome) {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::optional<std::string> savedState = state ? std::optional<std::string>(state) : std::nullopt;
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  const struct passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string systemHome = user->pw_dir;
  const std::string tail = "/.local/state/kirvo-ridaziz";
  const struct {
    const char* state;  // null: unset
    const char* home;
    std::string folder;
  } cases[] = {
      {"/state/here", "/home/u", "/state/here/kirvo-ridaziz"},
      {"relative", "/home/u", "/home/u" + tail},  // not absolute: ignored
      {"", "/home/u", "/home/u" + tail},
      {nullptr, "/home/u", "/home/u" + tail},
      // Without a usable HOME: the home the system knows, never the current folder.
      {nullptr, "relative/home", systemHome + tail},
      {nullptr, nullptr, systemHome + tail},
  };
  for (const auto& c : cases) {
    c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(subfiles::DefaultRecoveryFolder(), c.folder)
        << (c.state ? c.state : "-") << " " << (c.home ? c.home : "-");
  }
  savedState ? ::setenv("XDG_STATE_HOME", savedState->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
  savedHome ? ::setenv("HOME", savedHome->c_str(), 1) : ::unsetenv("HOME");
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
// declined, it stays for a later start (this one does not offer it again); adopted,
// it becomes this editor's own.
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

  subfiles::RecoveryRead read = subfiles::RecoveryRead::kUnreadable;
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found, nullptr, &read));
  EXPECT_EQ(read, subfiles::RecoveryRead::kWhole);
  EXPECT_EQ(subfiles::OrphanRecoveryPath(), other + ".krr");
  ExpectSameRows(SampleImage(), found);
  // While this editor asks about it, no other editor takes it.
  const int other_editor = ::open((other + ".lock").c_str(), O_RDWR);
  ASSERT_GE(other_editor, 0);
  EXPECT_NE(::flock(other_editor, LOCK_EX | LOCK_NB), 0);
  ::close(other_editor);
  subfiles::ReleaseOrphanRecovery();
  EXPECT_TRUE(fs::exists(other + ".krr"));
  EXPECT_FALSE(subfiles::FindOrphanRecovery(&found));  // declined in this start

  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));  // a later start
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  subfiles::AdoptOrphanRecovery();
  EXPECT_EQ(subfiles::RecoveryFilePath(), other + ".krr");
  RecoveryImage none;
  EXPECT_FALSE(subfiles::FindOrphanRecovery(&none));  // our own now
  subfiles::CloseRecovery(false);
  EXPECT_FALSE(fs::exists(other + ".krr"));
  EXPECT_FALSE(fs::exists(other + ".lock"));
}

// A file that cannot be read whole is found too, saying how much can be read; set
// aside, it keeps its bytes under a name that no start offers, without a lock file.
// A newer editor's file is left where it is and found again by the next start.
TEST_F(RecoveryPlace, DamagedFilesAreFoundAndSetAside) {
  fs::create_directories(Folder());
  const std::string whole = subfiles::EncodeRecoveryImage(SampleImage());
  std::string newer = whole;
  newer[8] = 7;
  const struct {
    const char* name;
    std::string bytes;
    subfiles::RecoveryRead read;
    std::size_t rows;
  } files[] = {
      {"recovery-cut", whole.substr(0, whole.size() - 20), subfiles::RecoveryRead::kDamaged, 2},
      {"recovery-garbage", "KIRVOREC broken", subfiles::RecoveryRead::kUnreadable, 0},
      {"recovery-newer", newer, subfiles::RecoveryRead::kNewerFormat, 0},
  };
  std::int64_t at = 1700000300;
  for (const auto& f : files) {
    subfiles_test::WriteFile(Folder() + "/" + f.name + ".krr", f.bytes);
    subfiles_test::SetWrittenAt(Folder() + "/" + f.name + ".krr", at--);
  }
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  for (const auto& f : files) {
    RecoveryImage found;
    subfiles::RecoveryRead read = subfiles::RecoveryRead::kWhole;
    ASSERT_TRUE(subfiles::FindOrphanRecovery(&found, nullptr, &read)) << f.name;
    EXPECT_EQ(read, f.read) << f.name;
    EXPECT_EQ(found.rows.Count(), f.rows) << f.name;
    EXPECT_EQ(found.fileName, "") << f.name;
    const std::string path = Folder() + "/" + f.name + ".krr";
    EXPECT_EQ(subfiles::OrphanRecoveryPath(), path);
    if (f.read == subfiles::RecoveryRead::kNewerFormat) {
      subfiles::ReleaseOrphanRecovery();
    } else {
      EXPECT_EQ(subfiles::SetOrphanAside(), path + ".damaged");
      EXPECT_EQ(subfiles_test::ReadFile(path + ".damaged"), f.bytes);
      EXPECT_FALSE(fs::exists(path));
      EXPECT_FALSE(fs::exists(Folder() + "/" + f.name + ".lock"));
    }
  }
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));  // a later start
  RecoveryImage found;
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  EXPECT_EQ(subfiles::OrphanRecoveryPath(), Folder() + "/recovery-newer.krr");
  EXPECT_FALSE(subfiles::FindOrphanRecovery(&found));
}

// The folder is made 0700, and one that another user could have put files in is not
// used: a link (to a shared place, or to any folder), one writable by group or
// others, one another user owns. Nothing in it is read or removed.
TEST_F(RecoveryPlace, UsesOnlyAFolderOfItsOwn) {
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  subfiles::CloseRecovery(false);
  using Kind = subfiles::RecoveryTrouble::Kind;
  const struct {
    const char* what;
    fs::perms mode;
    bool link;
    bool foreign;
    Kind kind;
  } cases[] = {
      {"its own", fs::perms::owner_all, false, false, Kind::kNone},
      {"its own, others may read",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read | fs::perms::group_exec |
           fs::perms::others_exec,
       false, false, Kind::kNone},
      {"0777", fs::perms::all, false, false, Kind::kOpenToOthers},
      {"0777 with the sticky bit", fs::perms::all | fs::perms::sticky_bit, false, false, Kind::kOpenToOthers},
      {"group writable", fs::perms::owner_all | fs::perms::group_write, false, false, Kind::kOpenToOthers},
      {"others writable", fs::perms::owner_all | fs::perms::others_write, false, false, Kind::kOpenToOthers},
      {"a link to a shared folder", fs::perms::all, true, false, Kind::kSymbolicLink},
      {"a link to a folder of its own", fs::perms::owner_all, true, false, Kind::kSymbolicLink},
      {"another user's", fs::perms::owner_all, false, true, Kind::kNotOwned},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.foreign && ::geteuid() != 0) {
      std::printf("not root: another user's folder cannot be made, that case is left out\n");
      continue;
    }
    const std::string folder = dir.File("case" + std::to_string(++n));
    const std::string made = c.link ? folder + "-target" : folder;
    fs::create_directory(made);
    ASSERT_TRUE(subfiles::WriteRecoveryFile(made + "/recovery-planted.krr", SampleImage()));
    fs::permissions(made, c.mode);
    if (c.foreign) {
      ASSERT_EQ(::chown(made.c_str(), 4242, 4242), 0);
    }
    if (c.link) fs::create_directory_symlink(made, folder);
    subfiles::RecoveryTrouble trouble;
    trouble.kind = Kind::kCannotUse;
    EXPECT_EQ(subfiles::OpenRecovery(folder, &trouble), c.kind == Kind::kNone) << c.what;
    EXPECT_EQ(trouble.kind, c.kind) << c.what;
    EXPECT_EQ(subfiles::RecoveryOpen(), c.kind == Kind::kNone) << c.what;
    RecoveryImage found;
    EXPECT_EQ(subfiles::FindOrphanRecovery(&found), c.kind == Kind::kNone) << c.what;
    subfiles::CloseRecovery(true);
    EXPECT_TRUE(fs::exists(made + "/recovery-planted.krr")) << c.what;
    EXPECT_EQ(fs::status(made).permissions(), c.mode) << c.what;
  }
}

// In a folder of its own, only this user's files are read: one that another user
// (root, here, can make it) put there is passed over and left as it is.
TEST_F(RecoveryPlace, OffersOnlyTheUsersOwnFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: another user's file cannot be made";
  fs::create_directories(Folder());
  fs::permissions(Folder(), fs::perms::owner_all);
  ASSERT_TRUE(subfiles::WriteRecoveryFile(Folder() + "/recovery-theirs.krr", SampleImage()));
  ASSERT_EQ(::chown((Folder() + "/recovery-theirs.krr").c_str(), 4242, 4242), 0);
  RecoveryImage mine = SampleImage();
  mine.fileName = "/mine.srt";
  ASSERT_TRUE(subfiles::WriteRecoveryFile(Folder() + "/recovery-mine.krr", mine));
  subfiles_test::SetWrittenAt(Folder() + "/recovery-mine.krr", 1700000000);  // the older
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  RecoveryImage found;
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  EXPECT_EQ(found.fileName, "/mine.srt");
  subfiles::ReleaseOrphanRecovery();
  EXPECT_FALSE(subfiles::FindOrphanRecovery(&found));
  EXPECT_FALSE(fs::exists(Folder() + "/recovery-theirs.lock"));
  EXPECT_TRUE(fs::exists(Folder() + "/recovery-theirs.krr"));
}

// Several editors killed: each file is offered in turn, newest first, with the time
// it was written; each start offers them all again until one is taken.
TEST_F(RecoveryPlace, OffersEveryOrphanNewestFirst) {
  const struct {
    const char* name;
    std::int64_t writtenAt;
  } files[] = {{"recovery-b", 1700000200}, {"recovery-a", 1700000300}, {"recovery-c", 1700000100}};
  for (const auto& f : files) {
    RecoveryImage image = SampleImage();
    image.fileName = std::string("/") + f.name;
    const std::string path = Folder() + "/" + f.name + ".krr";
    fs::create_directories(Folder());
    ASSERT_TRUE(subfiles::WriteRecoveryFile(path, image));
    subfiles_test::SetWrittenAt(path, f.writtenAt);
  }
  subfiles_test::WriteFile(Folder() + "/recovery-newest-but-damaged.krr", "KIRVOREC");
  subfiles_test::SetWrittenAt(Folder() + "/recovery-newest-but-damaged.krr", 1700000400);
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
    std::vector<std::pair<std::string, std::int64_t>> offered;
    RecoveryImage found;
    std::int64_t writtenAt = 0;
    subfiles::RecoveryRead read = subfiles::RecoveryRead::kWhole;
    while (subfiles::FindOrphanRecovery(&found, &writtenAt, &read)) {
      offered.emplace_back(read == subfiles::RecoveryRead::kWhole ? found.fileName : "(unreadable)", writtenAt);
      subfiles::ReleaseOrphanRecovery();
    }
    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"(unreadable)", 1700000400},
                                                                        {"/recovery-a", 1700000300},
                                                                        {"/recovery-b", 1700000200},
                                                                        {"/recovery-c", 1700000100}};
    EXPECT_EQ(offered, expected) << "start " << start;
  }
  // The damaged one is set aside and the second taken; the next start offers the
  // other two.
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  RecoveryImage found;
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  subfiles::SetOrphanAside();
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  subfiles::ReleaseOrphanRecovery();
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));
  EXPECT_EQ(found.fileName, "/recovery-b");
  subfiles::AdoptOrphanRecovery();
  subfiles::CloseRecovery(true);  // killed again, with the file it took
  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  std::vector<std::string> offered;
  while (subfiles::FindOrphanRecovery(&found)) {
    offered.push_back(found.fileName);
    subfiles::ReleaseOrphanRecovery();
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"/recovery-a", "/recovery-b", "/recovery-c"}));
}

// What killed editors leave beside their files goes at the next start: a lock file
// without a recovery file, and the temporary file of a write cut short; nothing of
// a running editor, nothing a file to offer needs, nothing that is not ours.
TEST_F(RecoveryPlace, AStartClearsWhatKilledEditorsLeft) {
  fs::create_directories(Folder());
  const std::string f = Folder() + "/";
  for (const char* name : {"recovery-idle.lock", "recovery-running.lock", "recovery-orphan.lock",
                           ".recovery-cut.krr.Ab12Cd", ".recovery-running.krr.Xy34Zw", ".recovery-orphan.krr.Qq11Rr",
                           "notes.lock", ".notes.krr.Ab12Cd", "recovery-notes.txt"})
    subfiles_test::WriteFile(f + name, "x");
  ASSERT_TRUE(subfiles::WriteRecoveryFile(f + "recovery-orphan.krr", SampleImage()));
  const int running = ::open((f + "recovery-running.lock").c_str(), O_RDWR);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(subfiles::OpenRecovery(Folder()));
  for (const char* gone :
       {"recovery-idle.lock", ".recovery-cut.krr.Ab12Cd", "recovery-cut.lock", ".recovery-orphan.krr.Qq11Rr"})
    EXPECT_FALSE(fs::exists(f + gone)) << gone;
  for (const char* kept : {"recovery-running.lock", ".recovery-running.krr.Xy34Zw", "recovery-orphan.lock",
                           "recovery-orphan.krr", "notes.lock", ".notes.krr.Ab12Cd", "recovery-notes.txt"})
    EXPECT_TRUE(fs::exists(f + kept)) << kept;
  RecoveryImage found;
  ASSERT_TRUE(subfiles::FindOrphanRecovery(&found));  // the orphan is still offered
  ExpectSameRows(SampleImage(), found);
  ::close(running);
}

TEST_F(RecoveryPlace, AFolderThatCannotBeMadeTurnsRecoveryOff) {
  subfiles_test::WriteFile(fs::path(dir.path()) / "file", "x");
  EXPECT_FALSE(subfiles::OpenRecovery((fs::path(dir.path()) / "file" / "below").string()));
  EXPECT_FALSE(subfiles::RecoveryOpen());
  subfiles::WriteRecoveryLater(SampleImage());  // ignored
  subfiles::FlushRecovery();
}

}  // namespace
