#pragma once
// One large block of text on its way to a stream, for the writers of big
// nets: a net of a million arcs is hundreds of megabytes of text in pieces of
// a few bytes, and an ostream call per piece (a sentry, a virtual call, a
// length check) costs more than the text itself. The pieces are copied into
// the block with no call at all, and the block goes to the stream with one
// write whenever it is full.
//
// The block is made at the first piece put, kFirstBlock bytes long, and
// twice as long each time it is full and written, up to the capacity: a
// writer that refuses its net before it writes, or writes a small one,
// makes a small block or none (a block of the full capacity for each of
// those costs more than their whole work under the sanitizers), and one
// that writes a big net writes it in blocks of the capacity after a few
// smaller ones.
//
// Contract: the target must outlive the buffer. Text put into the buffer
// reaches the target only on drain(), when the block is full, or at the
// buffer's end, in the order it was put; whoever also writes to the target
// directly must drain() first. A failure of the target (a full disk, a closed
// pipe) shows in the target's state, as any failed write does; drain()
// answers it. Every block passed on polls the interrupt flag and the time
// limit, which end the writing with their exception. Not copyable; one
// thread uses it.

#include <charconv>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace quor::aux {

class OutBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t(1) << 20;
  static constexpr std::size_t kFirstBlock = std::size_t(4) << 10;

  // `capacity` (at least 64 bytes) is the size the block grows to.
  explicit OutBuffer(std::ostream& target, std::size_t capacity = kDefaultCapacity);
  // Drains the rest, so that the text put before an exception reaches the
  // target as it would have unbuffered. Never throws: a failure then is left
  // in the target's state.
  ~OutBuffer();
  OutBuffer(OutBuffer const&) = delete;
  OutBuffer& operator=(OutBuffer const&) = delete;

  void put(char c) {
    if (next_ == end_) makeRoom();
    *next_++ = c;
  }
  void put(std::string_view text) {
    if (text.size() <= static_cast<std::size_t>(end_ - next_)) {
      std::memcpy(next_, text.data(), text.size());
      next_ += text.size();
    } else {
      putLong(text);
    }
  }
  // The decimal digits of `value`, with a "-" before a negative one.
  template <class Integer>
  void putNumber(Integer value) {
    if (end_ - next_ < kNumberRoom) makeRoom();
    next_ = std::to_chars(next_, end_, value).ptr;
  }
  // `count` blanks.
  void putBlanks(std::size_t count);

  // Passes everything put so far to the target; false when the target has
  // failed, now or before.
  bool drain();
  // The stream the text goes to.
  std::ostream& target() { return target_; }

 private:
  // Room for any integer of up to 64 bits with its sign.
  static constexpr std::ptrdiff_t kNumberRoom = 24;

  // Passes the block on; throws quor::exc::InterruptExc (or TimeoutExc)
  // first when the run is asked to stop (quor::aux::pollStop).
  void drainBlock();
  // Passes a full block on and makes the next one, twice as long up to the
  // capacity; makes the first.
  void makeRoom();
  void writeBlock();
  void putLong(std::string_view text);

  std::ostream& target_;
  std::size_t capacity_;
  std::size_t size_ = 0;  // of the block
  std::unique_ptr<char[]> block_;
  // Before the first block, and while one is made, all three stand at
  // none_: a block with no room.
  char none_[1] = {};
  char* begin_ = none_;  // the start of the block
  char* next_ = none_;   // where the next character goes
  char* end_ = none_;    // the end of the block
};

}  // namespace quor::aux
