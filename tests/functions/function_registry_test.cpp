// The function registry, its entries and the binomial coefficient.

#include <gtest/gtest.h>

#include <sstream>

#include <quor/functions/function_registry.h>

#include "functions/functions_fixture.h"

namespace {

using namespace functions_test;

// A function that reports its own destruction.
class Tracked : public qf::SimulatorFunction {
 public:
  // Bumps the shared counter in its destructor, so the test can count how many functions the
  // registry has destroyed. The counter is not owned and must outlive every Tracked.
  Tracked(double v, int* deaths) : qf::SimulatorFunction(v), deaths_(deaths) {}
  ~Tracked() override { ++*deaths_; }

 private:
  int* deaths_;
};

// Renders an entry through its stream operator, as the registry text would show it.
std::string printed(qf::FunctionRegistryEntry const& e) {
  std::ostringstream os;
  os << e;
  return os.str();
}

// Lookup is case-sensitive: "K" misses "k". Registering under a taken name replaces the entry and
// destroys the old function, so deaths goes from 0 to 1.
TEST(CoreRegistry, RegisterLookUpReplace) {
  int deaths = 0;
  qf::FunctionRegistry r;
  r.registerFunction("k", new Tracked(1, &deaths));
  ASSERT_NE(r.lookUpFunction("k"), nullptr);
  EXPECT_EQ(r.lookUpFunction("K"), nullptr);
  EXPECT_EQ(r.lookUpFunction("k")->function()->getValue(), 1.0);

  r.registerFunction("k", new Tracked(2, &deaths));
  EXPECT_EQ(deaths, 1);  // the replaced entry took its function along
  EXPECT_EQ(r.lookUpFunction("k")->function()->getValue(), 2.0);

  // An entry held elsewhere outlives its replacement.
  auto held = r.functions().at("k");
  // `held` shares the entry for value 2, so replacing it destroys nothing. Resetting the last
  // holder then destroys it, and deaths goes to 2.
  r.registerFunction("k", new Tracked(3, &deaths));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(held->function()->getValue(), 2.0);
  held.reset();
  EXPECT_EQ(deaths, 2);

  // Removing an unknown name does nothing and does not throw. Removing "k" destroys function 3, so
  // deaths is 3.
  r.removeFunction("unknown");
  r.removeFunction("k");
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(r.lookUpFunction("k"), nullptr);

  r.registerFunction("a", new Tracked(4, &deaths));
  r.registerFunction("b", new Tracked(5, &deaths));
  // clear destroys both remaining functions (4 and 5), so deaths goes from 3 to 5.
  r.clear();
  EXPECT_EQ(deaths, 5);
  {
    // The registry's destructor destroys whatever is still registered, so deaths reaches 6.
    qf::FunctionRegistry scoped;
    scoped.registerFunction("c", new Tracked(6, &deaths));
  }
  EXPECT_EQ(deaths, 6);
}

// Names come out in byte order: 'B' (0x42) < '_' (0x5F) < 'a' (0x61) < 'b' (0x62), hence "B_ab".
TEST(CoreRegistry, NamesAreOrderedBytewise) {
  qf::FunctionRegistry r;
  for (const char* n : {"b", "B", "a", "_"}) r.registerFunction(n, new qf::SimulatorFunction(1.0));
  std::string order;
  for (auto const& [name, entry] : r.functions()) order += name;
  EXPECT_EQ(order, "B_ab");
}

// An entry prints as its parameter list in parentheses, then " = ", then the body. With no
// parameters this gives "()", and a constant body prints without parentheses, as "5".
TEST(CoreRegistry, EntryPrint) {
  qf::FunctionRegistryEntry tmpl(new qf::SimulatorFunction(op(S::ADD, {id("x"), id("y")})),
                                 {"x", "y"});
  EXPECT_EQ(printed(tmpl), "(x, y) = (x + y)");
  qf::FunctionRegistryEntry constant(new qf::SimulatorFunction(5.0), {});
  EXPECT_EQ(printed(constant), "() = 5");
}

// Copying clones the function: the pointers differ, and destroying the original (deaths 1) leaves
// the copy computing 7 with its own parameter list.
TEST(CoreRegistry, EntryCopyOwnsItsOwnFunction) {
  int deaths = 0;
  auto original = std::make_unique<qf::FunctionRegistryEntry>(new Tracked(7, &deaths),
                                                              std::vector<std::string>{"p"});
  qf::FunctionRegistryEntry copy(*original);
  EXPECT_NE(copy.function(), original->function());
  original.reset();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(copy.function()->getValue(), 7.0);
  EXPECT_EQ(copy.params(), std::vector<std::string>{"p"});
}

// Covers k > n giving 0, and k = 0 or k = n giving 1. For 60 choose 30 the result still fits in 64
// bits. With n = 2^32 − 1, k = 1 and k = n − 1 must both give n.
TEST(CoreRegistry, BinomialCoefficient) {
  struct {
    unsigned n, k;
    std::uint64_t r;
  } cases[] = {{5, 2, 10},
               {5, 0, 1},
               {5, 5, 1},
               {5, 4, 5},
               {3, 5, 0},
               {0, 0, 1},
               {7, 1, 7},
               {10, 3, 120},
               {6, 3, 20},
               {52, 5, 2598960},
               {60, 30, 118264581564861424ull},
               {4294967295u, 1, 4294967295u},
               {4294967295u, 4294967294u, 4294967295u}};
  // n and k are streamed so a failing case can be identified.
  for (auto const& c : cases)
    EXPECT_EQ(qf::binominal_coefficient(c.n, c.k), c.r) << c.n << " " << c.k;
}

}  // namespace

namespace {

using namespace functions_test;

// Calls the base Function::copy explicitly, bypassing the override, and checks the result still
// computes 2 * 3 = 6.
TEST(CoreRegistry, DefaultCopyGoesThroughAFreshArgument) {
  qf::SimulatorFunction f(op(S::MUL, {val(2), val(3)}));
  // Fills the auxiliary table so the copy has something it could carry over.
  f.SetValues({1, 2, 3});
  std::unique_ptr<qf::Function> c(f.Function::copy());
  EXPECT_EQ(c->compute(nullptr, 0), 6.0);
  // Unlike the structural copy, it starts without the auxiliary table.
  EXPECT_TRUE(dynamic_cast<qf::SimulatorFunction&>(*c).auxValues().empty());
}

}  // namespace
