#include "muxer/encoder_pool.h"

#include <sys/resource.h>
#include <unistd.h>

namespace muxer {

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
  AVDictionary* options = nullptr;
  // Slices as long as a picture: the layer allows resync markers, the pictures
  // are coded as without them.
  if (es.resyncMarkers) av_dict_set_int(&options, "ps", 1 << 30, 0);
  int err = avcodec_open2(c, enc, &options);
  av_dict_free(&options);
  if (err < 0) return err;
  *out = std::move(ctx);
  return 0;
}

int OpenH264Encoder(const EncoderSettings& es, CodecPtr* out) {
  const AVCodec* enc = avcodec_find_encoder_by_name("libx264");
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
  if (es.globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // x264 picks its own threads for the cores this process may use, as ffmpeg lets
  // it: frame threads keep the whole stream on one encoder, its rate control and
  // references unbroken.
  c->thread_count = 0;
  AVDictionary* options = nullptr;
  int err = av_dict_set(&options, "preset", "medium", 0);
  if (err >= 0) err = av_dict_set_int(&options, "crf", es.crf, 0);
  if (err >= 0) err = avcodec_open2(c, enc, &options);
  av_dict_free(&options);
  if (err < 0) return err;
  *out = std::move(ctx);
  return 0;
}

int OpenVideoEncoder(const EncoderSettings& es, CodecPtr* out) {
  switch (es.codec) {
    case AV_CODEC_ID_MPEG4:
      return OpenMpeg4Encoder(es, out);
    case AV_CODEC_ID_H264:
      return OpenH264Encoder(es, out);
    default:
      return AVERROR_ENCODER_NOT_FOUND;
  }
}

EncoderPool::EncoderPool(const EncoderSettings& settings, int threads) : settings_(settings) {
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

EncoderPool::~EncoderPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();  // after a failure nothing more is wanted
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void EncoderPool::Submit(std::shared_ptr<Group> g) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(g);
  }
  wake_.notify_one();
  order_.push_back(std::move(g));
}

void EncoderPool::AddMade(std::shared_ptr<Group> g) {
  g->done = true;
  order_.push_back(std::move(g));
}

std::shared_ptr<Group> EncoderPool::TakeOldest() {
  if (order_.empty()) return nullptr;
  std::shared_ptr<Group> g = order_.front();
  order_.pop_front();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return g->done; });
  return g;
}

void EncoderPool::Work() {
  // Encoding runs a little behind reading and decoding: the decoder's threads, whose
  // pictures depend on each other, keep their cores.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
  for (;;) {
    std::shared_ptr<Group> g;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      g = queue_.front();
      queue_.pop_front();
    }
    GroupCoder coder(settings_);
    for (GroupPicture& picture : g->pictures) {
      if ((g->error = coder.Add(picture, g.get())) < 0) break;
    }
    if (g->error >= 0) g->error = coder.Finish(g.get());
    g->pictures.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      g->done = true;
    }
    done_.notify_all();
  }
}

int GroupCoder::Drain(Group* g) {
  for (;;) {
    int err = avcodec_receive_packet(enc_.get(), pkt_.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
    if (err < 0) return err;
    PacketPtr p(av_packet_alloc());
    if (!p) return AVERROR(ENOMEM);
    av_packet_move_ref(p.get(), pkt_.get());
    g->packets.push_back(std::move(p));
  }
}

int GroupCoder::Add(GroupPicture& picture, Group* g) {
  if (!enc_) {
    pkt_.reset(av_packet_alloc());
    if (!pkt_) return AVERROR(ENOMEM);
    int err = OpenVideoEncoder(settings_, &enc_);
    if (err < 0) return err;
  }
  AVFrame* f = picture.frame.get();
  if (picture.subtitle) {
    // The source picture is shared (with the decoder's references, or with the
    // pictures it fills in for, perhaps in a group on another thread): draw on a
    // copy of it while any other reference holds it, in place once none does.
    int err = av_frame_make_writable(f);
    if (err < 0) return err;
    picture.subtitle->Blend(f->data, f->linesize);
  }
  f->pict_type = first_ ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  first_ = false;
  // The quantiser of every picture (a decoded picture carries its source's).
  if (settings_.codec == AV_CODEC_ID_MPEG4) f->quality = enc_->global_quality;
  int err = avcodec_send_frame(enc_.get(), f);
  return err < 0 ? err : Drain(g);
}

int GroupCoder::Finish(Group* g) {
  if (!enc_) return 0;
  int err = avcodec_send_frame(enc_.get(), nullptr);
  return err < 0 ? err : Drain(g);
}

}  // namespace muxer
