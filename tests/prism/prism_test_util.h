#pragma once
// Helpers of the PRISM tests: models read from text through a temporary
// file into a builder that records its calls.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/prism/prism_parser.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../andl/andl_test_util.h"

namespace quor::prism::test {

using quor::andl::test::TempFile;
using namespace quor::andl;

inline char const* condOp(CondType t) {
  switch (t) {
    case CondType::EQUAL:
      return "=";
    case CondType::LESS:
      return "<";
    case CondType::GREATER_EQUAL:
      return ">=";
    default:
      return "?";
  }
}

// "x>=(0)+1": place, comparison, value.
inline std::string describe(Condition const& c) { return c.place_ + condOp(c.type_) + c.value_; }

// "x+1": place, operator, value; "!" marks a kind that does not fit the
// operator character.
inline std::string describe(Update const& u) {
  char const expected = u.type_ == UpdateType::INCREASE   ? '+'
                        : u.type_ == UpdateType::DECREASE ? '-'
                        : u.type_ == UpdateType::ASSIGN   ? '='
                                                          : '?';
  return u.place_ + std::string(1, u.op_) + (u.op_ == expected ? "" : "!") + u.value_;
}

// "T_0 [x>=(0)+1] [x-1] r*x": name, conditions, updates, rate; kinds and
// flags other than a reader's defaults are marked.
inline std::string describe(Transition const& t) {
  std::string out = t.name_;
  if (t.type_ != TrType::NONE || t.reversible_ || !t.guard_.empty()) out += " (kind!)";
  out += " [";
  bool first = true;
  if (t.conditions_)
    for (auto const& c : *t.conditions_) {
      out += (first ? "" : " & ") + describe(*c);
      first = false;
    }
  out += "] [";
  first = true;
  if (t.updates_)
    for (auto const& u : *t.updates_) {
      out += (first ? "" : " & ") + describe(*u);
      first = false;
    }
  return out + "] " + t.function_;
}

// "int N = 5 @all": kind, name, values, group.
inline std::string describe(Constant const& c) {
  std::string out = c.type_ == ConstantType::INT ? "int " : "double ";
  out += c.name_;
  for (auto const& v : c.values_) out += " = " + v;
  return out + " @" + c.group_;
}

inline std::string describe(Place const& p) {
  std::string out = p.name_ + " = " + p.marking_;
  if (p.type_ != PlType::NONE || p.fixed_ || !p.colorset_.empty()) out += " (kind!)";
  return out;
}

// Records the builder calls the grammar makes, each described.
class RecordingBuilder : public simple_net_builder {
 public:
  std::vector<std::string> calls;
  void setName(std::string name) override {
    calls.push_back("name " + name);
    simple_net_builder::setName(name);
  }
  void setType(NetType type) override {
    calls.push_back("type " + std::to_string(static_cast<int>(type)));
    simple_net_builder::setType(type);
  }
  void addConstant(std::shared_ptr<Constant> c) override {
    calls.push_back("constant " + describe(*c));
    simple_net_builder::addConstant(c);
  }
  void addPlace(std::shared_ptr<Place> p) override {
    calls.push_back("place " + describe(*p));
    simple_net_builder::addPlace(p);
  }
  void addTransition(std::shared_ptr<Transition> t) override {
    calls.push_back("transition " + describe(*t));
    simple_net_builder::addTransition(t);
  }
};

// What one read did.
struct Read {
  bool ok = false;
  std::string err;  // standard error
  std::vector<std::string> calls;
};

// Reads `text` into `b` with a new reader.
inline Read readInto(RecordingBuilder& b, std::string const& text) {
  TempFile f(text);
  parser p(&b);
  Read r;
  std::size_t const before = b.calls.size();
  testing::internal::CaptureStderr();
  r.ok = p.parse(f.path());
  r.err = testing::internal::GetCapturedStderr();
  r.calls.assign(b.calls.begin() + static_cast<long>(before), b.calls.end());
  return r;
}

inline Read read(std::string const& text) {
  RecordingBuilder b;
  return readInto(b, text);
}

// The transitions (described) that `text` builds; fails the test when the
// text is refused.
inline std::vector<std::string> transitions(std::string const& text) {
  Read r = read(text);
  EXPECT_TRUE(r.ok) << r.err;
  std::vector<std::string> out;
  for (auto const& c : r.calls)
    if (c.rfind("transition ", 0) == 0) out.push_back(c.substr(11));
  return out;
}

// What the reader writes on standard error for a parse error, from the
// exception's display name on.
inline std::string parseError(int line, int column, std::string const& near,
                              std::string const& reason) {
  return "Parse exception: PRISM: Parse error on the line " + std::to_string(line) + " column " +
         std::to_string(column) + " near \"" + near + "\"\n" + reason + "\n\n";
}

// Standard error without the origin ("prism:123: ") in front.
inline std::string withoutOrigin(std::string const& err) {
  std::string::size_type const at = err.find("Parse exception: ");
  return at == std::string::npos ? err : err.substr(at);
}

// A text that is refused, and where and why.
struct Refusal {
  std::string text;
  int line;
  int column;
  std::string near;
  std::string reason;
};

inline void expectRefused(std::vector<Refusal> const& cases) {
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(withoutOrigin(r.err), parseError(c.line, c.column, c.near, c.reason));
  }
}

}  // namespace quor::prism::test
