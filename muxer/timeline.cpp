#include "muxer/timeline.h"

#include <algorithm>

namespace muxer {
namespace {

// A picture the decoder made with parts missing or guessed (concealed errors, or
// predicted from such a picture).
bool IsPatchedUp(const AVFrame* frame) {
  return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
}

// The output slot of a picture: its presentation time from the stream's start, to
// the nearest frame time. A jump of the clock (a join of two recordings) further
// than the file's length ahead or a second back carries on from the slot reached.
std::int64_t SlotOf(Timeline* t, const AVFrame* frame) {
  std::int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) return t->framesOut;
  SetOrigin(t, ts);
  const AVRational slotBase = t->coding->slotBase;
  const std::int64_t second = av_rescale_q(1, AVRational{1, 1}, slotBase);
  std::int64_t slot = 0;
  if (!SlotInRange(*t, ts, &slot) || slot < t->framesOut - second) {
    if (__builtin_sub_overflow(ts, av_rescale_q(t->framesOut, slotBase, t->video->time_base), &t->origin)) {
      t->origin = ts;
    }
    slot = t->framesOut;
  }
  return std::max<std::int64_t>(slot, 0);
}

// Puts a picture into the next slot, with the subtitle of that slot's time.
bool EmitPicture(Timeline* t, const AVFrame* picture, Outcome* outcome) {
  FramePtr f(av_frame_clone(picture));
  if (!f) return outcome->NoMemory();
  f->pts = t->framesOut;
  const std::int64_t ms = MsOf(*t, t->framesOut++);
  return AddPicture(t->coding, GroupPicture{std::move(f), t->overlay->Update(ms) ? t->overlay->Picture() : nullptr},
                    outcome);
}

}  // namespace

void SetOrigin(Timeline* t, std::int64_t ts) {
  if (t->origin == AV_NOPTS_VALUE) {
    t->origin = t->video->start_time != AV_NOPTS_VALUE && t->video->start_time <= ts ? t->video->start_time : ts;
  }
}

bool SlotInRange(const Timeline& t, std::int64_t ts, std::int64_t* slot) {
  std::int64_t since = 0;
  if (t.origin == AV_NOPTS_VALUE || __builtin_sub_overflow(ts, t.origin, &since)) return false;
  const AVRational slotBase = t.coding->slotBase;
  *slot = av_rescale_q_rnd(since, t.video->time_base, slotBase,
                           static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  const std::int64_t second = av_rescale_q(1, AVRational{1, 1}, slotBase);
  std::int64_t last = 0;
  const bool overflow =
      t.durationUs > 0
          ? __builtin_add_overflow(av_rescale_q(t.durationUs, AVRational{1, 1000000}, slotBase), second, &last)
          : __builtin_add_overflow(t.framesOut, 60 * second, &last);
  return !overflow && *slot <= last;
}

bool PlacePicture(Timeline* t, AVFrame* frame, Outcome* outcome) {
  if (t->copiedBefore != AV_NOPTS_VALUE) {
    // A picture of a copied start of a group, decoded for those after it: not put
    // in again, but kept to fill an empty slot after it, should one come.
    const std::int64_t ts = frame->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE && ts < t->copiedBefore) {
      t->lastPicture.reset(av_frame_clone(frame));
      t->lastPictureWhole = !IsPatchedUp(frame);
      return true;
    }
    t->copiedBefore = AV_NOPTS_VALUE;
  }
  // A picture the decoder could only patch up is left out and counted, in place of
  // a smeared guess: its slot (and any empty ones before it) repeats the whole
  // picture before it, so that the video keeps its length. With no whole picture
  // before it (the damage began at the first one), it is used as it came: a video
  // of the source's moving pictures, as players show them, rather than none.
  const bool patchedUp = IsPatchedUp(frame);
  if (patchedUp && t->lastPicture && t->lastPictureWhole) {
    ++outcome->damaged;
    const std::int64_t slot = SlotOf(t, frame);
    while (t->framesOut <= slot) {
      if (!EmitPicture(t, t->lastPicture.get(), outcome)) return false;
    }
    return true;
  }
  const EncoderSettings& settings = t->coding->settings;
  FramePtr pic;
  if (frame->format != AV_PIX_FMT_YUV420P || frame->width != settings.width || frame->height != settings.height) {
    t->sws.reset(sws_getCachedContext(t->sws.release(), frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), settings.width, settings.height,
                                      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!t->sws) {
      ++outcome->damaged;  // a size or form no scaler takes: a garbled header's
      return true;
    }
    pic.reset(av_frame_alloc());
    if (!pic) return outcome->NoMemory();
    pic->format = AV_PIX_FMT_YUV420P;
    pic->width = settings.width;
    pic->height = settings.height;
    if (av_frame_get_buffer(pic.get(), 0) < 0) return outcome->NoMemory();
    sws_scale(t->sws.get(), frame->data, frame->linesize, 0, frame->height, pic->data, pic->linesize);
    av_frame_copy_props(pic.get(), frame);
  } else {
    pic.reset(av_frame_clone(frame));
    if (!pic) return outcome->NoMemory();
  }
  std::int64_t slot = SlotOf(t, frame);
  // Empty slots before this picture repeat the one before it (at the start, this one).
  while (t->framesOut < slot) {
    if (!EmitPicture(t, t->lastPicture ? t->lastPicture.get() : pic.get(), outcome)) return false;
  }
  // A second picture for a slot already filled is left out; later empty slots
  // repeat it all the same, as the newest picture.
  if (slot == t->framesOut && !EmitPicture(t, pic.get(), outcome)) return false;
  if (patchedUp) ++outcome->patched;
  t->lastPicture = std::move(pic);
  t->lastPictureWhole = !patchedUp;
  return true;
}

}  // namespace muxer
