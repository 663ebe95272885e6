// Reading PNML without holding the whole XML tree: every document reads to
// the same net, with the same messages and the same error, as when it is
// read whole, whether the streamed read keeps going or gives up and reads
// the document again.

#include "pnml_test_util.h"
#include "quor/pnml/pnml_walk.h"
#include "support/failing_allocation.h"

#include <quor/auxi/auxi.h>
#include <quor/auxi/interrupt.h>
#include <quor/functions/function_registry.h>
#include <quor/pnml/pnml_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace quor::pnml::test {
namespace {

using quor::andl::Net;

// Everything a reader gives the net, one element a line.
std::string describe(Net const& net) {
  std::ostringstream s;
  s << "net " << net.name_ << " " << static_cast<int>(net.type_) << "\n";
  for (auto const& c : *net.colorsets_)
    s << "colorset " << c->name_ << " " << static_cast<int>(c->type_) << c->cyclic_ << " "
      << c->definition_ << "\n";
  for (auto const& v : *net.variables_) s << "variable " << v->name_ << " " << v->colorset_ << "\n";
  for (auto const& p : *net.places_)
    s << "place " << p->name_ << " " << static_cast<int>(p->type_) << p->fixed_ << " "
      << p->colorset_ << " " << p->marking_ << "\n";
  for (auto const& t : *net.transitions_) {
    s << "transition " << t->name_ << " " << static_cast<int>(t->type_) << " " << t->guard_ << " "
      << t->function_ << ":";
    if (t->conditions_)
      for (auto const& c : *t->conditions_) s << " ?" << c->place_ << " " << c->value_;
    if (t->updates_)
      for (auto const& u : *t->updates_)
        s << " " << static_cast<int>(u->type_) << u->op_ << u->place_ << " " << u->value_;
    s << "\n";
  }
  for (auto const& c : *net.coarse_) {
    s << "coarse " << c->name_ << " " << static_cast<int>(c->type_) << ":";
    for (auto const& m : c->members_) s << " " << m;
    s << "\n";
  }
  return s.str();
}

void expectSameOutcome(Read const& a, Read const& b) {
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(describe(*a.net), describe(*b.net));
}

// The streamed read that never reads a document as plain XML.
Read readNeverPlain(std::string const& path) {
  detail::plainReads = detail::PlainReads::Never;
  Read r = readFile(path, true);
  detail::plainReads = detail::PlainReads::Try;
  return r;
}

// Reads the file every way and expects the same outcome: whole, streamed,
// and streamed without the read of plain documents. Answers whether the
// streamed read read it as plain.
bool expectSameRead(std::string const& path) {
  Read const whole = readFile(path);
  std::size_t const plain = detail::plainDocuments;
  Read const streamed = readFile(path, true);
  bool const readPlain = detail::plainDocuments != plain;
  expectSameOutcome(streamed, whole);
  expectSameOutcome(readNeverPlain(path), streamed);
  return readPlain;
}

std::string place(std::string const& id, std::string const& marking = "") {
  return "<place id=\"" + id + "\"><name><text>" + id + "</text></name>" +
         (marking.empty() ? "" : "<initialMarking><text>" + marking + "</text></initialMarking>") +
         "</place>";
}

std::string transition(std::string const& id) { return "<transition id=\"" + id + "\"/>"; }

std::string arc(std::string const& source, std::string const& target, std::string const& w = "") {
  return "<arc id=\"" + source + "-" + target + "\" source=\"" + source + "\" target=\"" + target +
         "\">" + (w.empty() ? "" : "<inscription><text>" + w + "</text></inscription>") + "</arc>";
}

std::string page(std::string const& id, std::string const& content) {
  return "<page id=\"" + id + "\">" + content + "</page>";
}

std::string net(std::string const& id, std::string const& content) {
  return "<net id=\"" + id + "\" type=\"" + kPtType + "\">" + content + "</net>";
}

std::string pnml(std::string const& content) { return "<pnml>" + content + "</pnml>"; }

TEST(PnmlStream, ReadsEveryDocumentToTheNetOfTheWholeTree) {
  std::string const pq = place("p", "2") + place("q");
  std::string const nupn =
      "<toolspecific tool=\"nupn\" version=\"1.1\"><size units=\"2\"/><structure root=\"u0\">"
      "<unit id=\"u0\"><places>p</places><subunits>u1</subunits></unit>"
      "<unit id=\"u1\"><places>q</places><subunits/></unit></structure></toolspecific>";
  struct Case {
    char const* what;
    std::string document;
  } const cases[] = {
      {"in the order of the passes",
       ptNet(pq + transition("t") + arc("p", "t") + arc("t", "q", " 2 ") + "<graphics/>" + nupn)},
      {"transitions and their arcs alternate",
       ptNet(pq + transition("t1") + arc("p", "t1") + arc("t1", "q", "3") + transition("t2") +
             arc("q", "t2") + arc("t2", "p"))},
      {"labels the walk passes over, and text directly in a place",
       ptNet("<place id=\"p\"><graphics><position x=\"1\"/></graphics> 4 <initialMarking>"
             "<graphics/><text>2</text></initialMarking><name><text>n</text></name></place>" +
             place("q") +
             "<transition id=\"t\"><name><text>t</text></name><toolspecific/>"
             "</transition><arc id=\"a\" source=\"p\" target=\"t\"><graphics/><inscription>"
             "<text>3</text></inscription></arc>")},
      {"arcs before their transitions", ptNet(pq + arc("p", "t") + transition("t"))},
      {"a transition after an arc that took it for a place",
       ptNet(pq + transition("t") + arc("u", "t") + transition("u"))},
      {"a place after a transition",
       ptNet(place("p") + transition("t") + place("q") + arc("p", "t") + arc("t", "q"))},
      {"a tool-specific element before an arc", ptNet(pq + transition("t") + nupn + arc("p", "t"))},
      {"nested pages, and the net's own nodes after its pages",
       pnml(net("n", page("g1", page("g2", place("p2")) + place("p1") + transition("t1") +
                                    arc("p1", "t1") + arc("t1", "p2")) +
                         page("g3", place("p3")) + place("p0") + transition("t0") +
                         arc("p3", "t0") + arc("t1", "p0")))},
      {"a page after the net's places",
       pnml(net("n", place("p0") + page("g", place("p1") + transition("t")) + arc("p0", "t")))},
      {"two nets", pnml(net("a", page("g1", pq + transition("t") + arc("p", "t"))) +
                        net("b", page("g2", place("r") + transition("s") + arc("s", "r"))))},
      {"an arc of the second net to a transition of the first",
       pnml(net("a", page("g1", pq + transition("t"))) +
            net("b", page("g2", place("r") + arc("r", "t"))))},
      {"a symmetric net",
       symmetricNet("<namedsort id=\"c\" name=\"c\"><dot/></namedsort>",
                    "<place id=\"p\"><type><structure><usersort declaration=\"c\"/></structure>"
                    "</type></place><transition id=\"t\"/><arc id=\"a\" source=\"p\" "
                    "target=\"t\"/>")},
      {"a net type without the slash",
       "<pnml><net id=\"n\" type=\"ptnet\"><page id=\"g\">" + pq + "</page></net></pnml>"},
      {"an element besides the net under the root",
       pnml("<name><text>x</text></name>" + net("n", page("g", pq)))},
      {"a root other than pnml", "<net id=\"n\" type=\"" + kPtType + "\"/>"},
      {"broken XML", ptNet(pq + "<transition id=\"t\">")},
      {"two places of one identifier", ptNet(pq + place("p") + transition("t") + arc("p", "t"))},
      {"an arc between two places", ptNet(pq + transition("t") + arc("p", "q"))},
      {"an arc to a place never declared", ptNet(pq + transition("t") + arc("t", "r"))},
      {"an arc to nothing read before", ptNet(pq + arc("p", "x"))},
      {"a marking that is no number", ptNet(place("p", "a b") + transition("t"))},
      // The children of a page come in any order; arcs wait for their ends.
      {"a place after the arcs of its page",
       ptNet(place("q") + transition("t") + arc("p", "t", "2") + arc("t", "q") + transition("u") +
             arc("u", "p") + place("p", "3"))},
      {"arcs first, then transitions, then places",
       ptNet(arc("t", "q") + arc("p", "t", "2") + arc("q", "u") + arc("u", "p") + transition("u") +
             transition("t") + pq)},
      {"arcs of one transition before and after it",
       ptNet(pq + arc("p", "t") + arc("q", "u") + transition("t") + arc("t", "q", "3") +
             transition("u") + arc("u", "p"))},
      {"arcs of other transitions between waiting ones",
       ptNet(pq + arc("p", "u") + transition("t") + arc("t", "q") + transition("u") +
             arc("u", "q", "2") + arc("q", "t") + arc("q", "u", "3"))},
      {"place ends never declared, of a waiting arc and a later one",
       ptNet(arc("p0", "t1") + transition("t0") + arc("x", "t0") + transition("t1"))},
      {"an arc waiting for a transition of a later page",
       pnml(net("n", pq + arc("p", "t") + page("g", transition("t") + arc("t", "q"))))},
      {"a page after arcs of its net",
       pnml(net("n", page("g1", pq + transition("t1")) + arc("p", "t1") + arc("t1", "q") +
                         page("g2", transition("t2") + arc("q", "t2") + arc("t1", "p")) +
                         arc("t2", "p")))},
      {"a page after arcs that wait",
       pnml(net("n", arc("p", "t0") + page("g1", pq + transition("t1") + arc("t1", "p")) +
                         transition("t0") + arc("t1", "q")))},
      {"an arc to a transition of an enclosing container",
       pnml(net("n", pq + transition("t0") + page("g", arc("p", "t0"))))},
      {"an arc between transitions, one after it",
       ptNet(pq + transition("t") + arc("t", "u") + transition("u"))},
      {"an error after arcs made at once",
       ptNet(pq + transition("t") + arc("p", "t") + arc("t", "q") + place("r", "a b"))},
      {"an error in a nested page after arcs made at once",
       pnml(net("n", pq + transition("t") + arc("p", "t") +
                         page("g", place("r") + transition("u") + arc("u", "r", "x y"))))},
      {"an error among waiting arcs",
       ptNet(pq + arc("p", "t") + arc("q", "x") + arc("t", "q") + transition("t"))},
      {"two errors, the later one first in the document",
       ptNet(arc("p", "t", "1 2") + pq + transition("t") + place("r", "a b"))},
      {"places of empty ids", ptNet("<place/><place/>" + transition("t"))},
      // The checks of the whole document come first.
      {"a place and a transition of one id", ptNet(pq + transition("p") + arc("q", "p"))},
      {"a net named like an arc",
       pnml(net("a-b", page("g", pq + transition("a") + arc("a", "b"))))},
      {"an id repeated after an error", ptNet(place("p", "a b") + transition("t") + place("t"))},
      {"a second net after an error", pnml(net("a", page("g", place("p", "a b"))) + net("b", ""))},
      {"a marking given twice",
       ptNet("<place id=\"p\"><initialMarking><text>2</text><text>5</text></initialMarking>"
             "</place>" +
             transition("t"))},
      {"an element out of place after arcs made at once",
       ptNet(pq + transition("t") + arc("p", "t") + "<place id=\"r\"><graphics>" + arc("p", "t") +
             "</graphics></place>")},
      {"an element out of place after an error of the walk",
       ptNet(place("p", "a b") + transition("t") + "<transition id=\"u\">" + place("v") +
             "</transition>")},
      {"net elements in tool-specific content beside waiting arcs",
       ptNet(arc("p", "t") + "<toolspecific tool=\"x\">" + arc("q", "t") + place("v") +
             "</toolspecific>" + pq + transition("t") + "<transition id=\"u\"><toolspecific " +
             "tool=\"y\">" + page("h", place("w")) + "</toolspecific></transition>")},
      {"an element out of order in a text",
       ptNet(transition("t") + arc("t", "p") +
             "<place id=\"p\"><initialMarking><text>1<b/></text></initialMarking></place>")},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.document);
    expectSameRead(f.path());
  }
}

// A plain document (no reference, CDATA section, processing instruction
// or non-ASCII byte; see quor/xml/xml_plain.h) holding a place/transition
// net is read without the XML tree and the walk, to what the walk makes of
// it; whatever that read cannot be sure to make alike, it leaves to the
// other reads, which then report what they report.
TEST(PnmlStream, PlainDocumentsReadAsTheWalkReadsThem) {
  std::string const pq = place("p", "2") + place("q");
  std::string const tpq = transition("t") + arc("p", "t") + arc("t", "q", "3");
  // More places, transitions and arcs than the tables of a read hold at
  // first, each transition between two places.
  std::string many;
  for (int i = 0; i < 300; ++i) {
    std::string const n = std::to_string(i);
    many += place("p" + n, n) + transition("t" + n) + arc("p" + n, "t" + n, n) +
            arc("t" + n, "p" + std::to_string(i / 2));
  }
  std::string const longName = "p" + std::string(40000, 'x');
  struct Case {
    char const* what;
    std::string document;
    bool plain;
  } const cases[] = {
      {"a net as the program writes it, indented",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='no'?>\n<!-- made -->\n<pnml>\n"
       " <net id=\"n\" type=\"" +
           kPtType + "\">\n  <page id='g'>\n   " + place("p", "\n  7\r\n ") + "\n" + place("q") +
           "\n   " + tpq + "\n  </page>\n </net>\n</pnml>\n<!-- end -->\n",
       true},
      {"labels passed over, comments and empty elements",
       ptNet("<place id=\" p \"><graphics><position x=\"1\" y=\"2\"/></graphics><initialMarking>"
             "<graphics/><text><!-- c -->2</text></initialMarking><toolspecific tool=\"x\">"
             "<place/><x:a xmlns:x=\"u\"/></toolspecific></place>" +
             place("q") + "<transition id=\"t\"> text <name><text>t</text></name></transition>" +
             "<arc id=\"a\" source=\"p\" target=\"t\"><inscription><text/></inscription></arc>"),
       true},
      {"ids normalised",
       ptNet(place("p-1", "1") + place("2q") + "<transition id=\"t.x\"/>" + arc("p-1", "t.x") +
             arc("t.x", "2q")),
       true},
      {"nested pages and arcs that wait",
       pnml(net("n", page("g1", page("g2", place("p2")) + place("p1") + arc("p1", "t1") +
                                    transition("t1") + arc("t1", "p2")) +
                         place("p0") + transition("t0") + arc("p2", "t0") + arc("t0", "p0"))),
       true},
      {"many nodes, and ends that need normalising",
       ptNet(many + place("p-a") + "<transition id=\"1t\"/>" + arc("p-a", "1t") + arc("1t", "p-a")),
       true},
      {"a name longer than a block of names",
       ptNet(place(longName, "1") + place("q") + transition("t") + arc(longName, "t") +
             arc("t", "q")),
       true},
      {"an empty net", pnml(net("n", "")), true},
      {"no net", "<pnml/>", true},
      // Left to the other reads.
      {"a reference", ptNet(place("p&amp;q") + tpq), false},
      {"a CDATA section", ptNet(place("p", "<![CDATA[2]]>") + place("q") + tpq), false},
      {"a processing instruction", ptNet("<?x y?>" + pq + tpq), false},
      {"a non-ASCII character", ptNet(pq + "<!-- \xC3\xA9 -->" + tpq), false},
      {"a byte-order mark", "\xEF\xBB\xBF" + ptNet(pq + tpq), false},
      {"a text split by a comment",
       ptNet("<place id=\"p\"><initialMarking><text>1<!-- -->2</text></initialMarking></place>" +
             place("q") + tpq),
       false},
      {"text directly in a place", ptNet("<place id=\"p\">4</place>" + place("q") + tpq), false},
      {"text beside the text of a label",
       ptNet("<place id=\"p\"><initialMarking>4<text>2</text></initialMarking></place>" +
             place("q") + tpq),
       false},
      {"a marking given twice",
       ptNet("<place id=\"p\"><initialMarking><text>2</text></initialMarking><initialMarking>"
             "<text>5</text></initialMarking></place>" +
             place("q") + tpq),
       false},
      {"a marking that is an expression", ptNet(place("p", "2*3") + place("q") + tpq), false},
      {"the units of nupn",
       ptNet(pq + tpq +
             "<toolspecific tool=\"nupn\"><size units=\"1\"/><structure root=\"u\">"
             "<unit id=\"u\"><places>p q</places><subunits/></unit></structure></toolspecific>"),
       false},
      {"a page after arcs made at once", pnml(net("n", pq + tpq + page("g", place("r")))), false},
      {"an arc between transitions", ptNet(pq + tpq + transition("u") + arc("t", "u")), false},
      {"an arc to no place", ptNet(pq + tpq + arc("t", "r")), false},
      {"an id given twice", ptNet(pq + tpq + place("t")), false},
      {"a place without an id", ptNet("<place/>" + pq + tpq), false},
      {"an element out of place", ptNet(pq + tpq + "<name>" + place("r") + "</name>"), false},
      {"a prefixed element", ptNet(pq + tpq + "<x:name xmlns:x=\"u\"/>"), false},
      {"two nets", pnml(net("a", pq + tpq) + net("b", "")), false},
      {"a symmetric net",
       symmetricNet("<namedsort id=\"c\" name=\"c\"><dot/></namedsort>", transition("t")), false},
      {"an end tag that names another element", ptNet(pq + tpq + "<name></nam>"), false},
      {"an attribute given twice", ptNet(pq + tpq + "<graphics a=\"1\" a=\"1\"/>"), false},
      {"attributes without white space", ptNet(pq + tpq + "<graphics a=\"1\"b=\"1\"/>"), false},
      {"a \"]]>\" in a text", ptNet(pq + tpq + "<name>a]]>b</name>"), false},
      {"text after the root", ptNet(pq + tpq) + "x", false},
      {"a document cut short", ptNet(pq + tpq).substr(0, 200), false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.document);
    EXPECT_EQ(expectSameRead(f.path()), c.plain);
  }
}

// Blocks of blanks make no element that would tick the run's meter: the
// plain read polls the time limit (and the interrupt) at each block of the
// document, so a limit that has passed ends the read, with nothing built.
TEST(PnmlStream, ThePlainReadPollsTheTimeLimitAtEachBlock) {
  std::string const blanks(std::size_t{3} << 20, ' ');
  TempFile f(ptNet(place("p", "1") + blanks + transition("t")));
  ::setTimeout(1);
  quor::aux::detail::setStartTime(std::chrono::system_clock::now() - std::chrono::hours(1));
  std::size_t const plain = detail::plainDocuments;
  Read const r = readFile(f.path(), true);
  ::setTimeout(0);
  EXPECT_EQ(r.error, "Timeout: after 1 sec");
  EXPECT_EQ(detail::plainDocuments, plain);
  EXPECT_TRUE(r.net->places_->empty());
}

// A net is named by its id, except where the writer had to give it
// another id: a net whose name's id a place or transition has gets the
// least of net, net0, net1, ... that no element has, and keeps its name in
// its name label, which then names it. Every other document keeps the name
// of its id. Both reads agree on every document, an error included.
TEST(PnmlStream, ANetTheWriterGaveAnotherIdTakesItsNameLabel) {
  auto const named = [](std::string const& label) {
    return "<name><text> " + label + " </text></name>";
  };
  std::string const pt = place("p") + transition("t") + arc("p", "t");
  struct Case {
    char const* what;
    std::string document;
    std::string name;  // empty: an error
  } const cases[] = {
      {"a place has the name", pnml(net("net", named("p") + page("g", pt))), "p"},
      {"a transition has the name's id", pnml(net("net", named("t") + page("g", pt))), "t"},
      {"a name that is no id", pnml(net("net", named("p-1") + page("g", pt + place("p_1")))),
       "p_1"},
      {"net and net0 taken",
       pnml(net("net1", named("net") + page("g", pt + place("net") + transition("net0")))), "net"},
      {"the label after the page", pnml(net("net", page("g", pt) + named("p"))), "p"},
      {"elements in nested pages",
       pnml(net("net", named("u") + page("g", pt + page("h", transition("u"))))), "u"},
      // Not the writer's form: the id names the net.
      {"a label that names no element", pnml(net("net", named("My model") + page("g", pt))), "net"},
      {"no label", pnml(net("net", page("g", pt))), "net"},
      {"an id other than net", pnml(net("n", named("p") + page("g", pt))), "n"},
      {"net1 while net0 is free", pnml(net("net1", named("p") + page("g", pt + place("net")))),
       "net1"},
      {"a leading zero",
       pnml(net("net01", named("p") + page("g", pt + place("net") + place("net0")))), "net01"},
      {"the label of a page", pnml(net("net", page("g", named("p") + pt))), "net"},
      {"the label in tool-specific content",
       pnml(net("net",
                "<toolspecific tool=\"x\">" + named("p") + "</toolspecific>" + page("g", pt))),
       "net"},
      {"a label of no text", pnml(net("net", "<name/>" + page("g", pt))), "net"},
      {"a symmetric net",
       "<pnml><net id=\"net\" type=\"" + kSymmetricType + "\">" + named("p") +
           "<page id=\"g\"><place id=\"p\"><type><structure><usersort declaration=\"c\"/>"
           "</structure></type></place></page><declaration><structure><declarations>"
           "<namedsort id=\"c\" name=\"c\"><dot/></namedsort></declarations></structure>"
           "</declaration></net></pnml>",
       "net"},
      {"an error", pnml(net("net", named("p") + page("g", pt + arc("t", "x")))), ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.document);
    for (bool const streamed : {false, true}) {
      SCOPED_TRACE(streamed ? "streamed" : "whole");
      Read const r = readFile(f.path(), streamed);
      if (c.name.empty()) {
        EXPECT_NE(r.error, "");
      } else {
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.net->name_, c.name);
      }
    }
    expectSameRead(f.path());
  }
}

// Memory that runs out ends a streamed read with exhausted memory (while
// the document is read: out_of_memory, naming the file and the line),
// never with another error, a different net or a read of the whole tree,
// which would need more of it; the next read is as the first. A failed
// allocation while an element is released is no failure: the release goes
// on, and so does the read.
TEST(PnmlStream, ExhaustedMemoryEndsTheRead) {
  std::string const pq = place("p", "2") + place("q");
  struct Case {
    char const* what;
    std::string document;
  } const cases[] = {
      {"arcs waiting for their transitions and a place after them",
       ptNet(arc("p", "t") + transition("t") + arc("t", "q") + pq)},
      {"an error, read again", ptNet(pq + transition("t") + arc("p", "t") + place("r", "a b"))},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.document);
    Read const first = readFile(f.path(), true);
    std::string const expected = describe(*first.net);
    for (std::size_t n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      // The reader's reports go nowhere: capturing them would allocate.
      std::streambuf* const out = std::cout.rdbuf(nullptr);
      std::streambuf* const err = std::cerr.rdbuf(nullptr);
      std::exception_ptr thrown;
      quor::andl::simple_net_builder b;
      bool const reached = quor::test::withFailingAllocation(n, [&] {
        try {
          parser p(&b);
          p.parseStreaming(f.path());
        } catch (...) {
          thrown = std::current_exception();  // looked at once allocations are served again
        }
      });
      std::cout.rdbuf(out);
      std::cerr.rdbuf(err);
      std::cout.clear();
      std::cerr.clear();
      std::string error;
      try {
        if (thrown) std::rethrow_exception(thrown);
      } catch (quor::xml::out_of_memory const& e) {
        error = "memory: " + e.getMsg();
      } catch (quor::aux::memory_exhausted const& e) {
        error = std::string("memory: ") + e.what();
      } catch (std::bad_alloc const&) {
        error = "memory";
      } catch (quor::exc::Exc const& e) {
        std::string const what = e.what();
        error = what.substr(what.find(": ") + 2);
      }
      if (!reached) break;
      if (error.rfind("memory", 0) == 0) {
        // The bare error names the file here; the counted one says it was
        // reading it (at a line, while the document is read; once it is,
        // its net is built from what was read).
        std::string const head = "memory: out of memory while reading " + f.path() + " at line ";
        std::string const reading = " while reading " + f.path();
        if (error != "memory" && error.rfind(head, 0) != 0) {
          EXPECT_EQ(error.rfind("memory: out of memory: the system refused ", 0), 0u) << error;
          EXPECT_NE(error.find(reading), std::string::npos) << error;
        }
      } else {
        EXPECT_EQ(error, first.error);
        EXPECT_EQ(describe(*b.get()), expected);
      }
      EXPECT_EQ(describe(*readFile(f.path(), true).net), expected);
      if (testing::Test::HasFailure()) break;
    }
  }
}

std::vector<std::string> corpusModels() {
  std::string const dir = std::string(QUOR_CORPUS) + "/mcc/";
  std::vector<std::string> models;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string const name = entry->d_name;
      if (quor::aux::endsWith(name, ".pnml")) models.push_back(dir + name);
    }
    closedir(d);
  }
  std::sort(models.begin(), models.end());
  return models;
}

// The place/transition net that the program writes for a symmetric one.
bool writeUnfolded(std::shared_ptr<Net> const& net, std::string const& file) {
  quor::functions::FunctionRegistry registry;
  quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation> unfold(net, registry);
  unfold(false, false);
  quor::functions::FunctionRegistry writing;
  quor::pnml::writer write(unfold.result(), writing);
  return write(file);
}

TEST(PnmlStream, CorpusModelsAndTheirUnfoldingsReadAlike) {
  auto const models = corpusModels();
  ASSERT_FALSE(models.empty());
  std::size_t unfoldings = 0;
  for (auto const& model : models) {
    SCOPED_TRACE(model);
    expectSameRead(model);
    Read const coloured = readFile(model);
    if (coloured.net->type_ != quor::andl::NetType::COLPN) continue;
    TempFile unfolded("");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string failure;
    try {
      if (!writeUnfolded(coloured.net, unfolded.path())) failure = "not written";
    } catch (std::exception const& e) {
      failure = e.what();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Models the unfolder refuses without the program's options (BART
    // needs its constants evaluated) have no P/T net to read.
    if (!failure.empty()) continue;
    // The program writes plain XML.
    EXPECT_TRUE(expectSameRead(unfolded.path()));
    ++unfoldings;
  }
  EXPECT_GT(unfoldings, 0u);
}

}  // namespace
}  // namespace quor::pnml::test
