// The input stage: the video file opened through the demuxers that read one file,
// its video and audio streams chosen, and the video decoder opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "muxer/av_handles.h"
#include "muxer/outcome.h"

namespace muxer {

struct Input {
  std::unique_ptr<AVFormatContext, FormatInDeleter> format;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;  // null: the video has none
  CodecPtr videoDecoder;
  std::int64_t durationUs = 0;  // the file's length (0: it does not say)
};

// Opens the video; false, with the outcome saying why (kBadVideo when it cannot be
// read, has no moving picture or no decoder), else the input is ready to read.
bool OpenInput(const std::string& path, Input* in, Outcome* outcome);

// How long the source says its video is, in microseconds (0: it does not say).
std::int64_t DeclaredVideoUs(const Input& in);

// The cores this process may run on, which the decoder's and encoders' threads are
// sized by.
int UsableCores();

}  // namespace muxer
