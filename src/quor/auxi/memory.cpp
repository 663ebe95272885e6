#include <quor/auxi/activity.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/replace_file.h>
#include <quor/auxi/resources.h>
#include <quor/auxi/untouched_memory.h>

#include "quor/auxi/memory_count.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

namespace quor::aux {

namespace memory_detail {
std::size_t inUse = 0;
std::size_t unchecked = 0;
bool glibcChunks = false;
std::size_t asked = 0;
}  // namespace memory_detail

namespace {

namespace d = memory_detail;

// Room past the cap for the report of passing it, and for what the run
// does on its way out after it (the catch sites add a few lines of text).
// Once the cap has been passed it stays this much higher, so that the
// report is not lost to a second refusal.
constexpr std::size_t kHeadroom = std::size_t{2} << 20;

std::size_t cap = 0;
std::size_t limit = std::numeric_limits<std::size_t>::max();
std::size_t peak = 0;
// The peak is looked at once per this many bytes of growth, not at every
// allocation that passes it: in a run that keeps growing, nearly every
// allocation does, and the look costs more than the allocation's count.
constexpr std::size_t kPeakStep = std::size_t{64} << 10;
// Allocations and the bytes handed out for them while counting.
bool counting = false;
std::uint64_t allocations = 0;
std::uint64_t handedOut = 0;
// Allocations to go before the one the test hook fails; 0 when unarmed.
std::uint64_t failCountdown = 0;
bool failed = false;

// A new peak (or a cap below the peak) moves the mark under which an
// allocation needs no look at the cap; counting or failing looks at each.
void setUnchecked() {
  d::unchecked = counting || failCountdown != 0 ? 0 : std::min(peak + kPeakStep, limit);
}

// Whether the word before a block of malloc is glibc's chunk header, told
// from blocks of the sizes the process uses (a chunk of its own mapping
// among them): their chunks hold them and their header, as
// malloc_usable_size says. Never asked of another allocator, whose blocks
// may have nothing readable before them.
bool allocatorIsGlibc() {
#ifdef QUOR_MALLOC_SANITIZED
  return false;
#else
  void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (libc == nullptr) return false;
  bool const own = ::dlsym(libc, "malloc") == ::dlsym(RTLD_DEFAULT, "malloc") &&
                   ::dlsym(libc, "free") == ::dlsym(RTLD_DEFAULT, "free");
  ::dlclose(libc);
  if (!own) return false;
  for (std::size_t size : {1, 24, 100, 1000, 70000, 1 << 20}) {
    void* block = std::malloc(size);
    if (block == nullptr) return false;
    std::size_t const chunk = d::chunkSize(block);
    std::size_t const usable = malloc_usable_size(block);
    bool const same =
        chunk >= usable + sizeof(std::size_t) && chunk <= usable + 2 * sizeof(std::size_t);
    std::free(block);
    if (!same) return false;
  }
  return true;
#endif
}

bool told = false;

// The last refusal: past the cap, or the system's (or the armed failure's)
// refusal of `refusedBytes`.
bool pastCap = false;
std::size_t refusedBytes = 0;
// While the text of a refusal is made: a refusal then is thrown bare.
bool reporting = false;
// The error allocate and reallocate kept for raiseKept.
std::exception_ptr kept;

// Opens the headroom once the cap has been passed.
void passCap() {
  if (cap != 0 && limit == cap && cap <= std::numeric_limits<std::size_t>::max() - kHeadroom)
    limit = cap + kHeadroom;
  setUnchecked();
}

std::shared_ptr<std::string const> refusalText() {
  std::string text = "out of memory: ";
  text +=
      pastCap ? "more than " + byteFigure(cap) : "the system refused " + byteFigure(refusedBytes);
  std::string const doing = currentActivity();
  if (!doing.empty()) text += " while " + doing;
  return std::make_shared<std::string const>(std::move(text));
}

// Ends the process with `text` as the report of a refused run: after what
// the run said on standard output, "error while parsing" and the text on
// standard error, the temporary of a file being written removed, status 1.
[[noreturn]] void endRefused(char const* text) noexcept {
  std::fflush(stdout);
  std::string_view const parts[] = {"error while parsing\n", text, "\n"};
  for (std::string_view part : parts) (void)!::write(STDERR_FILENO, part.data(), part.size());
  removePendingTemporary();
  ::_exit(1);
}

bool endsUncaught = false;
std::terminate_handler previousTerminate = nullptr;
// Set from the moment a memory error is to be thrown until its object is
// made: a throw that finds no memory even for that object (under a tight
// `ulimit -v`) ends in std::terminate with no exception.
bool throwing = false;

// The terminate handler once memory has been refused: a memory error that
// nothing catches (thrown from a static initialiser, before main can catch
// anything, or through a destructor or a noexcept function) ends the
// process as a refused run ends, not by abort. Anything else goes to the
// handler before it.
[[noreturn]] void endUncaught() noexcept {
  if (std::exception_ptr const error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (memory_exhausted const& e) {
      // limits: reported here, where the process ends.
      endRefused(e.what());
    } catch (std::bad_alloc const&) {
      // limits: reported here, where the process ends.
      endRefused("out of memory");
    } catch (...) {
      // limits: any other error goes on to the handler before this one.
    }
  } else if (throwing) {
    endRefused("out of memory");
  }
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

// Puts the terminate handler in place, and notes that a memory error is
// about to be thrown; call it right before the throw.
void aboutToThrow() noexcept {
  if (!endsUncaught) {
    endsUncaught = true;
    previousTerminate = std::set_terminate(endUncaught);
  }
  throwing = true;
}

// The error of the last refusal.
memory_exhausted refusal() {
  throwing = false;
  if (reporting) {
    aboutToThrow();
    throw std::bad_alloc();
  }
  struct Reporting {
    Reporting() { reporting = true; }
    ~Reporting() { reporting = false; }
  } const phase;
  return memory_exhausted(refusalText());
}

void keep() noexcept {
  if (kept) return;
  try {
    kept = std::make_exception_ptr(refusal());
  } catch (...) {
    // limits: the memory error that could not be made is kept in its place.
    kept = std::current_exception();
  }
}

// Notes that the system refused `bytes`.
void noteRefused(std::size_t bytes) noexcept {
  pastCap = false;
  refusedBytes = bytes;
}

// Huge pages for the heap of a large run. glibc's malloc takes small
// blocks from the program's heap, which it grows at its top; from a peak
// of kHugeHeap on, it is asked to grow it kTopPad at a time, and each
// part it grows is advised (adviseLarge) as soon as the peak has grown
// into it, before most of it is touched. Setting the pad stops glibc from
// moving its threshold between the heap and blocks mapped one by one, so
// the threshold is set too: blocks from kLargeBlock on, which take
// their advice when they are made, are mapped; smaller ones come from the
// heap. A small run keeps 4 KB pages: a huge page would make each of its
// few pages 2 MB of memory.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeHeap = std::size_t{64} << 20;
constexpr int kTopPad = 32 << 20;
char* heapAdvised = nullptr;

void adviseHeap() noexcept {
  if (peak < kHugeHeap) return;
  if (heapAdvised == nullptr) {
    ::mallopt(M_TOP_PAD, kTopPad);
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(d::kLargeBlock));
    heapAdvised = static_cast<char*>(::sbrk(0));
    return;
  }
  // A heap that glibc gave back in part and grows again is advised from
  // where it ended.
  char* const top = static_cast<char*>(::sbrk(0));
  if (top == reinterpret_cast<char*>(-1)) return;
  if (top > heapAdvised) d::adviseLarge(heapAdvised, static_cast<std::size_t>(top - heapAdvised));
  heapAdvised = top;
}

// Keeps the peak of what is held now.
void notePeak() noexcept {
  if (d::inUse <= peak) return;
  peak = d::inUse;
  setUnchecked();
  if (d::glibcChunks) adviseHeap();
}

// Copies `block` into `grown`, as far as both hold, and gives it back.
void* moved(void* block, void* grown) noexcept {
  std::memcpy(grown, block, std::min(malloc_usable_size(block), malloc_usable_size(grown)));
  release(block);
  return grown;
}

}  // namespace

namespace memory_detail {

bool admit(void* block, std::size_t size, bool reported) noexcept {
  if (!told) {
    // The first block counted: from here on every block counts one way.
    told = true;
    if (allocatorIsGlibc()) {
      glibcChunks = true;
      inUse = inUse - size + chunkSize(block);
      size = chunkSize(block);
    }
  }
  ++allocations;
  handedOut += size;
  bool const fails = failCountdown != 0 && --failCountdown == 0;
  if (fails) {
    failed = true;
    setUnchecked();
  }
  if (fails || inUse > limit) {
    inUse -= size;
    std::free(block);
    if (reported) {
      pastCap = !fails;
      refusedBytes = size;
      if (pastCap) passCap();
    }
    return false;
  }
  notePeak();
  return true;
}

void raiseRefusal() {
  aboutToThrow();
  throw refusal();
}

void adviseLarge(void* block, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  auto const at = reinterpret_cast<std::uintptr_t>(block);
  std::uintptr_t const first = (at + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  std::uintptr_t const end = (at + size) & ~(std::uintptr_t{kHugePage} - 1);
  // A system without huge pages refuses the advice: nothing changes then.
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

void* takeChecked(void* block) {
  if (block == nullptr) refused(asked);
  if (!admit(block, usableSize(block))) raiseRefusal();
  return block;
}

}  // namespace memory_detail

void setMemoryCap(std::uint64_t bytes) {
  cap = static_cast<std::size_t>(
      std::min<std::uint64_t>(bytes, std::numeric_limits<std::size_t>::max()));
  limit = cap == 0 ? std::numeric_limits<std::size_t>::max() : cap;
  setUnchecked();
}

std::uint64_t memoryCap() { return cap; }
std::uint64_t memoryInUse() { return d::inUse; }
std::uint64_t memoryPeak() { return std::max(peak, d::inUse); }
void resetMemoryPeak() {
  peak = d::inUse;
  setUnchecked();
}
void countEachAllocation(bool on) {
  counting = on;
  setUnchecked();
}
std::uint64_t allocationCount() { return allocations; }
std::uint64_t bytesAllocated() { return handedOut; }

namespace {

// The block the system gave for `bytes`, counted; null, with the error
// kept, where the system refused it or the cap does.
void* admitted(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) noteRefused(bytes);
  if (block != nullptr && d::counted(block)) return block;
  keep();
  return nullptr;
}

// Puts the figure of `bytes` as byteFigure writes it ("512 KB", "4.0 MB",
// "2.5 GB") into `out`, which holds 32 bytes; answers the bytes put.
std::size_t putByteFigure(char* out, std::uint64_t bytes) noexcept {
  unsigned long long const b = bytes;
  int n;
  if (b < (1ULL << 20))
    n = std::snprintf(out, 32, "%llu KB", (b + 1023) >> 10);
  else if (b < (1ULL << 30))
    n = std::snprintf(out, 32, "%llu.%llu MB", b >> 20, ((b & ((1ULL << 20) - 1)) * 10) >> 20);
  else
    n = std::snprintf(out, 32, "%llu.%llu GB", b >> 30, ((b & ((1ULL << 30) - 1)) * 10) >> 30);
  return n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), 31) : 0;
}

// Ends the run where the system refused `bytes` to C code that cannot take
// a failure, as the memory error would have ended it: the report on
// standard error, the temporary of a file being written removed, status 1.
// Nothing here allocates, since nothing is left to allocate with.
[[noreturn]] void endRefused(std::size_t bytes) noexcept {
  char text[512];
  std::size_t at = 0;
  auto put = [&](char const* piece, std::size_t length) {
    length = std::min(length, sizeof text - 1 - at);
    std::memcpy(text + at, piece, length);
    at += length;
  };
  auto putText = [&](char const* piece) { put(piece, std::strlen(piece)); };
  putText("error while parsing\nout of memory: the system refused ");
  char figure[32];
  put(figure, putByteFigure(figure, bytes));
  char doing[256];
  std::size_t const doingSize = putCurrentActivity(doing, sizeof doing);
  if (doingSize != 0) {
    putText(" while ");
    put(doing, doingSize);
  }
  text[at++] = '\n';
  removePendingTemporary();
  (void)!::write(STDERR_FILENO, text, at);
  ::_exit(1);
}

}  // namespace

void* allocate(std::size_t bytes) noexcept {
  return admitted(std::malloc(bytes == 0 ? 1 : bytes), bytes);
}

void* allocateZeroed(std::size_t bytes) noexcept {
  return admitted(std::calloc(bytes == 0 ? 1 : bytes, 1), bytes);
}

void* reserveUntouched(std::size_t bytes) noexcept {
  void* table = ::mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (table != MAP_FAILED) return table;
  noteRefused(bytes);
  keep();
  return nullptr;
}

void touchReserved(std::size_t bytes) {
  d::inUse += bytes;
  if (d::inUse > limit) {
    d::inUse -= bytes;
    pastCap = true;
    refusedBytes = bytes;
    passCap();
    memory_detail::raiseRefusal();
  }
  notePeak();
}

void unreserve(void* table, std::size_t bytes, std::size_t touched) noexcept {
  if (table == nullptr) return;
  ::munmap(table, bytes == 0 ? 1 : bytes);
  d::inUse -= touched;
}

void* reallocate(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return allocate(bytes);
  // A new block, counted before the old one goes, so that the cap sees
  // both as the copy holds both.
  void* grown = allocate(bytes);
  return grown == nullptr ? nullptr : moved(block, grown);
}

void release(void* block) noexcept { d::uncounted(block); }

void* allocateAlways(std::size_t bytes) noexcept {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) endRefused(bytes);
  std::size_t const size = d::usableSize(block);
  d::inUse += size;
  if (d::inUse > d::unchecked) {
    ++allocations;
    handedOut += size;
    if (d::inUse > limit && !kept) {
      pastCap = true;
      passCap();
      keep();
    }
    notePeak();
  }
  return block;
}

void* reallocateAlways(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return allocateAlways(bytes);
  return moved(block, allocateAlways(bytes));
}

void raiseKept() {
  if (std::exception_ptr error = takeKept()) std::rethrow_exception(error);
}

std::exception_ptr takeKept() noexcept { return std::exchange(kept, nullptr); }

bool memoryErrorKept() noexcept { return static_cast<bool>(kept); }

void keepMemoryError(std::exception_ptr error) noexcept {
  if (!kept) kept = std::move(error);
}

void refused(std::size_t bytes) {
  noteRefused(bytes);
  memory_detail::raiseRefusal();
}

namespace memory_test {

void failAllocation(std::uint64_t n) {
  failed = false;
  failCountdown = n;
  setUnchecked();
}

bool allocationFailed() { return failed; }

}  // namespace memory_test

}  // namespace quor::aux
