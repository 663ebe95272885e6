#include <quor/auxi/memory.h>
#include <quor/auxi/resources.h>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace quor::aux {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The text of a small file of /proc or /sys; "" for a missing one. Read
// with stdio: every run asks for these figures, and an ifstream costs a
// locale and its facets each time.
std::string smallFileText(char const* path) {
  std::string text;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    text.append(block, got);
  std::fclose(file);
  return text;
}

// The whole number at the start of `text` after blanks; kNone for none.
std::uint64_t leadingNumber(std::string_view text) {
  std::size_t const start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return kNone;
  std::uint64_t value = 0;
  auto const [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + start) return kNone;
  return value;
}

// The first number of a file such as memory.max; kNone for "max", for a
// missing file and for anything unreadable.
std::uint64_t numberIn(std::string const& path) {
  std::string const text = smallFileText(path.c_str());
  std::size_t const start = text.find_first_not_of(" \t\n");
  if (start == std::string::npos) return kNone;
  std::size_t end = text.find_first_of(" \t\n", start);
  if (end == std::string::npos) end = text.size();
  std::string_view const word(text.data() + start, end - start);
  if (word.find_first_not_of("0123456789") != std::string_view::npos) return kNone;
  return leadingNumber(word);
}

// A "Name: <n> kB" line of a /proc file, in bytes; kNone without it.
std::uint64_t kilobytesIn(char const* path, std::string_view name) {
  std::string const text = smallFileText(path);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view const line(text.data() + at, end - at);
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      std::uint64_t const kb = leadingNumber(line.substr(name.size() + 1));
      if (kb != kNone) return kb * 1024;
    }
    at = end + 1;
  }
  return kNone;
}

// The lowest memory limit of the control groups the process is in.
std::uint64_t cgroupLimit() {
  std::uint64_t limit = kNone;
  std::string const groups = smallFileText("/proc/self/cgroup");
  for (std::size_t at = 0, end = 0; at < groups.size(); at = end + 1) {
    end = std::min(groups.find('\n', at), groups.size());
    std::string const line = groups.substr(at, end - at);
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
