#pragma once
// The memory a net's elements are made in: what one read makes it makes in
// bulk, not one small block at a time.
//
// A net_arena hands out memory from blocks it takes through operator new
// (so that the memory cap counts every block), a bump of a pointer each,
// and frees nothing before it goes itself: an element freed early leaves
// its bytes to the arena until then. It goes when the last
// net_allocator of it goes. Every element made in it holds an allocator in
// its control block, so an element kept after its net is gone keeps the
// arena, and its memory, alive: nothing made in an arena can outlive it.
// The lists of a net are plain std::lists: their nodes come from operator
// new, not from the arena.
//
// A net_allocator without an arena (the default one) takes each block
// from operator new and gives it back to operator delete, as
// std::allocator does: elements made with it are made one at a time, as
// std::make_shared makes them.
//
// Threads: the reference count of an arena is atomic, so that elements of a
// net may be freed on any thread; making elements in one arena from two
// threads at once is not allowed.

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

namespace quor::andl {

class net_arena {
 public:
  // A new arena, held once by the caller (see release). No block is taken
  // before the first allocation.
  static net_arena* make();

  net_arena(net_arena const&) = delete;
  net_arena& operator=(net_arena const&) = delete;

  // `size` bytes aligned to `alignment` (at most alignof(max_align_t)).
  void* allocate(std::size_t size, std::size_t alignment) {
    std::size_t const mask = alignment - 1;
    auto const at = (reinterpret_cast<std::size_t>(next_) + mask) & ~mask;
    auto const end = reinterpret_cast<std::size_t>(end_);
    // Written so that no sum can wrap past the end of the address space.
    if (next_ != nullptr && at <= end && size <= end - at) {
      next_ = reinterpret_cast<char*>(at + size);
      return reinterpret_cast<void*>(at);
    }
    return allocateSlow(size, alignment);
  }

  void hold() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Frees the arena and every block it took once nothing holds it.
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  // The bytes of the blocks taken so far.
  std::size_t reserved() const { return reserved_; }

 private:
  net_arena() = default;
  void* allocateSlow(std::size_t size, std::size_t alignment);
  void destroy() noexcept;

  // Each block starts with the link to the block taken before it.
  struct Block {
    Block* previous;
  };

  std::atomic<std::size_t> refs_{1};
  char* next_ = nullptr;
  char* end_ = nullptr;
  Block* last_ = nullptr;
  std::size_t nextSize_ = 0;
  std::size_t reserved_ = 0;
};

// An allocator over an arena, or over operator new and delete without one.
// Copies hold the arena; a block is given back only without an arena.
template <class T>
class net_allocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  net_allocator() noexcept = default;
  explicit net_allocator(net_arena* arena) noexcept : arena_(arena) {
    if (arena_) arena_->hold();
  }
  net_allocator(net_allocator const& other) noexcept : net_allocator(other.arena_) {}
  template <class U>
  net_allocator(net_allocator<U> const& other) noexcept : net_allocator(other.arena()) {}
  net_allocator& operator=(net_allocator const& other) noexcept {
    if (other.arena_) other.arena_->hold();
    if (arena_) arena_->release();
    arena_ = other.arena_;
    return *this;
  }
  ~net_allocator() {
    if (arena_) arena_->release();
  }

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (arena_) return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept {
    if (!arena_) ::operator delete(p);
  }

  net_arena* arena() const noexcept { return arena_; }

  template <class U>
  bool operator==(net_allocator<U> const& other) const noexcept {
    return arena_ == other.arena();
  }
  template <class U>
  bool operator!=(net_allocator<U> const& other) const noexcept {
    return arena_ != other.arena();
  }

 private:
  net_arena* arena_ = nullptr;
};

}  // namespace quor::andl
