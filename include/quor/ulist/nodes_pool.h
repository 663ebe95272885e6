#pragma once
// The process-wide allocator of list nodes.
//
// Nodes are handed out from large chunks and returned to a free list; a chunk
// is never given back to the system before the pool itself is destroyed.
// Single-threaded: nothing is locked.

#include <cstdint>

namespace quor::ulist {

// One list node. A fresh node from the pool has next null and value 0.
struct Node {
  Node* next;
  std::uint32_t value;
};

class NodesPool {
 public:
  // Constant-initialisable, so that the process-wide pool is usable from any
  // static initialiser.
  constexpr NodesPool() noexcept {}
  ~NodesPool();
  NodesPool(NodesPool const&) = delete;
  NodesPool& operator=(NodesPool const&) = delete;

  // Nodes per future chunk; n must be at least 1. Chunks already taken keep
  // their size.
  void setChunkSize(unsigned long n);
  // Recorded only; the pool grows without bound.
  void setLimit(unsigned long n) { limit_ = n; }

  // One zeroed node. Throws std::bad_alloc when a new chunk cannot be had.
  Node* getNode();
  // Returns one node; null is ignored.
  void putNode(Node* n);
  // Returns the chain first ... last of n nodes at once, without walking it.
  void putLinkedList(Node* first, Node* last, unsigned long n);

  // Free-list nodes plus never-used nodes of the newest chunk.
  std::uint64_t getNrFreeNodes() const { return freeNodes_ + freshLeft_; }
  void printStatistic() const;

  // Frees every chunk and returns the pool to its initial state. Every node
  // handed out before becomes invalid.
  void release() noexcept;

  std::uint64_t chunkSize() const { return chunkSize_; }
  std::uint64_t limit() const { return limit_; }
  std::uint64_t nodesGot() const { return nodesGot_; }
  std::uint64_t nodesPut() const { return nodesPut_; }
  std::uint64_t nodesUsed() const { return nodesUsed_; }
  std::uint64_t nodesReused() const { return nodesReused_; }
  std::uint64_t freeNodes() const { return freeNodes_; }
  // The bytes of the most nodes the work since the last restartMost (or
  // since the pool began) had out at once beyond the fewest it had out
  // before: what that work needs of the pool, whichever chunks and free
  // nodes the pool held already. Nodes returned after restartMost (those
  // of a store torn down) do not lower the figure for the nodes taken
  // after them. A chunk's nodes are touched only as they are first handed
  // out, so a fresh process doing the same work touches no more of its
  // chunks than this.
  std::uint64_t mostBytes() const { return mostRise_ * sizeof(Node); }
  void restartMost() {
    fewestOut_ = out_;
    mostRise_ = 0;
  }

 private:
  struct Chunk {
    Chunk* next;
    Node* nodes;
    std::uint64_t count;
  };

  void addNewChunk();

  Chunk* chunks_ = nullptr;  // newest first
  std::uint64_t chunkSize_ = 1024;
  std::uint64_t limit_ = 64;
  Node* nextFresh_ = nullptr;
  Node* chunkEnd_ = nullptr;
  Node* freeList_ = nullptr;
  std::uint64_t freshLeft_ = 0;
  std::uint64_t freeNodes_ = 0;
  std::uint64_t nodesGot_ = 0;
  std::uint64_t nodesPut_ = 0;
  std::uint64_t nodesUsed_ = 0;
  std::uint64_t nodesReused_ = 0;
  // The nodes handed out and not returned; the fewest of them at once
  // since restartMost, and the most they rose above that fewest.
  std::uint64_t out_ = 0;
  std::uint64_t fewestOut_ = 0;
  std::uint64_t mostRise_ = 0;
};

}  // namespace quor::ulist
