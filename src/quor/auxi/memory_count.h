#pragma once
// The hot path of the counted allocation, for memory.cpp and the operator
// new of memory_new.cpp: a few instructions past malloc.

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_MALLOC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_MALLOC_SANITIZED 1
#endif
#endif

namespace quor::aux::memory_detail {

// The bytes held, and the most that may be held without a look at the cap:
// the peak, or the cap when that is lower, or 0 while every allocation is
// looked at (counted one by one, or one of them to fail).
extern std::size_t inUse;
extern std::size_t unchecked;

// Whether the allocator is glibc's, whose chunks keep their size in the
// word before them (told at the first allocation, before any block is
// counted; never under the sanitizers, whose allocator is another).
extern bool glibcChunks;

// Called when an allocation passes `unchecked`: keeps the peak and the
// counts, or undoes the allocation of `block` (`size` usable bytes), notes
// why and answers false when it passes the cap or is the one to fail.
// `reported` is false for an allocation whose refusal is answered with
// null and never reported (operator new's nothrow forms): nothing is noted
// for a report then, and the cap's headroom stays closed.
bool admit(void* block, std::size_t size, bool reported = true) noexcept;

// The error of the allocation admit refused last, thrown.
[[noreturn]] void raiseRefusal();

// The bytes operator new was asked for last, kept in memory rather than
// in a register across the call to malloc: only the rare refusal of a
// block reads them, and the common path then saves no register.
extern std::size_t asked;

// The rest of operator new where the fast path could not finish: `block`
// is null (the system refused `asked` bytes) or, counted already, passed
// the unchecked mark. Answers the block or throws the refusal.
void* takeChecked(void* block);
// Blocks of at least this many bytes are handed to adviseLarge.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
// Asks the system to back the whole 2 MB pages of `block` (`size` bytes,
// untouched yet) with huge pages: a net of millions of elements otherwise
// spends a third of its read faulting in 4 KB pages, and its walks miss
// the TLB at every element.
void adviseLarge(void* block, std::size_t size) noexcept;

// The bytes glibc's chunk header gives for `block`: the size of its chunk,
// the block with its header word, which is what the allocator takes for
// it. The word before the block is the allocator's, not the block's: the
// empty asm keeps the compiler, which sees the block come from malloc,
// from taking the read for a fault.
inline std::size_t chunkSize(void* block) noexcept {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
  __asm__("" : "+r"(at));
  return *reinterpret_cast<std::size_t const*>(at - sizeof(std::size_t)) & ~std::size_t{7};
}

// The bytes the allocator handed out for `block`: its chunk's size where
// the allocator is glibc's, malloc_usable_size otherwise.
inline std::size_t usableSize(void* block) noexcept {
#ifndef QUOR_MALLOC_SANITIZED
  if (glibcChunks) return chunkSize(block);
#endif
  return malloc_usable_size(block);
}

// Counts a block the system gave; false (the block freed) when the cap or
// the armed failure refuses it.
inline bool counted(void* block) noexcept {
  std::size_t const size = usableSize(block);
  inUse += size;
  if (inUse > unchecked) return admit(block, size);
  return true;
}

// Counts a block the system gave for an allocation whose refusal is
// answered with null (see admit): the block, or null when the cap or the
// armed failure refuses it; null for null.
inline void* countedOrNull(void* block) noexcept {
  if (block == nullptr) return nullptr;
  std::size_t const size = usableSize(block);
  inUse += size;
  if (inUse > unchecked && !admit(block, size, false)) return nullptr;
  return block;
}

// Forgets a block and frees it; takes null.
inline void uncounted(void* block) noexcept {
  if (block == nullptr) return;
  inUse -= usableSize(block);
  std::free(block);
}

}  // namespace quor::aux::memory_detail
