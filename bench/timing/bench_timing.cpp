// The time order check and the time shift over a million rows, on the main dialog
// in the headless host.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "headless/headless_host.h"
#include "timetext/time_text.h"
#include "timing/reading_check.h"
#include "timing/time_order.h"
#include "timing/time_shift.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"

namespace {

constexpr int kRows = 1000000;

struct Table {
  plat::HeadlessHost host;
  plat::Window dlg = nullptr;

  Table() {
    ui::SetInstanceHandle(ui::ProgramInstance());
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    char start[entries::kTimeTextSize];
    char end[entries::kTimeTextSize];
    // Rows in order, in the colon form as the editor writes them, 300 ms apart
    // (83 hours in all: two-digit hours, so the whole table passes the check).
    for (int i = 0; i < kRows; ++i) {
      const int ms = 300 * i;
      const int s = ms / 1000;
      entries::FormatColonTimeText(s / 3600, s / 60 % 60, s % 60, ms % 1000, start);
      entries::FormatColonTimeText(s / 3600, s / 60 % 60, s % 60, ms % 1000 + 1, end);
      entries::AppendEntry(dlg, i, start, end, "subtitle text");
    }
  }
};

Table& Rows() {
  static Table table;
  return table;
}

void BM_CheckTimeOrder(benchmark::State& state) {
  Table& t = Rows();
  for (auto _ : state) {
    t.host.messageBoxes.clear();
    timing::CheckTimeOrder(t.dlg);  // every row is read: the table is in order
  }
  if (t.host.messageBoxes.size() != 1 || t.host.messageBoxes[0].text != plat::Lit("問題ありません。"))
    state.SkipWithError("the check did not pass the whole table");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CheckTimeOrder)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reading check of every row (each row's times read and its text measured, the
// rows' problems listed), as 字幕の検査 and the mends start.
void BM_CheckReading(benchmark::State& state) {
  Table& t = Rows();
  std::size_t problems = 0;
  for (auto _ : state) problems = timing::CheckReading(t.dlg).size();
  // Rows 1 ms long, 299 ms apart: each row is too short and read too fast.
  if (problems != 2u * kRows) state.SkipWithError("the check did not find every row's problems");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CheckReading)->Unit(benchmark::kMillisecond)->Iterations(5);

// One row's text changed in the main window while 字幕の検査 is open: what an edit
// costs while its list follows (the check of every row, the first 100000 problems
// listed anew).
void BM_EditWithTheCheckOpen(benchmark::State& state) {
  Table& t = Rows();
  timing::ShowReadingCheck(t.dlg);
  plat::Window check = timing::ReadingCheckDialog();
  if (!check) {
    state.SkipWithError("the check dialog did not open");
    return;
  }
  int n = 0;
  for (auto _ : state) entries::SetEntryText(t.dlg, 0, entries::kTextColumn, (n++ % 2) ? "subtitle text" : "subtitle");
  if (plat::ListRowCount(plat::GetDlgItem(check, ids::kCheckList)) != 100000)
    state.SkipWithError("the list did not follow");
  plat::UserCommand(check, plat::kIdCancel);
  t.host.RunPosted();
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EditWithTheCheckOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two reading columns of one row, as the view computes them for each row it shows.
void BM_ReadingColumnsOfARow(benchmark::State& state) {
  Table& t = Rows();
  plat::Window list = plat::GetDlgItem(t.dlg, ids::kEntryTable);
  int row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plat::ListDerivedCell(list, row, 0));
    benchmark::DoNotOptimize(plat::ListDerivedCell(list, row, 1));
    row = (row + 7919) % kRows;
  }
}
BENCHMARK(BM_ReadingColumnsOfARow);

void BM_ShiftTimes(benchmark::State& state) {
  Table& t = Rows();
  int sign = 0;
  for (auto _ : state) {
    // Alternately later and earlier, so the times stay where they are.
    const bool earlier = (sign++ % 2) != 0;
    t.host.ScriptDialog("IDD_TIMEMOVE", [earlier](plat::Window d) {
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "1500");
      if (earlier) plat::UserClick(plat::GetDlgItem(d, ids::kShiftMinus));
      plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
    });
    timing::ShiftTimes(t.dlg);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ShiftTimes)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
