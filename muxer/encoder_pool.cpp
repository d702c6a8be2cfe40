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
  int err = avcodec_open2(c, enc, nullptr);
  if (err < 0) return err;
  *out = std::move(ctx);
  return 0;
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
    Encode(pkt.get(), g.get());
    g->pictures.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      g->done = true;
    }
    done_.notify_all();
  }
}

void EncoderPool::Encode(AVPacket* pkt, Group* g) {
  if (!pkt) {
    g->error = AVERROR(ENOMEM);
    return;
  }
  // An encoder of its own for every group: an encoder carries state past a key
  // frame that changes how it codes the pictures after it, so a reused one would
  // code a group differently after whichever groups its thread happened to take
  // before, and the same input would give other pictures from run to run.
  CodecPtr enc;
  g->error = OpenMpeg4Encoder(settings_, &enc);
  if (g->error < 0) return;
  AVCodecContext* c = enc.get();
  auto drain = [&]() {
    for (;;) {
      int err = avcodec_receive_packet(c, pkt);
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
      if (err < 0) return err;
      g->packets.emplace_back(av_packet_clone(pkt));
      av_packet_unref(pkt);
    }
  };
  for (std::size_t i = 0; i < g->pictures.size(); ++i) {
    AVFrame* f = g->pictures[i].frame.get();
    int err = 0;
    if (g->pictures[i].subtitle) {
      // The source picture is shared (with the decoder's references, or with the
      // pictures it fills in for, perhaps in a group on another thread): draw on a
      // copy of it while any other reference holds it, in place once none does.
      err = av_frame_make_writable(f);
      if (err >= 0) g->pictures[i].subtitle->Blend(f->data, f->linesize);
    }
    f->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // The quantiser of every picture (a decoded picture carries its source's).
    f->quality = c->global_quality;
    if (err >= 0) err = avcodec_send_frame(c, f);
    if (err >= 0) err = drain();
    if (err < 0) {
      g->error = err;
      return;
    }
  }
  // Whatever the encoder still holds.
  int err = avcodec_send_frame(c, nullptr);
  if (err >= 0) err = drain();
  if (err < 0) g->error = err;
}

}  // namespace muxer
