#include "muxer/transcode.h"

#include <cstdint>
#include <memory>

#include "muxer/audio.h"
#include "muxer/copy_decision.h"
#include "muxer/input.h"
#include "muxer/overlay.h"
#include "muxer/progress.h"
#include "muxer/timeline.h"
#include "muxer/video_encoding.h"

namespace muxer {

// The stages' states, each passed to its own calls. Declared so that they go in the
// reverse of the order they depend on one another: the held packets and pictures
// first, then the overlay, the encoders (whose threads are joined), the output and
// last the input.
struct Transcoder::State {
  Outcome outcome;
  Input input;
  Output output;
  VideoEncoding coding;
  Audio audio;
  Progress progress;
  SubtitleOverlay overlay;
  Timeline timeline;
  CopyDecision copy;

  TranscodeResult Failed() const {
    TranscodeResult r;
    r.status = outcome.status;
    r.message = outcome.message;
    return r;
  }
};

Transcoder::Transcoder() : s_(std::make_unique<State>()) {}
Transcoder::~Transcoder() = default;

TranscodeResult Transcoder::Open(const std::string& video) {
  State& s = *s_;
  if (OpenInput(video, &s.input, &s.outcome)) s.coding.settings = VideoSettingsOf(s.input);
  return s.Failed();
}

TranscodeResult Transcoder::Run(const TranscodeJob& job) {
  State& s = *s_;
  Outcome& oc = s.outcome;
  if (oc.status != kOk) return s.Failed();

  const AVCodecContext* vdec = s.input.videoDecoder.get();
  AVRational sar = s.coding.settings.sampleAspect;
  double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
  bool hd = vdec->colorspace == AVCOL_SPC_BT709 || (vdec->colorspace == AVCOL_SPC_UNSPECIFIED && vdec->height > 576);
  std::string error;
  if (!s.overlay.Init(vdec->width, vdec->height, pixelAspect, hd ? ColorMatrix::Bt709 : ColorMatrix::Bt601, job.entries,
                      &error)) {
    oc.Fail(kFailed, error);
    return s.Failed();
  }

  // The output, its video (the encoder matched to the source when its groups can be
  // copied) and its audio, then the file's header.
  const OutputFormat& kind = FormatOf(job.kind);
  s.coding.settings.codec = kind.video;
  s.coding.settings.quality = job.quality;
  s.coding.settings.crf = job.crf;
  s.copy.decoder = s.input.videoDecoder.get();
  s.copy.timeline = &s.timeline;
  s.copy.quality = job.quality;
  if (!CreateOutput(job.output, kind, &s.output, &oc)) return s.Failed();
  ChooseCopying(&s.copy, s.input.video->codecpar, &s.coding.settings);
  if (!OpenVideoEncoding(&s.coding, &s.output, &s.progress, &oc) ||
      !OpenAudio(&s.audio, s.input.audio, &s.output, &oc) || !StartOutput(&s.output, &oc)) {
    return s.Failed();
  }
  s.timeline.video = s.input.video;
  s.timeline.durationUs = s.input.durationUs;
  s.timeline.overlay = &s.overlay;
  s.timeline.coding = &s.coding;
  StartProgress(&s.progress, s.input.durationUs, job.progress);

  PacketPtr pkt(av_packet_alloc());
  if (!pkt) {
    oc.NoMemory();
    return s.Failed();
  }
  AVFormatContext* in = s.input.format.get();
  const int videoIndex = s.input.video->index;
  const int audioIndex = s.input.audio ? s.input.audio->index : -1;
  bool readAny = false;
  for (;;) {
    // A read that fails part way (data the reader cannot make sense of, a packet
    // size too large to allocate, a disk error) ends the input, as it does in
    // players and ffmpeg, and counts as damage: the video is made of what was read,
    // and says so. A file that gives nothing at all cannot be read.
    if (int err = av_read_frame(in, pkt.get()); err < 0) {
      if (err == AVERROR_EOF) break;
      if (!readAny) {
        oc.FailAv("動画ファイルを読めません", err);
        return s.Failed();
      }
      ++oc.damaged;
      break;
    }
    readAny = true;
    bool ok = true;
    if (pkt->stream_index == videoIndex) {
      ok = TakeVideoPacket(&s.copy, pkt.get(), &oc);
    } else if (pkt->stream_index == audioIndex) {
      ok = TakeAudioPacket(&s.audio, pkt.get(), &oc);
    }
    av_packet_unref(pkt.get());
    if (!ok) return s.Failed();
  }
  if (!EndVideo(&s.copy, &oc) || !FinishVideo(&s.coding, &oc) || !FinishAudio(&s.audio, &oc)) return s.Failed();
  if (s.timeline.framesOut == 0) {
    oc.Fail(kBadVideo, "動画ファイルに映像がありません");
    return s.Failed();
  }
  if (!FinishOutput(&s.output, &oc)) return s.Failed();
  TranscodeResult r;
  r.damagedFrames = oc.damaged;
  r.patchedFrames = oc.patched;
  r.madeUs = s.output.videoWrittenUs;
  r.declaredUs = DeclaredVideoUs(s.input);
  r.frameUs = av_rescale_q(1, s.coding.slotBase, AVRational{1, 1000000});
  return r;
}

}  // namespace muxer
