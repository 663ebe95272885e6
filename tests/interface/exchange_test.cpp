// The exchange formats' interface, held at compile time: the XML tree, its
// reader and writer, the PNML reader and writer, the LoLA writer and the
// PRISM reader. Each row takes a declaration by its exact type, so a caller
// that writes against the library's interface keeps compiling.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>
#include <quor/lola/lola_writer.h>
#include <quor/pnml/pnml_parser.h>
#include <quor/pnml/pnml_writer.h>
#include <quor/prism/prism_parser.h>
#include <quor/xml/xml_parser.h>
#include <quor/xml/xml_tree.h>
#include <quor/xml/xml_writer.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/declared.h"

namespace {

using quor::andl::builder;
using quor::xml::midi_xml;
using quor::xml::midi_xml_attribute;
using quor::xml::midi_xml_element;
using quor::xml::midi_xml_node;
using quor_interface::declared_as;
using quor_interface::takes;
using std::declval;
using std::is_same_v;
using std::string;

// --- the XML tree -------------------------------------------------------------

static_assert(is_same_v<decltype(midi_xml_attribute::name_), string>);
static_assert(is_same_v<decltype(midi_xml_attribute::value_), string>);
static_assert(std::is_constructible_v<midi_xml_attribute, string const&, string const&>);
static_assert(std::is_copy_constructible_v<midi_xml_attribute>);

static_assert(is_same_v<decltype(midi_xml_element::name_), string>);
static_assert(is_same_v<decltype(midi_xml_element::attributes_), std::vector<midi_xml_attribute>>);
static_assert(std::is_constructible_v<midi_xml_element, string const&,
                                      std::vector<midi_xml_attribute> const&>);

// An element's name and attributes, by inheritance or as a first member.
static_assert(is_same_v<decltype(midi_xml::name_), string>);
static_assert(is_same_v<decltype(midi_xml::attributes_), std::vector<midi_xml_attribute>>);
static_assert(is_same_v<decltype(midi_xml::children_), std::vector<midi_xml_node>>);
static_assert(
    std::is_constructible_v<midi_xml, string const&, std::vector<midi_xml_attribute> const&,
                            std::vector<midi_xml_node> const&>);
static_assert(std::is_copy_constructible_v<midi_xml> && std::is_copy_assignable_v<midi_xml>);

static_assert(midi_xml_node::NODE_ELEMENT == 0 && midi_xml_node::NODE_TEXT == 1);
static_assert(is_same_v<decltype(midi_xml_node::kind_), int>);
static_assert(is_same_v<decltype(midi_xml_node::element_), std::shared_ptr<midi_xml>>);
static_assert(is_same_v<decltype(midi_xml_node::text_), std::shared_ptr<string>>);
static_assert(std::is_constructible_v<midi_xml_node, midi_xml*>);
static_assert(std::is_constructible_v<midi_xml_node, char const*>);
static_assert(std::is_copy_constructible_v<midi_xml_node> &&
              std::is_copy_assignable_v<midi_xml_node>);

// --- the XML reader -----------------------------------------------------------

using quor::xml::xml_parser;
static_assert(std::is_default_constructible_v<xml_parser>);
static_assert(std::is_copy_constructible_v<xml_parser> && std::is_copy_assignable_v<xml_parser>);
static_assert(is_same_v<decltype(xml_parser::root_), std::shared_ptr<midi_xml>>);
static_assert(declared_as<void (xml_parser::*)(string const&)>(&xml_parser::parse));
static_assert(declared_as<midi_xml* (xml_parser::*)() const>(&xml_parser::get));

// --- the XML writer -----------------------------------------------------------

// The two entries of a writer; whether they are const is left open.
template <class W>
constexpr bool writesStreamAndFile =
    is_same_v<decltype(declval<W&>()(declval<std::ostream&>())), bool>&&
        is_same_v<decltype(declval<W&>()(declval<string const&>())), bool>;

using quor::xml::writer;
static_assert(is_same_v<decltype(writer::root_), std::shared_ptr<midi_xml>>);
static_assert(std::is_constructible_v<writer, std::shared_ptr<midi_xml>>);
static_assert(writesStreamAndFile<writer>);

// --- the PNML reader ----------------------------------------------------------

namespace pnml = quor::pnml;
static_assert(is_same_v<decltype(pnml::parser::builder_), builder*>);
static_assert(std::is_constructible_v<pnml::parser, builder*>);
static_assert(std::has_virtual_destructor_v<pnml::parser>);
static_assert(declared_as<bool (pnml::parser::*)(string const&)>(&pnml::parser::parse));
static_assert(declared_as<string (*)(std::vector<midi_xml_attribute> const&, string const&)>(
    &pnml::getAttrValue));
static_assert(is_same_v<decltype(pnml::lookupTrans),
                        std::map<string, std::shared_ptr<quor::andl::Transition>>>);

// A visitor's filter points to a name the caller owns; whether through a
// pointer to const is left open.
template <class V>
constexpr bool visitsWithFilter = is_same_v<decltype(V::builder_), builder*>&&
    is_same_v<std::remove_const_t<std::remove_pointer_t<decltype(V::filter_)>>, string>&&
        std::is_pointer_v<decltype(V::filter_)>;
static_assert(visitsWithFilter<pnml::midi_xml_node_visitor>);
static_assert(visitsWithFilter<pnml::midi_xml_visitor>);
static_assert(declared_as<string (pnml::midi_xml_node_visitor::*)(midi_xml_node const&) const>(
    &pnml::midi_xml_node_visitor::operator()));
static_assert(declared_as<string (pnml::midi_xml_visitor::*)(midi_xml const&) const>(
    &pnml::midi_xml_visitor::operator()));

// --- the PNML and LoLA writers ------------------------------------------------

template <class W>
constexpr bool writesNets = std::is_constructible_v<W, std::shared_ptr<quor::andl::Net>,
                                                    quor::functions::FunctionRegistry&>&&
    std::is_destructible_v<W>&& writesStreamAndFile<W>;
static_assert(writesNets<pnml::writer>);
static_assert(writesNets<quor::lola::writer>);

// --- the PRISM reader ---------------------------------------------------------

namespace prism = quor::prism;
static_assert(std::is_constructible_v<prism::parser, builder*>);
static_assert(std::has_virtual_destructor_v<prism::parser>);
// The file name is taken by value.
static_assert(declared_as<bool (prism::parser::*)(string)>(&prism::parser::parse));

// The table above is the check; this gives the binary a test to run.
TEST(ExchangeInterface, TextNodeHoldsItsText) {
  midi_xml_node node("x");
  EXPECT_EQ(node.kind_, midi_xml_node::NODE_TEXT);
  ASSERT_NE(node.text_, nullptr);
  EXPECT_EQ(*node.text_, "x");
  EXPECT_EQ(node.element_, nullptr);
}

}  // namespace
