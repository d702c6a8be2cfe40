// The timeline stage: the output is constant-rate, and each decoded picture takes
// the slot of its own presentation time; slots it leaves empty repeat the picture
// before them, and each slot gets the subtitle of its time.
#pragma once

#include <cstdint>

#include "muxer/av_handles.h"
#include "muxer/outcome.h"
#include "muxer/overlay.h"
#include "muxer/video_encoding.h"

namespace muxer {

struct Timeline {
  const AVStream* video = nullptr;  // the input's video: its time base and start
  std::int64_t durationUs = 0;      // the input's length (0: unknown)
  SubtitleOverlay* overlay = nullptr;
  VideoEncoding* coding = nullptr;  // where the pictures go, in slots of its time base
  std::unique_ptr<SwsContext, SwsDeleter> sws;
  std::int64_t origin = AV_NOPTS_VALUE;  // the stream's start, in the input's time base
  std::int64_t framesOut = 0;            // slots filled so far
  FramePtr lastPicture;                  // the picture of the latest slot (null after a copied group)
  bool lastPictureWhole = false;         // it is not one the decoder patched up
  // The copied start of a group is decoded for the pictures after it: its pictures,
  // those before this time (in the input's time base), are not put in again.
  std::int64_t copiedBefore = AV_NOPTS_VALUE;
};

// The stream's start: its own start time, or the first picture's when that is earlier.
void SetOrigin(Timeline* t, std::int64_t ts);

// The slot of a time (in the input's time base) from the origin, to the nearest
// frame time; false when it is past the file's length and a second, or, in a file
// of unknown length, more than a minute ahead of the slots filled (or when the
// arithmetic would overflow: a crafted file's times may be anything, and each slot
// up to the one reached is filled).
bool SlotInRange(const Timeline& t, std::int64_t ts, std::int64_t* slot);

// A slot's time in milliseconds, as the subtitles are timed.
inline std::int64_t MsOf(const Timeline& t, std::int64_t slot) {
  return av_rescale_q(slot, t.coding->slotBase, AVRational{1, 1000});
}

// Places a decoded picture in its slot (and the empty ones before it).
bool PlacePicture(Timeline* t, AVFrame* frame, Outcome* outcome);

}  // namespace muxer
