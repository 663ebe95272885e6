#pragma once
// The working function builder: assembles a function graph on a node list
// and resolves names against a registry while it builds.
//
// Node list discipline: in parse mode a new node goes to the front (the list
// is a stack, the front its top); otherwise to the back (a queue, so a leaf
// pushed and fetched with getFunction comes straight back). Operations take
// their operands from the front; getFunction takes the back node.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <quor/functions/builder/abstract_function_builder.h>
#include <quor/functions/rfdags.h>

namespace quor::functions {

class FunctionRegistry;

class SIMFunctionBuilder : public AbstractFunctionBuilder {
 public:
  // No finished subtree may nest more operations above a leaf, or hold more
  // nodes, than this; the depth is the nesting every grammar allows
  // (quor::aux::kMaxNesting). Such graphs are refused with a ParseException
  // while they are built, so that nothing downstream walks a graph deep
  // enough to exhaust the call stack, and nested template calls that double
  // their arguments cannot grow without bound.
  static constexpr unsigned kMaxDepth = 10000;
  static constexpr unsigned kMaxNodes = 1u << 20;

  struct Shape {
    unsigned depth;      // levels, a leaf counting 1
    std::uint64_t size;  // nodes
  };

  // `registry` is not owned and must outlive the builder.
  explicit SIMFunctionBuilder(FunctionRegistry& registry);
  explicit SIMFunctionBuilder(FunctionRegistry* registry);
  ~SIMFunctionBuilder() override;

  Function* getFunction() override;
  void processFunctionTemplate(std::string const& name) override;
  void registerFunctionTemplate(Function* head, Function* body, bool overwrite) override;
  // The name of a template head, a lone identifier or a call whose
  // arguments are identifiers, with those identifiers in `params`: the
  // head registerFunctionTemplate takes. Any other head throws
  // InvalidFunctionNameException or InvalidParameterListException, as
  // registering it would.
  static std::string templateHead(Function const* head, std::vector<std::string>& params);
  Symbol::TType lastSymbol() override { return lastSymbol_; }

  Function* createConstantFunction(double x) override;
  Function* createImmediateFunction(double x) override;
  Function* createVariable(std::string const& name, bool) override;
  // Not supported: always throws quor::exc::Exc.
  void composeFunctions(std::vector<Function*>& functions, Symbol::TType kind) override;

  void processVariable(std::string const& name) override;
  void processReal(double x) override;
  void processInteger(int i) override;
  void processUnsigned(unsigned u) override;
  void processString(std::string const& text) override;
  void processRegex(std::string const& pattern) override;
  void createOperation(Symbol::TType kind) override;
  void reset() override;

  void processEnum(int i);
  void addNode(RFDAGS const& node);
  void createNaryOperation(Symbol::TType kind, unsigned n);
  void createLookupOperator(unsigned n);
  // Throws InvalidArgumentNumberException when fewer than n nodes are listed.
  void checkArgumentNumber(Symbol::TType kind, unsigned n);
  // Throws boost::regex_error for a pattern Boost.Regex rejects.
  void evaluateRegex(std::string const& pattern);

  // Number of finished subtrees on the node list.
  std::size_t nodeCount() const { return nodes_.size(); }

 private:
  struct Entry {
    RFDAGS node;
    Shape shape;
  };

  void push(RFDAGS&& node, Shape const& shape);
  RFDAGS popFront();

  std::list<Entry> nodes_;
  Symbol::TType lastSymbol_;
};

}  // namespace quor::functions
