/*
 * Builds a sound's peaks at four widths and finds the lowest and highest sample of a stretch.
 * Writers fill level 0 in the arrays Make sets up, then Publish derives the coarser levels of a
 * block and raises its flag in done_. Range, which Pixels calls for each pixel, reads only blocks
 * whose flag is up, so readers and writers share the arrays without a lock.
 */
#include "sound/envelope.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace sound {

namespace {

constexpr int64_t LevelScale(int level) { return int64_t{1} << (kLevelShift * level); }

}  // namespace

std::unique_ptr<Envelope> Envelope::Make(int64_t lengthMs) {
  if (lengthMs < 0) return nullptr;
  std::unique_ptr<Envelope> e(new (std::nothrow) Envelope);
  if (!e) return nullptr;
  e->lengthMs_ = lengthMs;
  // A length of 0 still gets one block; 5000 ms gets two, as (5000 + 4095) / 4096 is 2.
  e->blocks_ = std::max<int64_t>(1, (lengthMs + kBlockMs - 1) / kBlockMs);
  for (int l = 0; l < kLevels; ++l) {
    size_t n = static_cast<size_t>(e->blocks_ * (kBlockMs / LevelScale(l)));
    e->levels_[l].reset(new (std::nothrow) Peak[n]);
    if (!e->levels_[l]) return nullptr;
  }
  e->done_.reset(new (std::nothrow) std::atomic<uint8_t>[static_cast<size_t>(e->blocks_)]);
  if (!e->done_) return nullptr;
  for (int64_t b = 0; b < e->blocks_; ++b) e->done_[b].store(0, std::memory_order_relaxed);
  return e;
}

void Envelope::Publish(int64_t block) {
  if (block < 0 || block >= blocks_ || done_[block].load(std::memory_order_relaxed)) return;
  for (int l = 1; l < kLevels; ++l) {
    int64_t per = kBlockMs / LevelScale(l);
    const Peak* below = levels_[l - 1].get() + block * per * 16;
    Peak* here = levels_[l].get() + block * per;
    for (int64_t i = 0; i < per; ++i) {
      Peak p;
      for (int j = 0; j < 16; ++j) p.Merge(below[i * 16 + j]);
      here[i] = p;
    }
  }
  // Release pairs with the acquire loads of the readers: raised any earlier, the flag could show
  // them peaks still being written.
  done_[block].store(1, std::memory_order_release);
  published_.fetch_add(1, std::memory_order_acq_rel);
}

bool Envelope::IsPublished(int64_t block) const {
  return block >= 0 && block < blocks_ && done_[block].load(std::memory_order_acquire) != 0;
}

Peak Envelope::Range(int64_t fromMs, int64_t toMs) const {
  Peak out;
  fromMs = std::max<int64_t>(fromMs, 0);
  toMs = std::min<int64_t>(toMs, blocks_ * kBlockMs);
  if (toMs <= fromMs) return out;
  // The coarsest level whose peaks are no wider than a tenth of the range, so a
  // range is covered to within a tenth at its two ends and read in a few dozen steps.
  int level = 0;
  while (level + 1 < kLevels && LevelScale(level + 1) * 10 <= toMs - fromMs) ++level;
  // For 1000 to 4000 ms the level is 2, of 256 ms a peak: first is 3 and last 16, so 768 to 4096
  // ms is covered.
  int64_t scale = LevelScale(level);
  int64_t first = fromMs / scale;
  int64_t last = (toMs + scale - 1) / scale;  // exclusive
  int64_t perBlock = kBlockMs / scale;
  const Peak* peaks = levels_[level].get();
  for (int64_t i = first; i < last;) {
    int64_t block = i / perBlock;
    int64_t blockEnd = std::min(last, (block + 1) * perBlock);
    if (done_[block].load(std::memory_order_acquire))
      for (; i < blockEnd; ++i) out.Merge(peaks[i]);
    else
      i = blockEnd;
  }
  return out;
}

void Envelope::Pixels(double fromMs, double msPerPixel, std::span<Peak> out) const {
  for (size_t i = 0; i < out.size(); ++i) {
    double a = fromMs + msPerPixel * static_cast<double>(i);
    double b = a + msPerPixel;
    int64_t ia = static_cast<int64_t>(std::floor(a));
    // At least one millisecond a pixel: from 10 at 0.25 ms a pixel, the first four all read
    // millisecond 10 rather than an empty range.
    int64_t ib = std::max(ia + 1, static_cast<int64_t>(std::floor(b)));
    out[i] = Range(ia, ib);
  }
}

std::span<const Peak> Envelope::Block0(int64_t block) const {
  if (!IsPublished(block)) return {};
  return {levels_[0].get() + block * kBlockMs, static_cast<size_t>(kBlockMs)};
}

}  // namespace sound
