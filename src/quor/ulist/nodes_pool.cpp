/*
 * Hands out list nodes from chunks of chunkSize_ nodes allocated with new[], and takes them back
 * onto a free list linked through their next fields. getNode prefers a returned node, then the
 * next fresh node of the newest chunk, and allocates a chunk only when that one is used up.
 * Returned nodes are never freed one by one, only all together by release. The counters record
 * nodes got, put, reused and first used, and how far the number of nodes out rose.
 */
#include <quor/ulist/nodes_pool.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iostream>

namespace quor::ulist {

NodesPool::~NodesPool() { release(); }

void NodesPool::release() noexcept {
  while (chunks_ != nullptr) {
    Chunk* older = chunks_->next;
    delete[] chunks_->nodes;
    delete chunks_;
    chunks_ = older;
  }
  nextFresh_ = chunkEnd_ = freeList_ = nullptr;
  freshLeft_ = freeNodes_ = out_ = fewestOut_ = mostRise_ = 0;
}

void NodesPool::setChunkSize(unsigned long n) {
  assert(n >= 1);
  chunkSize_ = n;
}

void NodesPool::addNewChunk() {
  // Allocate both parts before linking, so that a failure leaves the pool as
  // it was.
  Node* nodes = new Node[chunkSize_];
  Chunk* chunk;
  try {
    chunk = new Chunk{chunks_, nodes, chunkSize_};
  } catch (...) {
    delete[] nodes;
    throw;
  }
  chunks_ = chunk;
  nextFresh_ = nodes;
  chunkEnd_ = nodes + chunkSize_;
  freshLeft_ = chunkSize_;
}

Node* NodesPool::getNode() {
  Node* n;
  if (freeList_ != nullptr) {
    n = freeList_;
    freeList_ = n->next;
    ++nodesReused_;
    --freeNodes_;
  } else {
    // A new chunk is made only when the current one is used up, so fresh nodes are always taken
    // from the newest chunk.
    if (nextFresh_ == chunkEnd_) addNewChunk();
    n = nextFresh_++;
    ++nodesUsed_;
    --freshLeft_;
  }
  n->next = nullptr;
  n->value = 0;
  ++nodesGot_;
  // mostRise_ keeps the largest number of nodes out above the fewest out seen so far.
  mostRise_ = std::max(mostRise_, ++out_ - fewestOut_);
  return n;
}

void NodesPool::putNode(Node* n) {
  if (n == nullptr) return;
  n->next = freeList_;
  freeList_ = n;
  ++nodesPut_;
  ++freeNodes_;
  fewestOut_ = std::min(fewestOut_, --out_);
}

// first to last must already be a chain of n nodes; last's next is overwritten, and neither the
// chain nor n is checked.
void NodesPool::putLinkedList(Node* first, Node* last, unsigned long n) {
  last->next = freeList_;
  freeList_ = first;
  nodesPut_ += n;
  freeNodes_ += n;
  out_ -= n;
  fewestOut_ = std::min(fewestOut_, out_);
}

void NodesPool::printStatistic() const {
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (Chunk const* c = chunks_; c != nullptr; c = c->next) {
    ++count;
    sum += static_cast<std::uint32_t>(c->count);
  }
  std::cout << "chunks got: " << count << "\n"
            << "totally nodes in chunks: " << sum << " (" << (sum >> 16) << "MB)\n"
            << "totally nodes used: " << nodesUsed_ << "\n"
            << "nodes got: " << nodesGot_ << "\n"
            << "nodes put: " << nodesPut_ << "\n"
            << "nodes reused: " << nodesReused_ << "\n";
}

}  // namespace quor::ulist
