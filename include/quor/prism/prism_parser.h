#pragma once
// The reader of PRISM models: the continuous-time subset of the PRISM
// modelling language, read into a stochastic net.

#include <quor/andl/andl_builder.h>

#include <string>

namespace quor::prism {

// Reads PRISM files into a builder it does not own. A "ctmc" model of
// constants and modules with integer variables and guarded, rated commands
// becomes a net of class SPN named "prism": constants become net constants,
// variables places, every alternative of a command a transition; commands
// that share a label across modules fire together as one transition per
// combination, at the product of their rates; a module declared by
// renaming another is a copy with the names replaced. Reward structures
// are skipped. Other model types and constructs (labels, formulas, globals,
// boolean values, "!", "|", "!=", several initial states) are refused with a
// message naming the construct.
//
// Constants and places reach the builder as they are declared, transitions
// only once the whole text has been read.
//
// The grammar keeps its state in process-wide variables: one PRISM text is
// read at a time, and a builder operation must not start another PRISM
// parse. Each parse starts from a fresh scanner and grammar state, whatever
// the previous one left behind.
//
// Unlabelled commands are numbered after the transitions the net already
// holds, which only the net builder (quor::andl::simple_net_builder) can
// tell; with another builder they count the transitions this reader made.
class parser {
 public:
  explicit parser(quor::andl::builder* b) : builder_(b) {}
  virtual ~parser();

  // True when the whole text was accepted and built. False when the file
  // cannot be opened (nothing is printed or built then), or when an error
  // (syntax, an unsupported construct, a name the builder refuses) ended the
  // parse: its text and a line feed are written on standard error, and the
  // constants and places added to the builder before the error stay there,
  // without transitions and without the net's class and name.
  bool parse(std::string file);

 private:
  quor::andl::builder* builder_;
};

}  // namespace quor::prism
