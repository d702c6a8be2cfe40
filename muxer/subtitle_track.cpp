#include "muxer/subtitle_track.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

#include "muxer/av_handles.h"
#include "muxer/output.h"
#include "muxer/progress.h"

namespace muxer {
namespace {

constexpr AVRational kMs{1, 1000};

struct SubtitleDeleter {
  void operator()(AVSubtitle* s) const {
    avsubtitle_free(s);
    delete s;
  }
};

// The subtitles as packets of the container's text codec. Matroska's SubRip
// packets are the text itself, markup and all, as the file has it; MP4's timed
// text is made by FFmpeg's own SubRip decoder and timed-text encoder, which turn
// the markup into the sample's style records as ffmpeg does.
class CueWriter {
 public:
  bool Open(TrackContainer container, AVStream* st, Outcome* outcome) {
    st->time_base = kMs;
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    if (container == TrackContainer::Matroska) {
      st->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
      return true;
    }
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_SUBRIP);
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
    if (!dec || !enc) return outcome->Fail(kFailed, "字幕の符号化器がありません");
    dec_.reset(avcodec_alloc_context3(dec));
    enc_.reset(avcodec_alloc_context3(enc));
    if (!dec_ || !enc_) return outcome->NoMemory();
    dec_->pkt_timebase = kMs;
    int err = avcodec_open2(dec_.get(), dec, nullptr);
    if (err < 0) return outcome->FailAv("字幕を変換できません", err);
    enc_->time_base = kMs;
    // The style the decoder's events refer to.
    if (dec_->subtitle_header_size > 0) {
      enc_->subtitle_header =
          static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(dec_->subtitle_header_size) + 1));
      if (!enc_->subtitle_header) return outcome->NoMemory();
      std::memcpy(enc_->subtitle_header, dec_->subtitle_header, static_cast<std::size_t>(dec_->subtitle_header_size));
      enc_->subtitle_header_size = dec_->subtitle_header_size;
    }
    if ((err = avcodec_open2(enc_.get(), enc, nullptr)) < 0) return outcome->FailAv("字幕を変換できません", err);
    if ((err = avcodec_parameters_from_context(st->codecpar, enc_.get())) < 0) {
      return outcome->FailAv("字幕を変換できません", err);
    }
    return true;
  }

  // The packet of one cue, its times in milliseconds.
  bool Make(const SubEntry& e, std::int64_t startMs, AVPacket* pkt, Outcome* outcome) {
    const std::int64_t duration = std::max<std::int64_t>(0, e.endMs - e.startMs);
    if (!enc_) {
      if (av_new_packet(pkt, static_cast<int>(e.text.size())) < 0) return outcome->NoMemory();
      if (!e.text.empty()) std::memcpy(pkt->data, e.text.data(), e.text.size());
    } else if (!Convert(e, duration, pkt, outcome)) {
      return false;
    }
    pkt->pts = pkt->dts = startMs;
    pkt->duration = duration;
    pkt->flags |= AV_PKT_FLAG_KEY;
    return true;
  }

 private:
  bool Convert(const SubEntry& e, std::int64_t duration, AVPacket* pkt, Outcome* outcome) {
    PacketPtr in(av_packet_alloc());
    if (!in || av_new_packet(in.get(), static_cast<int>(e.text.size())) < 0) return outcome->NoMemory();
    if (!e.text.empty()) std::memcpy(in->data, e.text.data(), e.text.size());
    in->pts = in->dts = 0;
    in->duration = duration;
    std::unique_ptr<AVSubtitle, SubtitleDeleter> sub(new (std::nothrow) AVSubtitle{});
    if (!sub) return outcome->NoMemory();
    int got = 0;
    int err = avcodec_decode_subtitle2(dec_.get(), sub.get(), &got, in.get());
    if (err < 0) return outcome->FailAv("字幕を変換できません", err);
    if (!got || sub->num_rects == 0) {
      // Nothing to show (an empty text): an empty sample keeps the cue's place.
      if (av_new_packet(pkt, 2) < 0) return outcome->NoMemory();
      pkt->data[0] = pkt->data[1] = 0;
      return true;
    }
    // The sample is the text and its style records: a generous room, which the
    // encoder checks before every write.
    const std::size_t room = 1024 + 16 * e.text.size();
    if (room > INT32_MAX || av_new_packet(pkt, static_cast<int>(room)) < 0) return outcome->NoMemory();
    const int size = avcodec_encode_subtitle(enc_.get(), pkt->data, static_cast<int>(room), sub.get());
    if (size < 0) return outcome->FailAv("字幕を変換できません", size);
    av_shrink_packet(pkt, size);
    return true;
  }

  CodecPtr dec_, enc_;
};

// Streams the container cannot hold are left out; Matroska keeps attachments
// (fonts, covers), which it holds whatever their codec is.
bool ContainerHolds(const AVOutputFormat* of, const AVStream* st) {
  if (st->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) return std::strcmp(of->name, "matroska") == 0;
  return avformat_query_codec(of, st->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

// The chapters of the source, moved as its streams are (shiftUs); one that would
// end before the start is left out, one that starts before it starts there.
bool CopyChapters(const AVFormatContext* in, std::int64_t shiftUs, AVFormatContext* out, Outcome* outcome) {
  if (in->nb_chapters == 0) return true;
  out->chapters = static_cast<AVChapter**>(av_calloc(in->nb_chapters, sizeof(AVChapter*)));
  if (!out->chapters) return outcome->NoMemory();
  for (unsigned i = 0; i < in->nb_chapters; ++i) {
    const AVChapter* from = in->chapters[i];
    const std::int64_t shift = av_rescale_q(shiftUs, AV_TIME_BASE_Q, from->time_base);
    std::int64_t start = 0, end = 0;
    if (__builtin_add_overflow(from->start, shift, &start) || __builtin_add_overflow(from->end, shift, &end) ||
        end <= 0) {
      continue;
    }
    auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!c) return outcome->NoMemory();
    out->chapters[out->nb_chapters++] = c;
    c->id = from->id;
    c->time_base = from->time_base;
    c->start = std::max<std::int64_t>(start, 0);
    c->end = end;
    if (av_dict_copy(&c->metadata, from->metadata, 0) < 0) return outcome->NoMemory();
  }
  return true;
}

}  // namespace

bool IsLanguageCode(const std::string& code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool WriteWithSubtitleTrack(Input* input, const TrackJob& job, TrackResult* result, Outcome* outcome) {
  AVFormatContext* in = input->format.get();
  const bool mkv = job.container == TrackContainer::Matroska;
  static constexpr OutputFormat kMatroska{"matroska",       "Matroska", AV_CODEC_ID_NONE, "",
                                          AV_CODEC_ID_NONE, "",         nullptr,          false};
  static constexpr OutputFormat kMp4{"mp4", "MP4", AV_CODEC_ID_NONE, "", AV_CODEC_ID_NONE, "", nullptr, false};
  Output out;
  if (!CreateOutput(job.output, mkv ? kMatroska : kMp4, &out, outcome)) return false;
  AVFormatContext* oc = out.format.get();
  const std::string cannotMake = std::string(out.kind->shownName) + " を作れません";

  // The source's streams, in their order; -1 for one left out.
  std::vector<int> map(in->nb_streams, -1);
  bool sourceHasDefaultSubtitle = false;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* from = in->streams[i];
    if (!ContainerHolds(oc->oformat, from)) {
      ++result->streamsLeftOut;
      continue;
    }
    AVStream* st = AddStream(&out, outcome);
    if (!st) return false;
    int err = avcodec_parameters_copy(st->codecpar, from->codecpar);
    if (err < 0) return outcome->FailAv(cannotMake.c_str(), err);
    // The source's tag where this container knows it for the codec, else the
    // container's own.
    const std::uint32_t tag = from->codecpar->codec_tag;
    if (tag && (!oc->oformat->codec_tag || av_codec_get_id(oc->oformat->codec_tag, tag) != from->codecpar->codec_id)) {
      st->codecpar->codec_tag = 0;
    }
    st->time_base = from->time_base;
    st->sample_aspect_ratio = from->sample_aspect_ratio;
    st->avg_frame_rate = from->avg_frame_rate;
    st->r_frame_rate = from->r_frame_rate;
    st->disposition = from->disposition;
    if (av_dict_copy(&st->metadata, from->metadata, 0) < 0) return outcome->NoMemory();
    for (int s = 0; s < from->nb_side_data; ++s) {
      const AVPacketSideData& sd = from->side_data[s];
      std::uint8_t* data = av_stream_new_side_data(st, sd.type, sd.size);
      if (!data) return outcome->NoMemory();
      std::memcpy(data, sd.data, sd.size);
    }
    if (from->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && (from->disposition & AV_DISPOSITION_DEFAULT)) {
      sourceHasDefaultSubtitle = true;
    }
    map[i] = st->index;
  }

  // The subtitles' stream, after the source's; shown by default unless the source
  // already has a subtitle stream players show first.
  AVStream* sub = AddStream(&out, outcome);
  if (!sub) return false;
  CueWriter cues;
  if (!cues.Open(job.container, sub, outcome)) return false;
  if (av_dict_set(&sub->metadata, "language", job.language.c_str(), 0) < 0 ||
      (!job.title.empty() && av_dict_set(&sub->metadata, "title", job.title.c_str(), 0) < 0) ||
      // MP4 names a track by its handler, which players list.
      (!mkv && !job.title.empty() && av_dict_set(&sub->metadata, "handler_name", job.title.c_str(), 0) < 0)) {
    return outcome->NoMemory();
  }
  if (!sourceHasDefaultSubtitle) sub->disposition |= AV_DISPOSITION_DEFAULT;

  if (av_dict_copy(&oc->metadata, in->metadata, 0) < 0) return outcome->NoMemory();
  // The output starts at 0, as ffmpeg's copy starts it: a source that starts later
  // (a recording's clock) would otherwise open with that long a wait in MP4's edit
  // list, and a Matroska file would seem that much longer.
  const std::int64_t shiftUs = in->start_time != AV_NOPTS_VALUE ? -in->start_time : 0;
  if (!CopyChapters(in, shiftUs, oc, outcome)) return false;
  // MP4 with its index at the front, so that a player or a browser starts playing
  // before the whole file has come.
  if (!mkv && av_opt_set(oc->priv_data, "movflags", "+faststart", 0) < 0) return outcome->NoMemory();
  if (!StartOutput(&out, outcome)) return false;

  // The cues in time order; a subtitle time counts from the video's first picture,
  // as the burned-in subtitles and the editor's preview count it.
  std::vector<const SubEntry*> order;
  order.reserve(job.entries.size());
  for (const SubEntry& e : job.entries) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const SubEntry* a, const SubEntry* b) { return a->startMs < b->startMs; });
  const AVStream* video = input->video;
  const std::int64_t originMs =
      (video->start_time != AV_NOPTS_VALUE ? av_rescale_q(video->start_time, video->time_base, kMs) : 0) +
      av_rescale_q(shiftUs, AV_TIME_BASE_Q, kMs);
  std::size_t next = 0;
  PacketPtr cue(av_packet_alloc()), pkt(av_packet_alloc());
  if (!cue || !pkt) return outcome->NoMemory();
  // Writes the cues that start before a time (INT64_MAX: all that are left).
  auto writeCuesBefore = [&](std::int64_t ms) {
    while (next < order.size() && order[next]->startMs + originMs <= ms) {
      if (!cues.Make(*order[next], order[next]->startMs + originMs, cue.get(), outcome)) return false;
      cue->stream_index = sub->index;
      if (int err = av_interleaved_write_frame(oc, cue.get()); err < 0) {
        return outcome->FailAv("出力ファイルに書けません", err);
      }
      ++next;
    }
    return true;
  };

  Progress progress;
  StartProgress(&progress, input->durationUs, job.progress);
  bool readAny = false;
  for (;;) {
    // A read that fails part way ends the input, as with ffmpeg's copy; a file that
    // gives nothing cannot be read.
    if (int err = av_read_frame(in, pkt.get()); err < 0) {
      if (err == AVERROR_EOF) break;
      if (!readAny) return outcome->FailAv("動画ファイルを読めません", err);
      ++outcome->damaged;
      break;
    }
    readAny = true;
    const int to = map[static_cast<std::size_t>(pkt->stream_index)];
    if (to < 0) {
      av_packet_unref(pkt.get());
      continue;
    }
    const AVRational from = in->streams[pkt->stream_index]->time_base;
    if (!ShiftTimes(pkt.get(), av_rescale_q(shiftUs, AV_TIME_BASE_Q, from))) {
      ++outcome->damaged;  // only a crafted file's times come near overflowing
      av_packet_unref(pkt.get());
      continue;
    }
    const std::int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (t != AV_NOPTS_VALUE) {
      if (!writeCuesBefore(av_rescale_q(t, from, kMs))) return false;
      ReportProgress(&progress, av_rescale_q(t, from, AV_TIME_BASE_Q));
    }
    pkt->stream_index = to;
    av_packet_rescale_ts(pkt.get(), from, oc->streams[to]->time_base);
    pkt->pos = -1;
    if (int err = av_interleaved_write_frame(oc, pkt.get()); err < 0) {
      return outcome->FailAv("出力ファイルに書けません", err);
    }
  }
  if (!writeCuesBefore(INT64_MAX)) return false;
  return FinishOutput(&out, outcome);
}

}  // namespace muxer
