// The PNML reader: document structure, declarations and terms of symmetric
// nets, and its errors.

#include "pnml_test_util.h"
#include "support/small_stack.h"

#include <quor/auxi/auxi.h>

namespace quor::pnml::test {
namespace {

using quor::andl::ColorsetType;
using quor::andl::Net;
using quor::andl::NetType;

// "name marking" for every place, in order.
std::string places(Net const& net) {
  // Joins "name marking" for each place with "; "; a net without places gives "". Two places p
  // marked 3 and q marked 0 give "p 3; q 0".
  std::string s;
  for (auto const& p : *net.places_) s += (s.empty() ? "" : "; ") + p->name_ + " " + p->marking_;
  return s;
}

// "t: -p 1, +q 2" for every transition, in order: its updates.
std::string arcs(Net const& net) {
  // Each transition contributes "name:" and then its updates as op, place and value. The first is
  // preceded by a space, the others by ", ", so a transition without updates gives only "t:".
  // Transitions are separated by "; ".
  std::string s;
  for (auto const& t : *net.transitions_) {
    s += (s.empty() ? "" : "; ") + t->name_ + ":";
    std::string sep = " ";
    for (auto const& u : *t->updates_) {
      s += sep + u->op_ + u->place_ + " " + u->value_;
      sep = ", ";
    }
  }
  return s;
}

// A place element whose name text equals its id. The initialMarking label is left out for an empty
// marking, so place("q") has none, which the reader turns into marking 0.
std::string place(std::string const& id, std::string const& marking = "") {
  return "<place id=\"" + id + "\"><name><text>" + id + "</text></name>" +
         (marking.empty() ? "" : "<initialMarking><text>" + marking + "</text></initialMarking>") +
         "</place>";
}

// A transition element named by its id, with no labels.
std::string transition(std::string const& id) {
  return "<transition id=\"" + id + "\"><name><text>" + id + "</text></name></transition>";
}

// An arc element; without a weight it has no inscription label, and the reader then gives the arc
// weight 1.
std::string arc(std::string const& id, std::string const& source, std::string const& target,
                std::string const& weight = "") {
  return "<arc id=\"" + id + "\" source=\"" + source + "\" target=\"" + target + "\">" +
         (weight.empty() ? "" : "<inscription><text>" + weight + "</text></inscription>") +
         "</arc>";
}

TEST(PnmlReader, PlaceTransitionNet) {
  // Ids are trimmed and made into names: " p-1 " becomes p_1 (the hyphen replaced) and "1x"
  // becomes _1x (leading digit prefixed). Markings are trimmed, and a missing marking is 0. An arc
  // from a place becomes a '-' update of its transition and an arc to a place a '+' update, kept
  // in the arcs' document order. The page's graphics are passed over.
  Read r = readPnml(ptNet(
      // Arcs before their transitions in the document: the page reads its
      // places, transitions and arcs in passes of their own.
      arc("a1", " p-1 ", "t") + arc("a2", "t", "q", " 2 ") + arc("a3", "1x", "t", "3") +
      place("p-1", " 3 ") + place("q") + place("1x", "0") + transition("t") +
      "<graphics><position x=\"1\" y=\"2\"/></graphics>"));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "parse successfull\nnet created successfully\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.net->type_, NetType::PN);
  EXPECT_EQ(r.net->name_, "n");
  EXPECT_EQ(places(*r.net), "p_1 3; q 0; _1x 0");
  // a1 has no inscription and so weight 1; a2's " 2 " is trimmed.
  EXPECT_EQ(arcs(*r.net), "t: -p_1 1, +q 2, -_1x 3");
  EXPECT_TRUE(r.net->colorsets_->empty());
  EXPECT_EQ(r.net->places_->front()->type_, quor::andl::PlType::DISCRETE);
  EXPECT_TRUE(lookupTrans.empty());
}

// Only the P/T type string gives a place/transition net, also with spaces around it. Any other
// value, including the short "ptnet", and a missing type attribute give a symmetric net.
TEST(PnmlReader, NetClassFollowsTheTypeAttribute) {
  struct Case {
    std::string type;
    NetType expected;
  } const cases[] = {
      {" type=\"" + kPtType + "\"", NetType::PN},
      {" type=\"  " + kPtType + " \"", NetType::PN},
      {" type=\"" + kSymmetricType + "\"", NetType::COLPN},
      {" type=\"ptnet\"", NetType::COLPN},
      {"", NetType::COLPN},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.type);
    // A net with no page at all still reads without error, so only its class is compared.
    Read r = readPnml("<pnml><net id=\"x\"" + c.type + "/></pnml>");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.net->type_, c.expected);
  }
}

// Label texts are the trimmed content of their one text element; what a
// label holds besides (graphics, tool-specific data) is passed over.
TEST(PnmlReader, LabelTexts) {
  // Place a's marking text is trimmed of newlines and spaces, with the graphics before it skipped.
  // Place b's marking takes its own text and not the 7 inside its toolspecific element. b's name
  // label holds two texts, yet it is not refused, and the place is called b.
  Read r = readPnml(ptNet(
      "<place id=\"a\"><initialMarking><graphics/><text>\n 4 \n</text></initialMarking></place>"
      "<place id=\"b\"><initialMarking><text>2</text><toolspecific tool=\"x\"><text>7</text>"
      "</toolspecific></initialMarking><name><text>b</text><text>c</text></name></place>"));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(places(*r.net), "a 4; b 2");
  // A CDATA section is text; a marking may be an expression.
  r = readPnml(ptNet(place("p", "<![CDATA[5]]>") + place("q", "2*N+1") + transition("t") +
                     arc("a", "t", "q", " <![CDATA[ 3 ]]>")));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(places(*r.net), "p 5; q 2*N+1");
  EXPECT_EQ(arcs(*r.net), "t: +q 3");
}

// One sort element inside a named sort, with the colour set type, definition text and cyclic flag
// it must produce.
struct SortCase {
  std::string sort;
  ColorsetType type;
  std::string definition;
  bool cyclic;
};

TEST(PnmlReader, NamedSortsBecomeColourSets) {
  // The named sort's id becomes the set's name and its name attribute is not used. Only the cyclic
  // enumeration sets cyclic. Constant ids are made into names (b-1 to b_1). A product sort becomes
  // an INT set "PROD(...)". An integer range becomes "{start..end}" with its bounds trimmed. bool
  // becomes the enumeration "{false, true}", and a user sort alias becomes an INT set defined by
  // the referenced name.
  SortCase const cases[] = {
      {"<dot/>", ColorsetType::DOT, "{dot}", false},
      {"<cyclicenumeration><feconstant id=\"a\"/><feconstant id=\"b-1\"/></cyclicenumeration>",
       ColorsetType::ENUM, "{a,b_1}", true},
      {"<finiteenumeration><feconstant id=\"a\"/><feconstant id=\"b\"/></finiteenumeration>",
       ColorsetType::ENUM, "{a,b}", false},
      {"<productsort><usersort declaration=\"A\"/><usersort declaration=\"B\"/></productsort>",
       ColorsetType::INT, "PROD(A,B)", false},
      {"<finiteintrange start=\"1\" end=\"4\"/>", ColorsetType::INT, "{1..4}", false},
      {"<finiteintrange start=\" -2\" end=\"-2\"/>", ColorsetType::INT, "{-2..-2}", false},
      {"<bool/>", ColorsetType::ENUM, "{false, true}", false},
      {"<usersort declaration=\"Other\"/>", ColorsetType::INT, "Other", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.sort);
    // The sort is the only declaration and the page is empty, so exactly one colour set is
    // expected.
    Read r = readPnml(
        symmetricNet("<namedsort id=\"S\" name=\"ignored\">" + c.sort + "</namedsort>", ""));
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.net->colorsets_->size(), 1u);
    auto const& set = *r.net->colorsets_->front();
    EXPECT_EQ(set.name_, "S");
    EXPECT_EQ(set.type_, c.type);
    EXPECT_EQ(set.definition_, c.definition);
    EXPECT_EQ(set.cyclic_, c.cyclic);
  }
}

// A partition declaration changes no colour set: a net that declares one
// but uses none of its operators reads as if it were not there.
TEST(PnmlReader, APartitionDeclarationIsPassedOver) {
  // A partition over A with one element naming a1: only A's colour set results, and no set is made
  // for the partition P.
  Read r = readPnml(symmetricNet(
      "<namedsort id=\"A\"><finiteenumeration><feconstant id=\"a1\"/><feconstant id=\"a2\"/>"
      "</finiteenumeration></namedsort><partition id=\"P\"><usersort declaration=\"A\"/>"
      "<partitionelement id=\"pe1\"><useroperator declaration=\"a1\"/></partitionelement>"
      "</partition>",
      ""));
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.net->colorsets_->size(), 1u);
  EXPECT_EQ(r.net->colorsets_->front()->name_, "A");
}

TEST(PnmlReader, SymmetricPlacesTransitionsAndVariables) {
  // Place p's marking comes from the structure, not from the text "1'(dot)". The number constant 3
  // keeps its value although it holds a <positive/> child. Variable and place colour sets name the
  // sort D, and the variable takes its id x-1 as x_1, not its name attribute x.
  Read r = readPnml(symmetricNet(
      "<namedsort id=\"D\"><dot/></namedsort>"
      "<variabledecl id=\"x-1\" name=\"x\"><usersort declaration=\"D\"/></variabledecl>",
      "<place id=\"p\"><type><text>D</text><structure><usersort "
      "declaration=\"D\"/></structure></type>"
      "<hlinitialMarking><text>1'(dot)</text><structure><numberof><subterm><numberconstant "
      "value=\"3\"><positive/></numberconstant></subterm><subterm><dotconstant/></subterm>"
      "</numberof></structure></hlinitialMarking></place>"
      "<place id=\"q\"/>"
      "<transition id=\"t\"><condition><text>x=x</text><structure><equality><subterm><variable "
      "refvariable=\"x-1\"/></subterm><subterm><variable refvariable=\"x-1\"/></subterm>"
      "</equality></structure></condition></transition>"
      "<transition id=\"u\"/>" +
          arc("a", "p", "t") + arc("b", "t", "q") +
          "<arc id=\"c\" source=\"q\" target=\"u\"><inscription><text>7</text></inscription>"
          "<hlinscription><structure><numberof><subterm><numberconstant value=\"2\"/></subterm>"
          "<subterm><variable refvariable=\"x-1\"/></subterm></numberof></structure>"
          "</hlinscription></arc>"));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.net->type_, NetType::COLPN);
  ASSERT_EQ(r.net->variables_->size(), 1u);
  EXPECT_EQ(r.net->variables_->front()->name_, "x_1");
  EXPECT_EQ(r.net->variables_->front()->colorset_, "D");
  // A symmetric place with no marking, like q, reads as 0`all, and with no type label its colour
  // set stays empty.
  EXPECT_EQ(places(*r.net), "p (3)`(dot); q 0`all");
  EXPECT_EQ(r.net->places_->front()->colorset_, "D");
  EXPECT_EQ(r.net->places_->back()->colorset_, "");
  // A guard's equality is written with "==" between parenthesised operands inside square brackets;
  // a transition without a condition gets an empty guard.
  EXPECT_EQ(r.net->transitions_->front()->guard_, "[(x_1)==(x_1)]");
  EXPECT_EQ(r.net->transitions_->back()->guard_, "");
  // Arcs a and b carry no inscription and weigh 1. Arc c has both labels: the high-level
  // inscription (2)`(x_1) is taken and the plain text 7 is dropped.
  EXPECT_EQ(arcs(*r.net), "t: -p 1, +q 1; u: -q (2)`(x_1)");
}

// A term element and the colour-expression text it must produce.
struct TermCase {
  std::string term;
  std::string text;
};

// Wraps a term in a subterm element, the form in which operators take their operands.
std::string sub(std::string const& term) { return "<subterm>" + term + "</subterm>"; }
// A variable reference by id.
std::string var(std::string const& name) { return "<variable refvariable=\"" + name + "\"/>"; }
// A number constant with the given value attribute, taken as it stands.
std::string num(std::string const& value) { return "<numberconstant value=\"" + value + "\"/>"; }

// Every term element yields colour-expression text; operands come through
// subterm elements, which parenthesise them.
TEST(PnmlReader, TermsBecomeColourExpressions) {
  // A numberof with only an element has multiplicity 1, written unparenthesised. With a
  // multiplicity and several elements, each element gets the multiplicity and the parts are joined
  // by "++". add is n-ary with "++", and subtract uses "--". Successor and predecessor become
  // unary '+' and '-'. Negative constants are written as a subtraction from 0, and the smallest
  // 32-bit value as 0-2147483647-1, since 2147483648 itself is out of range.
  TermCase const cases[] = {
      {"<numberof>" + sub(var("x")) + "</numberof>", "1`(x)"},
      {"<numberof>" + sub(num("2")) + sub(var("x")) + "</numberof>", "(2)`(x)"},
      {"<numberof>" + sub(num("2")) + sub(var("x")) + sub(var("y")) + "</numberof>",
       "(2)`(x)++(2)`(y)"},
      {"<numberof>" + sub(num("1")) + sub("<all><usersort declaration=\"D\"/></all>") +
           "</numberof>",
       "(1)`(all)"},
      {"<tuple>" + sub(var("x")) + sub(var("y")) + "</tuple>", "((x),(y))"},
      {"<add>" + sub(var("a")) + sub(var("b")) + sub(var("c")) + "</add>", "(a)++(b)++(c)"},
      {"<subtract>" + sub(var("a")) + sub(var("b")) + "</subtract>", "(a)--(b)"},
      {"<successor>" + sub(var("x")) + "</successor>", "(+(x))"},
      {"<predecessor>" + sub(var("x")) + "</predecessor>", "(-(x))"},
      {"<useroperator declaration=\"c-1\"/>", "c_1"},
      {"<dotconstant/>", "dot"},
      {"<finiteintrangeconstant value=\"3\"><finiteintrange start=\"1\" end=\"4\"/>"
       "</finiteintrangeconstant>",
       "3"},
      {"<addition>" + sub(num("1")) + sub(var("i")) + "</addition>", "(1)+(i)"},
      // A leading "-" would read as the predecessor.
      {"<addition>" + sub(num("-3")) + sub(var("i")) + "</addition>", "((0-3))+(i)"},
      {num("-2147483648"), "(0-2147483647-1)"},
      {num("2147483647"), "2147483647"},
      {"<mod>" + sub(var("i")) + sub(num("2")) + "</mod>", "(i)%(2)"},
  };
  // Each term is the whole high-level inscription of the arc from p to t, so the expected text is
  // the first update of the first transition.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.term);
    Read r =
        readPnml(symmetricNet("",
                              "<place id=\"p\"/><transition id=\"t\"/>"
                              "<arc id=\"a\" source=\"p\" target=\"t\"><hlinscription><structure>" +
                                  c.term + "</structure></hlinscription></arc>"));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.net->transitions_->front()->updates_->front()->value_, c.text);
  }
}

// Both comparison operands are the same two variables, so the and/or cases differ only in the
// operator and in how many operands it has.
TEST(PnmlReader, GuardsBecomeColourExpressions) {
  std::string const eq = "<equality>" + sub(var("x")) + sub(var("y")) + "</equality>";
  std::string const lt = "<lessthan>" + sub(var("x")) + sub(var("y")) + "</lessthan>";
  // Guard texts are enclosed in square brackets. Boolean operators and comparisons parenthesise
  // each operand. and and or accept any count from one up, and a lone operand is written without
  // an operator.
  TermCase const cases[] = {
      {"<and>" + sub(eq) + sub(lt) + "</and>", "[((x)==(y))&&((x)<(y))]"},
      // Conjunction and disjunction keep all their operands,
      {"<or>" + sub(eq) + sub(lt) + sub(var("b")) + "</or>", "[((x)==(y))||((x)<(y))||(b)]"},
      // and one operand is that operand.
      {"<and>" + sub(lt) + "</and>", "[((x)<(y))]"},
      {"<or>" + sub(eq) + "</or>", "[((x)==(y))]"},
      {"<not>" + sub(var("b")) + "</not>", "[!(b)]"},
      {"<imply>" + sub(var("a")) + sub(var("b")) + "</imply>", "[(a)->(b)]"},
      {"<inequality>" + sub(var("a")) + sub(var("b")) + "</inequality>", "[(a)!=(b)]"},
      {"<leq>" + sub(var("a")) + sub(var("b")) + "</leq>", "[(a)<=(b)]"},
      {"<greaterthanorequal>" + sub(var("a")) + sub(var("b")) + "</greaterthanorequal>",
       "[(a)>=(b)]"},
      {"<gt>" + sub(var("a")) + sub(var("b")) + "</gt>", "[(a)>(b)]"},
      {"<booleanconstant value=\"true\"/>", "[true]"},
  };
  // Each operator is the whole condition structure of transition t, whose guard holds the result.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.term);
    Read r = readPnml(symmetricNet("", "<transition id=\"t\"><condition><structure>" + c.term +
                                           "</structure></condition></transition>"));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.net->transitions_->front()->guard_, c.text);
  }
}

TEST(PnmlReader, NupnUnits) {
  // Two units: u0 holds places p1 and p-2 and the subunit u1, and u1 holds nothing.
  std::string const units =
      "<structure units=\"2\" root=\"u0\" safe=\"true\">"
      "<unit id=\"u0\"><places>p1 p-2</places><subunits>u1</subunits></unit>"
      "<unit id=\"u1\"><places/><subunits/></unit></structure>";
  std::string doc = ptNet(place("p1") + place("p-2"));
  // Both tool-specific elements go just before the net's closing tag. Only the one of tool nupn is
  // read, so the same structure under tool "other" adds no units.
  doc.insert(doc.find("</net>"),
             "<toolspecific tool=\"nupn\" version=\"1.1\"><size places=\"2\"/>" + units +
                 "</toolspecific><toolspecific tool=\"other\">" + units + "</toolspecific>");
  Read r = readPnml(doc);
  ASSERT_EQ(r.error, "");
  // A unit's members are its places, with ids made into names (p-2 to p_2), followed by its
  // subunits. It is a PLACE unit, and an empty unit has no members.
  ASSERT_EQ(r.net->coarse_->size(), 2u);
  auto const& u0 = *r.net->coarse_->front();
  EXPECT_EQ(u0.name_, "u0");
  EXPECT_EQ(u0.type_, quor::andl::CoarseType::PLACE);
  EXPECT_EQ(u0.members_, (std::vector<std::string>{"p1", "p_2", "u1"}));
  EXPECT_TRUE(r.net->coarse_->back()->members_.empty());
}

// Pages nested in pages are read; an arc sees the transitions read before
// it: those of its page and of earlier pages, and, directly in the net,
// those of every page.
TEST(PnmlReader, PagesAndWhereArcsLookForTransitions) {
  // a0 stands directly in the net and ends at t2 on page g2. Page g1 holds p, t1 and a1, then a
  // nested page with q and t3, and then a3, which refers to t3 of that nested page.
  std::string const doc = "<pnml><net id=\"n\" type=\"" + kPtType + "\">" + arc("a0", "p", "t2") +
                          "<page id=\"g1\">" + place("p") + transition("t1") +
                          arc("a1", "t1", "p") + "<page id=\"inner\">" + place("q") +
                          transition("t3") + "</page>" + arc("a3", "q", "t3") +
                          "</page><page id=\"g2\">" + transition("t2") + "</page></net></pnml>";
  Read r = readPnml(doc);
  ASSERT_EQ(r.error, "");
  // q, from the nested page, comes before p of the page around it, so a nested page's places are
  // gathered ahead of those of its enclosing page.
  EXPECT_EQ(places(*r.net), "q 0; p 0");
  // t3 of the nested page comes first, then t1 and t2; a0, though first in the document, attaches
  // to t2, which lies on a page read before the net's own arcs.
  EXPECT_EQ(arcs(*r.net), "t3: -q 1; t1: +p 1; t2: -p 1");
}

// Trace label, document to read, and the full expected exception text with its origin.
struct ErrorCase {
  char const* what;
  std::string document;
  std::string error;
};

TEST(PnmlReader, Errors) {
  // A place and a transition for the term cases' arc to join, so that those documents fail only at
  // the term.
  std::string const shell = "<place id=\"p\"/><transition id=\"t\"/>";
  // The newline ahead of the structure puts the term on the document's second line, which is where
  // the term cases expect the error, "(doc.pnml:2)".
  auto term = [&](std::string const& t) {
    return symmetricNet("", shell +
                                "<arc id=\"a\" source=\"p\" target=\"t\"><hlinscription>\n"
                                "<structure>" +
                                t + "</structure></hlinscription></arc>");
  };
  // As for terms: the condition's structure starts on the second line, where the guard errors are
  // expected.
  auto guard = [](std::string const& t) {
    return symmetricNet("", "<transition id=\"t\"><condition><structure>\n" + t +
                                "</structure></condition></transition>");
  };
  // The leading newline places the named sort on the second line, where the sort errors are
  // reported.
  auto sortDecl = [](std::string const& sort) {
    return symmetricNet("\n<namedsort id=\"S\" name=\"S\">" + sort + "</namedsort>", "");
  };
  // Every reader error comes as a parse exception with this prefix.
  std::string const pe = "Parse exception: ";
  // Each case ends in "(doc.pnml:N)", the line the read had reached. Mostly that is the offending
  // element's line, but for a transition on a later page it is the first line, and for duplicate
  // ids the earlier element's line is named inside the message.
  ErrorCase const cases[] = {
      {"a root other than pnml", "<?xml version=\"1.0\"?>\n<net id=\"n\"/>",
       pe + "the document's root element is net, not pnml (doc.pnml:2)"},
      {"an arc between two places", ptNet(place("p") + place("q") + "\n" + arc("a", "p", "q")),
       pe + "error creating arc from p to q (doc.pnml:3)"},
      {"an arc between two transitions",
       ptNet(transition("t") + transition("u") + "\n" + arc("a-1", "t", "u")),
       pe + "error creating arc a-1: both ends, t and u, are transitions (doc.pnml:3)"},
      {"an arc to a transition of a later page",
       "<pnml><net id=\"n\" type=\"" + kPtType + "\"><page id=\"1\">" + transition("t") + "\n" +
           arc("a", "t", "u") + "</page><page id=\"2\">" + transition("u") + "</page></net></pnml>",
       pe + "error creating arc a: both ends are transitions (u) (doc.pnml:2)"},
      {"an arc to an unknown id", ptNet(transition("t") + "\n" + arc("a", "t", "u")),
       pe + "error creating arc a: u is no place or transition (doc.pnml:3)"},
      {"an arc to nothing", ptNet(transition("t") + "\n\n" + arc("a", "zz", "t")),
       pe + "error creating arc a: zz is no place or transition (doc.pnml:4)"},
      {"a transition on a later page",
       "<pnml><net id=\"n\" type=\"" + kPtType + "\"><page id=\"1\">" + place("p") +
           arc("a", "p", "t") + "</page><page id=\"2\">" + transition("t") + "</page></net></pnml>",
       pe + "error creating arc from p to t (doc.pnml:1)"},
      // Ids are unique in a document, across kinds and nets: each element
      // that shares one is refused, naming both.
      {"a duplicate transition", ptNet(transition("t") + "\n" + transition("t")),
       pe + "two elements have the id t: the transition t (line 2) and the transition t "
            "(doc.pnml:3)"},
      {"a place and a transition of one id", ptNet(place("x") + "\n\n" + transition("x")),
       pe + "two elements have the id x: the place x (line 2) and the transition x (doc.pnml:4)"},
      {"a net named like an arc",
       "<pnml><net id=\"_a_2\" type=\"" + kPtType + "\"><page id=\"g\">" + place("p") +
           transition("t") + "\n" + arc("_a_2", "p", "t") + "</page></net></pnml>",
       pe + "two elements have the id _a_2: the net _a_2 (line 1) and the arc _a_2 (doc.pnml:2)"},
      {"a page and a place", ptNet("<page id=\"g\">\n" + place("q") + "</page>"),
       pe + "two elements have the id g: the page g (line 2) and the page g (doc.pnml:2)"},
      {"ids that are one name", ptNet(place("p-1") + "\n" + transition("p_1")),
       pe + "two elements have the name p_1: the place p-1 (line 2) and the transition p_1 "
            "(doc.pnml:3)"},
      // A document holds one net; a second one is refused, wherever it stands.
      {"a second net",
       "<pnml>\n<net id=\"a\" type=\"" + kPtType + "\"/>\n<net id=\"b\" type=\"" + kPtType +
           "\"/></pnml>",
       pe + "the document holds two nets, a (line 2) and b: one net per document is read "
            "(doc.pnml:3)"},
      {"a second net inside another element",
       "<pnml><net id=\"a\" type=\"" + kPtType + "\"/><x>\n<net id=\"b\"/></x></pnml>",
       pe + "the document holds two nets, a (line 1) and b: one net per document is read "
            "(doc.pnml:2)"},
      // A P/T marking or inscription that no net text could hold is refused
      // where it is read, not written out as a net that cannot be read back.
      {"a marking that is no number or expression", ptNet("\n" + place("p", "foo;7")),
       pe + "the initialMarking \"foo;7\" of place p is neither a number nor an expression "
            "(doc.pnml:3)"},
      {"an inscription that is no number or expression",
       ptNet(place("p") + transition("t") + "\n\n" + arc("a", "p", "t", "2 3")),
       pe + "the inscription \"2 3\" of arc a is neither a number nor an expression (doc.pnml:4)"},
      {"numberof without children", term("<numberof/>"),
       pe + "multiset numberof has no children !? (doc.pnml:2)"},
      {"empty", term("<empty/>"), pe + "multiset empty !? (doc.pnml:2)"},
      {"scalarproduct", term("<scalarproduct/>"), pe + "multiset scalarproduct !? (doc.pnml:2)"},
      {"cardinality", term("<cardinality/>"), pe + "multiset cardinality !? (doc.pnml:2)"},
      {"cardinalityof", term("<cardinalityof/>"), pe + "multiset cardinalityof !? (doc.pnml:2)"},
      {"contains", term("<contains/>"), pe + "multiset contains !? (doc.pnml:2)"},
      // Sorts and declarations the reader does not translate.
      {"an integer sort", sortDecl("<integer/>"),
       pe + "the named sort S has the sort integer, which is not read (doc.pnml:2)"},
      {"a natural sort", sortDecl("<natural/>"),
       pe + "the named sort S has the sort natural, which is not read (doc.pnml:2)"},
      {"a string sort", sortDecl("<string/>"),
       pe + "the named sort S has the sort string, which is not read (doc.pnml:2)"},
      {"a list sort", sortDecl("<list><usersort declaration=\"A\"/></list>"),
       pe + "the named sort S has the sort list, which is not read (doc.pnml:2)"},
      {"a named sort without a sort", sortDecl(""),
       pe + "the named sort S has no sort (doc.pnml:2)"},
      {"a variable of an integer sort",
       symmetricNet("\n<variabledecl id=\"x-1\" name=\"x\"><positive/></variabledecl>", ""),
       pe + "the variable x_1 has the sort positive, which is not read (doc.pnml:2)"},
      {"a partition operator", term("<partitionelementof/>"),
       pe + "the partition operator partitionelementof is not read (doc.pnml:2)"},
      {"ltp", term("<ltp/>"), pe + "the partition operator ltp is not read (doc.pnml:2)"},
      {"and without operands", guard("<and/>"),
       pe + "the operator and takes at least one operand, it has 0 (doc.pnml:2)"},
      {"or without operands", guard("<or></or>"),
       pe + "the operator or takes at least one operand, it has 0 (doc.pnml:2)"},
      {"equality with one operand", guard("<equality>" + sub(var("b")) + "</equality>"),
       pe + "the operator equality takes two operands, it has 1 (doc.pnml:2)"},
      {"lessthan with three operands",
       guard("<lessthan>" + sub(var("a")) + sub(var("b")) + sub(var("c")) + "</lessthan>"),
       pe + "the operator lessthan takes two operands, it has 3 (doc.pnml:2)"},
      {"not without operand", guard("<not/>"),
       pe + "the operator not takes one operand, it has 0 (doc.pnml:2)"},
      {"successor without operand", term("<successor/>"),
       pe + "the operator successor takes one operand, it has 0 (doc.pnml:2)"},
      {"predecessor without operand", term("<predecessor/>"),
       pe + "the operator predecessor takes one operand, it has 0 (doc.pnml:2)"},
      // Numbers are 32-bit integers, ranges run upwards.
      {"a number beyond 32 bits", term(num("2147483648")),
       pe + "numberconstant value=\"2147483648\" is not a 32-bit integer (doc.pnml:2)"},
      {"a number below 32 bits", term(num("-2147483649")),
       pe + "numberconstant value=\"-2147483649\" is not a 32-bit integer (doc.pnml:2)"},
      {"no number", term("<numberconstant/>"),
       pe + "numberconstant value=\"\" is not a 32-bit integer (doc.pnml:2)"},
      {"a name for a number", term(num("x)||(y")),
       pe + "numberconstant value=\"x)||(y\" is not a 32-bit integer (doc.pnml:2)"},
      {"a range bound beyond 32 bits",
       symmetricNet("<namedsort id=\"S\">\n<finiteintrange start=\"0\" end=\"1e3\"/></namedsort>",
                    ""),
       pe + "finiteintrange end=\"1e3\" is not a 32-bit integer (doc.pnml:2)"},
      {"a reversed range",
       symmetricNet("<namedsort id=\"S\">\n<finiteintrange start=\"5\" end=\"1\"/></namedsort>",
                    ""),
       pe + "finiteintrange from 5 to 1 runs backwards: its start is above its end (doc.pnml:2)"},
      {"addition without operands", term("<addition/>"),
       pe + "the operator addition takes two operands, it has 0 (doc.pnml:2)"},
      // Operands are read in document order: of two bad operands, the
      // first one's error is the one reported.
      {"two bad operands",
       guard("<equality>" + sub("<empty/>") + sub("<contains/>") + "</equality>"),
       pe + "multiset empty !? (doc.pnml:2)"},
      {"a bad multiplicity and a bad element",
       term("<numberof>" + sub("<scalarproduct/>") + sub("<cardinality/>") + "</numberof>"),
       pe + "multiset scalarproduct !? (doc.pnml:2)"},
      // A label or a text given twice, or text beside a label's text, would
      // be joined into another value (2 and 5 into 25): refused, naming the
      // element.
      {"two texts in a marking",
       ptNet("<place id=\"p\"><initialMarking><text>2</text>\n<text>5</text></initialMarking>"
             "</place>"),
       pe + "the initialMarking of place p has two text elements (doc.pnml:3)"},
      {"two markings",
       ptNet("<place id=\"p\"><initialMarking><text>2</text></initialMarking>\n"
             "<initialMarking><text>5</text></initialMarking></place>"),
       pe + "place p has two initialMarking labels (doc.pnml:3)"},
      {"two inscriptions",
       ptNet(place("p") + transition("t") + "<arc id=\"a\" source=\"p\" target=\"t\">" +
             "<inscription><text>1</text></inscription>\n<inscription><text>3</text>" +
             "</inscription></arc>"),
       pe + "arc a has two inscription labels (doc.pnml:3)"},
      {"two texts in an inscription",
       ptNet(place("p") + transition("t") + "<arc id=\"a\" source=\"p\" target=\"t\">" +
             "<inscription><text>1</text>\n<text>3</text></inscription></arc>"),
       pe + "the inscription of arc a has two text elements (doc.pnml:3)"},
      {"text beside a label's text",
       ptNet("\n<place id=\"b\"><initialMarking>1<text>2</text></initialMarking></place>"),
       pe + "the initialMarking of place b holds text outside its text element (doc.pnml:3)"},
      {"an element in a text",
       ptNet("<place id=\"c\"><initialMarking><text>5\n<x/></text></initialMarking></place>"),
       pe + "the text of the initialMarking of place c holds the element <x> (doc.pnml:3)"},
      {"a text split by a comment",
       ptNet("\n<place id=\"c\"><initialMarking><text>1<!-- c -->2</text></initialMarking>"
             "</place>"),
       pe + "the text of the initialMarking of place c is split by a comment, a CDATA section or "
            "a processing instruction (doc.pnml:3)"},
      {"two symmetric inscriptions",
       symmetricNet("", shell +
                            "<arc id=\"a\" source=\"p\" target=\"t\"><hlinscription><structure>" +
                            var("x") + "</structure></hlinscription>\n<hlinscription/></arc>"),
       pe + "arc a has two hlinscription labels (doc.pnml:2)"},
      {"two structures in a marking",
       symmetricNet("", "<place id=\"p\"><hlinitialMarking><structure>" + var("x") +
                            "</structure>\n<structure>" + var("y") +
                            "</structure></hlinitialMarking></place>"),
       pe + "the hlinitialMarking of place p has two structure elements (doc.pnml:2)"},
      {"two terms in a structure", guard(var("a") + var("b")),
       pe + "the structure of the condition of transition t holds two terms, <variable> and "
            "<variable> (doc.pnml:2)"},
      {"two conditions",
       symmetricNet("", "<transition id=\"t\"><condition/>\n<condition/></transition>"),
       pe + "transition t has two condition labels (doc.pnml:2)"},
      {"two types", symmetricNet("", "<place id=\"p\"><type/>\n<type/></place>"),
       pe + "place p has two type labels (doc.pnml:2)"},
      // A sort or an operator that is not read is refused where it stands,
      // naming it and the element that holds it, not read as an empty text.
      {"an unknown operator in a subterm", term("<numberof>" + sub("<max/>") + "</numberof>"),
       pe + "the hlinscription of arc a holds <max>, a sort or operator that is not read "
            "(doc.pnml:2)"},
      {"an unknown operator in a marking",
       symmetricNet("",
                    "<place id=\"p\"><hlinitialMarking><structure>\n<stringlength/>"
                    "</structure></hlinitialMarking></place>"),
       pe + "the hlinitialMarking of place p holds <stringlength>, a sort or operator that is "
            "not read (doc.pnml:2)"},
      {"an unknown sort as a place type",
       symmetricNet("",
                    "<place id=\"p\"><type><structure>\n<integer/></structure></type>"
                    "</place>"),
       pe + "the type of place p holds <integer>, a sort or operator that is not read "
            "(doc.pnml:2)"},
      {"an unknown operand of and", guard("<and>" + sub(var("a")) + "<makelist/></and>"),
       pe + "<and> in the condition of transition t holds <makelist> where a subterm belongs "
            "(doc.pnml:2)"},
      {"an operand outside its subterm", term("<tuple>" + sub(var("x")) + var("y") + "</tuple>"),
       pe + "<tuple> in the hlinscription of arc a holds <variable> where a subterm belongs "
            "(doc.pnml:2)"},
      {"a product of an unknown sort",
       sortDecl("<productsort><usersort declaration=\"A\"/><integer/></productsort>"),
       pe + "<productsort> in the named sort S holds <integer> where a usersort belongs "
            "(doc.pnml:2)"},
      {"a subterm of two terms", term("<numberof>" + sub(var("x") + var("y")) + "</numberof>"),
       pe + "a subterm in the hlinscription of arc a holds two terms, <variable> and <variable> "
            "(doc.pnml:2)"},
      {"an unknown declaration", symmetricNet("\n<arbitrarysort id=\"A\"/>", ""),
       pe + "the declaration of net s holds <arbitrarysort>, a declaration that is not read "
            "(doc.pnml:2)"},
      {"an unknown declaration of a page",
       symmetricNet("",
                    "<declaration><structure><declarations>\n<arbitrarysort id=\"A\"/>"
                    "</declarations></structure></declaration>"),
       pe + "the declaration of page g holds <arbitrarysort>, a declaration that is not read "
            "(doc.pnml:2)"},
      {"a named operator",
       symmetricNet("\n<namedoperator id=\"f-1\" name=\"f\"><parameter><variabledecl "
                    "id=\"y\" name=\"y\"><usersort declaration=\"D\"/></variabledecl>"
                    "</parameter><def><dotconstant/></def></namedoperator>",
                    ""),
       pe + "the named operator f-1 (namedoperator) is not read (doc.pnml:2)"},
  };
  // Every refused document still prints the XML parser's line but not the net's creation line, and
  // reports the error on standard error.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = readPnml(c.document);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.out, "parse successfull\n");
    // The exception's text, with its origin, after the reader's own words.
    std::string const head = "An error accoured: ", tail = ": " + c.error + "\n\n";
    EXPECT_EQ(r.err.substr(0, head.size()), head);
    // Without this check a short err would make the subtraction wrap and substr throw out_of_range
    // instead of failing the comparison.
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  }
}

// A net element where the PNML grammar has none would be passed over, or
// read as part of what holds it: it is refused before anything of the net
// is read, naming it, what holds it and their lines, by the whole-tree read
// and the streamed read alike, also where the streamed read skips the
// content (the graphics of a place, a label's text).
TEST(PnmlReader, NetElementsOutOfPlaceAreRefused) {
  // Prefix every reader error carries.
  std::string const pe = "Parse exception: ";
  // Type attribute of a P/T net, for the documents here that build their net elements by hand.
  std::string const pt = " type=\"" + kPtType + "\"";
  // The expected refusal: the element, its holder and the holder's line, the rule saying where the
  // element belongs, and the line of the element itself.
  auto refused = [&](std::string const& what, std::string const& holder, int holderLine,
                     char const* belongs, int line) {
    return pe + "<" + what + "> stands in <" + holder + "> (line " + std::to_string(holderLine) +
           "), where PNML allows no " + what + ": " + belongs +
           " (doc.pnml:" + std::to_string(line) + ")";
  };
  // Rule text shared by every misplaced place.
  char const* const inPage = "a place belongs in a page";
  // The holder's line is the line its start tag is on. The element's line is later when a newline
  // stands between them: "an arc deep in the name of a transition" puts two newlines ahead of the
  // arc, so it reports 4 while its graphics holder is on 2.
  ErrorCase const cases[] = {
      {"an arc in a place",
       ptNet(transition("t") + "<place id=\"p\">\n" + arc("a", "p", "t") + "</place>"),
       refused("arc", "place", 2, "an arc belongs in a page", 3)},
      {"a place in a transition", ptNet("<transition id=\"t\">\n" + place("p") + "</transition>"),
       refused("place", "transition", 2, inPage, 3)},
      {"a transition in the graphics of a place",
       ptNet("<place id=\"p\"><graphics>\n<transition id=\"u\"/></graphics></place>"),
       refused("transition", "graphics", 2, "a transition belongs in a page", 3)},
      {"an arc deep in the name of a transition",
       ptNet(place("p") + "<transition id=\"t\"><name><text>t</text><graphics>\n\n<arc id=\"a\" "
                          "source=\"p\" target=\"t\"/></graphics></name></transition>"),
       refused("arc", "graphics", 2, "an arc belongs in a page", 4)},
      {"a place in an element of no rule", ptNet("<x>\n" + place("q") + "</x>"),
       refused("place", "x", 2, inPage, 3)},
      {"a place in a marking",
       ptNet("<place id=\"p\"><initialMarking>\n<text>1</text><place id=\"q\"/></initialMarking>"
             "</place>"),
       refused("place", "initialMarking", 2, inPage, 3)},
      {"a page in a place", ptNet("<place id=\"p\">\n<page id=\"h\"/></place>"),
       refused("page", "place", 2, "a page belongs in a net or a page", 3)},
      {"a net in a page", ptNet("\n<net id=\"m\"" + pt + "/>"),
       refused("net", "page", 2, "a net belongs in the pnml root", 3)},
      {"a net in a net", "<pnml><net id=\"a\"" + pt + ">\n<net id=\"b\"" + pt + "/></net></pnml>",
       refused("net", "net", 1, "a net belongs in the pnml root", 2)},
      {"a net in a label of the root", "<pnml><name>\n<net id=\"a\"" + pt + "/></name></pnml>",
       refused("net", "name", 1, "a net belongs in the pnml root", 2)},
      {"a place outside every net", "<pnml>\n<place id=\"p\"/><net id=\"a\"" + pt + "/></pnml>",
       refused("place", "pnml", 1, inPage, 2)},
      {"a transition in a symmetric net's term",
       symmetricNet("",
                    "<place id=\"p\"/><transition id=\"t\"/><arc id=\"a\" source=\"p\" "
                    "target=\"t\"><hlinscription><structure>\n<transition id=\"u\"/>"
                    "</structure></hlinscription></arc>"),
       refused("transition", "structure", 1, "a transition belongs in a page", 2)},
      {"a place among the declarations", symmetricNet("\n<place id=\"q\"/>", ""),
       refused("place", "declarations", 1, inPage, 2)},
      // The checks of the whole document, in document order, come before
      // the ids and before the walk.
      {"out of place before a second net",
       "<pnml><net id=\"a\"" + pt +
           "><page id=\"g\"><place id=\"p\">\n<place id=\"q\"/></place>"
           "</page></net>\n<net id=\"b\"" +
           pt + "/></pnml>",
       refused("place", "place", 1, inPage, 2)},
      {"a second net before an element out of place",
       "<pnml><net id=\"a\"" + pt + "/>\n<net id=\"b\"" + pt +
           "><page id=\"g\"><place id=\"p\">"
           "<place id=\"q\"/></place></page></net></pnml>",
       pe + "the document holds two nets, a (line 1) and b: one net per document is read "
            "(doc.pnml:2)"},
      {"out of place after an id given twice and a marking that is no number",
       ptNet(place("p", "a b") + place("p") + "<transition id=\"t\">\n" + place("q") +
             "</transition>"),
       refused("place", "transition", 2, inPage, 3)},
  };
  // Each document is read twice, first whole and then streamed (the second argument true). Both
  // must give the same error, the same printed lines and the same standard error.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Read const whole = readPnml(c.document);
    EXPECT_EQ(whole.error, c.error);
    EXPECT_EQ(whole.out, "parse successfull\n");
    Read const streamed = readPnml(c.document, true);
    EXPECT_EQ(streamed.error, c.error);
    EXPECT_EQ(streamed.out, whole.out);
    EXPECT_EQ(streamed.err, whole.err);
  }
}

// The content of a tool-specific element is free: whatever stands in it,
// net elements too, is neither refused nor read as part of the net, in the
// NUPN units, whose content is read, as in any other.
TEST(PnmlReader, ToolSpecificContentIsFree) {
  // Net elements that would be read or refused anywhere outside tool-specific content: a whole net
  // with a page and place, plus a place, a transition and an arc.
  std::string const inside =
      "<net id=\"m\"><page id=\"h\"><place id=\"p\"/></page></net>"
      "<place id=\"r\"/><transition id=\"s\"/><arc id=\"z\"/>";
  // inside is placed in a place's toolspecific element, inside the nupn structure beside the unit,
  // and after that structure. A net-level toolspecific element holding it is added next, so
  // tool-specific content is tried at every level.
  std::string doc = ptNet(
      place("p", "1") + transition("t") + arc("a", "p", "t") +
      "<place id=\"q\"><toolspecific tool=\"x\">" + inside + "</toolspecific></place>" +
      "<toolspecific tool=\"nupn\" version=\"1.1\"><size places=\"2\"/><structure units=\"1\" "
      "root=\"u\" safe=\"true\"><unit id=\"u\"><places>p q</places><subunits/></unit>" +
      inside + "</structure>" + inside + "</toolspecific>");
  doc.insert(doc.find("</net>"), "<toolspecific tool=\"y\">" + inside + "</toolspecific>");
  // An element of no rule beside the net: the streamed read reads the whole
  // tree.
  std::string wrapped = doc;
  // The wrapped document adds an unknown element x, holding tool-specific content, in front of the
  // net.
  wrapped.insert(wrapped.find("<net "),
                 "<x><toolspecific tool=\"y\">" + inside + "</toolspecific></x>");
  // Both documents are read whole and streamed, four reads in all.
  for (auto const& [document, streamed] : {std::pair{doc, false}, std::pair{doc, true},
                                           std::pair{wrapped, false}, std::pair{wrapped, true}}) {
    SCOPED_TRACE(document + (streamed ? " streamed" : " whole"));
    Read const r = readPnml(document, streamed);
    ASSERT_EQ(r.error, "");
    // None of inside's elements count: only p and q are places, only t and its arc from p are
    // read, and the nupn structure yields just the unit u with p and q.
    EXPECT_EQ(places(*r.net), "p 1; q 0");
    EXPECT_EQ(arcs(*r.net), "t: -p 1");
    ASSERT_EQ(r.net->coarse_->size(), 1u);
    EXPECT_EQ(r.net->coarse_->front()->members_, (std::vector<std::string>{"p", "q"}));
  }
}

// Other tools write elements of their own namespaces in their tool-specific
// content, which is passed over as any element there is. Where the net is
// read, also in the units of nupn, a prefixed element may be a part of it
// under another spelling (pnml:place): it is refused, naming it and what
// holds it, by either read.
TEST(PnmlReader, PrefixedElementsStandOnlyInToolSpecificContent) {
  // A prefixed element with text and a nested, prefixed child that holds an ordinary place.
  std::string const other = "<x:a xmlns:x=\"urn:x\">1<x:b><place id=\"r\"/></x:b></x:a>";
  // Start of a nupn structure with one unit whose places are p and q. The unit is left open so
  // that each document can add content before closing it.
  std::string const nupnUnit =
      "<size places=\"2\"/><structure units=\"1\" root=\"u\" safe=\"true\"><unit "
      "id=\"u\"><places>p q</places><subunits/>";
  // A net of one marked place p, a transition t and an arc from p to t; each document adds place q
  // in its own way.
  std::string const body = place("p", "1") + transition("t") + arc("a", "p", "t");
  // Documents whose prefixed content sits in tool-specific elements and must be passed over: in a
  // place's toolspecific of tool x, under an unprefixed element inside one, and inside the nupn
  // structure alongside a toolspecific of tool x.
  std::string const passed[] = {
      ptNet(body + "<place id=\"q\"><toolspecific tool=\"x\" version=\"1\">" + other +
            "</toolspecific></place>"),
      ptNet(body + place("q") + "<toolspecific tool=\"x\"><y>" + other + "</y></toolspecific>"),
      ptNet(body + place("q") + "<toolspecific tool=\"nupn\" version=\"1.1\">" + nupnUnit +
            "<x:c/></unit><toolspecific tool=\"x\">" + other +
            "</toolspecific></structure></toolspecific>"),
  };
  for (std::string const& document : passed) {
    for (bool streamed : {false, true}) {
      SCOPED_TRACE(document + (streamed ? " streamed" : " whole"));
      Read const r = readPnml(document, streamed);
      ASSERT_EQ(r.error, "");
      EXPECT_EQ(places(*r.net), "p 1; q 0");
      EXPECT_EQ(arcs(*r.net), "t: -p 1");
    }
  }
  // The expected refusal of a prefixed element: its qualified name, its holder, the holder's line
  // and its own line.
  auto refused = [](std::string const& what, std::string const& holder, int holderLine, int line) {
    return "Parse exception: <" + what + "> in <" + holder + "> (line " +
           std::to_string(holderLine) +
           ") has a namespace prefix, which is not read: a prefixed element may stand only in "
           "the content of a toolspecific element of a tool other than nupn (doc.pnml:" +
           std::to_string(line) + ")";
  };
  // Prefixed elements where the net is read: in a page, at the root, as a place's label, in a
  // place's graphics, and as a unit of nupn. The last stands directly in the nupn structure, after
  // the one unprefixed unit has been closed.
  ErrorCase const cases[] = {
      {"a prefixed place", ptNet(body + "\n<pnml:place id=\"q\"/>"),
       refused("pnml:place", "page", 2, 3)},
      {"a prefixed net",
       "<pnml xmlns:pnml=\"u\">\n<pnml:net id=\"n\" type=\"" + kPtType + "\"/></pnml>",
       refused("pnml:net", "pnml", 1, 2)},
      {"a prefixed marking",
       ptNet("<place id=\"p\">\n<pnml:initialMarking><text>2</text></pnml:initialMarking>"
             "</place>"),
       refused("pnml:initialMarking", "place", 2, 3)},
      {"in the graphics of a place", ptNet("<place id=\"p\"><graphics>\n<x:a/></graphics></place>"),
       refused("x:a", "graphics", 2, 3)},
      {"in the units of nupn",
       ptNet(body + place("q") + "<toolspecific tool=\"nupn\" version=\"1.1\">" + nupnUnit +
             "</unit>\n<nupn:unit id=\"v\"/></structure></toolspecific>"),
       refused("nupn:unit", "structure", 2, 3)},
  };
  // The same text is expected from the whole read and the streamed read.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readPnml(c.document).error, c.error);
    EXPECT_EQ(readPnml(c.document, true).error, c.error);
  }
}

// A document that is no XML of the reader's subset fails in the XML reader,
// which prints nothing; the PNML reader prints nothing either.
TEST(PnmlReader, XmlErrorsPassThroughUnprinted) {
  // An unclosed document fails in the XML reader. Only the start of its message is compared, and
  // the output and standard error must both be empty.
  Read r = readPnml("<pnml><net>");
  EXPECT_EQ(r.error.substr(0, 26), "Parse exception: In file d");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // A file that cannot be opened fails before any parsing, with a plain exception and not a parse
  // exception.
  r = readFile("/nonexistent/net.pnml");
  EXPECT_EQ(r.error, "Exception: Could not open file /nonexistent/net.pnml");
}

// The deepest documents the XML reader accepts are walked without
// exhausting a small stack, whatever kind of element is nested.
TEST(PnmlReader, DeepestDocumentsAreRead) {
  // Levels of nesting, to which each case's wrapping elements are added; the next test shows the
  // walk refuses trees deeper than 10000 levels.
  int const depth = 9980;
  // Repeats open levels times, then the inner text, then close levels times: nest("<a>", "x",
  // "</a>", 2) is "<a><a>x</a></a>".
  auto nest = [](std::string const& open, std::string const& inner, std::string const& close,
                 int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  // Places the term as the whole high-level inscription of an arc from p to t.
  auto inscription = [](std::string const& t) {
    return symmetricNet("",
                        "<place id=\"p\"/><transition id=\"t\"/><arc id=\"a\" source=\"p\" "
                        "target=\"t\"><hlinscription><structure>" +
                            t + "</structure></hlinscription></arc>");
  };
  std::string const deepPlace = "<place id=\"deep\"/>";
  struct Case {
    char const* what;
    std::string document;
    std::string places;
    // An empty weight means the case has no arc weight to compare.
    std::string weight;  // of the one arc, if any
  } const cases[] = {
      {"subterms", inscription(nest("<subterm>", var("x"), "</subterm>", depth)), "p 0`all",
       std::string(depth, '(') + "x" + std::string(depth, ')')},
      {"operators", inscription(nest("<not><subterm>", var("x"), "</subterm></not>", depth / 2)),
       "p 0`all", nest("!(", "x", ")", depth / 2)},
      {"pages", ptNet(nest("<page>", deepPlace, "</page>", depth)), "deep 0", ""},
      {"unknown elements",
       "<pnml>" +
           nest("<x>", "<net id=\"n\" type=\"" + kPtType + "\">" + deepPlace + "</net>", "</x>",
                depth) +
           "</pnml>",
       "deep 0", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // onSmallStack runs the read on a reduced stack, so a walk whose stack use grows with the
    // depth of the document would fail here.
    Read r = quor::test::onSmallStack([&] { return readPnml(c.document); });
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(places(*r.net), c.places);
    // Only the cases with an arc check its weight.
    if (!c.weight.empty()) {
      EXPECT_EQ(r.net->transitions_->front()->updates_->front()->value_, c.weight);
    }
  }
}

// A tree as deep as the limit is walked, one level deeper is refused, on a
// small stack too.
TEST(PnmlReader, ElementsNestedTooDeepAreRefused) {
  // Builds a chain of depth elements: the root r and depth-1 elements x, each the only child of
  // the one before, so walk(3) is r holding x holding x. The visitor runs on the whole tree with
  // an empty filter, and the result is "" or the parse message.
  auto walk = [](unsigned depth) {
    auto root = quor::xml::test::readXml("<r/>");
    quor::xml::midi_xml* e = root.get();
    for (unsigned i = 1; i < depth; ++i) {
      e->children_.emplace_back(quor::xml::test::element("x"));
      e = e->children_.back().element_.get();
    }
    return quor::test::onSmallStack([&]() -> std::string {
      quor::andl::simple_net_builder b;
      std::string const filter;
      try {
        midi_xml_visitor(&b, &filter)(*root);
        return "";
      } catch (quor::exc::ParseExc const& ex) {
        return ex.getMsg();
      }
    });
  };
  // A tree exactly kMaxDepth deep is walked, and one more level is refused with the message naming
  // 10000 levels.
  EXPECT_EQ(walk(midi_xml_visitor::kMaxDepth), "");
  EXPECT_EQ(walk(midi_xml_visitor::kMaxDepth + 1), "elements nested deeper than 10000 levels");
}

// A child node gives its text trimmed, or the text of an element that the
// filter lets through; an element outside the filter, and a node of neither
// kind (one that writers skip) even when it holds an element, give none.
TEST(PnmlReader, NodeVisitorTakesTextsAndTheElementsOfItsFilter) {
  using quor::xml::midi_xml_node;
  using quor::xml::test::element;
  // A text element whose one child is the text " 3 ".
  auto const text = [] { return element("text", {}, {midi_xml_node(std::string(" 3 "))}); };
  // A copy of that element node with kind 7. It still holds the text element, but it is no longer
  // of the element kind, and it must give nothing.
  midi_xml_node neither(text());
  neither.kind_ = 7;
  // The empty filter lets every element through, as does no filter at all (the null pointer);
  // "text" lets the text element through and "name" does not.
  std::string const all, onlyText = "text", onlyName = "name";
  struct Case {
    midi_xml_node node;
    std::string const* filter;
    std::string expected;
  };
  // A text node gives its trimmed text, keeping the inner space of "a b". The text element gives
  // its own trimmed text when the filter allows it and "" when the filter names another element.
  Case const cases[] = {
      {midi_xml_node(std::string(" a b ")), &all, "a b"},
      {midi_xml_node(text()), &all, "3"},
      {midi_xml_node(text()), nullptr, "3"},
      {midi_xml_node(text()), &onlyText, "3"},
      {midi_xml_node(text()), &onlyName, ""},
      {neither, &all, ""},
  };
  // Each node is visited with a fresh builder and compared with the expected text; the message
  // names the filter on failure.
  for (Case const& c : cases) {
    quor::andl::simple_net_builder b;
    EXPECT_EQ(midi_xml_node_visitor(&b, c.filter)(c.node), c.expected)
        << (c.filter ? "filter \"" + *c.filter + "\"" : "no filter");
  }
}

}  // namespace
}  // namespace quor::pnml::test
