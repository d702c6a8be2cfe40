// One tick of the position display on the real libmpv device (no video or sound
// output): a status query and two control updates. Also the query alone, a tick with
// no video open, and an open of a clip. The clip is made with ffmpeg at start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/main_dialog.h"
#include "platform/headless/headless_host.h"
#include "platform/playback/mpv_device.h"
#include "platform/process.h"
#include "preview/position.h"
#include "ui/resources.h"
#include "ui/shell.h"

namespace {

std::string g_clip;

bool MakeClip(const std::string& path) {
  return plat::RunProcessBlocking({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=duration=60:size=320x240:rate=25", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=60", "-c:v", "mpeg4", "-c:a", "libmp3lame",
                                   "-shortest", path})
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
