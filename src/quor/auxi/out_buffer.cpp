#include <quor/auxi/out_buffer.h>

#include <quor/auxi/interrupt.h>

#include <algorithm>
#include <ostream>

namespace quor::aux {

OutBuffer::OutBuffer(std::ostream& target, std::size_t capacity)
    : target_(target), capacity_(std::max<std::size_t>(capacity, 64)) {}

OutBuffer::~OutBuffer() {
  try {
    writeBlock();
  } catch (...) {
    // A target that throws on failure (exceptions() set) keeps its state;
    // limits: a destructor may not pass the exception on; an interrupt or
    // the time limit is thrown again by the next poll.
  }
}

void OutBuffer::putBlanks(std::size_t count) {
  static char const blanks[] = "                                                                ";
  std::size_t constexpr width = sizeof blanks - 1;
  for (; count > width; count -= width) put(std::string_view(blanks, width));
  put(std::string_view(blanks, count));
}

bool OutBuffer::drain() {
  drainBlock();
  return !target_.fail();
}

void OutBuffer::drainBlock() {
  // Once per block: a writer of a big net stops within a few milliseconds
  // of the interrupt signal.
  pollStop(QUOR_ORIGIN);
  writeBlock();
}

void OutBuffer::makeRoom() {
  if (next_ != begin_) drainBlock();
  if (size_ == capacity_) return;
  std::size_t const size =
      size_ == 0 ? std::min(kFirstBlock, capacity_) : std::min(2 * size_, capacity_);
  // The old block goes first: at no time are two held.
  begin_ = next_ = end_ = none_;
  block_.reset();
  block_.reset(new char[size]);
  size_ = size;
  begin_ = next_ = block_.get();
  end_ = begin_ + size;
}

void OutBuffer::writeBlock() {
  if (next_ == begin_) return;
  std::streamsize const n = next_ - begin_;
  // Emptied before the write: should the write throw, the text is not
  // written a second time by the destructor.
  next_ = begin_;
  target_.write(begin_, n);
}

void OutBuffer::putLong(std::string_view text) {
  std::size_t const room = static_cast<std::size_t>(end_ - next_);
  std::memcpy(next_, text.data(), room);
  next_ += room;
  text.remove_prefix(room);
  makeRoom();
  if (text.size() >= size_) {
    // Copying it block by block would gain nothing.
    target_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  std::memcpy(next_, text.data(), text.size());
  next_ += text.size();
}

}  // namespace quor::aux
