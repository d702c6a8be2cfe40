// A sparse file larger than the machine's memory: its first bytes given, the rest a
// hole that costs neither disk nor time to make.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace testsupport {

// 30 GiB, or four times the memory and swap the machine has when that is more.
inline std::uint64_t LargerThanMemory() {
  std::uint64_t total = 0;
  if (std::FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemTotal: %llu", &kb) == 1 || std::sscanf(line, "SwapTotal: %llu", &kb) == 1)
        total += kb * 1024u;
    std::fclose(f);
  }
  const std::uint64_t size = std::uint64_t{30} << 30;
  return 4 * total > size ? 4 * total : size;
}

// False when the file cannot be made so (a file system without holes that large).
inline bool MakeSparseFile(const std::string& path, const std::string& head, std::uint64_t size = LargerThanMemory()) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace testsupport
