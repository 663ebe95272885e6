// The command-line program's interface, held at compile time: the format
// dispatch that loads and writes a net by its file name's ending, and the
// free functions beside the program's entry (option lookup, constant
// binding, mass-action scaling) that its tests and embedders call.

#include "main/main.h"
#include "support/exact_params.h"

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
using quor::test::Params;
using std::declval;
using std::is_same_v;
using std::shared_ptr;
using std::string;

// --- the functions beside the program's entry -------------------------------

static_assert(Params<>::free(&help));
static_assert(
    is_same_v<decltype(static_cast<char* (*)(char**, char**, string const&)>(&getCmdOption)),
              char* (*)(char**, char**, string const&)>);
static_assert(
    is_same_v<decltype(static_cast<bool (*)(char**, char**, string const&)>(&cmdOptionExists)),
              bool (*)(char**, char**, string const&)>);
static_assert(
    is_same_v<decltype(static_cast<void (*)(char*, FunctionRegistry&)>(&registerConstants)),
              void (*)(char*, FunctionRegistry&)>);
static_assert(is_same_v<decltype(static_cast<void (*)(shared_ptr<Net>)>(&addScalingFactors)),
                        void (*)(shared_ptr<Net>)>);

// --- the reader dispatch ----------------------------------------------------

using reader = quor::net::reader;

static_assert(std::is_default_constructible_v<reader>);
static_assert(!std::is_polymorphic_v<reader>);
static_assert(Params<string const&>::method(&reader::operator()));
static_assert(is_same_v<decltype(declval<reader&>()(declval<string const&>())), bool>);
static_assert(is_same_v<decltype(static_cast<shared_ptr<Net> (reader::*)() const>(&reader::get)),
                        shared_ptr<Net> (reader::*)() const>);

// --- the writer dispatch ----------------------------------------------------

using writer = quor::net::writer;

static_assert(std::is_constructible_v<writer, shared_ptr<Net>, FunctionRegistry&>);
static_assert(!std::is_constructible_v<writer, shared_ptr<Net>, FunctionRegistry&&>,
              "keeps the caller's registry");
static_assert(!std::is_polymorphic_v<writer>);
static_assert(Params<std::ostream&>::method(&writer::operator()));
static_assert(Params<string const&>::method(&writer::operator()));
static_assert(is_same_v<decltype(declval<writer&>()(declval<std::ostream&>())), bool>);
static_assert(is_same_v<decltype(declval<writer&>()(declval<string const&>())), bool>);

TEST(ProgramInterface, NewReaderHoldsAnEmptyNet) {
  reader r;
  ASSERT_NE(nullptr, r.get());
  EXPECT_EQ(r.get(), r.get());
}

}  // namespace
