// The envelope of a two-hour film's sound (AAC stereo, 48 kHz), against
// `ffmpeg -threads 1 -i FILE -map 0:a:0 -f null -` on the same file in the same run:
// the first screen (30 s) at the start and in the middle, the whole envelope on four
// threads and on one, the memory it takes, and a reopen from the cache. Each figure
// is the median of five rounds, interleaved with ffmpeg's; the envelope's runs are
// kept to as many cores as they have decoders (the reading thread shares them). The film is made with
// ffmpeg on first use (about a minute and a half), or given as the first argument.
// Then the spectrum: a screen made on demand, and scrolling at 60 repaints a second.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sound/envelope_cache.h"
#include "sound/envelope_source.h"
#include "sound/spectrum.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Ffmpeg(const std::string& film) {
  auto a = Clock::now();
  if (!Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", film, "-map", "0:a:0", "-f", "null",
            "-"}))
    std::fprintf(stderr, "ffmpeg failed on %s\n", film.c_str());
  return Seconds(a, Clock::now());
}

// The process's peak resident memory in KiB.
long PeakKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
}

// Keeps this thread, and the threads it starts, to the first `cores` processors it
// may use (0: all of them).
void UseCores(int cores) {
  static cpu_set_t all;
  static bool saved = sched_getaffinity(0, sizeof all, &all) == 0;
  if (!saved) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && (cores == 0 || taken < cores); ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &set);
      ++taken;
    }
  sched_setaffinity(0, sizeof set, &set);
}

bool Covered(const sound::Envelope* e, int64_t fromMs, int64_t toMs) {
  if (!e) return false;
  for (int64_t b = fromMs / sound::kBlockMs; b < (toMs + sound::kBlockMs - 1) / sound::kBlockMs; ++b)
    if (!e->IsPublished(b)) return false;
  return true;
}

struct Outcome {
  double firstScreen = 0;  // the focus published
  double whole = 0;        // every block
  bool fromCache = false;
};

// The envelope on `threads` decoders, the process kept to as many cores.
Outcome Envelope(const std::string& film, int threads, int64_t focusMs, const std::string& cache) {
  UseCores(threads);
  sound::EnvelopeRequest r;
  r.path = film;
  r.threads = threads;
  r.cacheDir = cache;
  r.focusFromMs = focusMs;
  r.focusToMs = focusMs + 30000;
  Outcome o;
  auto start = Clock::now();
  sound::EnvelopeSource source(r);
  for (;;) {
    sound::EnvelopeState s = source.State();
    if (o.firstScreen == 0 && Covered(source.Get(), focusMs, focusMs + 30000))
      o.firstScreen = Seconds(start, Clock::now());
    if (s == sound::EnvelopeState::Complete) break;
    if (s == sound::EnvelopeState::Failed || s == sound::EnvelopeState::NoSound) {
      std::fprintf(stderr, "no envelope of %s\n", film.c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  o.whole = Seconds(start, Clock::now());
  if (o.firstScreen == 0) o.firstScreen = o.whole;
  o.fromCache = source.FromCache();
  UseCores(0);
  return o;
}

struct Scroll {
  double firstScreen = 0;  // the spectrum of the first view made
  double longestAsk = 0;   // the longest Columns call, on the caller's thread
  double madeShare = 0;    // the share of the columns drawn that were made when drawn
};

// The spectrum of a 30 s view (1000 pixels, 128 bands) at fromMs, then a second of
// scrolling at 60 repaints, a screen a second: each repaint asks for its view and
// draws what is made.
Scroll SpectrumScroll(const std::string& film, double fromMs) {
  Scroll s;
  sound::SpectrumSource source(film, 0);
  std::vector<uint8_t> cols;
  const double mpp = 30;
  auto start = Clock::now();
  while (!source.Columns(fromMs, mpp, 1000, 128, &cols)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  s.firstScreen = Seconds(start, Clock::now());
  long made = 0, drawn = 0;
  for (int frame = 1; frame <= 60; ++frame) {
    const auto due = start + std::chrono::microseconds(16667 * frame);
    std::this_thread::sleep_until(due);
    const double at = fromMs + frame * (1000.0 / 60) * mpp;
    auto a = Clock::now();
    source.Columns(std::round(at / mpp) * mpp, mpp, 1000, 128, &cols);
    s.longestAsk = std::max(s.longestAsk, Seconds(a, Clock::now()));
    for (int x = 0; x < 1000; ++x) {
      bool any = false;
      for (int b = 0; b < 128 && !any; ++b) any = cols[static_cast<size_t>(x) * 128 + b] != 0;
      made += any;
      ++drawn;
    }
  }
  s.madeShare = static_cast<double>(made) / static_cast<double>(drawn);
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string film = argc > 1 ? argv[1] : std::string(KR_BENCH_SOUND_DIR) + "/film2h.m4a";
  if (!std::filesystem::exists(film)) {
    std::printf("making %s ...\n", film.c_str());
    std::fflush(stdout);
    std::string part = film + ".part.m4a";
    if (!Run({"/usr/bin/ffmpeg",
              "-nostdin",
              "-v",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              "anoisesrc=d=7200:c=pink:r=48000:a=0.3",
              "-f",
              "lavfi",
              "-i",
              "sine=f=300:d=7200:r=48000",
              "-filter_complex",
              "[0][1]amerge=inputs=2,volume='if(lt(mod(t,7),3),1,0.05)':eval=frame",
              "-c:a",
              "aac",
              "-b:a",
              "128k",
              part})) {
      std::fprintf(stderr, "ffmpeg could not make the film\n");
      return 1;
    }
    std::filesystem::rename(part, film);
  }
  const int rounds = 5;
  const int64_t middle = 3600 * 1000;
  std::vector<double> ff, first4, firstMid4, whole4, whole1, reopen;
  long before = PeakKiB();
  Outcome warm = Envelope(film, 4, 0, {});  // also reads the file into the page cache
  long memory = PeakKiB() - before;
  std::string cache = std::string(KR_BENCH_SOUND_DIR) + "/cache";
  std::filesystem::remove_all(cache);
  Outcome written = Envelope(film, 4, 0, cache);
  for (int i = 0; i < rounds; ++i) {
    ff.push_back(Ffmpeg(film));
    Outcome a = Envelope(film, 4, 0, {});
    first4.push_back(a.firstScreen);
    whole4.push_back(a.whole);
    firstMid4.push_back(Envelope(film, 4, middle, {}).firstScreen);
    whole1.push_back(Envelope(film, 1, 0, {}).whole);
    Outcome c = Envelope(film, 4, 0, cache);
    if (!c.fromCache) std::fprintf(stderr, "the reopen did not read the cache\n");
    reopen.push_back(c.whole);
  }
  UseCores(4);
  Scroll atStart = SpectrumScroll(film, 0), atMiddle = SpectrumScroll(film, 3600000);
  UseCores(0);
  double f = Median(ff);
  std::printf("file: %s (%.0f MB)\n", film.c_str(), static_cast<double>(std::filesystem::file_size(film)) / 1e6);
  std::printf("machine: %u cores\n", std::thread::hardware_concurrency());
  std::printf("ffmpeg -threads 1 decode:           %7.3f s\n", f);
  std::printf("first screen at the start, 4 threads: %7.3f s\n", Median(first4));
  std::printf("first screen at 1 h, 4 threads:      %7.3f s\n", Median(firstMid4));
  std::printf("whole envelope, 4 cores:             %7.3f s  (%.2fx ffmpeg)\n", Median(whole4), Median(whole4) / f);
  std::printf("whole envelope, 1 core:              %7.3f s  (%.2fx ffmpeg)\n", Median(whole1), Median(whole1) / f);
  std::printf("reopen from the cache:               %7.3f s\n", Median(reopen));
  std::printf("spectrum of a 30 s screen:           %7.3f s at the start, %.3f s at 1 h\n", atStart.firstScreen,
              atMiddle.firstScreen);
  std::printf("scrolling a screen a second at 60 Hz: %.0f%% / %.0f%% of the columns drawn made, longest ask %.2f ms\n",
              100 * atStart.madeShare, 100 * atMiddle.madeShare,
              1000 * std::max(atStart.longestAsk, atMiddle.longestAsk));
  std::printf("peak memory of the first envelope:   %7.1f MiB (first run %.3f s, cache written %s)\n",
              static_cast<double>(memory) / 1024.0, warm.whole, written.fromCache ? "no" : "yes");
  return 0;
}
