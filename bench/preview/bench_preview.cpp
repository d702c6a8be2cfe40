// One tick of the position display on the real libmpv device (no video or sound
// output): a status query and two control updates. Also the query alone, a tick with
// no video open, an open of a clip, and the time from a 変更 of an entry to the video
// showing the changed subtitle, from a 削除 (which makes every row be read again) to
// the new subtitles handed over, with tables of 1,000 and 1,000,000 rows, and an undo
// of 新規 over 1,000,000 rows with the video open. The clip is made with ffmpeg at start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/main_dialog.h"
#include "entries/entry_table.h"
#include "headless/headless_host.h"
#include "mpv/engine_probe.h"
#include "mpv/mpv_device.h"
#include "preview/player.h"
#include "preview/position.h"
#include "system/process.h"
#include "timetext/time_text.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"

namespace {

std::string g_clip;

bool MakeClip(const std::string& path) {
  return plat::RunProcessBlocking({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=duration=60:size=320x240:rate=25", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=60", "-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest",
                                   path})
             .exitStatus == 0;
}

struct Session {
  Session() {
    ui::SetInstanceHandle(ui::ProgramInstance());
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    playback::SetPlaybackDevice(&device);
  }
  ~Session() {
    playback::SetPlaybackDevice(nullptr);
    plat::DestroyDialog(dlg);
  }
  bool Open() {
    playback::SendPlaybackCommand("close kirvo");
    return playback::SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {g_clip}, nullptr) == 0;
  }
  plat::HeadlessHost host;
  plat::Window dlg = nullptr;
  playback::MpvDevice device{playback::MpvDeviceOptions{.headless = true}};
};

void BM_PositionTickPlaying(benchmark::State& state) {
  Session s;
  if (!s.Open()) return state.SkipWithError("open failed");
  playback::SendPlaybackCommand("play kirvo");
  for (auto _ : state) preview::UpdatePositionDisplay(s.dlg);
}
BENCHMARK(BM_PositionTickPlaying)->Unit(benchmark::kMicrosecond);

void BM_PositionTickPaused(benchmark::State& state) {
  Session s;
  if (!s.Open()) return state.SkipWithError("open failed");
  playback::SendPlaybackCommand("seek kirvo to 30000");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto _ : state) preview::UpdatePositionDisplay(s.dlg);
}
BENCHMARK(BM_PositionTickPaused)->Unit(benchmark::kMicrosecond);

void BM_StatusQueryPlaying(benchmark::State& state) {
  Session s;
  if (!s.Open()) return state.SkipWithError("open failed");
  playback::SendPlaybackCommand("play kirvo");
  std::string reply;
  for (auto _ : state) {
    playback::SendPlaybackCommand("status kirvo position", &reply);
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_StatusQueryPlaying)->Unit(benchmark::kMicrosecond);

void BM_PositionTickNoVideo(benchmark::State& state) {
  Session s;
  for (auto _ : state) preview::UpdatePositionDisplay(s.dlg);
}
BENCHMARK(BM_PositionTickNoVideo)->Unit(benchmark::kMicrosecond);

void BM_OpenClip(benchmark::State& state) {
  Session s;
  for (auto _ : state) {
    if (!s.Open()) return state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_OpenClip)->Unit(benchmark::kMillisecond)->Iterations(20);

// A table of state.range(0) entries of 1.5 s every 2 s, the video opened through the
// menu and paused inside the first entry, which is selected.
struct SpottingSession : Session {
  explicit SpottingSession(int rows) {
    char start[entries::kTimeTextSize], end[entries::kTimeTextSize];
    for (int i = 0; i < rows; ++i) {
      entries::FormatDotTimeText(2000u * static_cast<std::uint32_t>(i), start);
      entries::FormatDotTimeText(2000u * static_cast<std::uint32_t>(i) + 1500u, end);
      entries::AppendEntry(dlg, i, start, end, "line");
    }
    host.AnswerChooser(g_clip);
    plat::UserCommand(dlg, ids::kMenuPlayVideo);
    plat::UserClick(plat::GetDlgItem(dlg, ids::kPause));
    preview::SendSeek(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    plat::UserClickRow(plat::GetDlgItem(dlg, ids::kEntryTable), 0, false, false);
  }
};

// From the click on 変更 until mpv's subtitle at the position is the new text.
void BM_ChangeShownOnVideo(benchmark::State& state) {
  SpottingSession s(static_cast<int>(state.range(0)));
  plat::Window text = plat::GetDlgItem(s.dlg, ids::kText);
  plat::Window change = plat::GetDlgItem(s.dlg, ids::kChange);
  int round = 0;
  for (auto _ : state) {
    const std::string wanted = "changed " + std::to_string(round++);
    plat::SetWindowText(text, wanted);
    plat::UserClick(change);
    while (playback::MpvDeviceProbe::Property(s.device, "sub-text") != wanted)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}
BENCHMARK(BM_ChangeShownOnVideo)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A change that moves rows (削除 of the last row) makes the table read every row's
// times again: from the click until the click has handed the new span over.
void BM_DeleteRereadsAllRows(benchmark::State& state) {
  SpottingSession s(static_cast<int>(state.range(0)));
  plat::Window list = plat::GetDlgItem(s.dlg, ids::kEntryTable);
  plat::Window remove = plat::GetDlgItem(s.dlg, ids::kDelete);
  for (auto _ : state) {
    state.PauseTiming();
    plat::UserClickRow(list, plat::ListRowCount(list) - 1, false, false);
    state.ResumeTiming();
    plat::UserClick(remove);
  }
}
BENCHMARK(BM_DeleteRereadsAllRows)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Undo of 新規 with the video open: the rows come back and the subtitles are read
// again from every row and handed over, from the command until it returns.
void BM_UndoNewWithVideo(benchmark::State& state) {
  SpottingSession s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    s.host.AnswerMessageBox(plat::kIdOk);
    plat::SendMessage(s.dlg, plat::kMsgCommand, plat::MakeCommandW(ids::kMenuNew, 0), 0);
    state.ResumeTiming();
    plat::SendMessage(s.dlg, plat::kMsgCommand, plat::MakeCommandW(ids::kMenuUndo, 0), 0);
  }
  if (entries::GetEntryCount(s.dlg) != state.range(0)) state.SkipWithError("the rows did not come back");
}
BENCHMARK(BM_UndoNewWithVideo)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A tick of the position timer with the subtitles up to date: the display, the
// check that the span handed over still holds the position, and nothing more.
void BM_TickWithSubtitles(benchmark::State& state) {
  SpottingSession s(static_cast<int>(state.range(0)));
  for (auto _ : state) plat::SendMessage(s.dlg, plat::kMsgTimer, ids::kPositionTimer, 0);
}
BENCHMARK(BM_TickWithSubtitles)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/kirvo-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_clip = std::string(dir) + "/pattern.avi";
  if (!MakeClip(g_clip)) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
