#include <quor/andl/andl_writer.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/memory.h>

#include "andl_test_util.h"
#include "quor/andl/andl_plain.h"

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace quor::andl::test {
namespace {

// What one read of a file gives: whether it was accepted, the error's
// message, the builder calls in order, the net written back as ANDL, and
// whether the plain read took the file.
struct Read {
  bool accepted = false;
  std::string error;
  std::vector<std::string> calls;
  std::string written;
  bool plain = false;
};

Read readWith(std::string const& path, detail::PlainReads mode) {
  Read r;
  RecordingBuilder b;
  detail::plainReads = mode;
  std::size_t const before = detail::plainNets;
  try {
    r.accepted = andl_parser(&b).parse(path);
  } catch (quor::exc::ParseExc const& e) {
    r.error = e.getMsg();
  }
  detail::plainReads = detail::PlainReads::Try;
  r.plain = detail::plainNets != before;
  r.calls = b.calls;
  std::ostringstream out;
  try {
    writer(b.get())(out);
    r.written = out.str();
  } catch (quor::exc::WriteExc const& e) {
    r.written = std::string("refused: ") + e.what();
  }
  return r;
}

// Each text read with the plain read tried first and with the grammar
// alone gives the same outcome, message, builder calls and net; `plain`
// says which texts the plain read takes.
TEST(AndlPlainRead, ReadsAsTheGrammarReads) {
  struct Case {
    std::string text;
    bool plain;
  };
  Case const cases[] = {
      // As the program writes nets.
      {"pn  [n]\n{\nconstants:\nplaces:\ndiscrete:\n  p = 1;\n  q = 0;\n\ntransitions:\n"
       "  t\n    : [p >= 1] & [q]\n    : [p - 1] & [q + 2]\n    ;\n  u\n    : \n    : \n    ;\n}\n",
       true},
      {"pn [] { }", true},
      {"pn [n] { places: transitions: }", true},
      {"pn[n]{places:continuous:p=007;discrete:q=1;transitions:stochastic:t:[p<3]&[q=1]:[p=1]&[q-1]"
       ";"
       "immediate:u:[p]:;}",
       true},
      {"\t pn [n] {\n\n places:\n p = 1;\n transitions:\n t : : [p + 1] ; }\n\n", true},
      // Names longer than the sixteen bytes the read looks at at once, and
      // what ends them.
      {"pn [n] { places: ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz_0123456789 = 1;"
       " transitions: t_of_exactly_16_c : : [ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz_"
       "0123456789 + 1]; t_of_exactly_17_ch:: ; }",
       true},
      {"pn [n] { places: abcdefghijklmnopq@ = 1; }", false},
      {"pn [n] { places: abcdefghijklmnopq` = 1; }", false},
      {"pn [n] { places: abcdefghijklmnopq[ = 1; }", false},
      {"pn [n] { places: abcdefghijklmnopq{ = 1; }", false},
      {"pn [n] { places: abcdefghijklmnop\xc3\xa9 = 1; }", false},
      // A name given twice: the builder's refusal, the same either way.
      {"pn [n] { places: p = 1; p = 2; }", true},
      {"pn [n] { places: p = 1; transitions: t : : [p - 1]; t : : ; }", true},
      // Arcs naming no place: the writer's refusal of the net read.
      {"pn [n] { transitions: t : [x >= 1] : [y + 1]; }", true},
      // Anything else is the grammar's, accepted or refused.
      {"pn [n] { places: p = 1; } x", false},
      {"pn [n] { places: p = 1; }}", false},
      {"pn [n] { places: p = 1 /* one */; }", false},
      {"pn [n] { places: p = 1; // one\n }", false},
      {"pn [n] {\r\n places: p = 1;\r\n }", false},
      {"\xEF\xBB\xBFpn [n] { places: p = 1; }", false},
      {"spn [n] { places: p = 1; transitions: t : : [p + 1] : 2 * p; }", false},
      {"pn [net-1.0] { }", false},
      {"pn [places] { }", false},
      {"pn [n] { places: p{fix} = 1; }", false},
      {"pn [n] { places: p = 1.5; }", false},
      {"pn [n] { places: p = 1e3; }", false},
      {"pn [n] { places: p = 1 0; }", false},
      {"pn [n] { places: p = 12ab; }", false},
      {"pn [n] { places: p = N; }", false},
      {"pn [n] { places: p = ; }", false},
      {"pn [n] { places: place = 1; }", false},
      {"pn [n] { places: p = 1; transitions: t : [p] : [fix - 1]; }", false},
      {"pn [n] { places: p = 1; transitions: t : [p == 1] : ; }", false},
      {"pn [n] { places: p = 1; transitions: t : [p <= 1] : ; }", false},
      {"pn [n] { places: p = 1; transitions: t : [p > 1] : ; }", false},
      {"pn [n] { places: p = 1; transitions: t : : [p -> 1]; }", false},
      {"pn [n] { places: p = 1; transitions: t : : [p + -1]; }", false},
      {"pn [n] { places: p = 1; transitions: t : : [p + 1] &; }", false},
      {"pn [n] { places: p = 1; transitions: t{rev} : : [p + 1]; }", false},
      {"pn [n] { places: discrete: transitions: }", false},
      {"pn [n] { places: p = 1; discrete: }", false},
      {"pn [n] { transitions: t : : ; places: p = 1; }", false},
      {"pn [n] { places: p = 1; places: q = 1; }", false},
      {"pn [n] { constants: int N = 1; places: p = N; }", false},
      {"pn [n] { places: p = 1; observers: place: o = p; }", false},
      {"pn [n] { places: p = 1;", false},
      {"pn [n] { places: p = 1; \x01 }", false},
      {std::string("pn [n] { places: p = 1;\0 }", 27), false},
      {"", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    TempFile f(c.text);
    Read const tried = readWith(f.path(), detail::PlainReads::Try);
    Read const grammar = readWith(f.path(), detail::PlainReads::Never);
    EXPECT_EQ(tried.plain, c.plain);
    EXPECT_FALSE(grammar.plain);
    EXPECT_EQ(tried.accepted, grammar.accepted);
    EXPECT_EQ(tried.error, grammar.error);
    EXPECT_EQ(tried.calls, grammar.calls);
    EXPECT_EQ(tried.written, grammar.written);
  }
}

// An entry longer than a block of the read, and blocks that end inside a
// name: the entries are found whole across the reads of the file.
TEST(AndlPlainRead, EntriesAcrossBlocks) {
  std::string text = "pn [n] {\nplaces:\n";
  for (int i = 0; i < 40000; ++i) text += "  place_number_" + std::to_string(i) + " = 1;\n";
  text += "transitions:\n  t\n    : \n    : ";
  for (int i = 0; i < 40000; ++i)
    text += std::string(i ? " & " : "") + "[place_number_" + std::to_string(i) + " - 1]";
  text += "\n    ;\n}\n";
  ASSERT_GT(text.size(), std::size_t{2} << 20);
  TempFile f(text);
  Read const tried = readWith(f.path(), detail::PlainReads::Try);
  Read const grammar = readWith(f.path(), detail::PlainReads::Never);
  EXPECT_TRUE(tried.plain);
  EXPECT_TRUE(tried.accepted);
  EXPECT_EQ(tried.calls, grammar.calls);
  EXPECT_EQ(tried.written, grammar.written);
}

// A comment longer than a block, after the last ';': the plain read gives
// up at the block it has, rather than holding the comment to find its end
// (the grammar passes over it in pieces, under a memory cap too).
TEST(AndlPlainRead, GivesUpBeforeHoldingWhatIsNotPlain) {
  std::string text = "pn [n] {\nplaces:\n  p = 1; /* " + std::string(std::size_t{8} << 20, 'a');
  text += " */\n}\n";
  TempFile f(text);
  quor::aux::resetMemoryPeak();
  std::uint64_t const held = quor::aux::memoryInUse();
  Read const tried = readWith(f.path(), detail::PlainReads::Try);
  EXPECT_LT(quor::aux::memoryPeak() - held, std::uint64_t{4} << 20);
  EXPECT_FALSE(tried.plain);
  EXPECT_TRUE(tried.accepted);
}

// A small file takes a block of its own size, twice (the check and the
// read), not one of the largest size a block starts at.
TEST(AndlPlainRead, HoldsABlockOfTheFilesSize) {
  TempFile f("pn [n] {\nplaces:\n  p = 1;\ntransitions:\n  t : [p >= 1] : [p - 1];\n}\n");
  std::size_t const before = detail::plainNets;
  RecordingBuilder b;
  quor::aux::resetMemoryPeak();
  std::uint64_t const held = quor::aux::memoryInUse();
  EXPECT_TRUE(andl_parser(&b).parse(f.path()));
  EXPECT_LT(quor::aux::memoryPeak() - held, std::uint64_t{64} << 10);
  EXPECT_EQ(detail::plainNets, before + 1);
}

// Blocks of blanks make no element that would tick the run's meter: the
// plain read polls the time limit (and the interrupt) at each block, so a
// limit that has passed ends the read, before the net is made.
TEST(AndlPlainRead, PollsTheTimeLimitAtEachBlock) {
  std::string text = "pn [n] {\nplaces:\n  p = 1;\n" + std::string(std::size_t{3} << 20, ' ');
  text += "\n}\n";
  TempFile f(text);
  setTimeout(1);
  quor::aux::detail::setStartTime(std::chrono::system_clock::now() - std::chrono::hours(1));
  RecordingBuilder b;
  EXPECT_THROW(andl_parser(&b).parse(f.path()), quor::exc::TimeoutExc);
  EXPECT_TRUE(b.calls.empty());
  setTimeout(0);
}

}  // namespace
}  // namespace quor::andl::test
