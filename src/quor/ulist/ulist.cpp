/*
 * Implements UList, a list of unsigned values whose nodes come from one process-wide NodesPool and
 * are shared between handles until one of them changes. Besides its elements a list has two pool
 * nodes: the head node holds the length and points at the first element, and the tail node holds
 * the count of handles sharing the list and points at the last element. Copies only raise that
 * count, and the changing methods first call prepareForChange, which gives the handle of a shared
 * list its own copy. When the count reaches zero, putList gives every node back to the pool.
 */
#include <quor/ulist/ulist.h>

#include <cassert>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace quor::ulist {

namespace {

// Holds the process-wide pool without an automatic destructor: the pool is
// constant-initialised (usable before any dynamic initialiser runs) and its
// chunks are freed by the last PoolInit, after every user's static objects.
union PoolHolder {
  constexpr PoolHolder() : pool() {}
  ~PoolHolder() {}
  NodesPool pool;
};

PoolHolder pool_holder;
int pool_users = 0;

}  // namespace

NodesPool& UList::pool_ = pool_holder.pool;
UList::Statistic UList::statistic_ = {0, 0, 0, 0, 0};

namespace detail {
PoolInit::PoolInit() { ++pool_users; }
PoolInit::~PoolInit() {
  if (--pool_users == 0) pool_holder.pool.release();
}
}  // namespace detail

ULItor::ULItor(UList const& list) : node_(list.first()) {}

UList::UList() { ++statistic_.newLists_; }

UList::UList(unsigned int v) {
  Node* h = pool_.getNode();
  Node* t = nullptr;
  try {
    t = pool_.getNode();
    Node* e = pool_.getNode();
    e->value = v;
    h->next = e;
    h->value = 1;
    t->next = e;
    t->value = 1;
  } catch (...) {
    pool_.putNode(t);
    pool_.putNode(h);
    throw;
  }
  head_ = h;
  tail_ = t;
  ++statistic_.newLists_;
}

// An empty handle has a null tail_, so copying it counts nothing; otherwise the copy is one more
// sharer in the tail node's count.
UList::UList(UList const& other) : head_(other.head_), tail_(other.tail_) {
  if (tail_ != nullptr && tail_->value != kNotCounted) ++tail_->value;
}

UList::UList(UList&& other) noexcept : head_(other.head_), tail_(other.tail_) {
  other.head_ = other.tail_ = nullptr;
}

UList& UList::operator=(UList const& other) {
  // The same head means the same list, or both empty, and the count must stay as it is.
  if (head_ == other.head_) return *this;
  if (other.head_ == nullptr) {
    clear();
    return *this;
  }
  decRef();
  head_ = other.head_;
  tail_ = other.tail_;
  if (tail_->value != kNotCounted) ++tail_->value;
  return *this;
}

UList& UList::operator=(UList&& other) noexcept {
  if (this == &other) return *this;
  if (head_ == other.head_) {
    // Both hold the same list: other's reference is dropped, ours stays.
    other.decRef();
  } else {
    decRef();
    head_ = other.head_;
    tail_ = other.tail_;
  }
  other.head_ = other.tail_ = nullptr;
  return *this;
}

void UList::decRef() {
  // A count of 0 or kNotCounted is left alone, so such a list is never given back here.
  if (tail_ == nullptr || tail_->value == 0 || tail_->value == kNotCounted) return;
  if (--tail_->value == 0) putList();
}

void UList::putList() {
  if (head_ == nullptr) return;
  // The head node and its head_->value elements form one chain ending at tail_->next; the tail
  // node is off that chain and goes back alone, so a list of 3 returns 4 nodes by the chain, then
  // 1.
  pool_.putLinkedList(head_, tail_->next, static_cast<unsigned long>(head_->value) + 1);
  pool_.putNode(tail_);
  head_ = tail_ = nullptr;
}

void UList::clear() {
  if (head_ == nullptr) return;
  // The only handle gives the nodes back; a sharer only lowers the count and lets go.
  if (tail_->value == 1) {
    putList();
  } else {
    decRef();
    head_ = tail_ = nullptr;
  }
}

// E.g. [3, 5] held by two handles (count 2): the changing handle gets new nodes [3, 5] with count
// 1, and the old nodes stay with the other handle, also at count 1.
Node* UList::prepareForChange(Node* p) {
  // An empty or unshared list is changed in place, and p stays valid.
  if (head_ == nullptr || tail_->value == 1) return p;
  Node* src = head_->next;
  // The copy starts as a one-element list of the first value; the loop adds the rest, keeping the
  // last pointer and the length in step, and finds the node standing where p stood.
  UList copy(src->value);
  Node* mapped = (src == p) ? copy.head_->next : nullptr;
  for (src = src->next; src != nullptr; src = src->next) {
    Node* n = pool_.getNode();
    n->value = src->value;
    copy.tail_->next->next = n;
    copy.tail_->next = n;
    if (copy.head_->value != kNotCounted) ++copy.head_->value;
    if (src == p) mapped = n;
  }
  *this = copy;  // shares the copy, dropping our reference to the old list
  copy.clear();  // the temporary handle's reference goes; ours remains (count 1)
  // mapped is null when p is null or is not one of the old list's element nodes.
  return mapped;
}

UList& UList::append(unsigned int v) {
  if (head_ == nullptr) {
    *this = UList(v);
    return *this;
  }
  prepareForChange(nullptr);
  Node* n = pool_.getNode();
  n->value = v;
  // tail_->next is the last element, so the new node goes after it and becomes the last.
  tail_->next->next = n;
  tail_->next = n;
  if (head_->value != kNotCounted) ++head_->value;
  return *this;
}

UList& UList::prepend(unsigned int v) {
  if (head_ == nullptr) return append(v);
  prepareForChange(nullptr);
  Node* n = pool_.getNode();
  n->value = v;
  n->next = head_->next;
  head_->next = n;
  if (head_->value != kNotCounted) ++head_->value;
  return *this;
}

void UList::delNext(ULItor& pos) {
  assert(pos.node_ != nullptr && pos.node_->next != nullptr);
  // If the list was shared, pos is moved onto the same place in the new copy, so the removal never
  // touches the nodes other handles see.
  Node* at = prepareForChange(pos.node_);
  assert(at != nullptr);
  pos.node_ = at;
  Node* gone = at->next;
  at->next = gone->next;
  // Removing the last element moves the last pointer back to at.
  if (tail_->next == gone) tail_->next = at;
  pool_.putNode(gone);
  if (head_->value > 0) --head_->value;
}

UList& UList::delValue(unsigned int v) {
  if (head_ == nullptr) return *this;
  for (Node* prev = head_->next; prev->next != nullptr; prev = prev->next) {
    if (prev->next->value == v) {
      ULItor pos(prev);
      delNext(pos);
      break;
    }
  }
  return *this;
}

UList& UList::delFirst() {
  if (head_ == nullptr) return *this;
  // A single element: clear leaves the handle empty instead of keeping a head of length 0, and a
  // shared list is only let go.
  if (head_->value == 1) {
    clear();
    return *this;
  }
  prepareForChange(nullptr);
  Node* gone = head_->next;
  head_->next = gone->next;
  pool_.putNode(gone);
  if (head_->value > 0) --head_->value;
  return *this;
}

UList& UList::setVal(ULItor& pos, unsigned int v) {
  assert(pos.node_ != nullptr);
  // An unchanged value returns early, so a shared list is not copied for nothing.
  if (pos.node_->value == v) return *this;
  Node* at = prepareForChange(pos.node_);
  assert(at != nullptr);
  pos.node_ = at;
  at->value = v;
  return *this;
}

UList& UList::shift(int d) {
  if (d == 0 || head_ == nullptr) return *this;
  prepareForChange(nullptr);
  // The cast makes a negative d wrap around, so with 32-bit values d = -2 takes 7 to 5.
  std::uint32_t const add = static_cast<std::uint32_t>(d);
  for (Node* n = head_->next; n != nullptr; n = n->next) n->value += add;
  return *this;
}

UList& UList::merge(UList& other) {
  // operator== makes two equal handles share one list, after which nothing is left to merge.
  if (*this == other) return *this;
  if (head_ == nullptr) {
    *this = other;
    return *this;
  }
  if (other.head_ == nullptr) return *this;
  // Both lists are taken as ascending; the merge keeps that order and writes a value found in both
  // only once, e.g. [1, 3, 5] and [3, 4] give [1, 3, 4, 5].
  UList result;
  Node* a = head_->next;
  Node* b = other.head_->next;
  while (a != nullptr && b != nullptr) {
    if (b->value > a->value) {
      result.append(a->value);
      a = a->next;
    } else if (b->value == a->value) {
      result.append(a->value);
      a = a->next;
      b = b->next;
    } else {
      result.append(b->value);
      b = b->next;
    }
  }
  for (; a != nullptr; a = a->next) result.append(a->value);
  for (; b != nullptr; b = b->next) result.append(b->value);
  *this = std::move(result);
  return *this;
}

void UList::print() const {
  if (head_ == nullptr) {
    std::cout << "empty list\n";
    return;
  }
  for (Node* n = head_->next; n != nullptr; n = n->next) std::cout << n->value << " ";
  std::cout << "\n";
}

void UList::checkList() const {
  if (head_ == nullptr) {
    if (tail_ != nullptr) {
      std::cout << "list is empty, but last <> nullptr!\n";
      std::cout.flush();
      std::abort();
    }
    return;
  }
  if (head_->value == 0) {
    std::cout << "list is empty, but first <> nullptr!\n";
    std::cout.flush();
    std::abort();
  }
  if (head_->next == nullptr) return;
  std::uint32_t count = 1;
  Node* n = head_->next;
  // More nodes than the length aborts; a last pointer that differs from the node reached is
  // reported without aborting.
  while (count < head_->value && n->next != nullptr) {
    n = n->next;
    ++count;
  }
  if (count == head_->value && n->next != nullptr) {
    std::cout << "false tail:" << head_->value << " " << static_cast<void*>(n) << " "
              << static_cast<void*>(n->next) << "\n";
    print();
    std::cout.flush();
    std::abort();
  }
  if (tail_ == nullptr || n != tail_->next) {
    std::cout << "false last pointer!\n";
    print();
  }
}

void UList::printStatistic() {
  std::cout << "new lists created: " << statistic_.newLists_ << "\n"
            << "fast equal: " << statistic_.fastEqual_ << "\n"
            << "length not equal: " << statistic_.lengthNotEqual_ << "\n"
            << "slow equal: " << statistic_.slowEqual_ << "\n"
            << "not equal: " << statistic_.notEqual_ << "\n";
  pool_.printStatistic();
}

// The arguments are not const because equal lists are made to share their nodes.
bool operator==(UList& a, UList& b) {
  if (a.head_ == nullptr) return b.head_ == nullptr;
  if (b.head_ == nullptr) return false;
  UList::Statistic& st = UList::statistic_;
  if (a.head_ == b.head_) {
    ++st.fastEqual_;
    return true;
  }
  // Lists of different lengths differ without any element being compared.
  if (a.head_->value != b.head_->value) {
    ++st.lengthNotEqual_;
    return false;
  }
  for (Node *x = a.head_->next, *y = b.head_->next; x != nullptr && y != nullptr;
       x = x->next, y = y->next) {
    if (x->value != y->value) {
      ++st.notEqual_;
      return false;
    }
  }
  ++st.slowEqual_;
  // The handle whose list has the smaller count takes the other's, so the less shared list loses a
  // reference and may go back to the pool; on a tie b takes a's.
  if (a.tail_->value < b.tail_->value) {
    a = b;
  } else {
    b = a;
  }
  return true;
}

}  // namespace quor::ulist
