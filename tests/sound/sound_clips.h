// Sound made with the ffmpeg command for the envelope tests: one minute of silence
// with 1 kHz tones at known times, in the file formats an author meets, kept in the
// build tree and made again only when missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr_test {

struct Tone {
  int64_t fromMs;
  int64_t toMs;  // exclusive
};

// The tones of every clip: one across the boundary of two 4096 ms blocks, one a
// 25 fps frame long.
const std::vector<Tone>& Tones();
inline constexpr int64_t kSoundLengthMs = 60000;

// Runs a program with its arguments; true when it exits 0.
bool Run(const std::vector<std::string>& args);
// The clip `name` (its extension chooses the container), made by ffmpeg from the
// tones with `codecArgs` and, when withVideo, a test picture; fails the test when
// ffmpeg fails.
std::string SoundClip(const std::string& name, const std::vector<std::string>& codecArgs, bool withVideo = false);
// A fresh empty directory for the calling test.
std::string ScratchDir();

}  // namespace kr_test
