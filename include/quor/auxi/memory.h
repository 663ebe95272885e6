#pragma once
// The memory of the process, counted on every allocation against one cap.
//
// Every allocation of the process is counted as the bytes the allocator
// hands out for it, so that the count follows the resident memory and not
// the sizes asked for (glibc's chunk with its header word, read inline
// from the chunk; malloc_usable_size under another allocator): the global operator new and
// delete (every form, replaced in memory_new.cpp, which is linked into
// every binary that links the library), the scanners' and grammars' buffers
// and GMP's limbs (through allocate, reallocate and release), and the
// tables the library allocates with malloc itself.
//
// Passing the cap throws memory_exhausted where it happens: "out of
// memory: more than 200.0 MB while reading big.pnml at line 2", naming the
// innermost quor::aux::activity. An allocation the system refuses (a null
// malloc, as under `ulimit -v`) throws it too: "out of memory: the system
// refused 4.0 MB while ...". C code cannot pass an exception: allocate and
// reallocate answer null instead and keep the error, which raiseKept
// throws once back in C++.
//
// One thread: the counts are plain globals, so that an allocation costs a
// few instructions more than malloc.

#include <quor/exc/exc.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>

namespace quor::aux {

// Memory ran out: the cap was passed or the system refused an allocation.
// what() says so, what the run was doing and, for the cap, its figure. A
// limit of the run, and a std::bad_alloc for code that catches that.
class memory_exhausted : public std::bad_alloc, public quor::exc::RunLimit {
 public:
  explicit memory_exhausted(std::shared_ptr<std::string const> text) noexcept
      : text_(std::move(text)) {}
  char const* what() const noexcept override { return text_->c_str(); }

 private:
  std::shared_ptr<std::string const> text_;
};

// The most bytes the process may hold; 0, the default, for no cap. Setting
// a cap below the bytes held already makes the next allocation fail.
void setMemoryCap(std::uint64_t bytes);
std::uint64_t memoryCap();

// The bytes held now, and the most held since the start or since
// resetMemoryPeak (which sets it to the bytes held now). The peak is kept
// to within 64 KB: it is looked at once per 64 KB of growth.
std::uint64_t memoryInUse();
std::uint64_t memoryPeak();
void resetMemoryPeak();

// Allocations made and bytes handed out by them, counted while
// countEachAllocation is on (which costs each allocation a call): for
// benchmarks and tests that measure a piece of work by its allocations.
void countEachAllocation(bool on);
std::uint64_t allocationCount();
std::uint64_t bytesAllocated();

// Counted malloc, realloc and free for C frames and for tables the library
// manages by hand. allocate and reallocate never throw: past the cap, or
// refused by the system, they answer null (reallocate leaving the block as
// it was) and keep the memory_exhausted error for raiseKept. release takes
// null.
void* allocate(std::size_t bytes) noexcept;
void* reallocate(void* block, std::size_t bytes) noexcept;
void release(void* block) noexcept;
// As allocate, the bytes zeroed by calloc, whose fresh pages cost nothing
// until they are touched (a large table that is mostly never filled).
void* allocateZeroed(std::size_t bytes) noexcept;

// As allocate, for C code that cannot take a failure (GMP): past the cap
// the block is still given and the error kept for raiseKept; when the
// system refuses it, the run ends with the error on standard error and
// status 1, after removing the temporary of a file being written
// (quor::aux::removePendingTemporary), as a signal that ends the run does.
void* allocateAlways(std::size_t bytes) noexcept;
void* reallocateAlways(void* block, std::size_t bytes) noexcept;

// Throws the error that allocate, reallocate or their Always forms kept,
// and forgets it; does nothing when none is kept. Call it once a C frame
// that allocated has returned.
void raiseKept();
// Whether an error is kept.
bool memoryErrorKept() noexcept;
// The kept error, forgotten; null when none is kept.
std::exception_ptr takeKept() noexcept;
// Keeps `error`, a memory error caught in a callback that C code calls, for
// raiseKept (unless one is kept already).
void keepMemoryError(std::exception_ptr error) noexcept;

// Throws memory_exhausted for memory that the system refused, `bytes` asked
// for; for the allocation functions.
[[noreturn]] void refused(std::size_t bytes);

// Gives `c` (a string or a vector) the capacity of its size. The standard
// shrink_to_fit swallows a refused allocation, and with it a refusal of the
// cap, whose headroom would then stay open for the rest of the run; this
// one lets it pass.
template <class Container>
void shrinkToFit(Container& c) {
  if (c.capacity() == c.size()) return;
  Container(std::make_move_iterator(c.begin()), std::make_move_iterator(c.end()), c.get_allocator())
      .swap(c);
}

namespace memory_test {
// Makes the `n`th allocation from now (counting from 1) fail as one the
// system refuses, then disarms; 0 disarms at once. For tests of what a
// failed allocation leaves.
void failAllocation(std::uint64_t n);
// Whether the armed failure has struck since failAllocation armed it.
bool allocationFailed();
}  // namespace memory_test

}  // namespace quor::aux
