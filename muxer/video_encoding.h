// The video encoding stage: the encoder chosen for the output's kind and the input's
// pictures, and the pictures' way to it, in groups coded side by side by the pool
// (or, on one core, as they come) and written in their order.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "muxer/encoder_pool.h"
#include "muxer/input.h"
#include "muxer/outcome.h"
#include "muxer/output.h"
#include "muxer/progress.h"

namespace muxer {

struct VideoEncoding {
  EncoderSettings settings;
  AVRational slotBase{1, 25};  // the encoder's time base: one slot a picture
  std::unique_ptr<EncoderPool> pool;
  std::shared_ptr<Group> group;   // the group being filled
  std::size_t groupPictures = 0;  // the pictures put into it
  // On one core each picture is coded as it comes, while it is still in the cache,
  // in place of holding groups for a thread of the pool: the same bytes, less time.
  std::unique_ptr<GroupCoder> coder;
  // H.264: one encoder codes the whole stream on x264's own threads, its groups
  // taken as they come out of it (the pool's fresh encoder a group would cost x264
  // its lookahead and rate control, in speed and in quality).
  bool oneStream = false;
  // Where the coded groups go.
  Output* output = nullptr;
  Progress* progress = nullptr;
};

// The encoder's settings for the input's pictures: their size, aspect and rate.
EncoderSettings VideoSettingsOf(const Input& in);

// Opens the encoding for the settings chosen (quantiser and copy-matching included):
// the output's video stream, the pool and the first group.
bool OpenVideoEncoding(VideoEncoding* v, Output* out, Progress* progress, Outcome* outcome);

// Puts a picture (its pts its slot) into the group being filled.
bool AddPicture(VideoEncoding* v, GroupPicture picture, Outcome* outcome);

// Hands the group being filled to the encoders (when it has pictures), then writes
// the oldest groups while more are in flight than keep the threads busy.
bool SubmitGroup(VideoEncoding* v, Outcome* outcome);

// A group whose packets are copied from the source, after the pictures so far.
bool AddCopiedGroup(VideoEncoding* v, std::shared_ptr<Group> copied, Outcome* outcome);

// Codes and writes every picture still in flight, then the audio left.
bool FinishVideo(VideoEncoding* v, Outcome* outcome);

}  // namespace muxer
