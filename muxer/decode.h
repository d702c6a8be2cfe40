// A packet through a decoder, its frames handed on: what the video and audio
// stages share.
#pragma once

#include "muxer/av_handles.h"
#include "muxer/outcome.h"

namespace muxer {

// Sends a packet (null: the end of the stream) to a decoder and hands each frame it
// gives to onFrame. A packet or frame the decoder refuses is skipped and counted, as
// players and ffmpeg do, whatever the error: a damaged header makes decoders fail
// in many ways (a picture size too large to allocate gives "out of memory"), and
// each failure costs only that frame, never the run.
template <typename OnFrame>
bool Decode(AVCodecContext* dec, const AVPacket* pkt, Outcome* outcome, OnFrame onFrame) {
  if (pkt && (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
    ++outcome->damaged;  // cut short or marked damaged by the reader
    return true;
  }
  int err = avcodec_send_packet(dec, pkt);
  if (err < 0 && err != AVERROR_EOF) ++outcome->damaged;
  FramePtr frame(av_frame_alloc());
  if (!frame) return outcome->NoMemory();
  // A decoder that keeps failing to give a frame is given up on for this packet
  // (what it holds comes out with the next one).
  for (int failures = 0; failures < 64;) {
    err = avcodec_receive_frame(dec, frame.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
    if (err < 0) {
      ++outcome->damaged;
      ++failures;
      continue;
    }
    bool ok = onFrame(frame.get());
    av_frame_unref(frame.get());
    if (!ok) return false;
  }
  return true;
}

}  // namespace muxer
