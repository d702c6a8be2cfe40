// Test clips made with the ffmpeg command: a few seconds of a test pattern, kept in
// the build tree and made again only when missing.
#pragma once

#include <string>
#include <vector>

namespace kr_test {

enum class Clip {
  AviMpeg4Mp3,  // 5 s, 320x240 at 25 fps, MPEG-4 (DivX-style) video, MP3 sound
  Mp4H264Aac,   // 5 s, 320x240 at 25 fps, H.264 video, AAC sound
  MkvH264Aac,   // the same in Matroska
  Mp4Long,      // 30 s of H.264 at 10 fps, no sound (for ten-second steps)
  AudioOnly,    // 3 s of MP3
  StillImage,   // one PNG picture
  PlainAvi,     // 4 s of one grey-blue colour, 320x240 at 25 fps, MPEG-4 in AVI (a
                // background on which subtitles stand out, the same in every frame)
  NtscMp4,      // 2 s of H.264 at 30000/1001 fps, 160x120, no sound
};

// The path of the clip, made on first use; fails the test when ffmpeg fails.
std::string ClipPath(Clip clip);
// The presentation times of a video's frames in milliseconds, rounded, as ffprobe
// reports them; empty when ffprobe fails.
std::vector<long long> FrameTimesMs(const std::string& path);
// The frame shown at ms in a video, decoded by ffmpeg: 4 bytes a pixel (blue,
// green, red, unused), as mpv's screenshots; empty when ffmpeg fails.
std::vector<unsigned char> FrameAt(const std::string& path, long long ms, int width, int height);
// A fresh empty directory for the calling test.
std::string ScratchDir();
// Copies a file; true on success.
bool CopyFile(const std::string& from, const std::string& to);

}  // namespace kr_test
