// The memory a read may still bring in.
#include "system/memory_room.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace subfiles {

namespace {

constexpr std::uint64_t kUnbounded = UINT64_MAX;

std::atomic<std::uint64_t> g_limit{0};

// The value of a "Name: N kB" line of a /proc file, in bytes; false without it.
bool ProcKilobytes(const char* path, const char* name, std::uint64_t* bytes) {
  std::FILE* f = std::fopen(path, "re");
  if (!f) return false;
  const std::size_t nameLength = std::strlen(name);
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':' &&
        std::sscanf(line + nameLength + 1, "%llu", &kb) == 1) {
      *bytes = static_cast<std::uint64_t>(kb) * 1024u;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

// One number in a file of its own (a cgroup's memory.max: "max" when unlimited).
bool FileNumber(const char* path, std::uint64_t* value) {
  std::FILE* f = std::fopen(path, "re");
  if (!f) return false;
  unsigned long long v = 0;
  const bool read = std::fscanf(f, "%llu", &v) == 1;
  std::fclose(f);
  if (read) *value = static_cast<std::uint64_t>(v);
  return read;
}

// The memory the system has available, with free swap.
std::uint64_t SystemRoom() {
  std::uint64_t available = 0, swap = 0;
  if (ProcKilobytes("/proc/meminfo", "MemAvailable", &available)) {
    (void)ProcKilobytes("/proc/meminfo", "SwapFree", &swap);
    return available + swap;
  }
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return kUnbounded;
  const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  return (static_cast<std::uint64_t>(info.freeram) + info.bufferram + info.freeswap) * unit;
}

// What the control group's memory limit leaves (cgroup v2, the process's own group
// as /proc/self/cgroup names it).
std::uint64_t GroupRoom() {
  std::FILE* f = std::fopen("/proc/self/cgroup", "re");
  if (!f) return kUnbounded;
  char line[4096];
  std::string group;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "0::", 3) != 0) continue;
    group.assign(line + 3);
    while (!group.empty() && (group.back() == '\n' || group.back() == '\r')) group.pop_back();
  }
  std::fclose(f);
  if (group.empty() || group.find("..") != std::string::npos) return kUnbounded;
  const std::string base = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
  std::uint64_t max = 0, current = 0;
  if (!FileNumber((base + "/memory.max").c_str(), &max) || !FileNumber((base + "/memory.current").c_str(), &current))
    return kUnbounded;
  return max > current ? max - current : 0;
}

// What a resource limit leaves past the amount in use.
std::uint64_t LimitRoom(int resource, const char* usedLine) {
  struct rlimit limit;
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnbounded;
  std::uint64_t used = 0;
  (void)ProcKilobytes("/proc/self/status", usedLine, &used);
  const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

}  // namespace

std::uint64_t MemoryRoom() {
  std::uint64_t room =
      std::min({SystemRoom(), GroupRoom(), LimitRoom(RLIMIT_AS, "VmSize"), LimitRoom(RLIMIT_DATA, "VmData")});
  const std::uint64_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit != 0) room = std::min(room, limit);
  return room;
}

bool FitsInMemory(std::uint64_t bytes) { return bytes <= MemoryRoom(); }

void SetMemoryRoomLimit(std::uint64_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }

}  // namespace subfiles
