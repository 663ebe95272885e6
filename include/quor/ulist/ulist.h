#pragma once
// Shared copy-on-write lists of unsigned 32-bit values ("unique lists").
//
// Representation, read directly by the integer sets and the decision
// diagrams:
//   - an empty list has head and tail null and owns no nodes;
//   - head->value is the length, head->next the first element;
//   - tail->value is the reference count, tail->next the last element;
//   - elements are linked first -> ... -> last, last->next is null.
// A non-empty list has at least one element. A reference count of
// 0xFFFFFFFF means "not counted": sharing does not count it, releasing does
// not free it, and every change works on a private copy. No list operation
// ever sets that value; owners that want a permanent list store it in the
// tail themselves.
//
// Copies share nodes; the first change of a shared list copies it. Equality
// goes further: two lists found equal element by element are re-pointed to
// one set of nodes. All nodes come from the process-wide pool `UList::pool_`.
// Single-threaded.

#include <quor/ulist/nodes_pool.h>

#include <cstdint>

namespace quor::ulist {

class UList;

// A position in a list: one node pointer, null past the end. A position made
// from a list stands at its first element. Never at a control node.
class ULItor {
 public:
  ULItor() = default;
  explicit ULItor(Node* n) : node_(n) {}
  explicit ULItor(UList const& list);

  std::uint32_t operator*() const { return node_->value; }
  ULItor& operator++() {
    node_ = node_->next;
    return *this;
  }
  Node* node() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(ULItor const& o) const { return node_ == o.node_; }
  bool operator!=(ULItor const& o) const { return node_ != o.node_; }

 private:
  friend class UList;
  Node* node_ = nullptr;
};

class UList {
 public:
  static constexpr std::uint32_t kNotCounted = 0xFFFFFFFFu;

  // Process-wide list statistics.
  struct Statistic {
    std::uint64_t newLists_;
    std::uint64_t fastEqual_;
    std::uint64_t lengthNotEqual_;
    std::uint64_t notEqual_;
    std::uint64_t slowEqual_;
  };

  // The one node pool of the process. Usable from any static initialiser;
  // its chunks are freed after the last static object of every translation
  // unit that includes this header is gone.
  static NodesPool& pool_;
  static Statistic statistic_;

  // Empty list; counts as a new list.
  UList();
  // The one value v; counts as a new list. On allocation failure nothing is
  // kept and the exception passes on.
  explicit UList(unsigned int v);
  // Shares the other list.
  UList(UList const& other);
  // Takes over the other's handle; the other becomes empty.
  UList(UList&& other) noexcept;
  ~UList() { decRef(); }

  UList& operator=(UList const& other);
  UList& operator=(UList&& other) noexcept;

  // Empties this handle; the nodes go back to the pool when it was the only
  // reference.
  void clear();

  UList& append(unsigned int v);
  UList& prepend(unsigned int v);
  // Removes the element after pos. pos must stand at an element of this list
  // that has a successor; it is moved to the matching node of a private copy
  // when the list was shared.
  void delNext(ULItor& pos);
  // Removes the first element after the first one whose value is v.
  UList& delValue(unsigned int v);
  UList& delFirst();
  // pos must stand at an element of this list; it may be moved as for
  // delNext.
  UList& setVal(ULItor& pos, unsigned int v);
  // Adds d modulo 2^32 to every element.
  UList& shift(int d);
  // This list becomes the ascending union of itself and other (both
  // ascending); duplicates inside one operand stay. May re-point other (see
  // operator==).
  UList& merge(UList& other);

  // Writes the values on standard output.
  void print() const;
  // Verifies the representation; prints and aborts on damage.
  void checkList() const;

  static void setChunkSize(unsigned long n) { pool_.setChunkSize(n); }
  static void setLimit(unsigned long n) { pool_.setLimit(n); }
  static std::uint64_t getNrFreeNodes() { return pool_.getNrFreeNodes(); }
  // The most bytes of the pool's nodes the work since the last
  // restartPoolMost needed at once (see NodesPool::mostBytes).
  static std::uint64_t poolMostBytes() { return pool_.mostBytes(); }
  static void restartPoolMost() { pool_.restartMost(); }
  static void printStatistic();

  // Read access to the representation.
  Node* head() const { return head_; }
  Node* tail() const { return tail_; }
  Node* first() const { return head_ ? head_->next : nullptr; }
  Node* last() const { return tail_ ? tail_->next : nullptr; }
  std::uint32_t length() const { return head_ ? head_->value : 0; }
  std::uint32_t refCount() const { return tail_ ? tail_->value : 0; }
  bool empty() const { return head_ == nullptr; }
  ULItor begin() const { return ULItor(first()); }
  ULItor end() const { return ULItor(); }

  // Equality with statistics; lists found equal element by element are made
  // to share the nodes of the one with the larger reference count (on a tie,
  // b takes a's list).
  friend bool operator==(UList& a, UList& b);

 private:
  void decRef();
  void putList();
  // Makes the list private (copy on write) and returns the node of the list
  // now held that corresponds to p (null if p is not an element).
  Node* prepareForChange(Node* p);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

bool operator==(UList& a, UList& b);
inline bool operator!=(UList& a, UList& b) { return !(a == b); }

namespace detail {
// Keeps the process-wide pool alive until every translation unit that uses
// lists has destroyed its static objects.
struct PoolInit {
  PoolInit();
  ~PoolInit();
  PoolInit(PoolInit const&) = delete;
  PoolInit& operator=(PoolInit const&) = delete;
};
static PoolInit const pool_init_;
}  // namespace detail

}  // namespace quor::ulist
