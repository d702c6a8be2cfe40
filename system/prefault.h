// Fresh memory made present ahead of the code that fills it, on a thread of its own.
// Private to the platform layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace plat {

// Makes the pages of [begin, end) present and writable without writing them, in one
// call where the system has one; returns false where it has none (the pages are
// then made present as they are first written).
bool MakePresent(const void* begin, const void* end);

// Keeps blocks that are filled from their start present some way past the bytes used
// so far. Giving fresh pages costs the kernel about as much as a load spends on the
// rows it writes into them; done on another thread, that work overlaps the load.
class Prefaulter {
 public:
  // A block filled from its start: `unit` bytes for each of the count it follows
  // (one of two that Publish tells), `ahead` bytes kept present past those.
  struct Region {
    char* begin;
    std::size_t size;
    int count;
    std::size_t unit;
    std::size_t ahead;
  };

  Prefaulter() = default;
  Prefaulter(const Prefaulter&) = delete;
  Prefaulter& operator=(const Prefaulter&) = delete;
  ~Prefaulter() { Stop(); }

  // Starts the thread. The owner keeps every region's memory mapped until Stop;
  // `keep` is held until then as well. False (nothing started) when the system
  // cannot make pages present that way or no thread can start.
  bool Start(std::vector<Region> regions, std::shared_ptr<const void> keep);
  bool Running() const { return thread_.joinable(); }
  // The two counts the regions follow, from their start. Where the thread has fallen
  // more than half its way ahead behind them (a busy machine), the caller makes the
  // pages present itself, as it would without the thread.
  void Publish(std::size_t count0, std::size_t count1);
  // Ends the thread.
  void Stop();

 private:
  void Run();

  std::vector<Region> regions_;
  std::vector<std::atomic<std::size_t>> present_;  // of each region, by the thread
  std::shared_ptr<const void> keep_;
  std::atomic<std::size_t> counts_[2]{};
  std::atomic<std::uint32_t> ticket_{0};  // moves on at every Publish and at Stop
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace plat
