// Appends 1,000,000 entries to the main dialog's entry table, once on the headless
// host and once with the Qt view bound and shown on the offscreen platform, and
// reports the time and the memory per row. Each mode runs in a process of its own
// so that the resident-size figures do not mix.
//   bench_qt [rows]            both modes
//   bench_qt --mode=headless|view [rows]
#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_dialog.h"
#include "entries/entry_table.h"
#include "headless/headless_host.h"
#include "qt/dialog_view.h"
#include "qt/qt_host.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/window.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double appendMs = 0;  // the AppendEntry calls
  double showMs = 0;    // until the view shows the last row (view mode)
  long rssGrowth = 0;
  long textBytes = 0;  // bytes of the texts kept outside the string objects
};

// The texts of every entry, made before the clock starts: a number and two times
// short enough to be held inline, a subtitle text long enough to need the heap,
// as a real file gives them. Fixed slots: start, end, text.
constexpr std::size_t kSlot = 16, kTextSlot = 32, kRowSlots = 2 * kSlot + kTextSlot;

std::string MakeTexts(int rows) {
  std::string all(static_cast<std::size_t>(rows) * kRowSlots, '\0');
  for (int i = 0; i < rows; ++i) {
    char* row = all.data() + static_cast<std::size_t>(i) * kRowSlots;
    const int s = i * 3;
    std::snprintf(row, kSlot, "%02d:%02d:%02d:%03d", s / 3600 % 100, s / 60 % 60, s % 60, i % 1000);
    std::snprintf(row + kSlot, kSlot, "%02d:%02d:%02d:%03d", (s + 2) / 3600 % 100, (s + 2) / 60 % 60, (s + 2) % 60,
                  i % 1000);
    std::snprintf(row + 2 * kSlot, kTextSlot, "Subtitle line number %d", i);
  }
  return all;
}

Figures Append(plat::Window dlg, const std::string& texts, int rows) {
  Figures f;
  for (int i = 0; i < rows; ++i) {
    const std::size_t n = std::strlen(texts.data() + static_cast<std::size_t>(i) * kRowSlots + 2 * kSlot);
    if (n > 15) f.textBytes += static_cast<long>(n + 1);
  }
  const long before = ResidentBytes();
  const auto t0 = Clock::now();
  for (int i = 0; i < rows; ++i) {
    const char* row = texts.data() + static_cast<std::size_t>(i) * kRowSlots;
    entries::AppendEntry(dlg, i, row, row + kSlot, row + 2 * kSlot);
  }
  f.appendMs = Ms(Clock::now() - t0);
  f.rssGrowth = ResidentBytes() - before;
  return f;
}

void Report(const char* mode, int rows, const Figures& f) {
  std::printf("%-8s rows=%d append=%.1f ms", mode, rows, f.appendMs);
  if (f.showMs > 0) std::printf(" shown=%.1f ms total=%.1f ms", f.showMs, f.appendMs + f.showMs);
  std::printf(" rss=%.1f MB bytes/row=%.1f (%.1f beyond texts)\n", static_cast<double>(f.rssGrowth) / 1e6,
              static_cast<double>(f.rssGrowth) / rows, static_cast<double>(f.rssGrowth - f.textBytes) / rows);
}

plat::Window MakeMainDialog() {
  ui::SetInstanceHandle(ui::ProgramInstance());
  return plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
}

int RunHeadless(int rows) {
  plat::HeadlessHost host;
  plat::Window dlg = MakeMainDialog();
  const std::string texts = MakeTexts(rows);
  Report("headless", rows, Append(dlg, texts, rows));
  plat::DestroyDialog(dlg);
  return 0;
}

int RunView(int argc, char** argv, int rows) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  qtfront::QtHost host;
  plat::SetHost(&host);
  plat::Window dlg = MakeMainDialog();
  qtfront::ShowDialog(dlg);
  auto* table = qobject_cast<QTableView*>(qtfront::ControlWidget(plat::GetDlgItem(dlg, ids::kEntryTable)));
  QApplication::processEvents();
  const std::string texts = MakeTexts(rows);
  const long before = ResidentBytes();
  Figures f = Append(dlg, texts, rows);
  const auto t0 = Clock::now();
  while (table->model()->rowCount() < rows) QApplication::processEvents();
  table->scrollToBottom();
  table->viewport()->repaint();
  f.showMs = Ms(Clock::now() - t0);
  f.rssGrowth = ResidentBytes() - before;
  Report("view", rows, f);

  // The selection lives in the list model; the view only paints the visible rows.
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  auto t1 = Clock::now();
  plat::ListSetSelected(list, -1, true);
  table->viewport()->repaint();
  const double selectAllMs = Ms(Clock::now() - t1);
  t1 = Clock::now();
  plat::UserClickRow(list, rows - 1, false, false);
  table->viewport()->repaint();
  const double clickMs = Ms(Clock::now() - t1);
  std::printf("view     select all rows and paint=%.1f ms; a click that leaves one row selected, and paint=%.1f ms\n",
              selectAllMs, clickMs);

  // Scrolling page by page, each page painted, with the two reading columns (秒数,
  // 文字/秒: computed as they are drawn) in view and with them hidden, as before
  // they were there. The table is scrolled to its right edge so that they show.
  plat::ListSetSelected(list, -1, false);
  auto scrollPages = [&](bool withFigures) {
    const int stored = static_cast<int>(plat::ListColumns(list).size());
    for (int c = stored; c < table->model()->columnCount(); ++c) table->setColumnHidden(c, !withFigures);
    QApplication::processEvents();
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(0);
    table->viewport()->repaint();
    constexpr int kPages = 300;
    const auto t = Clock::now();
    for (int p = 0; p < kPages; ++p) {
      bar->setValue(bar->value() + bar->pageStep());
      table->viewport()->repaint();
    }
    return Ms(Clock::now() - t) / kPages;
  };
  const double without = scrollPages(false);
  const double with = scrollPages(true);
  std::printf("view     a page scrolled and painted: %.3f ms without the reading columns, %.3f ms with them\n", without,
              with);
  qtfront::DestroyView(dlg);
  plat::DestroyDialog(dlg);
  plat::SetHost(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = nullptr;
  int rows = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mode=", 7) == 0)
      mode = argv[i] + 7;
    else
      rows = std::max(1, std::atoi(argv[i]));
  }
  if (mode && std::strcmp(mode, "headless") == 0) return RunHeadless(rows);
  if (mode && std::strcmp(mode, "view") == 0) return RunView(argc, argv, rows);
  for (const char* m : {"headless", "view"}) {
    const std::string cmd = std::string("'") + argv[0] + "' --mode=" + m + " " + std::to_string(rows);
    if (std::system(cmd.c_str()) != 0) return 1;
  }
  return 0;
}
