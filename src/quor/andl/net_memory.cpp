#include <quor/andl/net_memory.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace quor::andl {

namespace {

// A small net takes a few KB; a big one blocks of 4 MB, large enough for
// the allocator to back them with huge pages (memory_count.h), and small
// enough that what the last one leaves unused is little, also under a cap.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t{4} << 20;

}  // namespace

net_arena* net_arena::make() { return new net_arena(); }

void* net_arena::allocateSlow(std::size_t size, std::size_t alignment) {
  std::size_t const header = (sizeof(Block) + alignment - 1) & ~(alignment - 1);
  if (size > std::numeric_limits<std::size_t>::max() - header) throw std::bad_alloc();
  std::size_t const blockSize = std::max(nextSize_, kFirstBlock);
  // A request too big for a block of its own size class gets a block of its
  // own; the block being filled stays the one to fill.
  if (header + size > blockSize / 2 && next_ != nullptr) {
    auto* block = static_cast<Block*>(::operator new(header + size));
    reserved_ += header + size;
    // Behind the last block, so that the one being filled stays last.
    block->previous = last_->previous;
    last_->previous = block;
    return reinterpret_cast<char*>(block) + header;
  }
  std::size_t const take = std::max(blockSize, header + size);
  auto* block = static_cast<Block*>(::operator new(take));
  reserved_ += take;
  block->previous = last_;
  last_ = block;
  next_ = reinterpret_cast<char*>(block) + header + size;
  end_ = reinterpret_cast<char*>(block) + take;
  nextSize_ = std::min(blockSize * 2, kLargestBlock);
  return reinterpret_cast<char*>(block) + header;
}

void net_arena::destroy() noexcept {
  for (Block* b = last_; b != nullptr;) {
    Block* const previous = b->previous;
    ::operator delete(b);
    b = previous;
  }
  delete this;
}

}  // namespace quor::andl
