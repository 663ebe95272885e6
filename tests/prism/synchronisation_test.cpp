// Commands that share a label across modules fire together, and modules
// declared by renaming are copies of others.

#include <string>
#include <vector>

#include "prism_test_util.h"

namespace quor::prism::test {
namespace {

using Calls = std::vector<std::string>;

// One transition per choice of one alternative of one command in every
// module with the label, the last module's choice turning fastest: guards
// and updates joined in module order, rates multiplied. The transitions
// stand where the label's last command stands.
TEST(PrismSynchronisation, ProductOfTheModulesCommands) {
  EXPECT_EQ(transitions("ctmc\n"
                        "module a x : [0..2];\n"
                        "  [go] x<2 -> r : (x'=x+1);\n"
                        "  [] x>0 -> 1 : (x'=x-1);\n"
                        "endmodule\n"
                        "module b y : [0..2];\n"
                        "  [] y<2 -> 1 : (y'=y+1);\n"
                        "  [go] y>0 -> 2*s : (y'=y-1) + 3 : (y'=0);\n"
                        "  [go] y=0 -> (y'=2);\n"
                        "  [] y=2 -> true;\n"
                        "endmodule\n"),
            (Calls{
                "T_0 [x>=(0)+1] [x-1] 1",
                "T_1 [y<2] [y+1] 1",
                "go_0 [x<2 & y>=(0)+1] [x+1 & y-1] r*(2*s)",
                "go_1 [x<2 & y>=(0)+1] [x+1 & y=0] r*3",
                "go_2 [x<2 & y=0] [x+1 & y=2] r",
                "T_5 [y=2] [] 1",
            }));
}

// Rates of 1, written or not, leave the product as it is; a label that one
// module alone uses numbers its commands as before.
TEST(PrismSynchronisation, ThreeModulesAndLabelsOfOneModule) {
  EXPECT_EQ(transitions("ctmc "
                        "module a [s] true -> 1 : (x'=1); [t] x=0 -> (x'=0); endmodule "
                        "module b [s] y=1 -> k : (y'=1); [] true -> true; endmodule "
                        "module c [s] true -> (z'=1) & (w'=z); [u] true -> 2 : true; "
                        "[u] true -> true + 3 : true; endmodule"),
            (Calls{"t_0 [x=0] [x=0] 1", "T_1 [] [] 1", "s_0 [y=1] [x=1 & y=1 & z=1 & w=z] k",
                   "u_0 [] [] 2", "u_1 [] [] 1", "u_2 [] [] 3"}));
  EXPECT_EQ(transitions("ctmc module a [s] true -> 1 : true; endmodule "
                        "module b [s] true -> (1) : true; endmodule "
                        "module c [s] true -> a+b : true; endmodule "
                        "module d [s] true -> (a)*(b) : true; endmodule"),
            (Calls{"s_0 [] [] (1)*(a+b)*((a)*(b))"}));
}

// Every transition of one command shares the command's Condition objects.
TEST(PrismSynchronisation, TransitionsShareTheirCommandsConditions) {
  RecordingBuilder b;
  ASSERT_TRUE(readInto(b,
                       "ctmc module a [go] x=0 -> 1 : true; endmodule "
                       "module b [go] y=0 -> 1 : true + 2 : true; endmodule")
                  .ok);
  auto const& ts = *b.get()->transitions_;
  ASSERT_EQ(ts.size(), 2u);
  auto const& c0 = *ts.front()->conditions_;
  auto const& c1 = *ts.back()->conditions_;
  ASSERT_EQ(c0.size(), 2u);
  ASSERT_EQ(c1.size(), 2u);
  EXPECT_EQ(c0.front(), c1.front());
  EXPECT_EQ(c0.back(), c1.back());
  EXPECT_NE(ts.front()->updates_.get(), ts.back()->updates_.get());
}

// Each module updates its own variables: two modules that update one
// variable in one step have no single meaning.
TEST(PrismSynchronisation, ModulesUpdatingOneVariableAreRefused) {
  expectRefused({
      {"ctmc module a [s] true -> (x'=1); endmodule\nmodule b [s] true -> (x'=2) & (y'=1); "
       "endmodule",
       2, 11, "s", "commands labelled s in modules a and b both update x"},
      // A renamed module's commands are shown at its declaration.
      {"ctmc module a [s] true -> (x'=1); endmodule\nmodule b = a [y = z] endmodule", 2, 30,
       "endmodule", "commands labelled s in modules a and b both update x"},
      // Of several clashes, the first module that clashes is named, with
      // the first module before it that it clashes with, whichever of its
      // variables comes first.
      {"ctmc module a [s] true -> (x'=1); endmodule\nmodule b [s] true -> (y'=1); endmodule\n"
       "module c [s] true -> (y'=2); endmodule\nmodule d [s] true -> (x'=2); endmodule",
       3, 11, "s", "commands labelled s in modules b and c both update y"},
      {"ctmc module a [s] true -> (x'=1); endmodule\nmodule b [s] true -> (y'=1); endmodule\n"
       "module c [s] true -> 1 : (y'=2) + 1 : (x'=2); endmodule",
       3, 11, "s", "commands labelled s in modules a and c both update x"},
  });
  // One module's alternatives may update one variable: they never fire
  // together.
  EXPECT_EQ(transitions("ctmc module a [s] true -> 1 : (x'=1) + 1 : (x'=2); endmodule "
                        "module b [s] true -> (y'=1); endmodule"),
            (Calls{"s_0 [] [x=1 & y=1] 1", "s_1 [] [x=2 & y=1] 1"}));
}

// The synchronised transitions of a text are bounded: their number is a
// product of numbers of commands.
TEST(PrismSynchronisation, ProductsBeyondTheBoundAreRefused) {
  auto module = [](std::string const& name, std::string const& label, int commands) {
    std::string out = "module " + name + "\n";
    for (int i = 0; i < commands; ++i) out += "[" + label + "] true -> true;\n";
    return out + "endmodule\n";
  };
  Read one = read("ctmc\n" + module("a", "s", 400) + module("b", "s", 251));
  EXPECT_FALSE(one.ok);
  EXPECT_EQ(withoutOrigin(one.err),
            parseError(655, 2, "s",
                       "synchronisation on s makes more than 100000 synchronised transitions "
                       "in all"));

  // 400 * 250 is just within the bound, which counts all labels together.
  RecordingBuilder b;
  Read within = readInto(b, "ctmc\n" + module("a", "s", 400) + module("b", "s", 250));
  EXPECT_TRUE(within.ok) << within.err;
  EXPECT_EQ(b.get()->transitions_->size(), 100000u);
  Read two = read("ctmc\n" + module("a", "s", 400) + module("b", "s", 250) + module("c", "t", 1) +
                  module("d", "t", 1));
  EXPECT_FALSE(two.ok);
  EXPECT_EQ(withoutOrigin(two.err),
            parseError(660, 2, "t",
                       "synchronisation on t makes more than 100000 synchronised transitions "
                       "in all"));
}

// A renamed module is a copy in which names are replaced all at once, in
// variables, labels and expressions; its places are added where it is
// declared, its commands take part where it is declared.
TEST(PrismRenaming, CopiesWithNamesReplaced) {
  Read r = read(
      "ctmc\n"
      "const int N = 2;\n"
      "module a x : [0..N] init N; [go] y=0 -> N*x : (x'=y); [] x>0 -> 1 : (x'=x-1); endmodule\n"
      "const int M = 3;\n"
      "module b = a [x=y, y=x, N=M] endmodule\n"
      "module c = b [y=z, go=stop] endmodule\n");
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.calls, (Calls{
                         "constant int N = 2 @all",
                         "place x = N",
                         "constant int M = 3 @all",
                         "place y = M",
                         "place z = M",
                         "transition T_0 [x>=(0)+1] [x-1] 1",
                         "transition go_0 [y=0 & x=0] [x=y & y=x] (N*x)*(M*y)",
                         "transition T_2 [y>=(0)+1] [y-1] 1",
                         "transition stop_0 [x=0] [z=x] M*z",
                         "transition T_4 [z>=(0)+1] [z-1] 1",
                         "type 2",
                         "name prism",
                     }));
}

TEST(PrismRenaming, Refusals) {
  expectRefused({
      {"ctmc\nmodule m2 = m1 [x = y] endmodule", 2, 14, "m1",
       "no module m1 is declared before this renaming"},
      {"ctmc module m2 = m1 [x = y] endmodule module m1 endmodule", 1, 19, "m1",
       "no module m1 is declared before this renaming"},
      {"ctmc module m endmodule module m endmodule module n = m [x = y] endmodule", 1, 55, "m",
       "module m is declared more than once"},
      {"ctmc module m endmodule module n = m [x = y, x = z] endmodule", 1, 46, "x",
       "x is renamed twice"},
  });
  // Copies are bounded, since a short declaration copies a whole module.
  std::string text = "ctmc\nmodule m\n";
  for (int i = 0; i < 1000; ++i) text += "[] true -> true;\n";
  text += "endmodule\n";
  for (int i = 1; i <= 101; ++i) text += "module m" + std::to_string(i) + " = m [x=y] endmodule\n";
  Read many = read(text);
  EXPECT_FALSE(many.ok);
  EXPECT_EQ(withoutOrigin(many.err),
            parseError(1104, 31, "endmodule",
                       "module renaming copies more than 100000 variables and commands in all"));

  // A copy's variables must be renamed, or its places clash.
  Read r = read("ctmc module a x : int; endmodule module b = a [y = z] endmodule");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(withoutOrigin(r.err), "Parse exception: non unique identifier: x\n");
}

}  // namespace
}  // namespace quor::prism::test
