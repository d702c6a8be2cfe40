// The copy decision: each video packet is decoded for the timeline, or, for a
// source coded as our encoder codes (its stream headers the ones our encoder writes,
// byte for byte), held with its group of pictures until the next key picture, so
// that the group's pictures before the first one a subtitle touches are copied as
// they are in place of decoded and coded again: the same pictures, at a fraction of
// the work.
#pragma once

#include <string>
#include <vector>

#include "muxer/av_handles.h"
#include "muxer/encoder_pool.h"
#include "muxer/outcome.h"
#include "muxer/timeline.h"

namespace muxer {

struct CopyDecision {
  AVCodecContext* decoder = nullptr;  // the input's video decoder
  Timeline* timeline = nullptr;       // where decoded pictures go, and copied groups' slots
  int quality = 3;                    // the quantiser asked for
  std::string copyHeaders;            // the stream headers of our key pictures; empty: no copying
  int timeIncrementBits = 1;          // of the VOP headers, for the layer's clock
  std::vector<PacketPtr> held;        // the source group read so far, from its key picture
  bool heldTooLong = false;           // the group outgrew held: the rest of it is decoded as read
  bool decoderFed = false;            // packets went to the decoder since it was last drained
};

// Whether the source's groups can be copied into a video coded with settings (the
// quantiser set): when its stream headers are what our encoder writes, allowing
// resync markers or not (settings then set to match).
void ChooseCopying(CopyDecision* c, const AVCodecParameters* source, EncoderSettings* settings);

// A video packet read: decoded at once, or held while its group may be copied.
bool TakeVideoPacket(CopyDecision* c, AVPacket* pkt, Outcome* outcome);

// The end of the video: the held group ended, and what the decoder holds placed.
bool EndVideo(CopyDecision* c, Outcome* outcome);

}  // namespace muxer
