// The output block of the big-net writers: every piece reaches the stream
// whole and in order across block boundaries, and a failing stream is
// reported, never thrown out of the destructor.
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
