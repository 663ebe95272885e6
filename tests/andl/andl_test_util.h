/*
 * Tests turn ANDL text into a net by writing it to a TempFile and passing that file's path to
 * andl_parser, which fills a simple_net_builder. parseText and parseNet expect the parse to
 * succeed, and parseError returns the message of a ParseExc for comparison with the text errorAt
 * formats. RecordingBuilder logs each reader call and still builds the net through the base
 * builder. The TempFile must live until the parse ends, because its destructor removes the file.
 */
#pragma once
// Helpers of the ANDL tests: nets from text through a temporary file.

#include <quor/andl/andl_builder.h>
#include <quor/andl/andl_parser.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quor::andl::test {

// A file of its own for one test process; removed with the object.
class TempFile {
 public:
  explicit TempFile(std::string const& content = "") {
    // mkstemp creates the file and writes the chosen name over the six X's in place, so pattern
    // holds the path afterwards.
    char pattern[] = "/tmp/quor_andl_XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    // The descriptor is closed at once because write reopens the file by its path.
    if (fd >= 0) close(fd);
    path_ = pattern;
    write(content);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(TempFile const&) = delete;
  TempFile& operator=(TempFile const&) = delete;

  void write(std::string const& content) const {
    // Each write replaces the whole content rather than appending to it.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    // Copies the entire file; an empty file yields "".
    s << in.rdbuf();
    return s.str();
  }
  std::string const& path() const { return path_; }

 private:
  std::string path_;
};

// A net builder that records the calls a reader makes, in order.
class RecordingBuilder : public simple_net_builder {
 public:
  std::vector<std::string> calls;

  void setName(std::string name) override {
    // The call is recorded before the base class runs, so a call the base refuses by throwing
    // still appears in calls.
    calls.push_back("setName " + name);
    simple_net_builder::setName(name);
  }
  void setType(NetType type) override {
    // The type is logged as its underlying integer.
    calls.push_back("setType " + std::to_string(static_cast<int>(type)));
    simple_net_builder::setType(type);
  }
  void registerValueSet(std::string name) override {
    calls.push_back("registerValueSet " + name);
    simple_net_builder::registerValueSet(name);
  }
  void registerGroup(std::string name) override {
    calls.push_back("registerGroup " + name);
    simple_net_builder::registerGroup(name);
  }
  void addFunction(std::shared_ptr<Function> f) override { add("addFunction", f); }
  void addConstant(std::shared_ptr<Constant> c) override { add("addConstant", c); }
  void addColorset(std::shared_ptr<Colorset> c) override { add("addColorset", c); }
  void addVariable(std::shared_ptr<Variable> v) override { add("addVariable", v); }
  void addColorFunction(std::shared_ptr<ColorFunction> f) override { add("addColorFunction", f); }
  void addPlace(std::shared_ptr<Place> p) override { add("addPlace", p); }
  void addObserver(std::shared_ptr<Observer> o) override { add("addObserver", o); }
  void addTransition(std::shared_ptr<Transition> t) override { add("addTransition", t); }
  void addCoarse(std::shared_ptr<Coarse> c) override { add("addCoarse", c); }

 private:
  // Records the call with the element's name and hands the element on.
  template <class T>
  void add(std::string const& call, std::shared_ptr<T> const& element) {
    // The record is taken before the base checks the element, so a refused element still shows in
    // calls.
    calls.push_back(call + " " + element->name_);
    // Overload resolution on the element's type picks the matching base method; the qualified call
    // skips the override, so nothing is recorded twice.
    addTo(element);
  }
  void addTo(std::shared_ptr<Function> const& f) { simple_net_builder::addFunction(f); }
  void addTo(std::shared_ptr<Constant> const& c) { simple_net_builder::addConstant(c); }
  void addTo(std::shared_ptr<Colorset> const& c) { simple_net_builder::addColorset(c); }
  void addTo(std::shared_ptr<Variable> const& v) { simple_net_builder::addVariable(v); }
  void addTo(std::shared_ptr<ColorFunction> const& f) { simple_net_builder::addColorFunction(f); }
  void addTo(std::shared_ptr<Place> const& p) { simple_net_builder::addPlace(p); }
  void addTo(std::shared_ptr<Observer> const& o) { simple_net_builder::addObserver(o); }
  void addTo(std::shared_ptr<Transition> const& t) { simple_net_builder::addTransition(t); }
  void addTo(std::shared_ptr<Coarse> const& c) { simple_net_builder::addCoarse(c); }
};

// Parses `text` into a new net builder; throws what the reader throws.
inline std::shared_ptr<simple_net_builder> parseText(std::string const& text) {
  // The builder is held by shared_ptr so it outlives the parser and the temporary file that go out
  // of scope here.
  auto b = std::make_shared<simple_net_builder>();
  TempFile f(text);
  andl_parser p(b.get());
  // A failed parse only marks the test as failed; the partly filled builder is still returned.
  EXPECT_TRUE(p.parse(f.path()));
  return b;
}

inline std::shared_ptr<Net> parseNet(std::string const& text) { return parseText(text)->get(); }

// The message of the ParseExc that parsing `text` throws ("" when none).
inline std::string parseError(std::string const& text) {
  simple_net_builder b;
  TempFile f(text);
  andl_parser p(&b);
  try {
    // The result of parse is ignored: a failure without a ParseExc yields "", and other exception
    // types propagate.
    p.parse(f.path());
  } catch (quor::exc::ParseExc const& e) {
    return e.getMsg();
  }
  return "";
}

inline std::string errorAt(int line, int column, std::string const& near,
                           std::string const& why = std::string()) {
  return "ANDL: Parse error on the line " + std::to_string(line) + " column " +
         std::to_string(column) + " near \"" + near + "\"" + why + "\n";
}

template <class T>
std::shared_ptr<T> at(quor::andl::ElementList<T> const& list, std::size_t i) {
  auto it = list.begin();
  // std::advance walks i nodes without checking, so i must be below the list's size.
  std::advance(it, i);
  return *it;
}

}  // namespace quor::andl::test
