#include "sound/spectrum.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <new>

#include "sound/media_input.h"

namespace sound {

namespace {

// Below this many milliseconds the stretch is decoded whole; beyond it each column's
// window is sought and decoded alone (a zoomed-out view of a long film).
constexpr double kWholeStretchMs = 120000;
constexpr double kPrerollMs = 100;
// Levels from kFloorDb (0) to 0 dB (255) of full scale.
constexpr double kFloorDb = -96;

struct TxFree {
  void operator()(AVTXContext* c) const { av_tx_uninit(&c); }
};

// The FFT of one window of samples at a time, with the Hann window.
class Transform {
 public:
  bool Init() {
    AVTXContext* ctx = nullptr;
    float scale = 1.0f;
    if (av_tx_init(&ctx, &fn_, AV_TX_FLOAT_RDFT, 0, SpectrumSource::kWindow, &scale, 0) < 0) return false;
    ctx_.reset(ctx);
    in_.reset(static_cast<float*>(av_malloc(sizeof(float) * (SpectrumSource::kWindow + 2))));
    out_.reset(static_cast<AVComplexFloat*>(av_malloc(sizeof(AVComplexFloat) * (SpectrumSource::kWindow / 2 + 1))));
    hann_.resize(SpectrumSource::kWindow);
    for (int i = 0; i < SpectrumSource::kWindow; ++i)
      hann_[static_cast<size_t>(i)] =
          static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / (SpectrumSource::kWindow - 1)));
    return in_ && out_;
  }
  // The column of `bands` levels of the window starting at samples[0] (kWindow
  // samples; those before begin or after end count as silence), for a rate.
  void Column(const float* samples, long begin, long end, int rate, int bands, uint8_t* out) {
    for (long i = 0; i < SpectrumSource::kWindow; ++i)
      in_.get()[i] = i >= begin && i < end ? samples[i] * hann_[static_cast<size_t>(i)] : 0.0f;
    fn_(ctx_.get(), out_.get(), in_.get(), sizeof(float));
    const int bins = SpectrumSource::kWindow / 2;
    const double topBin = std::min<double>(bins, SpectrumSource::kTopHz * SpectrumSource::kWindow / rate);
    // A full-scale sine gives a bin of about kWindow / 4 under the Hann window.
    const double full = SpectrumSource::kWindow / 4.0;
    for (int b = 0; b < bands; ++b) {
      int from = static_cast<int>(b * topBin / bands), to = static_cast<int>((b + 1) * topBin / bands);
      to = std::max(to, from + 1);
      float peak = 0;
      for (int k = from; k < to && k <= bins; ++k) {
        const AVComplexFloat c = out_.get()[k];
        peak = std::max(peak, c.re * c.re + c.im * c.im);
      }
      const double db = 10 * std::log10(std::max(1e-20, static_cast<double>(peak))) - 20 * std::log10(full);
      out[b] = static_cast<uint8_t>(std::clamp((db - kFloorDb) / -kFloorDb * 255.0, 0.0, 255.0));
    }
  }

 private:
  std::unique_ptr<AVTXContext, TxFree> ctx_;
  av_tx_fn fn_ = nullptr;
  struct AvFree {
    void operator()(void* p) const { av_free(p); }
  };
  std::unique_ptr<float, AvFree> in_;
  std::unique_ptr<AVComplexFloat, AvFree> out_;
  std::vector<float> hann_;
};

// The file's sound decoded to one channel over a stretch.
class StretchReader {
 public:
  bool Open(const std::string& path, int track, std::atomic<bool>* stop) {
    in_ = media::OpenInput(path, stop);
    if (!in_) return false;
    stream_ = media::AudioStreamIndex(in_.get(), track);
    if (stream_ < 0) return false;
    for (unsigned i = 0; i < in_->nb_streams; ++i)
      in_->streams[i]->discard = static_cast<int>(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    codec_ = media::OpenDecoder(in_->streams[stream_]);
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    startUs_ = in_->start_time != AV_NOPTS_VALUE ? in_->start_time : 0;
    return codec_ && frame_ && packet_;
  }
  // The samples of [fromMs, toMs) into samples, the first at *firstSample (counted
  // from the file's start at *rate a second). Stops early when `abandon` says so.
  template <typename Abandon>
  void Read(double fromMs, double toMs, std::vector<float>* samples, int64_t* firstSample, int* rate, Abandon abandon) {
    samples->clear();
    *firstSample = 0;
    *rate = 0;
    const AVStream* s = in_->streams[stream_];
    int64_t us = static_cast<int64_t>(std::max(0.0, fromMs - kPrerollMs) * 1000) + startUs_;
    av_seek_frame(in_.get(), stream_, av_rescale_q(us, AVRational{1, AV_TIME_BASE}, s->time_base),
                  AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec_.get());
    int64_t next = INT64_MIN;
    while (!abandon() && av_read_frame(in_.get(), packet_.get()) >= 0) {
      bool done = false;
      if (packet_->stream_index == stream_ && avcodec_send_packet(codec_.get(), packet_.get()) >= 0) {
        while (avcodec_receive_frame(codec_.get(), frame_.get()) >= 0) {
          done = Take(frame_.get(), toMs, samples, firstSample, rate, &next) || done;
          av_frame_unref(frame_.get());
        }
      }
      av_packet_unref(packet_.get());
      if (done) break;
    }
  }

 private:
  // True once the frame reaches toMs.
  bool Take(const AVFrame* f, double toMs, std::vector<float>* samples, int64_t* firstSample, int* rate,
            int64_t* next) {
    if (f->sample_rate <= 0 || f->nb_samples <= 0) return false;
    if (*rate == 0) *rate = f->sample_rate;
    if (f->sample_rate != *rate) return true;  // a change of rate ends the stretch
    const AVStream* s = in_->streams[stream_];
    int64_t first = *next;
    if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
      int64_t us = av_rescale_q(f->best_effort_timestamp, s->time_base, AVRational{1, AV_TIME_BASE}) - startUs_;
      first = av_rescale(us, *rate, AV_TIME_BASE);
    }
    if (first == INT64_MIN) return false;
    *next = first + f->nb_samples;
    mix_.resize(static_cast<size_t>(f->nb_samples));
    if (!media::Mix(f, mix_.data())) return false;
    if (samples->empty()) *firstSample = first;
    // Gaps in time are silence; times that go back overwrite nothing.
    int64_t at = *firstSample + static_cast<int64_t>(samples->size());
    if (first > at) samples->resize(samples->size() + static_cast<size_t>(std::min<int64_t>(first - at, *rate)), 0.0f);
    at = *firstSample + static_cast<int64_t>(samples->size());
    for (int64_t i = std::max<int64_t>(0, at - first); i < f->nb_samples; ++i)
      samples->push_back(mix_[static_cast<size_t>(i)]);
    return static_cast<double>(*next) * 1000.0 / *rate >= toMs;
  }

  media::InputPtr in_;
  media::CodecPtr codec_;
  std::unique_ptr<AVFrame, media::FrameFree> frame_;
  std::unique_ptr<AVPacket, media::PacketFree> packet_;
  int stream_ = -1;
  int64_t startUs_ = 0;
  std::vector<float> mix_;
};

}  // namespace

SpectrumSource::SpectrumSource(std::string path, int track) : path_(std::move(path)), track_(track) {
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (...) {
    // No thread: no spectrum; Columns gives silence.
  }
}

SpectrumSource::~SpectrumSource() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopFlag_.store(true, std::memory_order_relaxed);
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool SpectrumSource::Columns(double fromMs, double msPerPixel, int pixels, int bands, std::vector<uint8_t>* out) {
  Request r{fromMs, msPerPixel, std::max(0, pixels), std::max(1, bands)};
  out->assign(static_cast<size_t>(r.pixels) * static_cast<size_t>(r.bands), 0);
  std::lock_guard<std::mutex> lock(mutex_);
  bool whole = false;
  // The columns made for the same scale and bands, shifted by whole pixels.
  if (made_.pixels > 0 && made_.msPerPixel == r.msPerPixel && made_.bands == r.bands) {
    const double shift = (r.fromMs - made_.fromMs) / r.msPerPixel;
    const long s = std::lround(shift);
    if (std::abs(shift - static_cast<double>(s)) < 1e-6) {
      for (long x = 0; x < r.pixels; ++x) {
        const long m = x + s;
        if (m < 0 || m >= made_.pixels) continue;
        std::copy_n(columns_.begin() + m * r.bands, r.bands, out->begin() + x * r.bands);
      }
      whole = s >= 0 && s + r.pixels <= made_.pixels;
    }
  }
  // Asked again while being made (or waiting to be): left to go on.
  const bool asked = (pending_ || working_) && wanted_ == r;
  if (!whole && !asked) {
    wanted_ = r;
    pending_ = true;
    asked_.fetch_add(1, std::memory_order_acq_rel);
    wake_.notify_all();
  }
  return whole;
}

void SpectrumSource::Run() {
  StretchReader reader;
  Transform transform;
  const bool ready = reader.Open(path_, track_, &stopFlag_) && transform.Init();
  std::vector<float> samples;
  for (;;) {
    Request r;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || pending_; });
      if (stop_) return;
      r = wanted_;
      pending_ = false;
      working_ = true;
    }
    struct Done {
      SpectrumSource* self;
      ~Done() {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->working_ = false;
      }
    } done{this};
    if (!ready || r.pixels == 0) continue;
    const uint64_t asked = asked_.load(std::memory_order_acquire);
    // A newer stretch asked for, or the end: this one is given up.
    auto abandon = [&] {
      return stopFlag_.load(std::memory_order_relaxed) || asked_.load(std::memory_order_acquire) != asked;
    };
    std::vector<uint8_t> columns;
    try {
      columns.assign(static_cast<size_t>(r.pixels) * static_cast<size_t>(r.bands), 0);
      const double span = r.pixels * r.msPerPixel;
      const double half = kWindow / 2.0;
      int64_t first = 0;
      int rate = 0;
      auto column = [&](int x, double centreMs) {
        const double centre = centreMs * rate / 1000.0 - static_cast<double>(first);
        const long start = static_cast<long>(std::lround(centre - half));
        const long size = static_cast<long>(samples.size());
        // The window's samples from the stretch; outside it, silence.
        if (start >= 0 && start + kWindow <= size) {
          transform.Column(samples.data() + start, 0, kWindow, rate, r.bands,
                           &columns[static_cast<size_t>(x) * r.bands]);
        } else {
          window_.assign(kWindow, 0.0f);
          for (long i = 0; i < kWindow; ++i)
            if (start + i >= 0 && start + i < size)
              window_[static_cast<size_t>(i)] = samples[static_cast<size_t>(start + i)];
          transform.Column(window_.data(), 0, kWindow, rate, r.bands, &columns[static_cast<size_t>(x) * r.bands]);
        }
      };
      if (span <= kWholeStretchMs) {
        const double windowMs = 1000.0;  // room for the first and last windows at any rate
        reader.Read(r.fromMs - windowMs / 2, r.fromMs + span + windowMs / 2, &samples, &first, &rate, abandon);
        if (abandon() || rate <= 0) continue;
        for (int x = 0; x < r.pixels; ++x) column(x, r.fromMs + (x + 0.5) * r.msPerPixel);
      } else {
        for (int x = 0; x < r.pixels && !abandon(); ++x) {
          const double centre = r.fromMs + (x + 0.5) * r.msPerPixel;
          reader.Read(centre - 100, centre + 100, &samples, &first, &rate, abandon);
          if (rate > 0) column(x, centre);
        }
      }
      if (abandon()) continue;
    } catch (const std::bad_alloc&) {
      continue;  // no spectrum this time; the strip goes on
    }
    std::lock_guard<std::mutex> lock(mutex_);
    made_ = r;
    columns_ = std::move(columns);
    version_.fetch_add(1, std::memory_order_acq_rel);
  }
}

}  // namespace sound
