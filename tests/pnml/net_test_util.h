#pragma once
// Nets built in memory for the tests of the net writers.

#include <quor/andl/net.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>

#include "../andl/andl_test_util.h"
#include "support/full_buffer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace quor::andl::test {

inline std::shared_ptr<Net> makeNet(std::string const& name, NetType type = NetType::PN) {
  auto net = std::make_shared<Net>();
  net->name_ = name;
  net->type_ = type;
  return net;
}

inline Place& addPlace(Net& net, std::string const& name, std::string const& marking = "") {
  auto p = std::make_shared<Place>();
  p->type_ = PlType::DISCRETE;
  p->name_ = name;
  p->marking_ = marking;
  net.places_->push_back(p);
  return *p;
}

struct Arc {
  UpdateType type;
  std::string place;
  std::string value;
};

inline Transition& addTransition(Net& net, std::string const& name,
                                 std::initializer_list<Arc> arcs = {}) {
  auto t = std::make_shared<Transition>();
  t->name_ = name;
  t->conditions_ = std::make_unique<ConditionList>();
  t->updates_ = std::make_unique<UpdateList>();
  for (auto const& a : arcs) {
    auto u = std::make_shared<Update>();
    u->type_ = a.type;
    u->place_ = a.place;
    u->value_ = a.value;
    u->op_ = a.type == UpdateType::INCREASE ? '+' : a.type == UpdateType::DECREASE ? '-' : '=';
    t->updates_->push_back(u);
  }
  net.transitions_->push_back(t);
  return *t;
}

inline Arc in(std::string const& place, std::string const& value = "1") {
  return Arc{UpdateType::DECREASE, place, value};
}

inline Arc out(std::string const& place, std::string const& value = "1") {
  return Arc{UpdateType::INCREASE, place, value};
}

inline void addConstant(Net& net, std::string const& name, std::string const& value) {
  auto c = std::make_shared<Constant>();
  c->name_ = name;
  c->values_.push_back(value);
  net.constants_->push_back(c);
}

inline void addFunction(Net& net, std::string const& name, std::string const& params,
                        std::string const& body) {
  auto f = std::make_shared<Function>();
  f->name_ = name;
  f->params_ = params;
  f->body_ = body;
  net.functions_->push_back(f);
}

// The small net of the examples: p (marking 3) and q (0), and t taking one
// token from p and putting two on q.
inline std::shared_ptr<Net> smallNet(NetType type = NetType::PN) {
  auto net = makeNet("small", type);
  addPlace(*net, "p", "3");
  addPlace(*net, "q", "0");
  addTransition(*net, "t", {in("p", "1"), out("q", "2")});
  return net;
}

// A net of one place p and one transition t that takes a token from p
// over each of `arcs` arcs: a loop over its arcs runs long in one
// transition.
inline std::shared_ptr<Net> wideNet(std::size_t arcs) {
  auto net = makeNet("wide");
  addPlace(*net, "p", "1");
  Transition& t = addTransition(*net, "t");
  auto const arc = std::make_shared<Update>();
  arc->type_ = UpdateType::DECREASE;
  arc->place_ = "p";
  arc->value_ = "1";
  arc->op_ = '-';
  t.updates_->assign(arcs, arc);
  return net;
}

// What a net writer did with a net.
struct Written {
  std::string text;   // what reached the stream, also when writing failed
  std::string error;  // the exception's text from the display name on; "" without one
  std::string err;    // standard error
  bool result = false;
  bool interrupted = false;  // the error is the run's interrupt
};

// Writes `net` to a string with a Writer (the PNML or the LoLA writer) made
// on `registry`.
template <class Writer>
Written writeWith(std::shared_ptr<Net> net, quor::functions::FunctionRegistry& registry) {
  Written w;
  std::ostringstream os;
  testing::internal::CaptureStderr();
  try {
    Writer writer(net, registry);
    w.result = writer(os);
  } catch (quor::exc::Exc const& e) {
    std::string const what = e.what();
    w.error = what.substr(what.find(": ") + 2);
    w.interrupted = dynamic_cast<quor::exc::InterruptExc const*>(&e) != nullptr;
  }
  w.err = testing::internal::GetCapturedStderr();
  w.text = os.str();
  // A writer reports the error it passes on, but for an interrupt, which
  // ends the run and is reported once, by the program.
  EXPECT_EQ(w.err.empty(), w.error.empty() || w.interrupted) << w.err;
  return w;
}

// A net of `transitions` transitions over 100 places, transition i taking a
// token from place i % 100 and putting two on the next: its documents span
// several blocks of the writers' output buffer.
inline std::shared_ptr<Net> bigNet(std::size_t transitions) {
  auto net = makeNet("big");
  for (int i = 0; i < 100; ++i) addPlace(*net, "p" + std::to_string(i), i == 0 ? "1" : "");
  for (std::size_t i = 0; i < transitions; ++i)
    addTransition(
        *net, "t" + std::to_string(i),
        {in("p" + std::to_string(i % 100)), out("p" + std::to_string((i + 1) % 100), "2")});
  return net;
}

// The file a Writer (the PNML or the LoLA writer) writes holds what it
// writes to a stream; a stream or a disk that fails on the way, at the
// start, within the first block or after it, makes it answer false without
// an exception, and the file entry reports the full disk.
template <class Writer>
void expectWritesChecked(std::shared_ptr<Net> const& net) {
  quor::functions::FunctionRegistry registry;
  Writer writer(net, registry);
  std::ostringstream os;
  ASSERT_TRUE(writer(os));
  std::string const text = os.str();
  TempFile f("old");
  EXPECT_TRUE(writer(f.path()));
  EXPECT_TRUE(f.read() == text) << "a printed difference of megabytes is no help";

  for (std::size_t room : {std::size_t(0), std::size_t(10), text.size() / 2, text.size() - 1}) {
    quor::test::FullBuffer full(room);
    std::ostream out(&full);
    EXPECT_FALSE(writer(out)) << room;
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writer(std::string("/dev/full")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error writing file /dev/full (No space left on device)\n");
}

}  // namespace quor::andl::test
