// The option look-ups and the mass-action scaling of the quor program.

#include "main/main.h"

#include <quor/andl/net.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using quor::andl::CondType;
using quor::andl::Net;
using quor::andl::Transition;
using quor::andl::UpdateType;

// getCmdOption returns the very argv pointer after the first match, so pointers are compared, not
// text. A value that looks like an option is returned as it is.
TEST(CommandLine, OptionLookUp) {
  char prog[] = "quor", f[] = "-f", u[] = "-u", o[] = "-o", f2[] = "-f", other[] = "b.andl";
  char* argv[] = {prog, f, u, o, f2, other};
  char** end = std::end(argv);
  // The first -f matches, not the later one, so its value is "-u".
  EXPECT_EQ(getCmdOption(argv, end, "-f"), u);  // a value stays an option too
  EXPECT_TRUE(cmdOptionExists(argv, end, "-u"));
  EXPECT_EQ(getCmdOption(argv, end, "-o"), f2);
  EXPECT_EQ(getCmdOption(argv, end, "-c"), nullptr);
  EXPECT_FALSE(cmdOptionExists(argv, end, "-c"));
  // Matching is exact and case-sensitive: -F does not find -f.
  EXPECT_FALSE(cmdOptionExists(argv, end, "-F"));
  // Cutting the range before b.andl changes nothing, since the first -f still has its value inside
  // it.
  EXPECT_EQ(getCmdOption(argv, end - 1, "-f"), u);
  char* tail[] = {prog, o};
  // An option in the last place has no value and gives nullptr.
  EXPECT_EQ(getCmdOption(tail, std::end(tail), "-o"), nullptr);  // value missing
}

// optionError returns an empty string when the arguments are usable, else one message for the
// problem found.
TEST(CommandLine, OptionErrors) {
  struct Case {
    std::vector<std::string> args;  // after the program name
    std::string error;
  };
  // A value is taken whatever it looks like: in "-f -o" the -o is the file, yet it is still
  // checked as an option missing its value, and likewise for "-o -f".
  Case const cases[] = {
      {{"-f", "a.andl"}, ""},
      {{"-f", "a.andl", "-o", "b.andl", "-c", "k=1", "-u"}, ""},
      {{"-f", "-u"}, ""},  // the file "-u", and the flag
      {{"-f"}, "option -f needs a value: the file to read"},
      {{"-f", "a.andl", "-o"}, "option -o needs a value: the file to write"},
      {{"-f", "-o"}, "option -o needs a value: the file to write"},
      {{"-o", "b.andl", "-f", "a.andl", "-c"},
       "option -c needs a value: the constants, c1=value_1,c2=value_2,..."},
      {{"-v"}, "no net to read: name its file with -f (-h shows the options)"},
      {{"-o", "-f"}, "option -f needs a value: the file to read"},
  };
  for (auto const& c : cases) {
    // The words are held as strings whose data() gives the mutable char* an argv needs, so words
    // must outlive argv; line joins them for the failure message.
    std::vector<std::string> words{"quor"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    std::string line;
    for (auto& w : words) {
      argv.push_back(w.data());
      line += " " + w;
    }
    EXPECT_EQ(optionError(argv.data(), argv.data() + argv.size()), c.error) << line;
  }
}

// readFigure takes digits with at most one K, M or G, multiplying by 2^10, 2^20 or 2^30. A result
// past the uint64 maximum becomes that maximum, and zero or any other text is refused.
TEST(CommandLine, Figures) {
  std::uint64_t const top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    char const* text;
    bool taken;
    std::uint64_t value;
  };
  // For "17179869184G", 17179869184 is 2^34; times 2^30 that is 2^64, one past the maximum, so the
  // top is taken.
  Case const cases[] = {
      {"1", true, 1},
      {"200", true, 200},
      {"007", true, 7},
      {"5K", true, 5u << 10},
      {"200M", true, 200u << 20},
      {"3G", true, std::uint64_t{3} << 30},
      {"18446744073709551615", true, top},
      // Past the top: the top, not a figure wrapped round.
      {"18446744073709551616", true, top},
      {"99999999999999999999999999", true, top},
      {"17179869184G", true, top},
      {"18446744073709551615K", true, top},
      // Nothing but digits and one unit.
      {"", false, 0},
      {"0", false, 0},
      {"0K", false, 0},
      {"K", false, 0},
      {"-5", false, 0},
      {" -5", false, 0},
      {"+5M", false, 0},
      {" 200M", false, 0},
      {"200M ", false, 0},
      {"200 M", false, 0},
      {"200m", false, 0},
      {"200MB", false, 0},
      {"200KM", false, 0},
      {"2.5G", false, 0},
      {"0x10", false, 0},
      {"1e6", false, 0},
      {"\t5", false, 0},
  };
  for (Case const& c : cases) {
    // The value starts at 12345 so a refusal can be seen to leave it untouched.
    std::uint64_t value = 12345;
    EXPECT_EQ(readFigure(c.text, value), c.taken) << '"' << c.text << '"';
    EXPECT_EQ(value, c.taken ? c.value : 12345u) << '"' << c.text << '"';
  }
}

// shownFigure writes each control byte, DEL and byte above 127 as \x and two upper-case hex
// digits. Printable characters, quotes and backslashes stay as they are: "\r\n" becomes \x0D\x0A.
TEST(ShownFigure, ShowsEveryByteThatWouldNotShowAsHex) {
  struct Case {
    char const* text;
    char const* shown;
  };
  Case const cases[] = {
      {"200M", "200M"},
      {"", ""},
      {"200M\n", "200M\\x0A"},
      {"\r\n", "\\x0D\\x0A"},
      {"5\t5", "5\\x095"},
      {"\x7f", "\\x7F"},
      {"5M\xc3\xa9", "5M\\xC3\\xA9"},
      {"a \"b\" \\x", "a \"b\" \\x"},
  };
  for (Case const& c : cases) EXPECT_EQ(shownFigure(c.text), c.shown) << '"' << c.text << '"';
}

// Builds a stochastic transition with an empty guard, the given rate and two fresh empty lists
// released to it.
std::shared_ptr<Transition> transition(std::string name, std::string rate) {
  // The transition takes ownership of both lists.
  return std::make_shared<Transition>(quor::andl::TrType::STOCHASTIC, name, "",
                                      std::make_unique<quor::andl::ConditionList>().release(),
                                      std::make_unique<quor::andl::UpdateList>().release(), rate);
}

// Adds a condition on place p with the given type and value.
void condition(Transition& t, CondType type, std::string value) {
  auto c = std::make_shared<quor::andl::Condition>();
  c->type_ = type;
  c->place_ = "p";
  c->value_ = value;
  t.conditions_->push_back(c);
}

// Flattens each constant into name|group|type|values for comparison; any type other than DOUBLE
// shows as int.
std::vector<std::string> constantTexts(Net const& net) {
  std::vector<std::string> out;
  for (auto const& c : *net.constants_) {
    std::string s = c->name_ + "|" + c->group_ + "|" +
                    (c->type_ == quor::andl::ConstantType::DOUBLE ? "double" : "int");
    for (auto const& v : c->values_) s += "|" + v;
    out.push_back(s);
  }
  return out;
}

TEST(Scaling, FactorsByConsumedMultiplicities) {
  auto net = std::make_shared<Net>();
  auto add = [&](std::shared_ptr<Transition> t) {
    net->transitions_->push_back(t);
    return t;
  };
  // A single consumed multiplicity written exactly 1 gets no factor, and no constant or function
  // is added for it.
  add(transition("one", "MassAction(k)"))->addUpdate("p", "1", UpdateType::DECREASE);
  // 1.0 is not the text 1, so this transition is scaled with sf_1(V,1.0).
  add(transition("oneDotZero", "MassAction(k)"))->addUpdate("p", "1.0", UpdateType::DECREASE);
  // Only the first MassAction of the rate takes the factor.
  auto pair = add(transition("pair", "2*MassAction(k)+MassAction(k)"));
  pair->addUpdate("p", "1", UpdateType::DECREASE);
  pair->addUpdate("q", "1", UpdateType::DECREASE);
  // Only EQUAL and GREATER_EQUAL conditions and DECREASE updates count, and
  // conditions come first whatever the order of the arcs.
  auto mixed = add(transition("mixed", "k*p"));
  mixed->addUpdate("p", "3", UpdateType::DECREASE);
  mixed->addUpdate("q", "4", UpdateType::INCREASE);
  mixed->addUpdate("r", "5", UpdateType::ASSIGN);
  condition(*mixed, CondType::NONE, "");
  condition(*mixed, CondType::LESS, "6");
  condition(*mixed, CondType::GREATER_EQUAL, "2");
  condition(*mixed, CondType::EQUAL, "n");
  // Null entries in either list are skipped.
  mixed->conditions_->push_back(nullptr);
  mixed->updates_->push_back(nullptr);
  // Only INCREASE updates: nothing is consumed, so there is no factor.
  add(transition("none", "MassAction(k)"))->addUpdate("p", "1", UpdateType::INCREASE);
  net->transitions_->push_back(nullptr);
  // Null lists count as no arcs, so there is no factor.
  add(std::make_shared<Transition>(quor::andl::TrType::STOCHASTIC, "bare", "", nullptr, nullptr,
                                   "MassAction(k)"));

  addScalingFactors(net);

  std::vector<std::string> rates;
  for (auto const& t : *net->transitions_)
    if (t) rates.push_back(t->function_);
  EXPECT_EQ(rates, (std::vector<std::string>{"MassAction(k)", "MassAction(sf_oneDotZero*k)",
                                             "2*MassAction(sf_pair*k)+MassAction(k)", "k*p",
                                             "MassAction(k)", "MassAction(k)"}));
  // V is added once, as a double of group scaling without a value, ahead of the factors.
  EXPECT_EQ(constantTexts(*net),
            (std::vector<std::string>{
                "V|scaling|double", "sf_oneDotZero|scaling|double|sf_1(V,1.0)",
                "sf_pair|scaling|double|sf_2(V,1,1)", "sf_mixed|scaling|double|sf_3(V,2,n,3)"}));

  std::vector<std::string> functions;
  for (auto const& f : *net->functions_)
    functions.push_back(f->name_ + "(" + f->params_ + ") = " + f->body_);
  // Functions sf_1 to sf_3 are added, up to the largest count of consumed arcs. Each builds on the
  // one before, e.g. sf_2 scales sf_1(v,e1) by e1/(max(e1,e2)*binomial(v,e2)).
  EXPECT_EQ(functions,
            (std::vector<std::string>{
                "sf_1(v,e1) = v/(e1*binomial(v,e1))",
                "sf_2(v,e1,e2) = sf_1(v,e1)*e1/(max(e1,e2)*binomial(v,e2))",
                "sf_3(v,e1,e2,e3) = sf_2(v,e1,e2)*max(e1,e2)/(max(e1,e2,e3)*binomial(v,e3))",
            }));
}

// Four consumed arcs need sf_4, so four functions are made, sf_1 to sf_4.
TEST(Scaling, FourthFunctionAndRepeatedCalls) {
  auto net = std::make_shared<Net>();
  auto t = transition("t", "MassAction(k)");
  for (char const* p : {"a", "b", "c", "d"}) t->addUpdate(p, "1", UpdateType::DECREASE);
  net->transitions_->push_back(t);
  addScalingFactors(net);
  ASSERT_EQ(net->functions_->size(), 4u);
  EXPECT_EQ(net->functions_->back()->params_, "v,e1,e2,e3,e4");
  EXPECT_EQ(net->functions_->back()->body_,
            "sf_3(v,e1,e2,e3)*max(e1,e2,e3)/(max(e1,e2,e3,e4)*binomial(v,e4))");
  // A second call finds everything it adds made already: the net stays
  // as it is, its rate scaled once.
  addScalingFactors(net);
  EXPECT_EQ(net->functions_->size(), 4u);
  EXPECT_EQ(constantTexts(*net),
            (std::vector<std::string>{"V|scaling|double", "sf_t|scaling|double|sf_4(V,1,1,1,1)"}));
  EXPECT_EQ(t->function_, "MassAction(sf_t*k)");
}

// A net that defines a name -a adds: its constant V is the volume its user
// gave and stays; a definition made as -a makes it (a net scaled before,
// and read back with other blanks) stays one; any other is refused before
// the net changes, naming it and, where known, its line.
TEST(Scaling, NamesTheNetDefinesAlready) {
  // The message of the refusal; empty when the net is scaled.
  auto const refusal = [](std::shared_ptr<Net> const& net) -> std::string {
    // Runs the scaling and turns a thrown Exc into its message; an empty string means the net was
    // scaled.
    try {
      addScalingFactors(net);
    } catch (quor::exc::Exc const& e) {
      return e.getMsg();
    }
    return "";
  };
  struct Case {
    char const* what;
    std::vector<std::pair<std::string, std::string>> functions;  // name, "params=body"
    std::vector<std::pair<std::string, std::string>> constants;  // name, value ("" none)
    std::string error;
    std::vector<std::string> constantsAfter;
  };
  Case const cases[] = {
      {"the net's volume",
       {},
       {{"V", "3"}},
       "",
       {"V|all|double|3", "sf_t|scaling|double|sf_1(V,2)"}},
      {"scaled before, blanks aside",
       {{"sf_1", "v, e1=v / (e1 * binomial(v, e1))"}},
       {{"V", ""}, {"sf_t", "sf_1(V, 2)"}},
       "",
       {"V|all|double", "sf_t|all|double|sf_1(V, 2)"}},
      {"a function of another body",
       {{"sf_1", "v,e1=v"}},
       {},
       "-a adds the function sf_1, which the net defines at line 7",
       {}},
      {"a constant named like a function",
       {},
       {{"sf_1", "1"}},
       "-a adds the function sf_1, which the net defines as a constant at line 7",
       {}},
      {"a function named V",
       {{"V", "x=x"}},
       {},
       "-a adds the constant V, which the net defines as a function at line 7",
       {}},
      {"a factor of another value",
       {},
       {{"sf_t", "2"}},
       "-a adds the constant sf_t, which the net defines at line 7",
       {}},
      {"a factor that is a function",
       {{"sf_t", "=1"}},
       {},
       "-a adds the constant sf_t, which the net defines as a function at line 7",
       {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = std::make_shared<Net>();
    auto t = transition("t", "MassAction(k)");
    t->addUpdate("p", "2", UpdateType::DECREASE);
    net->transitions_->push_back(t);
    for (auto const& [name, text] : c.functions) {
      auto f = std::make_shared<quor::andl::Function>();
      f->name_ = name;
      // The text is split at its first '=': "x=x" gives parameter x and body x, and "=1" gives no
      // parameters.
      f->params_ = text.substr(0, text.find('='));
      f->body_ = text.substr(text.find('=') + 1);
      f->line_ = 7;
      net->functions_->push_back(f);
    }
    for (auto const& [name, value] : c.constants) {
      auto k = std::make_shared<quor::andl::Constant>();
      k->name_ = name;
      k->type_ = quor::andl::ConstantType::DOUBLE;
      k->group_ = "all";
      // An empty value stands for a constant without values.
      if (!value.empty()) k->values_.push_back(value);
      k->line_ = 7;
      net->constants_->push_back(k);
    }
    // This snapshot lets a refusal be shown to leave constants, functions and the rate unchanged.
    std::vector<std::string> const before = constantTexts(*net);
    EXPECT_EQ(refusal(net), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(constantTexts(*net), c.constantsAfter);
      // On success there is one function: sf_1 is either added or, when the net has it already,
      // kept without a second copy.
      EXPECT_EQ(net->functions_->size(), 1u);
      EXPECT_EQ(t->function_, "MassAction(sf_t*k)");
    } else {
      EXPECT_EQ(constantTexts(*net), before);
      EXPECT_EQ(net->functions_->size(), c.functions.size());
      EXPECT_EQ(t->function_, "MassAction(k)");
    }
  }
  // Where the line is not known (a net not read from a text), none is named.
  auto net = std::make_shared<Net>();
  auto f = std::make_shared<quor::andl::Function>();
  f->name_ = "V";
  net->functions_->push_back(f);
  // This Function is made without setting line_, so the message stops after "as a function".
  EXPECT_EQ(refusal(net), "-a adds the constant V, which the net defines as a function");
}

// A reset transition list is treated like an empty one: only V is added, and no functions.
TEST(Scaling, NetWithoutTransitionsGetsOnlyV) {
  for (bool withList : {true, false}) {
    auto net = std::make_shared<Net>();
    if (!withList) net->transitions_.reset();
    addScalingFactors(net);
    EXPECT_TRUE(net->functions_->empty());
    EXPECT_EQ(constantTexts(*net), (std::vector<std::string>{"V|scaling|double"}));
  }
}

}  // namespace
