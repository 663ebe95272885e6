// PRISM reads that run out of memory: in the scanner, a grammar action, a
// refusal or the error routine.
#include <quor/auxi/memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "prism_test_util.h"
#include "support/failing_allocation.h"

namespace quor::prism::test {
namespace {

// The builder calls of reading `path`, or "refused".
std::vector<std::string> callsOf(std::string const& path) {
  RecordingBuilder b;
  parser p(&b);
  if (!p.parse(path)) return {"refused"};
  return b.calls;
}

TEST(PrismReader, FailedAllocationEndsTheReadAndTheNextOneWorks) {
  // An update value nested deeper than the parser's first stack of 200
  // entries, so that failures after it has grown onto the heap are among
  // those tried; then the end of the text: read whole, refused for a
  // character outside the language, for a boolean value (a refusal of a
  // rule), or for a syntax error.
  std::string const head =
      "ctmc const int N = 2; module m x : [0..N] init 1; "
      "[a] x>0 & (x<N) -> 2*x : (x'=" +
      std::string(250, '(');
  std::string const close =
      std::string(250, ')') + "); endmodule\nmodule n = m [x=y, a=b] endmodule";
  std::string const good = head + "x-1" + close;
  TempFile goodFile(good);
  std::vector<std::string> const expected = callsOf(goodFile.path());
  ASSERT_EQ(expected.size(), 7u);
  for (std::string const& tail :
       {"x-1" + close, std::string("x$"), std::string("true"), std::string("x-1;")}) {
    SCOPED_TRACE(tail);
    TempFile f(head + tail);
    testing::internal::CaptureStderr();
    quor::test::failEachAllocation(
        [&] {
          try {
            RecordingBuilder b;
            parser p(&b);
            return !p.parse(f.path());
          } catch (std::bad_alloc const&) {
            return true;
          }
        },
        [&] { EXPECT_EQ(callsOf(goodFile.path()), expected); });
    testing::internal::GetCapturedStderr();
  }
}

// Each link of a chain of renamings (m2 = m1 [x1=x2], m3 = m2 [x2=x3],
// ...) renames the names of the first module's text and nothing else, so
// the memory a chain takes grows with its text, not with its square: 2000
// links once took over 400 MB of requests, and take a few MB.
TEST(PrismRenaming, ChainOfRenamingsTakesMemoryLinearInItsText) {
  std::string text =
      "ctmc\nmodule m1\n  x1 : [0..1] init 0;\n  [a1] x1=0 -> 1 : (x1'=1);\nendmodule\n";
  int const links = 2000;
  for (int k = 2; k <= links; ++k) {
    std::string const was = std::to_string(k - 1);
    std::string const is = std::to_string(k);
    text += "module m" + is + " = m" + was + " [x" + was + "=x" + is + ", a" + was + "=a" + is +
            "] endmodule\n";
  }
  RecordingBuilder b;
  quor::aux::countEachAllocation(true);
  std::uint64_t const before = quor::aux::bytesAllocated();
  Read r = readInto(b, text);
  std::uint64_t const requested = quor::aux::bytesAllocated() - before;
  quor::aux::countEachAllocation(false);
  ASSERT_TRUE(r.ok) << r.err;
  // The last copy has its own names.
  EXPECT_EQ(b.calls[links - 1], "place x2000 = 0");
  EXPECT_EQ(b.calls[2 * links - 1], "transition a2000_0 [x2000=0] [x2000=1] 1");
  EXPECT_LT(requested, 64u << 20) << requested;
}

// The reader holds the tokens of one declaration or command at a time, and
// each command packed until the end of the text, so that reading a long
// text of short commands takes little more than the net it makes: holding
// every token once took five times the net.
TEST(PrismReader, ReadingHoldsLittleMoreThanTheNet) {
  std::string text = "ctmc\nmodule m\n";
  int const places = 100;
  for (int i = 0; i < places; ++i) text += "  p" + std::to_string(i) + " : [0..9] init 1;\n";
  for (int i = 0; i < 20000; ++i) {
    std::string const a = "p" + std::to_string(i % places);
    std::string const b = "p" + std::to_string((7 * i + 3) % places);
    text += "  [] " + a + ">0 & " + b + "<9 -> 0.5*" + std::to_string(i % 7) + " : (" + a +
            "'=" + a + "-1) & (" + b + "'=" + b + "+1);\n";
  }
  text += "endmodule\n";
  TempFile f(text);
  std::string().swap(text);
  simple_net_builder b;
  parser p(&b);
  std::uint64_t const before = quor::aux::memoryInUse();
  quor::aux::resetMemoryPeak();
  ASSERT_TRUE(p.parse(f.path()));
  std::uint64_t const net = quor::aux::memoryInUse() - before;
  std::uint64_t const peak = quor::aux::memoryPeak() - before;
  ASSERT_EQ(b.get()->transitions_->size(), 20000u);
  EXPECT_LT(peak, net + net / 2) << "peak " << peak << ", net " << net;
}

}  // namespace
}  // namespace quor::prism::test
