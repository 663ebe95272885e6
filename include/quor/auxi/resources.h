#pragma once
// What the machine allows a run: the memory the process may use and the free
// space of a file system, for refusing work that cannot fit before it starts.

#include <cstdint>
#include <string>

namespace quor::aux {

// The bytes of memory this process may fill: the physical memory, or the
// limit of the control group the process runs in (cgroup v2 memory.max,
// v1 memory.limit_in_bytes) when that is lower, or the address space left
// under an RLIMIT_AS (`ulimit -v`) when that is lower still, or the memory
// cap (setMemoryCap, quor/auxi/memory.h) when one is set and lower. 0 when
// none of these can be read.
std::uint64_t availableMemory();

// The bytes an unprivileged process may still write to the file system that
// holds `directory`; nothing known (the largest std::uint64_t) when it
// cannot be asked.
std::uint64_t freeSpace(std::string const& directory);

// `bytes` as a short figure for messages: "512 KB", "3.4 MB", "12.0 GB".
std::string byteFigure(std::uint64_t bytes);

}  // namespace quor::aux
