#include "muxer/copy_decision.h"

#include <cstring>
#include <string_view>

#include "muxer/decode.h"
#include "muxer/mpeg4_headers.h"

namespace muxer {
namespace {

// The most packets of one source group held back to see whether it can be copied;
// a longer group is decoded.
constexpr std::size_t kMaxHeldPackets = 600;

std::string_view BytesOf(const std::uint8_t* data, int size) {
  return data && size > 0 ? std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
                          : std::string_view();
}

// The stream headers our encoder puts in front of its key pictures: those of a
// picture coded to find them (empty when it cannot be coded).
std::string KeyPictureHeaders(const EncoderSettings& settings) {
  CodecPtr enc;
  FramePtr frame(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!frame || !pkt || OpenMpeg4Encoder(settings, &enc) < 0) return {};
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = settings.width;
  frame->height = settings.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? settings.height : (settings.height + 1) / 2;
    std::memset(frame->data[plane], 128,
                static_cast<std::size_t>(frame->linesize[plane]) * static_cast<std::size_t>(rows));
  }
  frame->pts = 0;
  if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_send_frame(enc.get(), nullptr) < 0 ||
      avcodec_receive_packet(enc.get(), pkt.get()) < 0) {
    return {};
  }
  return std::string(StreamHeadersOf(pkt->data, static_cast<std::size_t>(pkt->size)));
}

bool DecodeVideo(CopyDecision* c, const AVPacket* pkt, Outcome* outcome) {
  if (pkt) c->decoderFed = true;
  Timeline* t = c->timeline;
  return Decode(c->decoder, pkt, outcome, [t, outcome](AVFrame* f) { return PlacePicture(t, f, outcome); });
}

bool DecodeHeld(CopyDecision* c, Outcome* outcome) {
  bool ok = true;
  for (PacketPtr& p : c->held) {
    if (ok) ok = DecodeVideo(c, p.get(), outcome);
  }
  c->held.clear();
  return ok;
}

// Takes every picture the decoder still holds, and readies it for a new group.
bool DrainDecoder(CopyDecision* c, Outcome* outcome) {
  if (!c->decoderFed) return true;
  if (!DecodeVideo(c, nullptr, outcome)) return false;
  avcodec_flush_buffers(c->decoder);
  c->decoderFed = false;
  return true;
}

// The held group is as our encoder would code it: our stream headers on its key
// picture, then one coded picture a packet, each predicted from the one before it,
// undamaged, and at the asked quantiser or a coarser one (coding it again could keep
// no detail its pictures lack, and would add a loss of its own).
bool HeldLooksCopyable(const CopyDecision& c) {
  for (std::size_t i = 0; i < c.held.size(); ++i) {
    const AVPacket* p = c.held[i].get();
    if ((p->flags & AV_PKT_FLAG_CORRUPT) || p->size <= 0 || p->pts == AV_NOPTS_VALUE ||
        (p->dts != AV_NOPTS_VALUE && p->dts != p->pts)) {
      return false;
    }
    const std::size_t size = static_cast<std::size_t>(p->size);
    if (i == 0 && StreamHeadersOf(p->data, size) != c.copyHeaders) return false;
    const VopHeader vop = ReadVopHeader(p->data, size, c.timeIncrementBits);
    if (!vop.ok || !vop.coded || vop.type != (i == 0 ? VopType::I : VopType::P) || vop.quant < c.quality) {
      return false;
    }
  }
  return true;
}

// The held pictures take slots one after another from *first, and the next group
// (if any) starts right after them, so that no slot in or after them needs a
// picture the decoder did not make.
bool HeldTakesSlotsInTurn(const CopyDecision& c, const AVPacket* next, std::int64_t* first) {
  const Timeline& t = *c.timeline;
  const std::int64_t n = static_cast<std::int64_t>(c.held.size());
  std::int64_t slot = 0;
  if (!SlotInRange(t, c.held.front()->pts, first)) return false;
  for (std::int64_t i = 1; i < n; ++i) {
    if (!SlotInRange(t, c.held[static_cast<std::size_t>(i)]->pts, &slot) || slot != *first + i) return false;
  }
  return !next || (next->pts != AV_NOPTS_VALUE && SlotInRange(t, next->pts, &slot) && slot == *first + n);
}

// How many of the held pictures, taking slots from first, come before the first
// one a subtitle is shown on: those can be copied.
std::size_t HeldBeforeSubtitles(const CopyDecision& c, std::int64_t first) {
  const Timeline& t = *c.timeline;
  const SubtitleOverlay& overlay = *t.overlay;
  const std::int64_t n = static_cast<std::int64_t>(c.held.size());
  if (!overlay.AnyShownBetween(MsOf(t, first), MsOf(t, first + n - 1))) return c.held.size();
  std::int64_t i = 0;
  while (i < n && !overlay.AnyShownBetween(MsOf(t, first + i), MsOf(t, first + i))) ++i;
  return static_cast<std::size_t>(i);
}

// Ends the held group, next being the key picture that starts the following one
// (null at the end of the stream): copied up to the first picture a subtitle is
// shown on, the rest (or all of it, when it cannot be copied) decoded.
bool EndHeldGroup(CopyDecision* c, const AVPacket* next, Outcome* outcome) {
  if (c->held.empty()) return true;
  if (!HeldLooksCopyable(*c)) return DecodeHeld(c, outcome);
  Timeline* t = c->timeline;
  if (t->origin == AV_NOPTS_VALUE && !c->decoderFed) SetOrigin(t, c->held.front()->pts);
  std::int64_t first = 0;
  if (!HeldTakesSlotsInTurn(*c, next, &first) || HeldBeforeSubtitles(*c, first) == 0) return DecodeHeld(c, outcome);
  // The slots filled so far are known once the decoder has given every picture it
  // holds (the draining stalls its threads, so it comes after the other checks);
  // a clock jump among those pictures moves the origin, so the slots are taken again.
  if (!DrainDecoder(c, outcome)) return false;
  if (!HeldTakesSlotsInTurn(*c, next, &first) || first != t->framesOut) return DecodeHeld(c, outcome);
  const std::size_t n = HeldBeforeSubtitles(*c, first);
  if (n == 0) return DecodeHeld(c, outcome);
  auto copied = std::make_shared<Group>();
  for (std::size_t i = 0; i < n; ++i) {
    PacketPtr p(av_packet_clone(c->held[i].get()));  // the same data: the rest may need it decoded
    if (!p) return outcome->NoMemory();
    p->pts = p->dts = t->framesOut++;
    p->duration = 1;
    p->pos = -1;
    copied->packets.push_back(std::move(p));
  }
  t->lastPicture.reset();
  // Added before the decoding below: after it, the group being filled would end at
  // a point that depends on how many pictures the decoder's threads hold back, and
  // so on the cores.
  if (!AddCopiedGroup(t->coding, std::move(copied), outcome)) return false;
  if (n == c->held.size()) {
    c->held.clear();
    return true;
  }
  // The pictures from the first subtitled one are coded anew, from the group's key
  // picture decoded on.
  t->copiedBefore = c->held[n]->pts;
  return DecodeHeld(c, outcome);
}

}  // namespace

// Copying needs an MPEG-4 output and the source's stream headers to be what our
// encoder writes: the same size, clock, aspect and coding tools, and the same
// encoder (its name and version decide how decoders read the pictures). A source
// coded with resync markers (as several encoder threads write) matches an encoder
// that allows them.
void ChooseCopying(CopyDecision* c, const AVCodecParameters* par, EncoderSettings* settings) {
  const std::string_view source = BytesOf(par->extradata, par->extradata_size);
  if (par->codec_id != AV_CODEC_ID_MPEG4 || settings->codec != AV_CODEC_ID_MPEG4 || source.empty()) return;
  for (bool resync : {false, true}) {
    EncoderSettings es = *settings;
    es.resyncMarkers = resync;
    if (KeyPictureHeaders(es) == source) {
      *settings = es;
      c->copyHeaders = source;
      c->timeIncrementBits = TimeIncrementBits(settings->frameRate.num);
      return;
    }
  }
}

bool TakeVideoPacket(CopyDecision* c, AVPacket* pkt, Outcome* outcome) {
  if (c->copyHeaders.empty()) return DecodeVideo(c, pkt, outcome);
  if (pkt->flags & AV_PKT_FLAG_KEY) {
    if (!EndHeldGroup(c, pkt, outcome)) return false;
    c->heldTooLong = false;
  } else if (c->held.empty() || c->heldTooLong) {
    return DecodeVideo(c, pkt, outcome);  // not in a group that began with a key picture
  } else if (c->held.size() >= kMaxHeldPackets) {
    c->heldTooLong = true;
    return DecodeHeld(c, outcome) && DecodeVideo(c, pkt, outcome);
  }
  PacketPtr p(av_packet_alloc());
  if (!p) return outcome->NoMemory();
  av_packet_move_ref(p.get(), pkt);
  c->held.push_back(std::move(p));
  return true;
}

bool EndVideo(CopyDecision* c, Outcome* outcome) {
  return EndHeldGroup(c, nullptr, outcome) && DecodeVideo(c, nullptr, outcome);
}

}  // namespace muxer
