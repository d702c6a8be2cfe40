// The time order check and the time shift over a million rows, on the main dialog
// in the headless host.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/main_dialog.h"
#include "entries/entry_table.h"
#include "entries/time_text.h"
#include "platform/codepage.h"
#include "platform/headless/headless_host.h"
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
