// The audio stage: sound the output's kind carries is copied as it is, anything
// else decoded, resampled and coded with the kind's audio encoder; either way it
// is queued on the output to go in behind the video of its time.
#pragma once

#include <cstdint>
#include <memory>

#include "muxer/av_handles.h"
#include "muxer/outcome.h"
#include "muxer/output.h"

namespace muxer {

struct Audio {
  ~Audio() { av_channel_layout_uninit(&swrLayout); }

  AVStream* source = nullptr;  // the input's audio; null: none
  Output* output = nullptr;
  CodecPtr decoder, encoder;  // only when the audio is encoded
  std::unique_ptr<SwrContext, SwrDeleter> swr;
  // What the resampler takes: a stream may change its channels, rate or sample
  // format part way (a broadcast's programme and its adverts).
  AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
  int swrRate = 0;
  AVChannelLayout swrLayout{};
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
  std::int64_t samplesOut = 0;
  std::int64_t start = AV_NOPTS_VALUE;  // first copied packet's time
};

// The output's audio stream for the source (none when it is null): copied, or coded
// anew (kBadVideo when the source's sound cannot be decoded).
bool OpenAudio(Audio* a, AVStream* source, Output* out, Outcome* outcome);

// An audio packet read: copied or decoded and coded.
bool TakeAudioPacket(Audio* a, AVPacket* pkt, Outcome* outcome);

// The end of the input: what the decoder, the resampler and the encoder hold is
// coded and written. Copied audio has nothing left.
bool FinishAudio(Audio* a, Outcome* outcome);

}  // namespace muxer
