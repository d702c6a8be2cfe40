// Threads that encode groups of pictures as MPEG-4 Visual side by side, each group
// on an encoder of its own, and give the groups back in the order they went in;
// and the coding of one group, which a single core does as the pictures come.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "muxer/av_handles.h"
#include "muxer/overlay.h"

namespace muxer {

// Frames per group of pictures: each group starts with a key frame and refers to no
// picture outside it, so the groups join into one stream in any grouping of threads.
constexpr int kGroupFrames = 12;

struct EncoderSettings {
  AVCodecID codec = AV_CODEC_ID_MPEG4;  // the output kind's video
  int width = 0, height = 0;
  AVRational frameRate{25, 1};
  AVRational sampleAspect{0, 1};
  int quality = 3;  // MPEG-4's quantiser
  int crf = 20;     // H.264's constant rate factor
  // The container takes the stream's headers apart from the pictures (MP4).
  bool globalHeader = false;
  // Resync markers allowed in the pictures, as encoders with several threads write
  // them: set to match a source coded so, whose groups are then copied as they are.
  bool resyncMarkers = false;
};

// The encoder choice: an encoder of settings.codec, the same for every group, so
// that their groups join into one stream (AVERROR_ENCODER_NOT_FOUND for a codec
// there is no encoder of here).
int OpenVideoEncoder(const EncoderSettings& settings, CodecPtr* out);
// MPEG-4 Visual as DivX players take it: FourCC XVID, a fixed quantiser.
int OpenMpeg4Encoder(const EncoderSettings& settings, CodecPtr* out);
// H.264 with libx264 at a constant rate factor, preset medium, on x264's own threads.
int OpenH264Encoder(const EncoderSettings& settings, CodecPtr* out);

// One picture to encode: the source picture (its buffers may be shared with the
// decoder, or with the picture before it) and the subtitle to draw on a copy of it.
struct GroupPicture {
  FramePtr frame;
  std::shared_ptr<const OverlayPicture> subtitle;  // null: nothing to draw
};

// One group of pictures on its way through an encoder.
struct Group {
  std::vector<GroupPicture> pictures;
  std::vector<PacketPtr> packets;
  bool done = false;
  int error = 0;
};

// Codes the pictures of one group, in order as they come, on an encoder of its own
// (opened with the first picture), adding its packets to the group. An encoder
// carries state past a key frame that changes how it codes the pictures after it,
// so a reused one would code a group differently after whichever groups came
// before it, and the same input would give other pictures from run to run.
class GroupCoder {
 public:
  explicit GroupCoder(const EncoderSettings& settings) : settings_(settings) {}
  // Draws the picture's subtitle on it and codes it; a negative AVERROR on failure.
  int Add(GroupPicture& picture, Group* g);
  // Takes what the encoder still holds: the group is complete.
  int Finish(Group* g);

 private:
  int Drain(Group* g);

  const EncoderSettings& settings_;
  CodecPtr enc_;
  PacketPtr pkt_;
  bool first_ = true;
};

class EncoderPool {
 public:
  EncoderPool(const EncoderSettings& settings, int threads);
  ~EncoderPool();
  EncoderPool(const EncoderPool&) = delete;
  EncoderPool& operator=(const EncoderPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()); }
  void Submit(std::shared_ptr<Group> g);
  // A group whose packets are already made (copied from the source), given back in
  // its turn among the encoded ones.
  void AddMade(std::shared_ptr<Group> g);
  std::size_t InFlight() const { return order_.size(); }
  // The oldest group, once it is encoded; null when none is in flight.
  std::shared_ptr<Group> TakeOldest();

 private:
  void Work();

  EncoderSettings settings_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::shared_ptr<Group>> queue_;  // waiting for a thread
  std::deque<std::shared_ptr<Group>> order_;  // every group in flight, oldest first (caller's thread only)
  bool stop_ = false;
};

}  // namespace muxer
