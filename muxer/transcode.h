// Makes the subtitled video: reads the input, places its pictures on the timeline
// with the subtitles burned in, copies or codes them (MPEG-4 Visual, FourCC XVID, in
// AVI; H.264 in MP4),
// copies or codes the audio, and writes the output file. Each stage is a file of its
// own with a state of its own (input, copy_decision, timeline, video_encoding, audio,
// output, progress); this one opens them in turn and runs the read loop between them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "muxer/outcome.h"
#include "muxer/output.h"
#include "muxer/subrip.h"

namespace muxer {

struct TranscodeJob {
  std::vector<SubEntry> entries;
  std::string output;  // the file to write (the caller renames it into place)
  OutputKind kind = OutputKind::Avi;
  int quality = 3;  // MPEG-4 quantiser, 2 (best) .. 31
  int crf = 20;     // H.264's constant rate factor, 0 (best) .. 51
  // Called with each new percentage of the input's duration.
  std::function<void(int)> progress;
};

struct TranscodeResult {
  int status = kOk;
  std::string message;  // one line, when status != kOk
  // Packets and pictures of the video or audio that could not be decoded and were
  // left out: a damaged or truncated source still makes a video.
  std::int64_t damagedFrames = 0;
  // Pictures the decoder could only patch up that were used as they came, there
  // being no whole picture before them to show in their place.
  std::int64_t patchedFrames = 0;
  // How long the video made is and how long the source says its video is (0: it
  // does not say), in microseconds.
  std::int64_t madeUs = 0;
  std::int64_t declaredUs = 0;
  std::int64_t frameUs = 0;  // the time of one frame of the video made
};

// Opens the video (status kBadVideo when it cannot be read or has no video stream),
// then, with the output named, makes the file.
class Transcoder {
 public:
  Transcoder();
  ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  TranscodeResult Open(const std::string& video);
  TranscodeResult Run(const TranscodeJob& job);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace muxer
