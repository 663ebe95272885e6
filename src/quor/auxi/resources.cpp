#include <quor/auxi/memory.h>
#include <quor/auxi/resources.h>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace quor::aux {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The first number of a file such as memory.max; kNone for "max", for a
// missing file and for anything unreadable.
std::uint64_t numberIn(std::string const& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
    return kNone;
  try {
    return std::stoull(word);
  } catch (...) {
    return kNone;
  }
}

// A "Name: <n> kB" line of a /proc file, in bytes; kNone without it.
std::uint64_t kilobytesIn(std::string const& path, std::string const& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, name.size() + 1, name + ":") == 0) {
      std::istringstream fields(line.substr(name.size() + 1));
      std::uint64_t kb = 0;
      if (fields >> kb) return kb * 1024;
    }
  return kNone;
}

// The lowest memory limit of the control groups the process is in.
std::uint64_t cgroupLimit() {
  std::uint64_t limit = kNone;
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    // "0::/path" (v2) or "n:memory,...:/path" (v1).
    std::string::size_type const a = line.find(':');
    std::string::size_type const b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string const controllers = line.substr(a + 1, b - a - 1);
    std::string const path = line.substr(b + 1);
    if (controllers.empty()) {
      // v2: every level from the group up to the root may set a limit.
      for (std::string p = path;;) {
        limit = std::min(limit, numberIn("/sys/fs/cgroup" + p + "/memory.max"));
        if (p.empty() || p == "/") break;
        p.erase(p.rfind('/'));
      }
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      limit = std::min(limit, numberIn("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
      limit = std::min(limit, numberIn("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    }
  }
  // Inside a container the group's own files are at the root.
  limit = std::min(limit, numberIn("/sys/fs/cgroup/memory.max"));
  return limit;
}

// The address space still free under RLIMIT_AS; kNone without a limit.
std::uint64_t addressSpaceLeft() {
  struct rlimit r {};
  if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kNone;
  std::uint64_t const used = kilobytesIn("/proc/self/status", "VmSize");
  std::uint64_t const resident = kilobytesIn("/proc/self/status", "VmRSS");
  // Mapped but not resident (code, reserved heap) stays mapped as the
  // unfolding grows; what is resident now is part of what the estimate
  // counts.
  std::uint64_t const reserved =
      used != kNone && resident != kNone && used > resident ? used - resident : 0;
  return r.rlim_cur > reserved ? r.rlim_cur - reserved : 0;
}

}  // namespace

std::uint64_t availableMemory() {
  std::uint64_t memory = kilobytesIn("/proc/meminfo", "MemTotal");
  memory = std::min(memory, cgroupLimit());
  memory = std::min(memory, addressSpaceLeft());
  if (memoryCap() != 0) memory = std::min<std::uint64_t>(memory, memoryCap());
  return memory == kNone ? 0 : memory;
}

std::uint64_t freeSpace(std::string const& directory) {
  struct statvfs fs {};
  if (statvfs(directory.empty() ? "." : directory.c_str(), &fs) != 0) return kNone;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::string byteFigure(std::uint64_t bytes) {
  char text[32];
  if (bytes < (std::uint64_t(1) << 20))
    std::snprintf(text, sizeof text, "%llu KB",
                  static_cast<unsigned long long>((bytes + 1023) >> 10));
  else if (bytes < (std::uint64_t(1) << 30))
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
  return text;
}

}  // namespace quor::aux
