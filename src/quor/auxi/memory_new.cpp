// The global operator new and delete of every binary that links the
// library, counted against the memory cap (quor/auxi/memory.h).
//
// This source is not in the library's archive, from which the linker would
// take it only when it happens to look for operator new there: every target
// that links the library compiles it in (see src/CMakeLists.txt).

#include <quor/auxi/memory.h>

#include "quor/auxi/memory_count.h"

#include <cstdlib>
#include <new>

namespace {

namespace d = quor::aux::memory_detail;

// The common path counts the block and returns; everything else (a null
// block, a block past the unchecked mark) goes on in takeChecked.
inline void* take(std::size_t size) {
  d::asked = size;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) {
    if (size >= d::kLargeBlock) d::adviseLarge(block, size);
    d::inUse += d::usableSize(block);
    if (d::inUse <= d::unchecked) return block;
  }
  return d::takeChecked(block);
}

inline void* takeAligned(std::size_t size, std::align_val_t alignment) {
  std::size_t const a = static_cast<std::size_t>(alignment);
  void* block = nullptr;
  if (::posix_memalign(&block, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0)
    quor::aux::refused(size);
  if (!d::counted(block)) d::raiseRefusal();
  return block;
}

}  // namespace

// The library's allocation functions: each delete frees what its new took.
// GCC takes them for the run-time's own and warns where it inlines a free()
// of what new gave; clang has no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
// The nothrow forms answer a refusal with null, which their caller takes
// as the answer (std::inplace_merge then merges without a buffer): no
// refusal is reported, so the cap keeps its headroom closed.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  return d::countedOrNull(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return takeAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return takeAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  std::size_t const a = static_cast<std::size_t>(alignment);
  void* block = nullptr;
  if (::posix_memalign(&block, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0)
    return nullptr;
  return d::countedOrNull(block);
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
  return operator new(size, alignment, std::nothrow);
}

void operator delete(void* block) noexcept { d::uncounted(block); }
void operator delete[](void* block) noexcept { d::uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { d::uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { d::uncounted(block); }
void operator delete(void* block, std::nothrow_t const&) noexcept { d::uncounted(block); }
void operator delete[](void* block, std::nothrow_t const&) noexcept { d::uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { d::uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { d::uncounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { d::uncounted(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { d::uncounted(block); }
void operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  d::uncounted(block);
}
void operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept {
  d::uncounted(block);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
