// Reading PNML without holding the whole XML tree: every document reads to
// the same net, with the same messages and the same error, as when it is
// read whole, whether the streamed read keeps going or gives up and reads
// the document again.

#include "pnml_test_util.h"

#include <quor/functions/function_registry.h>
#include <quor/pnml/pnml_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <dirent.h>

#include <algorithm>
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

// Reads the file both ways and expects the same outcome.
void expectSameRead(std::string const& path) {
  Read const whole = readFile(path);
  Read const streamed = readFile(path, true);
  EXPECT_EQ(streamed.error, whole.error);
  EXPECT_EQ(streamed.out, whole.out);
  EXPECT_EQ(streamed.err, whole.err);
  EXPECT_EQ(describe(*streamed.net), describe(*whole.net));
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
      {"two nets", pnml(net("a", page("g", pq + transition("t") + arc("p", "t"))) +
                        net("b", page("g", place("r") + transition("s") + arc("s", "r"))))},
      {"an arc of the second net to a transition of the first",
       pnml(net("a", page("g", pq + transition("t"))) +
            net("b", page("g", place("r") + arc("r", "t"))))},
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
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.document);
    expectSameRead(f.path());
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
    expectSameRead(unfolded.path());
    ++unfoldings;
  }
  EXPECT_GT(unfoldings, 0u);
}

}  // namespace
}  // namespace quor::pnml::test
