#include "muxer/transcode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "muxer/overlay.h"

namespace muxer {
namespace {

std::string AvError(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

struct FormatInDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FormatOutDeleter {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// Audio that AVI carries as it is and that DivX players play.
bool AviHoldsAudio(AVCodecID id) {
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

// Frames per group of pictures: each group starts with a key frame and refers to no
// picture outside it, so the groups are encoded side by side, each by one thread.
constexpr int kGroupFrames = 12;

struct EncoderSettings {
  int width = 0, height = 0;
  AVRational frameRate{25, 1};
  AVRational sampleAspect{0, 1};
  int quality = 3;
};

// The same settings for every encoder, so that their groups join into one stream.
int OpenMpeg4Encoder(const EncoderSettings& es, CodecPtr* out) {
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!enc) return AVERROR_ENCODER_NOT_FOUND;
  CodecPtr ctx(avcodec_alloc_context3(enc));
  if (!ctx) return AVERROR(ENOMEM);
  AVCodecContext* c = ctx.get();
  c->width = es.width;
  c->height = es.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = av_inv_q(es.frameRate);
  c->framerate = es.frameRate;
  if (es.sampleAspect.num > 0 && es.sampleAspect.den > 0) c->sample_aspect_ratio = es.sampleAspect;
  c->codec_tag = MKTAG('X', 'V', 'I', 'D');
  // A fixed quantiser: the same picture quality all through.
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = FF_QP2LAMBDA * es.quality;
  c->gop_size = kGroupFrames;
  c->max_b_frames = 0;
  c->thread_count = 1;
  int err = avcodec_open2(c, enc, nullptr);
  if (err < 0) return err;
  *out = std::move(ctx);
  return 0;
}

// One group of pictures on its way through an encoder.
struct Group {
  std::vector<FramePtr> frames;
  std::vector<PacketPtr> packets;
  bool done = false;
  int error = 0;
};

// Threads that encode groups; the groups come back in the order they went in.
class EncoderPool {
 public:
  EncoderPool(const EncoderSettings& settings, int threads) : settings_(settings) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~EncoderPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.clear();  // after a failure nothing more is wanted
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }
  int Threads() const { return static_cast<int>(workers_.size()); }
  void Submit(std::shared_ptr<Group> g) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(g);
    }
    wake_.notify_one();
    order_.push_back(std::move(g));
  }
  std::size_t InFlight() const { return order_.size(); }
  // The oldest group, once it is encoded; null when none is in flight.
  std::shared_ptr<Group> TakeOldest() {
    if (order_.empty()) return nullptr;
    std::shared_ptr<Group> g = order_.front();
    order_.pop_front();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return g->done; });
    return g;
  }

 private:
  void Work() {
    // Encoding runs a little behind reading and decoding: the decoder's threads,
    // whose pictures depend on each other, keep their cores.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    CodecPtr enc;
    PacketPtr pkt(av_packet_alloc());
    for (;;) {
      std::shared_ptr<Group> g;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        g = queue_.front();
        queue_.pop_front();
      }
      Encode(&enc, pkt.get(), g.get());
      g->frames.clear();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        g->done = true;
      }
      done_.notify_all();
    }
  }

  void Encode(CodecPtr* enc, AVPacket* pkt, Group* g) {
    if (!*enc) {
      g->error = OpenMpeg4Encoder(settings_, enc);
      if (g->error < 0) return;
    }
    AVCodecContext* c = enc->get();
    auto drain = [&]() {
      for (;;) {
        int err = avcodec_receive_packet(c, pkt);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
        if (err < 0) return err;
        g->packets.emplace_back(av_packet_clone(pkt));
        av_packet_unref(pkt);
      }
    };
    for (std::size_t i = 0; i < g->frames.size(); ++i) {
      AVFrame* f = g->frames[i].get();
      f->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      // The quantiser of every picture (a decoded picture carries its source's).
      f->quality = c->global_quality;
      int err = avcodec_send_frame(c, f);
      if (err >= 0) err = drain();
      if (err < 0) {
        g->error = err;
        enc->reset();
        return;
      }
    }
    if (g->packets.size() < g->frames.size()) {
      // The encoder held pictures back: take them out and start afresh next time.
      int err = avcodec_send_frame(c, nullptr);
      if (err >= 0) err = drain();
      if (err < 0) g->error = err;
      enc->reset();
    }
  }

  EncoderSettings settings_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::shared_ptr<Group>> queue_;  // waiting for a thread
  std::deque<std::shared_ptr<Group>> order_;  // every group in flight, oldest first (caller's thread only)
  bool stop_ = false;
};

}  // namespace

struct Transcoder::State {
  std::unique_ptr<AVFormatContext, FormatInDeleter> in;
  AVStream* vin = nullptr;
  AVStream* ain = nullptr;
  CodecPtr vdec;

  // Output.
  std::unique_ptr<AVFormatContext, FormatOutDeleter> out;
  AVStream* vout = nullptr;
  AVStream* aout = nullptr;
  EncoderSettings settings;
  AVRational encoderTimeBase{1, 25};
  std::unique_ptr<EncoderPool> pool;
  std::shared_ptr<Group> group;  // the group being filled
  std::int64_t videoWrittenUs = 0;  // the end of the video written so far
  std::deque<PacketPtr> audioQueue;  // audio waiting for the video of its time

  CodecPtr adec, aenc;  // only when the audio is encoded
  std::unique_ptr<SwrContext, SwrDeleter> swr;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
  std::int64_t audioSamplesOut = 0;
  std::int64_t audioStart = AV_NOPTS_VALUE;  // first copied packet's time

  std::unique_ptr<SwsContext, SwsDeleter> sws;
  SubtitleOverlay overlay;
  std::int64_t framesOut = 0;
  std::int64_t durationUs = 0;
  int lastPercent = -1;
  const TranscodeJob* job = nullptr;
  TranscodeResult result;

  bool Fail(int status, std::string message) {
    if (result.status == kOk) {
      result.status = status;
      result.message = std::move(message);
    }
    return false;
  }
  bool FailAv(const char* what, int err) { return Fail(kFailed, std::string(what) + ": " + AvError(err)); }

  bool OpenOutput();
  bool OpenVideoEncoder();
  bool OpenAudio();
  bool WriteVideoGroup();
  bool SubmitGroup();
  bool FinishVideo();
  void QueueAudio(AVPacket* pkt, AVRational from);
  bool WriteAudioUpTo(std::int64_t us);
  template <typename OnFrame>
  bool Decode(AVCodecContext* dec, const AVPacket* pkt, const char* failure, OnFrame onFrame);
  bool HandleVideoFrame(AVFrame* frame);
  bool DecodeVideo(const AVPacket* pkt);
  bool EncodeAudioFrames(bool flush);
  bool ResampleInto(const AVFrame* frame);
  bool DecodeAudio(const AVPacket* pkt);
  void CopyAudio(AVPacket* pkt);
  void Progress(std::int64_t us);
};

Transcoder::Transcoder() : s_(new State) {}
Transcoder::~Transcoder() { delete s_; }

TranscodeResult Transcoder::Open(const std::string& video) {
  State& s = *s_;
  AVFormatContext* in = nullptr;
  int err = avformat_open_input(&in, video.c_str(), nullptr, nullptr);
  if (err < 0) {
    s.Fail(kBadVideo, "動画ファイルを開けません");
    return s.result;
  }
  s.in.reset(in);
  if ((err = avformat_find_stream_info(in, nullptr)) < 0) {
    s.Fail(kBadVideo, "動画ファイルを読めません");
    return s.result;
  }
  // The video stream: a cover picture of an audio file is not a video.
  for (unsigned i = 0; i < in->nb_streams && !s.vin; ++i) {
    AVStream* st = in->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        st->codecpar->width > 0 && st->codecpar->height > 0) {
      s.vin = st;
    }
  }
  if (!s.vin) {
    s.Fail(kBadVideo, "動画ファイルに映像がありません");
    return s.result;
  }
  int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, s.vin->index, nullptr, 0);
  if (a >= 0) s.ain = in->streams[a];

  const AVCodec* dec = avcodec_find_decoder(s.vin->codecpar->codec_id);
  if (dec) s.vdec.reset(avcodec_alloc_context3(dec));
  if (!dec || !s.vdec || avcodec_parameters_to_context(s.vdec.get(), s.vin->codecpar) < 0) {
    s.Fail(kBadVideo, "映像の形式に対応していません");
    return s.result;
  }
  s.vdec->pkt_timebase = s.vin->time_base;
  // A few decoding threads: its pictures depend on each other, so more threads
  // mostly wait, and take cores from the encoders.
  s.vdec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  s.vdec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if ((err = avcodec_open2(s.vdec.get(), dec, nullptr)) < 0) {
    s.Fail(kBadVideo, "映像の形式に対応していません");
    return s.result;
  }
  EncoderSettings& es = s.settings;
  es.width = s.vdec->width;
  es.height = s.vdec->height;
  es.sampleAspect = s.vin->sample_aspect_ratio.num > 0 ? s.vin->sample_aspect_ratio : s.vdec->sample_aspect_ratio;
  AVRational fr = av_guess_frame_rate(in, s.vin, nullptr);
  if (fr.num > 0 && fr.den > 0) {
    // MPEG-4 Visual counts time in at most 65535 ticks a second.
    av_reduce(&es.frameRate.num, &es.frameRate.den, fr.num, fr.den, 65535);
  }
  if (in->duration > 0) s.durationUs = in->duration;
  return s.result;
}

bool Transcoder::State::OpenVideoEncoder() {
  settings.quality = job->quality;
  // One encoder here for the stream's parameters; the pool opens its own.
  CodecPtr probe;
  int err = OpenMpeg4Encoder(settings, &probe);
  if (err < 0) return FailAv("MPEG-4 の符号化器を開けません", err);
  encoderTimeBase = probe->time_base;
  vout = avformat_new_stream(out.get(), nullptr);
  if (!vout) return Fail(kFailed, "メモリが足りません");
  avcodec_parameters_from_context(vout->codecpar, probe.get());
  vout->time_base = probe->time_base;
  vout->avg_frame_rate = settings.frameRate;
  vout->r_frame_rate = settings.frameRate;
  vout->sample_aspect_ratio = probe->sample_aspect_ratio;
  // Half the cores encode: the other half decode and read, and, as measured, more
  // encoding threads only slow the decoder that feeds them.
  int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 16u));
  pool = std::make_unique<EncoderPool>(settings, threads);
  group = std::make_shared<Group>();
  return true;
}

bool Transcoder::State::OpenAudio() {
  if (!ain) return true;
  if (AviHoldsAudio(ain->codecpar->codec_id)) {
    aout = avformat_new_stream(out.get(), nullptr);
    if (!aout) return Fail(kFailed, "メモリが足りません");
    avcodec_parameters_copy(aout->codecpar, ain->codecpar);
    aout->codecpar->codec_tag = 0;
    aout->time_base = ain->time_base;
    return true;
  }
  // Anything else becomes MP3.
  const AVCodec* dec = avcodec_find_decoder(ain->codecpar->codec_id);
  if (dec) adec.reset(avcodec_alloc_context3(dec));
  if (!dec || !adec || avcodec_parameters_to_context(adec.get(), ain->codecpar) < 0) {
    return Fail(kBadVideo, "音声の形式に対応していません");
  }
  adec->pkt_timebase = ain->time_base;
  int err = avcodec_open2(adec.get(), dec, nullptr);
  if (err < 0) return Fail(kBadVideo, "音声の形式に対応していません");

  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (!enc) return Fail(kFailed, "MP3 の符号化器がありません");
  aenc.reset(avcodec_alloc_context3(enc));
  AVCodecContext* c = aenc.get();
  int inRate = adec->sample_rate > 0 ? adec->sample_rate : 48000;
  // The highest rate MP3 has at or below the source's (44.1 kHz when there is none).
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
  if ((err = avcodec_open2(c, enc, nullptr)) < 0) return FailAv("MP3 の符号化器を開けません", err);

  AVChannelLayout inLayout;
  if (adec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || adec->ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&inLayout, std::max(1, adec->ch_layout.nb_channels));
  } else {
    av_channel_layout_copy(&inLayout, &adec->ch_layout);
  }
  SwrContext* swr0 = nullptr;
  err = swr_alloc_set_opts2(&swr0, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout, adec->sample_fmt, inRate,
                            0, nullptr);
  av_channel_layout_uninit(&inLayout);
  swr.reset(swr0);
  if (err < 0 || (err = swr_init(swr.get())) < 0) return FailAv("音声を変換できません", err);
  fifo.reset(av_audio_fifo_alloc(c->sample_fmt, channels, std::max(c->frame_size, 1152) * 4));
  if (!fifo) return Fail(kFailed, "メモリが足りません");

  aout = avformat_new_stream(out.get(), nullptr);
  if (!aout) return Fail(kFailed, "メモリが足りません");
  avcodec_parameters_from_context(aout->codecpar, c);
  aout->time_base = c->time_base;
  return true;
}

bool Transcoder::State::OpenOutput() {
  AVFormatContext* oc = nullptr;
  int err = avformat_alloc_output_context2(&oc, nullptr, "avi", job->output.c_str());
  if (err < 0 || !oc) return FailAv("AVI を作れません", err);
  out.reset(oc);
  if (!OpenVideoEncoder() || !OpenAudio()) return false;
  if ((err = avio_open(&oc->pb, job->output.c_str(), AVIO_FLAG_WRITE)) < 0) {
    return Fail(kBadOutput, "出力ファイルを書けません");
  }
  if ((err = avformat_write_header(oc, nullptr)) < 0) return FailAv("AVI を書けません", err);
  return true;
}

void Transcoder::State::Progress(std::int64_t us) {
  if (durationUs <= 0 || !job->progress) return;
  int p = static_cast<int>(std::clamp<std::int64_t>(us * 100 / durationUs, 0, 99));
  if (p > lastPercent) {
    lastPercent = p;
    job->progress(p);
  }
}

// Audio is written once the video of its time is in the file, so that the two
// interleave closely however far the encoders run behind the reading.
void Transcoder::State::QueueAudio(AVPacket* pkt, AVRational from) {
  av_packet_rescale_ts(pkt, from, aout->time_base);
  pkt->stream_index = aout->index;
  pkt->pos = -1;
  audioQueue.emplace_back(av_packet_clone(pkt));
}

bool Transcoder::State::WriteAudioUpTo(std::int64_t us) {
  while (!audioQueue.empty()) {
    AVPacket* p = audioQueue.front().get();
    if (!p) return Fail(kFailed, "メモリが足りません");
    std::int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (t != AV_NOPTS_VALUE && av_rescale_q(t, aout->time_base, AVRational{1, 1000000}) > us) break;
    int err = av_interleaved_write_frame(out.get(), p);
    audioQueue.pop_front();
    if (err < 0) return FailAv("出力ファイルに書けません", err);
  }
  return true;
}

bool Transcoder::State::WriteVideoGroup() {
  std::shared_ptr<Group> g = pool->TakeOldest();
  if (!g) return true;
  if (g->error < 0) return FailAv("映像を符号化できません", g->error);
  for (PacketPtr& p : g->packets) {
    if (!p) return Fail(kFailed, "メモリが足りません");
    std::int64_t end = p->pts + 1;
    av_packet_rescale_ts(p.get(), encoderTimeBase, vout->time_base);
    p->stream_index = vout->index;
    int err = av_interleaved_write_frame(out.get(), p.get());
    if (err < 0) return FailAv("出力ファイルに書けません", err);
    videoWrittenUs = std::max(videoWrittenUs, av_rescale_q(end, encoderTimeBase, AVRational{1, 1000000}));
  }
  if (!WriteAudioUpTo(videoWrittenUs)) return false;
  Progress(videoWrittenUs);
  return true;
}

bool Transcoder::State::SubmitGroup() {
  if (!group->frames.empty()) {
    pool->Submit(std::move(group));
    group = std::make_shared<Group>();
  }
  // Two groups a thread in flight keep every thread busy and the memory bounded.
  while (pool->InFlight() > static_cast<std::size_t>(2 * pool->Threads())) {
    if (!WriteVideoGroup()) return false;
  }
  return true;
}

bool Transcoder::State::FinishVideo() {
  if (!SubmitGroup()) return false;
  while (pool->InFlight() > 0) {
    if (!WriteVideoGroup()) return false;
  }
  return WriteAudioUpTo(INT64_MAX);
}

bool Transcoder::State::HandleVideoFrame(AVFrame* frame) {
  // The frame's place in the output: frames follow each other one frame time apart,
  // so the output keeps every frame of the source and its count.
  std::int64_t index = framesOut++;
  std::int64_t ms = av_rescale_q(index, encoderTimeBase, AVRational{1, 1000});
  FramePtr pic;
  if (frame->format != AV_PIX_FMT_YUV420P || frame->width != settings.width || frame->height != settings.height) {
    sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   settings.width, settings.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr));
    if (!sws) return Fail(kFailed, "映像を変換できません");
    pic.reset(av_frame_alloc());
    if (!pic) return Fail(kFailed, "メモリが足りません");
    pic->format = AV_PIX_FMT_YUV420P;
    pic->width = settings.width;
    pic->height = settings.height;
    if (av_frame_get_buffer(pic.get(), 0) < 0) return Fail(kFailed, "メモリが足りません");
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, pic->data, pic->linesize);
    av_frame_copy_props(pic.get(), frame);
  } else {
    pic.reset(av_frame_clone(frame));
    if (!pic) return Fail(kFailed, "メモリが足りません");
  }
  if (overlay.Update(ms)) {
    // The decoder keeps its reference pictures: draw on a copy of this one.
    if (av_frame_make_writable(pic.get()) < 0) return Fail(kFailed, "メモリが足りません");
    overlay.Blend(pic->data, pic->linesize);
  }
  pic->pts = index;
  group->frames.push_back(std::move(pic));
  if (group->frames.size() >= static_cast<std::size_t>(kGroupFrames)) return SubmitGroup();
  return true;
}

// Sends a packet (null: the end of the stream) to a decoder and hands each frame it
// gives to onFrame. A damaged packet or frame is skipped, as players do.
template <typename OnFrame>
bool Transcoder::State::Decode(AVCodecContext* dec, const AVPacket* pkt, const char* failure, OnFrame onFrame) {
  int err = avcodec_send_packet(dec, pkt);
  if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR_EOF) return FailAv(failure, err);
  FramePtr frame(av_frame_alloc());
  if (!frame) return Fail(kFailed, "メモリが足りません");
  for (;;) {
    err = avcodec_receive_frame(dec, frame.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
    if (err == AVERROR_INVALIDDATA) continue;
    if (err < 0) return FailAv(failure, err);
    bool ok = onFrame(frame.get());
    av_frame_unref(frame.get());
    if (!ok) return false;
  }
}

bool Transcoder::State::DecodeVideo(const AVPacket* pkt) {
  return Decode(vdec.get(), pkt, "映像を復号できません", [this](AVFrame* f) { return HandleVideoFrame(f); });
}

void Transcoder::State::CopyAudio(AVPacket* pkt) {
  std::int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (t != AV_NOPTS_VALUE) {
    // The audio starts with the video, at 0.
    if (audioStart == AV_NOPTS_VALUE) {
      audioStart = ain->start_time != AV_NOPTS_VALUE ? std::min(ain->start_time, t) : t;
    }
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= audioStart;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= audioStart;
  }
  QueueAudio(pkt, ain->time_base);
}

bool Transcoder::State::EncodeAudioFrames(bool flush) {
  AVCodecContext* c = aenc.get();
  int frameSize = c->frame_size > 0 ? c->frame_size : 1152;
  PacketPtr pkt(av_packet_alloc());
  auto drain = [&]() {
    for (;;) {
      int err = avcodec_receive_packet(c, pkt.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return FailAv("音声を符号化できません", err);
      QueueAudio(pkt.get(), c->time_base);
      av_packet_unref(pkt.get());
    }
  };
  while (av_audio_fifo_size(fifo.get()) >= frameSize || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
    int n = std::min(frameSize, av_audio_fifo_size(fifo.get()));
    FramePtr f(av_frame_alloc());
    if (!f) return Fail(kFailed, "メモリが足りません");
    f->nb_samples = n;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) return Fail(kFailed, "メモリが足りません");
    av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(f->data), n);
    f->pts = audioSamplesOut;
    audioSamplesOut += n;
    int err = avcodec_send_frame(c, f.get());
    if (err < 0) return FailAv("音声を符号化できません", err);
    if (!drain()) return false;
  }
  if (flush) {
    int err = avcodec_send_frame(c, nullptr);
    if (err < 0 && err != AVERROR_EOF) return FailAv("音声を符号化できません", err);
    if (!drain()) return false;
  }
  return true;
}

// Resamples a decoded frame (or, with null, what the resampler still holds) into
// the FIFO in front of the MP3 encoder.
bool Transcoder::State::ResampleInto(const AVFrame* frame) {
  int outMax = swr_get_out_samples(swr.get(), frame ? frame->nb_samples : 0);
  if (outMax <= 0) return true;
  uint8_t** buf = nullptr;
  if (av_samples_alloc_array_and_samples(&buf, nullptr, aenc->ch_layout.nb_channels, outMax, aenc->sample_fmt, 0) < 0) {
    return Fail(kFailed, "メモリが足りません");
  }
  int got = swr_convert(swr.get(), buf, outMax, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                        frame ? frame->nb_samples : 0);
  bool ok = true;
  if (got > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(buf), got) < got) {
    ok = Fail(kFailed, "メモリが足りません");
  }
  av_freep(&buf[0]);
  av_freep(&buf);
  return ok;
}

bool Transcoder::State::DecodeAudio(const AVPacket* pkt) {
  if (!Decode(adec.get(), pkt, "音声を復号できません",
              [this](AVFrame* f) { return ResampleInto(f) && EncodeAudioFrames(false); })) {
    return false;
  }
  if (!pkt) return ResampleInto(nullptr) && EncodeAudioFrames(true);
  return true;
}

TranscodeResult Transcoder::Run(const TranscodeJob& job) {
  State& s = *s_;
  s.job = &job;
  if (s.result.status != kOk) return s.result;

  AVRational sar = s.settings.sampleAspect;
  double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
  bool hd = s.vdec->colorspace == AVCOL_SPC_BT709 || (s.vdec->colorspace == AVCOL_SPC_UNSPECIFIED && s.vdec->height > 576);
  std::string error;
  if (!s.overlay.Init(s.vdec->width, s.vdec->height, pixelAspect, hd ? ColorMatrix::Bt709 : ColorMatrix::Bt601,
                      job.entries, &error)) {
    s.Fail(kFailed, error);
    return s.result;
  }
  if (!s.OpenOutput()) return s.result;
  if (job.progress) {
    s.lastPercent = 0;
    job.progress(0);
  }

  PacketPtr pkt(av_packet_alloc());
  for (;;) {
    // A read error part way (a file cut short) ends the input, as players treat it.
    if (av_read_frame(s.in.get(), pkt.get()) < 0) break;
    bool ok = true;
    if (pkt->stream_index == s.vin->index) {
      ok = s.DecodeVideo(pkt.get());
    } else if (s.ain && pkt->stream_index == s.ain->index) {
      if (s.aenc) {
        ok = s.DecodeAudio(pkt.get());
      } else {
        s.CopyAudio(pkt.get());
      }
    }
    av_packet_unref(pkt.get());
    if (!ok) return s.result;
  }
  if (!s.DecodeVideo(nullptr) || !s.FinishVideo()) return s.result;
  if (s.aenc && (!s.DecodeAudio(nullptr) || !s.WriteAudioUpTo(INT64_MAX))) return s.result;
  if (s.framesOut == 0) {
    s.Fail(kBadVideo, "動画ファイルに映像がありません");
    return s.result;
  }
  int err = av_write_trailer(s.out.get());
  if (err >= 0 && s.out->pb->error < 0) err = s.out->pb->error;
  if (err >= 0) err = avio_closep(&s.out->pb);
  if (err < 0) {
    s.FailAv("出力ファイルに書けません", err);
    return s.result;
  }
  return s.result;
}

}  // namespace muxer
