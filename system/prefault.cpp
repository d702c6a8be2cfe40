// Fresh memory made present ahead of the code that fills it.
#include "system/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace plat {

bool MakePresent(const void* begin, const void* end) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  // Pages already present stay as they are.
  if (last <= first) return true;
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
  (void)begin;
  (void)end;
  return false;
#endif
}

bool Prefaulter::Start(std::vector<Region> regions, std::shared_ptr<const void> keep) {
  Stop();
  // A system without the call (or a kernel that refuses it) has nothing to do here,
  // and on one processor the thread would only take turns with its owner.
  if (regions.empty() || std::thread::hardware_concurrency() < 2 ||
      !MakePresent(regions[0].begin, regions[0].begin + 1))
    return false;
  regions_ = std::move(regions);
  present_ = std::vector<std::atomic<std::size_t>>(regions_.size());
  keep_ = std::move(keep);
  counts_[0].store(0, std::memory_order_relaxed);
  counts_[1].store(0, std::memory_order_relaxed);
  stop_.store(false, std::memory_order_relaxed);
  try {
    thread_ = std::thread(&Prefaulter::Run, this);
  } catch (const std::system_error&) {
    keep_.reset();
    return false;
  }
  return true;
}

void Prefaulter::Publish(std::size_t count0, std::size_t count1) {
  counts_[0].store(count0, std::memory_order_relaxed);
  counts_[1].store(count1, std::memory_order_relaxed);
  ticket_.fetch_add(1, std::memory_order_release);
  ticket_.notify_one();
  const std::size_t counts[2] = {count0, count1};
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    const Region& r = regions_[i];
    const std::size_t need = std::min(r.size, counts[r.count] * r.unit + r.ahead / 2);
    const std::size_t present = present_[i].load(std::memory_order_relaxed);
    if (present < need) MakePresent(r.begin + present, r.begin + need);
  }
}

void Prefaulter::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true, std::memory_order_relaxed);
  ticket_.fetch_add(1, std::memory_order_release);
  ticket_.notify_one();
  thread_.join();
  keep_.reset();
}

void Prefaulter::Run() {
  // A stretch a call, so that a stop is seen soon.
  constexpr std::size_t kStretch = std::size_t{1} << 20;
  for (;;) {
    const std::uint32_t seen = ticket_.load(std::memory_order_acquire);
    bool more = false;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      const Region& r = regions_[i];
      const std::size_t used = counts_[r.count].load(std::memory_order_relaxed) * r.unit;
      const std::size_t target = std::min(r.size, used + r.ahead);
      // Only this thread writes present_; the owner reads it to see whether to help.
      std::size_t present = present_[i].load(std::memory_order_relaxed);
      while (present < target) {
        if (stop_.load(std::memory_order_relaxed)) return;
        const std::size_t next = std::min(target, present + kStretch);
        if (!MakePresent(r.begin + present, r.begin + next)) return;
        present = next;
        present_[i].store(next, std::memory_order_relaxed);
      }
      more |= present < r.size;
    }
    if (!more || stop_.load(std::memory_order_relaxed)) return;
    ticket_.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace plat
