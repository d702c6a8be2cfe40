// Files larger than memory: a load, a drop, a recovery file at start. Each is
// refused with "ﾌｧｲﾙが大きすぎます。" before a byte of it is read, and the table stays
// as it was; an allocation that fails while the rows go in leaves it so too. The
// large files are sparse: nothing of them is written, read or allocated.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/history.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "system/memory_room.h"
#include "tests/subfiles/support.h"
#include "tests/support/big_file.h"
#include "tests/support/main_fixture.h"
#include "winapi/view.h"

// ---- Allocations that fail on purpose -----------------------------------------------
//
// This program's allocations go through here: a test arms a failure of the first
// allocation of at least kFailFrom bytes made on its thread once the table holds
// failAtRows rows, as memory running out half way through a load would.
namespace {

std::atomic<int> g_failAtRows{-1};
plat::Window g_failTable = nullptr;
std::thread::id g_failThread;
thread_local bool t_looking = false;
constexpr std::size_t kFailFrom = std::size_t{1} << 20;

void* Allocate(std::size_t n) {
  if (n >= kFailFrom && g_failAtRows.load(std::memory_order_relaxed) >= 0 && !t_looking &&
      std::this_thread::get_id() == g_failThread) {
    t_looking = true;
    const bool fail = plat::ListRowCount(g_failTable) >= g_failAtRows.load(std::memory_order_relaxed);
    t_looking = false;
    if (fail) {
      g_failAtRows.store(-1, std::memory_order_relaxed);
      throw std::bad_alloc();
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using plat::Lit;

class LargeFilesTest : public MainDialogTest {
 protected:
  void TearDown() override {
    g_failAtRows = -1;
    subfiles::SetMemoryRoomLimit(0);
    MainDialogTest::TearDown();
  }
  // Two rows typed and not saved: what must survive.
  void TypeRows() {
    AddRow("00:00:01:000", "00:00:02:000", "first");
    AddRow("00:00:03:000", "00:00:04:000", "second");
  }
  void ExpectTypedRowsKept() {
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 3), "first");
    EXPECT_EQ(Cell(1, 3), "second");
    EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
    EXPECT_EQ(entries::EntryTableFile(dlg), "");
    EXPECT_EQ(plat::WindowText(dlg), "*Kirvo Ridaziz");
  }
  void ExpectRefused() {
    EXPECT_EQ(LastBox().text, Lit("ﾌｧｲﾙが大きすぎます。"));
    EXPECT_EQ(LastBox().caption, "Message");
    EXPECT_EQ(LastBox().owner, dlg);
  }
  void Open(const std::string& path) {
    host.AnswerChooser(path);
    Command(ids::kMenuOpen);
  }

  subfiles_test::TempDir dir;
};

// One MicroDVD line, CR LF at its end (appended piece by piece: GCC 12 at -O3 warns
// falsely of overlapping copies in a chain of string additions).
std::string MicroDvdLine(int start, int end, const std::string& text) {
  std::string line = "{";
  line += std::to_string(start);
  line += "}{";
  line += std::to_string(end);
  line += '}';
  line += text;
  line += "\r\n";
  return line;
}

// The first bytes of a good file of each kind; the rest of the file a hole.
struct Head {
  const char* name;
  std::string bytes;
};
const Head kHeads[] = {
    {"SubRip", "1\r\n00:00:01,000 --> 00:00:02,000\r\nbig\r\n\r\n"},
    {"MicroDVD", "{10}{20}big\r\n"},
    // UTF-16 is read whole and decoded before its lines: refused before that too.
    {"SubRipUtf16", std::string("\xFF\xFE"
                                "1\0\n\0"
                                "0\0"
                                "0\0:\0"
                                "0\0"
                                "0\0:\0"
                                "0\0"
                                "1\0,\0"
                                "0\0"
                                "0\0"
                                "0\0",
                                30)},
};

TEST_F(LargeFilesTest, AFileLargerThanMemoryIsRefusedAndTheTableKept) {
  TypeRows();
  const std::size_t undo = entries::DocumentOf(dlg).history.UndoCount();
  for (const Head& h : kHeads) {
    const std::string path = dir.File(std::string(h.name) + ".srt");
    ASSERT_TRUE(testsupport::MakeSparseFile(path, h.bytes)) << h.name;
    host.messageBoxes.clear();
    Open(path);
    ASSERT_EQ(host.messageBoxes.size(), 1u) << h.name;
    ExpectRefused();
    ExpectTypedRowsKept();
    EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), undo) << h.name;  // no step was made
    fs::remove(path);
  }
}

TEST_F(LargeFilesTest, ADroppedFileLargerThanMemoryLeavesTheTableAsItWas) {
  TypeRows();
  const std::string path = dir.File("dropped.srt");
  ASSERT_TRUE(testsupport::MakeSparseFile(path, kHeads[0].bytes));
  host.AnswerMessageBox(plat::kIdOk);  // the rows may go: a loadable file would replace them
  plat::UserDropFiles(dlg, {path});
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  ExpectRefused();
  ExpectTypedRowsKept();
}

// The bound is the memory the machine has, not a size of file: with the room made
// smaller than a small file's load, it is refused; with the room back, it loads.
TEST_F(LargeFilesTest, TheMemoryRoomDecides) {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += MicroDvdLine(i * 10, i * 10 + 5, "line");
  const std::string path = dir.File("small.sub");
  subfiles_test::WriteFile(path, bytes);
  TypeRows();
  subfiles::SetMemoryRoomLimit(bytes.size() / 2);
  Open(path);
  ExpectRefused();
  ExpectTypedRowsKept();
  subfiles::SetMemoryRoomLimit(0);
  Open(path);
  EXPECT_EQ(LastBox().text, Lit("読み込み完了。"));
  EXPECT_EQ(Rows(), 2002);
}

// Memory that runs out half way through the rows: the rows read so far go again,
// the table's file, encoding, unsaved state and history are as they were, and the
// same file loads once memory is there.
TEST_F(LargeFilesTest, AnAllocationThatFailsMidLoadLeavesTheTableAsItWas) {
  // Lines of 1 KB whose texts grow to 1.5 KB ('|' becomes CR LF): past the first
  // 1 MiB of cells the table asks for more, with hundreds of rows in.
  std::string text;
  for (int i = 0; i < 500; ++i) text += "a|";
  std::string bytes;
  const int lines = 900;
  for (int i = 0; i < lines; ++i) bytes += MicroDvdLine(i, i + 1, text);
  ASSERT_LT(bytes.size(), std::size_t{1} << 20);
  const std::string path = dir.File("pipes.sub");
  subfiles_test::WriteFile(path, bytes);
  struct Case {
    const char* name;
    bool typed;  // rows in the table before the load
  };
  for (const Case c : {Case{"IntoTypedRows", true}, Case{"IntoEmptyTable", false}}) {
    SCOPED_TRACE(c.name);
    entries::DeleteAllEntries(dlg);
    entries::DocumentOf(dlg).history.Reset();
    if (c.typed) TypeRows();
    const int before = Rows();
    const std::size_t undo = entries::DocumentOf(dlg).history.UndoCount();
    const bool unsaved = entries::HasUnsavedChanges(dlg);
    const std::string encoding = entries::GetTableEncoding(dlg).label;
    g_failTable = Table();
    g_failThread = std::this_thread::get_id();
    g_failAtRows = before + 100;
    Open(path);
    EXPECT_EQ(g_failAtRows, -1) << "the allocation was not made";
    ExpectRefused();
    if (c.typed) ExpectTypedRowsKept();
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), undo);
    EXPECT_EQ(entries::HasUnsavedChanges(dlg), unsaved);
    EXPECT_EQ(entries::GetTableEncoding(dlg).label, encoding);
    EXPECT_EQ(entries::EntryTableFile(dlg), "");
    // Memory back: the file loads whole, after the rows that were there.
    Open(path);
    EXPECT_EQ(LastBox().text, Lit("読み込み完了。"));
    ASSERT_EQ(Rows(), before + lines);
    EXPECT_EQ(Cell(before + lines - 1, 3).size(), 1500u);
  }
}

// ---- A recovery file larger than memory at start ---------------------------------------

class LargeRecoveryTest : public LargeFilesTest {
 protected:
  void SetUp() override {
    subfiles::UseRecoveryFolder(Folder());
    LargeFilesTest::SetUp();
  }
  void TearDown() override {
    if (dlg) subfiles::StopAutosave(dlg, false);
    subfiles::UseRecoveryFolder("");
    LargeFilesTest::TearDown();
  }
  std::string Folder() const { return (fs::path(dir.path()) / "kirvo-ridaziz").string(); }
  void CrashAndRestart() {
    subfiles::StopAutosave(dlg, true);
    plat::DestroyDialog(dlg);
    host.messageBoxes.clear();
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    host.RunPosted();
  }
};

// The start goes on: the large file is named and kept as it is, and a file left
// beside it is still offered.
TEST_F(LargeRecoveryTest, AStartPassesOverARecoveryFileLargerThanMemoryAndNamesIt) {
  AddRow("00:00:01:000", "00:00:02:000", "kept");
  plat::FireTimer(dlg, ids::kAutosaveTimer);
  subfiles::FlushRecovery();
  subfiles_test::SetWrittenAt(subfiles::RecoveryFilePath(), 1700000000);
  const std::string huge = (fs::path(Folder()) / "kirvo-1-1-1.krr").string();
  ASSERT_TRUE(testsupport::MakeSparseFile(huge, "KRR"));
  const std::uint64_t size = fs::file_size(huge);
  host.AnswerMessageBox(plat::kIdOk);  // the large file's message
  host.AnswerMessageBox(plat::kIdOk);  // the other file: restored
  CrashAndRestart();
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[0].text, std::string(Lit("ﾌｧｲﾙが大きすぎます。")) + "\n" + plat::Utf8ToCodePage(huge));
  EXPECT_EQ(host.messageBoxes[0].owner, dlg);
  EXPECT_EQ(host.messageBoxes[1].text.rfind(Lit("前回保存されなかった作業があります。"), 0), 0u);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 3), "kept");
  ASSERT_TRUE(fs::exists(huge));
  EXPECT_EQ(fs::file_size(huge), size);
  // Named again at the next start: it is never taken away.
  CrashAndRestart();
  ASSERT_GE(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].text, std::string(Lit("ﾌｧｲﾙが大きすぎます。")) + "\n" + plat::Utf8ToCodePage(huge));
  EXPECT_TRUE(fs::exists(huge));
}

}  // namespace
