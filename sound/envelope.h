// A sound's min/max envelope: one pair of the mixed channels a millisecond, and three
// coarser levels of 16, 256 and 4096 ms for zoomed-out views. Worker threads write it
// a block of 4096 ms at a time and publish each block whole; any thread reads the
// published blocks at any time without waiting.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace sound {

// The lowest and highest sample in a stretch, in 16-bit units of full scale. A gap
// (nothing decoded there: no sound yet, or a damaged stretch) has min > max.
struct Peak {
  int16_t min = INT16_MAX;
  int16_t max = INT16_MIN;
  bool IsGap() const { return min > max; }
  void Merge(Peak other) {
    if (other.min < min) min = other.min;
    if (other.max > max) max = other.max;
  }
};

inline constexpr int kLevels = 4;          // 1, 16, 256 and 4096 ms a peak
inline constexpr int kLevelShift = 4;      // each level 16 times the one below
inline constexpr int64_t kBlockMs = 4096;  // the unit of publishing: one peak of the top level

class Envelope {
 public:
  // An envelope of lengthMs milliseconds (rounded up to whole blocks), all gaps, no
  // block published. Null when the memory cannot be had.
  static std::unique_ptr<Envelope> Make(int64_t lengthMs);

  int64_t LengthMs() const { return lengthMs_; }
  int64_t BlockCount() const { return blocks_; }

  // Writers. Each block is written by one thread at a time, and not after Publish.
  std::span<Peak> Level0() { return {levels_[0].get(), static_cast<size_t>(blocks_ * kBlockMs)}; }
  // Builds the coarse levels of block b from its level 0 and publishes it.
  void Publish(int64_t block);
  bool IsPublished(int64_t block) const;
  // Number of published blocks, and a count that grows with every publication (a
  // reader repaints when it changed).
  int64_t PublishedCount() const { return published_.load(std::memory_order_acquire); }

  // Readers. The peak of [fromMs, toMs) over published blocks only; a gap when none
  // of it is published or decoded.
  Peak Range(int64_t fromMs, int64_t toMs) const;
  // One peak a pixel: pixel i covers [fromMs + i·msPerPixel, fromMs + (i+1)·msPerPixel).
  void Pixels(double fromMs, double msPerPixel, std::span<Peak> out) const;
  // Level 0 of a published block, for the cache; empty when not published.
  std::span<const Peak> Block0(int64_t block) const;

 private:
  Envelope() = default;
  int64_t lengthMs_ = 0;
  int64_t blocks_ = 0;
  std::unique_ptr<Peak[]> levels_[kLevels];
  std::unique_ptr<std::atomic<uint8_t>[]> done_;
  std::atomic<int64_t> published_{0};
};

}  // namespace sound
