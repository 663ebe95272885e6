#pragma once
// The integer values of a net's marking and arc texts, as the PNML and LoLA
// writers need them.
//
// Construction registers the net's functions (as templates) and the first
// values of its constants in the caller's registry, so that the texts may
// name the net's constants and call its functions; a name the registry
// already holds keeps its entry (constants bound on the command line win),
// and a function wins over a constant of its name. These registrations stay
// after the object is gone.
//
// A text is parsed with the function language, its registered names and
// templates substituted, computed, and truncated toward zero. Each distinct
// text is evaluated once until clear() is called.

#include <quor/andl/net.h>
#include <quor/functions/builder/simFunctionBuilder.h>
#include <quor/functions/parser/function_parser.h>

#include <exception>
#include <iostream>
#include <string>
#include <unordered_map>

namespace quor::functions {
class FunctionRegistry;
}

namespace quor::pnml {

class net_values {
 public:
  // The value of one text: `ok` false when the text names an identifier that
  // is neither registered nor a template parameter, or when its value lies
  // outside the 32-bit signed range; `problem` then says which.
  struct value {
    bool ok = false;
    int number = 0;
    std::string text;  // the decimal text of number
    std::string problem;
  };

  // Registers the net's functions and constants (see above). Errors of the
  // function language (a text that does not parse, a bad template head)
  // pass through; what was registered before them stays.
  net_values(quor::andl::Net const& net, quor::functions::FunctionRegistry& registry);
  net_values(net_values const&) = delete;
  net_values& operator=(net_values const&) = delete;

  // The value of `text`, evaluated on its first request since clear(). The
  // reference stays valid until clear() or the object's end. Errors of the
  // function language (a text that does not parse, a cyclic template, a
  // call with the wrong number of arguments, a failed computation) pass
  // through.
  value const& operator()(std::string const& text);

  // The error text for a value that is not ok: `what` (the element and
  // field, as "Place::output - marking_ of p"), the text, and the problem.
  static std::string failure(std::string const& what, std::string const& text, value const& v) {
    return what + " (" + text + ") " + v.problem + "!";
  }

  // Forgets the values, so that the next requests see the registry as it is.
  void clear() { cache_.clear(); }

 private:
  value evaluate(std::string const& text);

  quor::functions::FunctionRegistry& registry_;
  quor::functions::SIMFunctionBuilder builder_;
  quor::functions::BisonFunctionParser parser_;
  std::unordered_map<std::string, value> cache_;
};

// The stream entry of the PNML and LoLA writers: false without a net;
// otherwise forgets the values of earlier documents, runs `write(os, net,
// values)` and answers whether the stream is still good. An exception is
// reported (what() and a line feed on standard error) and passed on.
template <class Write>
bool writeEvaluated(std::ostream& os, quor::andl::Net const* net, net_values* values,
                    Write&& write) {
  if (net == nullptr || values == nullptr) return false;
  try {
    values->clear();
    write(os, *net, *values);
  } catch (std::exception const& e) {
    std::cerr << e.what() << "\n";
    throw;
  }
  return !os.fail();
}

}  // namespace quor::pnml
