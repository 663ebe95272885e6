// The command-line program's interface, held at compile time: the format
// dispatch that loads and writes a net by its file name's ending, and the
// free functions beside the program's entry (option lookup, constant
// binding, mass-action scaling) that its tests and embedders call.

#include "interface/declared.h"
#include "main/main.h"

#include <quor/andl/net.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using quor::andl::Net;
using quor::functions::FunctionRegistry;
using quor_interface::declared_as;
using quor_interface::takes;
using std::declval;
using std::is_same_v;
using std::shared_ptr;
using std::string;

// --- the functions beside the program's entry -------------------------------

static_assert(takes<>::fn(&help));
static_assert(declared_as<char* (*)(char**, char**, string const&)>(&getCmdOption));
static_assert(declared_as<bool (*)(char**, char**, string const&)>(&cmdOptionExists));
static_assert(declared_as<void (*)(char*, FunctionRegistry&)>(&registerConstants));
static_assert(declared_as<void (*)(shared_ptr<Net>)>(&addScalingFactors));

// --- the reader dispatch ----------------------------------------------------

using reader = quor::net::reader;

static_assert(std::is_default_constructible_v<reader>);
static_assert(!std::is_polymorphic_v<reader>);
static_assert(takes<string const&>::any_member(&reader::operator()));
static_assert(is_same_v<decltype(declval<reader&>()(declval<string const&>())), bool>);
static_assert(declared_as<shared_ptr<Net> (reader::*)() const>(&reader::get));

// --- the writer dispatch ----------------------------------------------------

using writer = quor::net::writer;

static_assert(std::is_constructible_v<writer, shared_ptr<Net>, FunctionRegistry&>);
static_assert(!std::is_constructible_v<writer, shared_ptr<Net>, FunctionRegistry&&>,
              "keeps the caller's registry");
static_assert(!std::is_polymorphic_v<writer>);
static_assert(takes<std::ostream&>::any_member(&writer::operator()));
static_assert(takes<string const&>::any_member(&writer::operator()));
static_assert(is_same_v<decltype(declval<writer&>()(declval<std::ostream&>())), bool>);
static_assert(is_same_v<decltype(declval<writer&>()(declval<string const&>())), bool>);

TEST(ProgramInterface, NewReaderHoldsAnEmptyNet) {
  reader r;
  ASSERT_NE(nullptr, r.get());
  EXPECT_EQ(r.get(), r.get());
}

}  // namespace
