// Undo of 新規 and of a time shift, the sort by time, the dialog thread's pause for
// an autosave, and a restore after a crash, over a million rows on the main dialog
// in the headless host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_dialog.h"
#include "entries/entry_table.h"
#include "headless/headless_host.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "timetext/time_text.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/view.h"

namespace {

constexpr int kRows = 1000000;

using Clock = std::chrono::steady_clock;

struct Table {
  plat::HeadlessHost host;
  plat::Window dlg = nullptr;
  std::string folder;

  Table() {
    char pattern[] = "/tmp/kirvo-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    subfiles::UseRecoveryFolder(folder);
    ui::SetInstanceHandle(ui::ProgramInstance());
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    Fill(false);
  }
  ~Table() {
    subfiles::StopAutosave(dlg, false);
    plat::DestroyDialog(dlg);
    std::filesystem::remove_all(folder);
  }
  // A million rows in one step, in time order or backwards.
  void Fill(bool backwards) {
    char start[entries::kTimeTextSize];
    char end[entries::kTimeTextSize];
    entries::BeginEntryEdit(dlg);
    for (int i = 0; i < kRows; ++i) {
      const int ms = 300 * (backwards ? kRows - i : i);
      const int s = ms / 1000;
      entries::FormatColonTimeText(s / 3600, s / 60 % 60, s % 60, ms % 1000, start);
      entries::FormatColonTimeText(s / 3600, s / 60 % 60, s % 60, ms % 1000 + 1, end);
      entries::AppendEntry(dlg, i, start, end, "a subtitle text of a usual length");
    }
    entries::EndEntryEdit(dlg);
  }
  void Command(int id) { plat::SendMessage(dlg, plat::kMsgCommand, plat::MakeCommandW(id, 0), 0); }
};

Table& Rows() {
  static Table table;
  return table;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_UndoNew(benchmark::State& state) {
  Table& t = Rows();
  for (auto _ : state) {
    t.host.AnswerMessageBox(plat::kIdOk);
    t.Command(ids::kMenuNew);
    const auto from = Clock::now();
    t.Command(ids::kMenuUndo);
    state.SetIterationTime(Seconds(from));
  }
  if (entries::GetEntryCount(t.dlg) != kRows) state.SkipWithError("the rows did not come back");
}
BENCHMARK(BM_UndoNew)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoShift(benchmark::State& state) {
  Table& t = Rows();
  for (auto _ : state) {
    t.host.ScriptDialog("IDD_TIMEMOVE", [](plat::Window d) {
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "1500");
      plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
    });
    t.Command(ids::kMenuShiftTimes);
    const auto from = Clock::now();
    t.Command(ids::kMenuUndo);
    state.SetIterationTime(Seconds(from));
  }
  char first[entries::kTimeTextSize];
  entries::GetEntryText(t.dlg, 0, entries::kStartColumn, first, sizeof first);
  if (std::string(first) != "00:00:00:000") state.SkipWithError("the shift was not undone");
}
BENCHMARK(BM_UndoShift)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortByTime(benchmark::State& state) {
  Table& t = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    t.host.AnswerMessageBox(plat::kIdOk);
    t.Command(ids::kMenuNew);
    t.Fill(true);
    state.ResumeTiming();
    t.Command(ids::kMenuSortByTime);
  }
  char first[entries::kTimeTextSize];
  entries::GetEntryText(t.dlg, 0, entries::kStartColumn, first, sizeof first);
  if (std::string(first) != "00:00:00:300") state.SkipWithError("the rows are not in order");
}
BENCHMARK(BM_SortByTime)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the dialog's thread spends on one autosave: the snapshot and the hand-off;
// the file is written on the writer's thread meanwhile.
void BM_AutosavePause(benchmark::State& state) {
  Table& t = Rows();
  for (auto _ : state) {
    // A change since the last write, so that the tick writes.
    entries::SetEntryText(t.dlg, 0, entries::kTextColumn, "changed");
    const auto from = Clock::now();
    plat::FireTimer(t.dlg, ids::kAutosaveTimer);
    state.SetIterationTime(Seconds(from));
    subfiles::FlushRecovery();
  }
  subfiles::RecoveryImage image;
  if (!subfiles::ReadRecoveryFile(subfiles::RecoveryFilePath(), &image) || image.rows.Count() != kRows)
    state.SkipWithError("the recovery file does not hold the table");
}
BENCHMARK(BM_AutosavePause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A start after a crash, from OK on the recovery question to the million rows in the
// table: finding and reading the file, checking it, and the rows put in. Last, as it
// makes the dialog again.
void BM_RestoreAfterACrash(benchmark::State& state) {
  Table& t = Rows();
  subfiles::AutosaveNow(t.dlg);
  for (auto _ : state) {
    subfiles::StopAutosave(t.dlg, true);  // killed: the file stays
    plat::DestroyDialog(t.dlg);
    t.dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    t.host.AnswerMessageBox(plat::kIdOk);
    const auto from = Clock::now();
    t.host.RunPosted();  // the dialog's loop starts: the question, answered OK
    state.SetIterationTime(Seconds(from));
  }
  if (entries::GetEntryCount(t.dlg) != kRows) state.SkipWithError("the rows did not come back");
}
BENCHMARK(BM_RestoreAfterACrash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
