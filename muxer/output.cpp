#include "muxer/output.h"

#include <algorithm>
#include <cstdint>

namespace muxer {
namespace {

// Audio that AVI carries as it is and that DivX players play.
bool AviCarriesAudio(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
      return true;
    default:
      return false;
  }
}

// MP4's own sound: AAC plays everywhere MP4 does, anything else is coded as AAC.
bool Mp4CarriesAudio(AVCodecID id) { return id == AV_CODEC_ID_AAC; }

constexpr OutputFormat kAvi{"avi", "AVI", AV_CODEC_ID_MPEG4, "MPEG-4", AV_CODEC_ID_MP3, "MP3", AviCarriesAudio, false};
constexpr OutputFormat kMp4{"mp4", "MP4", AV_CODEC_ID_H264, "H.264", AV_CODEC_ID_AAC, "AAC", Mp4CarriesAudio, true};

}  // namespace

const OutputFormat& FormatOf(OutputKind kind) {
  switch (kind) {
    case OutputKind::Avi:
      break;
    case OutputKind::Mp4:
      return kMp4;
  }
  return kAvi;
}

bool ShiftTimes(AVPacket* p, std::int64_t by) {
  std::int64_t pts = p->pts, dts = p->dts;
  if (pts != AV_NOPTS_VALUE && __builtin_add_overflow(pts, by, &pts)) return false;
  if (dts != AV_NOPTS_VALUE && __builtin_add_overflow(dts, by, &dts)) return false;
  p->pts = pts;
  p->dts = dts;
  return true;
}

bool CreateOutput(const std::string& path, const OutputFormat& kind, Output* out, Outcome* outcome) {
  AVFormatContext* oc = nullptr;
  out->kind = &kind;
  out->url = "file:" + path;  // a file, whatever its name holds
  int err = avformat_alloc_output_context2(&oc, nullptr, kind.container, out->url.c_str());
  if (err < 0 || !oc) return outcome->FailAv((std::string(kind.shownName) + " を作れません").c_str(), err);
  out->format.reset(oc);
  return true;
}

AVStream* AddStream(Output* out, Outcome* outcome) {
  AVStream* st = avformat_new_stream(out->format.get(), nullptr);
  if (!st) outcome->NoMemory();
  return st;
}

bool StartOutput(Output* out, Outcome* outcome) {
  AVFormatContext* oc = out->format.get();
  int err = avio_open(&oc->pb, out->url.c_str(), AVIO_FLAG_WRITE);
  if (err < 0) return outcome->Fail(kBadOutput, "出力ファイルを書けません");
  // An index at the front lets a player or a browser start before the whole file is
  // in: the writer moves it there at the end.
  AVDictionary* options = nullptr;
  if (out->kind->indexFirst && av_dict_set(&options, "movflags", "+faststart", 0) < 0) {
    return outcome->NoMemory();
  }
  err = avformat_write_header(oc, &options);
  av_dict_free(&options);
  if (err < 0) return outcome->FailAv((std::string(out->kind->shownName) + " を書けません").c_str(), err);
  return true;
}

// Audio is written once the video of its time is in the file, so that the two
// interleave closely however far the encoders run behind the reading.
// AVI holds no time before 0: audio that starts earlier (the MP3 encoder's priming)
// starts at 0 instead, a few tens of milliseconds late. Left to the writer, the
// shift would move the video after its first frame by a whole frame.
void QueueAudio(Output* out, AVPacket* pkt, AVRational from, Outcome* outcome) {
  av_packet_rescale_ts(pkt, from, out->audio->time_base);
  std::int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (out->audioShift == AV_NOPTS_VALUE && t != AV_NOPTS_VALUE) out->audioShift = t < 0 ? -t : 0;
  if (out->audioShift > 0 && !ShiftTimes(pkt, out->audioShift)) {
    ++outcome->damaged;
    return;
  }
  // The writer takes only times that rise: a damaged source's packet whose time
  // does not (its index or headers garbled) goes after the one before it, as
  // ffmpeg does when it copies, in place of ending the run. AVI's sound plays packet
  // after packet whatever the times say, so the sound stays where it was.
  if (pkt->dts != AV_NOPTS_VALUE && out->lastAudioDts != AV_NOPTS_VALUE && pkt->dts <= out->lastAudioDts) {
    if (out->lastAudioDts == INT64_MAX) {
      ++outcome->damaged;  // no time left after it (only a crafted file's times come near)
      return;
    }
    pkt->dts = out->lastAudioDts + 1;
  }
  if (pkt->dts != AV_NOPTS_VALUE) {
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
    out->lastAudioDts = pkt->dts;
  }
  pkt->stream_index = out->audio->index;
  pkt->pos = -1;
  out->audioQueue.emplace_back(av_packet_clone(pkt));
}

bool WriteAudioUpTo(Output* out, std::int64_t us, Outcome* outcome) {
  while (!out->audioQueue.empty()) {
    AVPacket* p = out->audioQueue.front().get();
    if (!p) return outcome->NoMemory();
    std::int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (t != AV_NOPTS_VALUE && av_rescale_q(t, out->audio->time_base, AVRational{1, 1000000}) > us) break;
    int err = av_interleaved_write_frame(out->format.get(), p);
    out->audioQueue.pop_front();
    if (err < 0) return outcome->FailAv("出力ファイルに書けません", err);
  }
  return true;
}

bool WriteVideo(Output* out, AVPacket* pkt, AVRational slotBase, Outcome* outcome) {
  const std::int64_t end = pkt->pts + 1;
  av_packet_rescale_ts(pkt, slotBase, out->video->time_base);
  pkt->stream_index = out->video->index;
  int err = av_interleaved_write_frame(out->format.get(), pkt);
  if (err < 0) return outcome->FailAv("出力ファイルに書けません", err);
  out->videoWrittenUs = std::max(out->videoWrittenUs, av_rescale_q(end, slotBase, AVRational{1, 1000000}));
  return true;
}

bool FinishOutput(Output* out, Outcome* outcome) {
  AVFormatContext* oc = out->format.get();
  int err = av_write_trailer(oc);
  if (err >= 0 && oc->pb->error < 0) err = oc->pb->error;
  if (err >= 0) err = avio_closep(&oc->pb);
  if (err < 0) return outcome->FailAv("出力ファイルに書けません", err);
  return true;
}

}  // namespace muxer
