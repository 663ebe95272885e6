#pragma once
// A reader of LoLA's low-level net text, for the tests: it parses what the
// LoLA writer wrote and reports the first place where the text leaves the
// grammar.
//
//     net        := [ "PLACE" names ";" "MARKING" entries ";" ] transition*
//     transition := "TRANSITION" name "CONSUME" entries ";" "PRODUCE" entries ";"
//     names      := name { "," name }
//     entries    := [ entry { "," entry } ]
//     entry      := name ":" number
//
// A name is a run of characters other than blanks and , ; : ( ) { }; the
// keywords are no names. Every place named in a marking or an arc must be
// declared, and no place is declared twice.

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quor::lola::test {

struct LolaNet {
  std::vector<std::string> places;
  std::map<std::string, unsigned long> marking;
  struct Transition {
    std::string name;
    std::vector<std::pair<std::string, unsigned long>> consume, produce;
  };
  std::vector<Transition> transitions;
  std::string error;  // "line N: what"; empty when the text is a net
};

class LolaChecker {
 public:
  explicit LolaChecker(std::string const& text) : text_(text) {}

  LolaNet run() {
    try {
      next();
      if (token_ == "PLACE") {
        next();
        do {
          std::string const p = name();
          if (!declared_.insert(p).second) fail("place " + p + " declared twice");
          net_.places.push_back(p);
        } while (accept(","));
        expect(";");
        expect("MARKING");
        for (auto const& e : entries()) {
          if (net_.marking.count(e.first)) fail("place " + e.first + " marked twice");
          net_.marking[e.first] = e.second;
        }
        expect(";");
      }
      while (token_ == "TRANSITION") {
        next();
        LolaNet::Transition t;
        t.name = name();
        expect("CONSUME");
        t.consume = entries();
        expect(";");
        expect("PRODUCE");
        t.produce = entries();
        expect(";");
        net_.transitions.push_back(std::move(t));
      }
      if (!token_.empty()) fail("unexpected " + token_);
    } catch (std::string const& error) {
      net_.error = error;
    }
    return net_;
  }

 private:
  static bool isSeparator(char c) {
    return c == ',' || c == ';' || c == ':' || c == '(' || c == ')' || c == '{' || c == '}';
  }

  void next() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
    if (at_ == text_.size()) {
      token_.clear();
      return;
    }
    std::size_t const start = at_;
    if (isSeparator(text_[at_])) {
      ++at_;
    } else {
      while (at_ < text_.size() && !isSeparator(text_[at_]) &&
             !std::isspace(static_cast<unsigned char>(text_[at_])))
        ++at_;
    }
    token_ = text_.substr(start, at_ - start);
  }

  [[noreturn]] void fail(std::string const& what) const {
    throw "line " + std::to_string(line_) + ": " + what;
  }

  bool accept(std::string const& t) {
    if (token_ != t) return false;
    next();
    return true;
  }

  void expect(std::string const& t) {
    if (!accept(t)) fail("expected " + t + ", found '" + token_ + "'");
  }

  std::string name() {
    static std::set<std::string> const keywords = {"PLACE", "MARKING", "TRANSITION", "CONSUME",
                                                   "PRODUCE"};
    if (token_.empty() || isSeparator(token_[0]) || keywords.count(token_))
      fail("expected a name, found '" + token_ + "'");
    std::string n = token_;
    next();
    return n;
  }

  std::vector<std::pair<std::string, unsigned long>> entries() {
    std::vector<std::pair<std::string, unsigned long>> out;
    if (token_ == ";") return out;
    do {
      std::string const p = name();
      if (!declared_.count(p)) fail("place " + p + " is not declared");
      expect(":");
      if (token_.empty() || token_.find_first_not_of("0123456789") != std::string::npos)
        fail("expected a number, found '" + token_ + "'");
      out.emplace_back(p, std::stoul(token_));
      next();
    } while (accept(","));
    return out;
  }

  std::string const& text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::string token_;
  std::set<std::string> declared_;
  LolaNet net_;
};

inline LolaNet checkLola(std::string const& text) { return LolaChecker(text).run(); }

}  // namespace quor::lola::test
