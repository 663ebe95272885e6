// The output block of the big-net writers: every piece reaches the stream
// whole and in order across block boundaries, as the block grows from small
// to its capacity; a buffer that is given nothing holds no block; and a
// failing stream is reported, never thrown out of the destructor.
#include <quor/auxi/memory.h>
#include <quor/auxi/out_buffer.h>

#include "support/full_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quor::aux::OutBuffer;

// A piece put both into the buffer and, as the expected text, into a string.
using Piece = std::function<void(OutBuffer&, std::string&)>;

Piece text(std::string const& s) {
  return [s](OutBuffer& b, std::string& e) { b.put(s), e += s; };
}
Piece character(char c) {
  return [c](OutBuffer& b, std::string& e) { b.put(c), e += c; };
}
template <class N>
Piece number(N n) {
  return [n](OutBuffer& b, std::string& e) { b.putNumber(n), e += std::to_string(n); };
}
Piece blanks(std::size_t n) {
  return [n](OutBuffer& b, std::string& e) { b.putBlanks(n), e += std::string(n, ' '); };
}

TEST(OutBuffer, PiecesArriveWholeAndInOrderAcrossBlocks) {
  std::string const filler(63, 'x');
  std::vector<Piece> const pieces = {
      text(""),
      text("<a>"),
      text(filler),  // ends one byte before the first block of 64 is full
      character('\n'),
      number(std::numeric_limits<std::int64_t>::min()),  // needs a fresh block
      number(std::numeric_limits<std::uint64_t>::max()),
      number(0),
      number(-7),
      blanks(0),
      blanks(130),  // wider than the blanks put at once
      text(std::string(64, 'y')),
      text(std::string(200, 'z')),  // longer than a block: written past it
      character('!'),
      text(std::string(65, 'w')),
  };
  for (std::size_t capacity :
       {std::size_t(1), std::size_t(64), std::size_t(100), OutBuffer::kDefaultCapacity}) {
    SCOPED_TRACE(capacity);
    std::ostringstream target;
    std::string expected;
    {
      OutBuffer b(target, capacity);
      for (auto const& piece : pieces) piece(b, expected);
      EXPECT_TRUE(b.drain());
      EXPECT_EQ(target.str(), expected);
      text("tail")(b, expected);
      EXPECT_EQ(target.str().size(), expected.size() - 4) << "held until drained";
    }
    EXPECT_EQ(target.str(), expected) << "the end drains the rest";
  }
}

// A target that keeps what it is given and the size of each write.
class Recorder : public std::streambuf {
 public:
  std::string text;
  std::vector<std::size_t> writes;

 protected:
  std::streamsize xsputn(char const* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    writes.push_back(static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
};

// Blocks twice as long each time, from the first up to the capacity; the
// text arrives whole, in order, across each change of size.
TEST(OutBuffer, BlockGrowsToItsCapacity) {
  for (std::size_t capacity : {OutBuffer::kFirstBlock * 8 + 100, OutBuffer::kDefaultCapacity}) {
    SCOPED_TRACE(capacity);
    Recorder recorder;
    std::ostream target(&recorder);
    std::string expected;
    {
      OutBuffer b(target, capacity);
      for (std::size_t k = 0; expected.size() < 3 * capacity; ++k) {
        std::string const piece = std::to_string(k) + (k % 7 == 0 ? std::string(k % 300, '.') : "");
        b.put(piece);
        expected += piece;
        b.put(' ');
        expected += ' ';
      }
    }
    EXPECT_EQ(recorder.text, expected);
    std::size_t block = OutBuffer::kFirstBlock;
    for (std::size_t k = 0; k + 1 < recorder.writes.size(); ++k) {
      // A block is written when a piece no longer fits: nearly full.
      EXPECT_LE(recorder.writes[k], block) << k;
      EXPECT_GT(recorder.writes[k], block - 300) << k;
      block = std::min(2 * block, capacity);
    }
    EXPECT_EQ(block, capacity) << "grown to the capacity";
  }
}

// A writer that puts nothing (it refused its net first) makes no block; one
// that writes a little makes a small one.
TEST(OutBuffer, SmallTextSmallBlock) {
  std::ostream nowhere(nullptr);
  quor::aux::countEachAllocation(true);
  std::uint64_t const before = quor::aux::bytesAllocated();
  { OutBuffer b(nowhere); }
  std::uint64_t const none = quor::aux::bytesAllocated() - before;
  {
    OutBuffer b(nowhere);
    b.put("a net of one place");
    b.putNumber(42);
    b.put('\n');
  }
  std::uint64_t const small = quor::aux::bytesAllocated() - before;
  quor::aux::countEachAllocation(false);
  EXPECT_EQ(none, 0u);
  EXPECT_LT(small, 2 * OutBuffer::kFirstBlock);
}

TEST(OutBuffer, FailuresShowInTheStream) {
  // A stream that fails while a block is written: drain() says so, and the
  // stream's state keeps it.
  quor::test::FullBuffer full(100);
  std::ostream out(&full);
  {
    OutBuffer b(out, 64);
    b.put(std::string(80, 'a'));
    EXPECT_TRUE(b.drain());
    b.put(std::string(80, 'b'));
    EXPECT_FALSE(b.drain());
  }
  EXPECT_TRUE(out.bad());

  // A stream failed before takes nothing.
  std::ostringstream failed;
  failed.setstate(std::ios::failbit);
  {
    OutBuffer b(failed);
    b.put("text");
    EXPECT_FALSE(b.drain());
  }
  EXPECT_EQ(failed.str(), "");

  // A stream that throws on failure does so from drain(), but the
  // destructor keeps the failure in the stream's state.
  quor::test::FullBuffer none(0);
  std::ostream throwing(&none);
  throwing.exceptions(std::ios::badbit);
  EXPECT_NO_THROW({
    OutBuffer b(throwing);
    b.put("lost");
  });
  EXPECT_TRUE(throwing.bad());
}

}  // namespace
