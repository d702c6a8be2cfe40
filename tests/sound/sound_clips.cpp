/*
 * Makes the test clips by running ffmpeg in a child process and keeps them on disk by name. The
 * tone table becomes a filter expression, ffmpeg writes a temporary file, and a rename puts it in
 * place for later calls. Scratch directories sit under the same root.
 */
#include "sound_clips.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace kr_test {

const std::vector<Tone>& Tones() {
  static const std::vector<Tone> tones = {{2000, 3500}, {8000, 8500}, {20000, 20040}, {41000, 44000}};
  return tones;
}

bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent; 127 makes Run return
    // false.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The tones as an aevalsrc expression, exact to the sample: channel 1 at half the
// amplitude of channel 0, so the mix is 0.375 of full scale.
std::string ToneExpression() {
  std::string gate;
  for (const Tone& t : Tones()) {
    if (!gate.empty()) gate += "+";
    // Each product is 1 from fromMs up to but not including toMs, so the sum stays 0 or 1 only
    // while tones don't overlap.
    gate += "gte(t," + std::to_string(t.fromMs) + "/1000)*lt(t," + std::to_string(t.toMs) + "/1000)";
  }
  std::string one = "0.5*sin(2*PI*1000*t)*(" + gate + ")";
  return one + "|0.5*" + one;
}

}  // namespace

std::string SoundClip(const std::string& name, const std::vector<std::string>& codecArgs, bool withVideo) {
  std::filesystem::path dir = KR_SOUND_CLIP_DIR;
  std::filesystem::create_directories(dir);
  std::filesystem::path path = dir / name;
  // Only the name is compared: after changing the tones or codecArgs, delete the old clip or
  // rename it.
  if (std::filesystem::exists(path)) return path.string();
  // The pid keeps parallel test processes apart; the name comes last so its extension still picks
  // the container.
  std::filesystem::path temp = dir / ("part" + std::to_string(getpid()) + "." + name);
  std::vector<std::string> args = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
  if (withVideo) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=duration=60:size=160x120:rate=25"});
  }
  args.insert(args.end(), {"-f", "lavfi", "-i", "aevalsrc=exprs='" + ToneExpression() + "':s=48000:d=60"});
  if (withVideo) args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  args.insert(args.end(), codecArgs.begin(), codecArgs.end());
  args.push_back(temp.string());
  bool made = Run(args);
  EXPECT_TRUE(made) << "ffmpeg could not make " << path;
  if (made) std::filesystem::rename(temp, path);
  return path.string();
}

std::string ScratchDir() {
  static std::atomic<int> counter{0};
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  // Parameterized test names contain slashes, which would nest directories.
  for (char& c : name)
    if (c == '/') c = '_';
  std::filesystem::path dir = std::filesystem::path(KR_SOUND_CLIP_DIR) / "scratch" /
                              (name + "." + std::to_string(getpid()) + "." + std::to_string(counter++));
  // A reused pid could bring back an earlier run's directory.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace kr_test
