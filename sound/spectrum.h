// A media file's spectrum for the stretch on screen, made on demand: a worker thread
// decodes that stretch (libavformat, libavcodec) and takes an FFT (libavutil's
// av_tx) around each pixel's time. Readers take what is made and never wait; a
// stretch asked for again while the last one is being made replaces it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

class SpectrumSource {
 public:
  SpectrumSource(std::string path, int track);
  ~SpectrumSource();
  SpectrumSource(const SpectrumSource&) = delete;
  SpectrumSource& operator=(const SpectrumSource&) = delete;

  // The levels of `pixels` columns from fromMs, msPerPixel apart, `bands` bands each
  // from low to high frequency (0 silent .. 255 loud), pixel-major: out[x · bands + b].
  // Columns not made yet are 0. True when every column was there; otherwise the
  // stretch is asked of the worker.
  bool Columns(double fromMs, double msPerPixel, int pixels, int bands, std::vector<uint8_t>* out);
  // Grows with every stretch made.
  uint64_t Version() const { return version_.load(std::memory_order_acquire); }

  // The highest frequency shown, Hz: speech and most of music lie below.
  static constexpr double kTopHz = 11025;
  static constexpr int kWindow = 1024;  // samples an FFT

 private:
  struct Request {
    double fromMs = 0, msPerPixel = 1;
    int pixels = 0, bands = 0;
    bool operator==(const Request&) const = default;
  };
  void Run();

  std::string path_;
  int track_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool pending_ = false;  // wanted_ waits for the worker
  bool working_ = false;  // the worker makes wanted_ (unless pending_ says a newer one waits)
  Request wanted_;        // the stretch asked for last
  Request made_;          // the stretch of `columns_`
  std::vector<uint8_t> columns_;
  std::atomic<uint64_t> version_{0};
  std::atomic<bool> stopFlag_{false};
  std::atomic<uint64_t> asked_{0};  // counts the stretches asked for
  std::vector<float> window_;       // the worker's: a window at the stretch's edge
  std::thread worker_;
};

}  // namespace sound
