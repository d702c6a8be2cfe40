// How much memory a read may still bring in: the one bound that every read of a
// whole file (a subtitle file loaded into the table, a recovery file, the muxer's
// SubRip file) is checked against before its first byte is read, so that a file
// larger than the machine can hold is refused with a message instead of ending the
// program.
#pragma once

#include <cstdint>

namespace subfiles {

// The bytes this process can still take, the least of:
// - the memory the system has available (MemAvailable of /proc/meminfo, or the free
//   and buffer memory that sysinfo gives where that line is missing), with free swap;
// - what the memory limit of the process's control group leaves (memory.max less
//   memory.current, cgroup v2), where there is one;
// - what the address-space limit (RLIMIT_AS) leaves past the address space in use,
//   and what the data limit (RLIMIT_DATA) leaves past the data in use, where they
//   are set (under AddressSanitizer neither is: it needs the whole address space);
// - the limit set with SetMemoryRoomLimit.
// Read afresh at every call.
std::uint64_t MemoryRoom();
// True when `bytes` more bytes fit in MemoryRoom(). A caller counts everything its
// read makes of a file (the bytes, a decoded copy, the rows they fill).
bool FitsInMemory(std::uint64_t bytes);
// Tests lower the room to refuse small files as large ones; 0 takes the limit away.
void SetMemoryRoomLimit(std::uint64_t bytes);

// The message of a refusal.
inline constexpr char kTooLargeMessage[] = "ﾌｧｲﾙが大きすぎます。";

}  // namespace subfiles
