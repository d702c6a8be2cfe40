#include "muxer/audio.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>

#include "muxer/decode.h"

namespace muxer {
namespace {

void CopyAudio(Audio* a, AVPacket* pkt, Outcome* outcome) {
  if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
    ++outcome->damaged;  // cut short: a player would stumble on it
    return;
  }
  std::int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (t != AV_NOPTS_VALUE) {
    // The audio starts with the video, at 0.
    if (a->start == AV_NOPTS_VALUE) {
      a->start = a->source->start_time != AV_NOPTS_VALUE ? std::min(a->source->start_time, t) : t;
    }
    if (!ShiftTimes(pkt, -a->start)) {
      ++outcome->damaged;
      return;
    }
  }
  QueueAudio(a->output, pkt, a->source->time_base, outcome);
}

bool EncodeAudioFrames(Audio* a, bool flush, Outcome* outcome) {
  AVCodecContext* c = a->encoder.get();
  AVAudioFifo* fifo = a->fifo.get();
  int frameSize = c->frame_size > 0 ? c->frame_size : 1152;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt) return outcome->NoMemory();
  auto drain = [&]() {
    for (;;) {
      int err = avcodec_receive_packet(c, pkt.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return outcome->FailAv("音声を符号化できません", err);
      QueueAudio(a->output, pkt.get(), c->time_base, outcome);
      av_packet_unref(pkt.get());
    }
  };
  while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
    int n = std::min(frameSize, av_audio_fifo_size(fifo));
    FramePtr f(av_frame_alloc());
    if (!f) return outcome->NoMemory();
    f->nb_samples = n;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) return outcome->NoMemory();
    av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), n);
    f->pts = a->samplesOut;
    a->samplesOut += n;
    int err = avcodec_send_frame(c, f.get());
    if (err < 0) return outcome->FailAv("音声を符号化できません", err);
    if (!drain()) return false;
  }
  if (flush) {
    int err = avcodec_send_frame(c, nullptr);
    if (err < 0 && err != AVERROR_EOF) return outcome->FailAv("音声を符号化できません", err);
    if (!drain()) return false;
  }
  return true;
}

// A resampler from the given audio to the encoder's.
bool SetUpResampler(Audio* a, AVSampleFormat format, int rate, const AVChannelLayout& layout, Outcome* outcome) {
  av_channel_layout_uninit(&a->swrLayout);
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0) {
    av_channel_layout_default(&a->swrLayout, std::max(1, layout.nb_channels));
  } else if (av_channel_layout_copy(&a->swrLayout, &layout) < 0) {
    return outcome->NoMemory();
  }
  a->swrFormat = format;
  a->swrRate = rate;
  SwrContext* made = nullptr;
  AVCodecContext* c = a->encoder.get();
  int err =
      swr_alloc_set_opts2(&made, &c->ch_layout, c->sample_fmt, c->sample_rate, &a->swrLayout, format, rate, 0, nullptr);
  a->swr.reset(made);
  if (err < 0 || (err = swr_init(a->swr.get())) < 0) return outcome->FailAv("音声を変換できません", err);
  return true;
}

// Resamples a decoded frame (or, with null, what the resampler still holds) into
// the FIFO in front of the encoder.
bool ResampleInto(Audio* a, const AVFrame* frame, Outcome* outcome) {
  if (frame && (frame->format != a->swrFormat || frame->sample_rate != a->swrRate ||
                frame->ch_layout.nb_channels != a->swrLayout.nb_channels ||
                (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
                 av_channel_layout_compare(&frame->ch_layout, &a->swrLayout) != 0))) {
    // The audio changed its form: what the old resampler holds first, then a new one.
    if (!ResampleInto(a, nullptr, outcome) ||
        !SetUpResampler(a, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, frame->ch_layout, outcome)) {
      return false;
    }
  }
  int outMax = swr_get_out_samples(a->swr.get(), frame ? frame->nb_samples : 0);
  if (outMax <= 0) return true;
  const AVCodecContext* enc = a->encoder.get();
  uint8_t** buf = nullptr;
  if (av_samples_alloc_array_and_samples(&buf, nullptr, enc->ch_layout.nb_channels, outMax, enc->sample_fmt, 0) < 0) {
    return outcome->NoMemory();
  }
  int got = swr_convert(a->swr.get(), buf, outMax, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                        frame ? frame->nb_samples : 0);
  bool ok = true;
  if (got > 0 && av_audio_fifo_write(a->fifo.get(), reinterpret_cast<void**>(buf), got) < got) {
    ok = outcome->NoMemory();
  }
  av_freep(&buf[0]);
  av_freep(&buf);
  return ok;
}

bool DecodeAudio(Audio* a, const AVPacket* pkt, Outcome* outcome) {
  if (!Decode(a->decoder.get(), pkt, outcome, [a, outcome](AVFrame* f) {
        return ResampleInto(a, f, outcome) && EncodeAudioFrames(a, false, outcome);
      })) {
    return false;
  }
  if (!pkt) return ResampleInto(a, nullptr, outcome) && EncodeAudioFrames(a, true, outcome);
  return true;
}

// The encoder of sound the output does not carry as it is (MP3 in AVI, AAC in MP4)
// at the highest rate it has at or below the source's, in stereo or mono.
bool OpenAudioEncoder(Audio* a, const OutputFormat& kind, Outcome* outcome) {
  const std::string name = kind.shownAudio;
  const AVCodec* enc = avcodec_find_encoder(kind.audioEncoder);
  if (!enc) return outcome->Fail(kFailed, name + " の符号化器がありません");
  a->encoder.reset(avcodec_alloc_context3(enc));
  if (!a->encoder) return outcome->NoMemory();
  AVCodecContext* c = a->encoder.get();
  const AVCodecContext* adec = a->decoder.get();
  int inRate = adec->sample_rate > 0 ? adec->sample_rate : 48000;
  // 44.1 kHz when the encoder lists no rate at or below the source's.
  int rate = 0;
  for (const int* r = enc->supported_samplerates; r && *r; ++r) {
    if (*r <= inRate && *r > rate) rate = *r;
  }
  if (rate == 0) rate = 44100;
  c->sample_rate = rate;
  int channels = adec->ch_layout.nb_channels >= 2 ? 2 : 1;
  av_channel_layout_default(&c->ch_layout, channels);
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = channels == 2 ? 192000 : 128000;
  c->time_base = AVRational{1, rate};
  if (int err = avcodec_open2(c, enc, nullptr); err < 0)
    return outcome->FailAv((name + " の符号化器を開けません").c_str(), err);
  if (!SetUpResampler(a, adec->sample_fmt, inRate, adec->ch_layout, outcome)) return false;
  a->fifo.reset(av_audio_fifo_alloc(c->sample_fmt, channels, std::max(c->frame_size, 1152) * 4));
  if (!a->fifo) return outcome->NoMemory();
  return true;
}

}  // namespace

bool OpenAudio(Audio* a, AVStream* ain, Output* out, Outcome* outcome) {
  a->source = ain;
  a->output = out;
  if (!ain) return true;
  const std::string cannotMake = std::string(out->kind->shownName) + " を作れません";
  if (out->kind->carriesAudio(ain->codecpar->codec_id)) {
    AVStream* aout = AddStream(out, outcome);
    if (!aout) return false;
    if (int err = avcodec_parameters_copy(aout->codecpar, ain->codecpar); err < 0) {
      return outcome->FailAv(cannotMake.c_str(), err);
    }
    aout->codecpar->codec_tag = 0;
    // Each MP3 or AC3 packet is one frame. The AVI writer takes a block size for the
    // size of the stream's samples and counts its length in them: the source's wave
    // header (1152 for MP3, 3840 for AC3) would count the bytes in blocks, and
    // players would take the sound for a fraction of its length. With none, the
    // header counts frames, as FFmpeg's own stream copy writes it.
    const AVCodecID id = ain->codecpar->codec_id;
    if (id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3) aout->codecpar->block_align = 0;
    aout->time_base = ain->time_base;
    out->audio = aout;
    return true;
  }
  const AVCodec* dec = avcodec_find_decoder(ain->codecpar->codec_id);
  if (dec) a->decoder.reset(avcodec_alloc_context3(dec));
  if (!dec || !a->decoder || avcodec_parameters_to_context(a->decoder.get(), ain->codecpar) < 0) {
    return outcome->Fail(kBadVideo, "音声の形式に対応していません");
  }
  a->decoder->pkt_timebase = ain->time_base;
  if (avcodec_open2(a->decoder.get(), dec, nullptr) < 0)
    return outcome->Fail(kBadVideo, "音声の形式に対応していません");
  if (!OpenAudioEncoder(a, *out->kind, outcome)) return false;

  AVStream* aout = AddStream(out, outcome);
  if (!aout) return false;
  if (int err = avcodec_parameters_from_context(aout->codecpar, a->encoder.get()); err < 0) {
    return outcome->FailAv(cannotMake.c_str(), err);
  }
  aout->time_base = a->encoder->time_base;
  out->audio = aout;
  return true;
}

bool TakeAudioPacket(Audio* a, AVPacket* pkt, Outcome* outcome) {
  if (a->encoder) return DecodeAudio(a, pkt, outcome);
  CopyAudio(a, pkt, outcome);
  return true;
}

bool FinishAudio(Audio* a, Outcome* outcome) {
  if (!a->encoder) return true;
  return DecodeAudio(a, nullptr, outcome) && WriteAudioUpTo(a->output, INT64_MAX, outcome);
}

}  // namespace muxer
