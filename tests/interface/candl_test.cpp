// The library's interface for CANDL, checked by the compiler: the reader and
// the writer keep the constructors and operations a caller writes against,
// and the transition the reader builds keeps the constructor it is built
// with. A change that would break a caller's program breaks this file's
// build instead.
#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/candl/candl_parser.h>
#include <quor/candl/candl_writer.h>

#include "interface/declared.h"

namespace {

namespace qa = quor::andl;
using quor::candl::candl_parser;
using quor::candl::writer;
using std::is_constructible_v;
using std::string;

using quor_interface::member_of;

// ---- the reader: made around a builder it does not own ----
struct candl_parser_slots : candl_parser {
  using candl_parser::candl_parser;
  ~candl_parser_slots() override = default;
};
static_assert(is_constructible_v<candl_parser, qa::builder*>);
static_assert(std::has_virtual_destructor_v<candl_parser>);
static_assert(is_constructible_v<candl_parser_slots, qa::builder*>);
// The file name by value; true when the text was accepted.
static_assert(member_of<bool(string)>::in<candl_parser>(&candl_parser::parse));

// ---- the writer: made on the spot from a shared net ----
static_assert(is_constructible_v<writer, std::shared_ptr<qa::Net>>);
static_assert(!std::is_polymorphic_v<writer>);
static_assert(member_of<bool(std::ostream&)>::in<writer>(&writer::operator()));
static_assert(member_of<bool(string const&)>::in<writer>(&writer::operator()));

// A writer without a net answers false and writes nothing, to a stream or
// to a file it must not create.
TEST(CandlInterface, WriterWithoutNetWritesNothing) {
  writer w{std::shared_ptr<qa::Net>()};
  std::ostringstream out;
  EXPECT_FALSE(w(out));
  EXPECT_EQ(out.str(), "");
  string const file = testing::TempDir() + "candl_interface_no_net.candl";
  EXPECT_FALSE(w(file));
  EXPECT_FALSE(std::ifstream(file).good());
}

}  // namespace

namespace {

// The transition the reader builds takes its condition and update lists as
// lists of shared elements, owned from then on; either may be null.
static_assert(is_constructible_v<qa::Transition, qa::TrType, string const&, string const&,
                                 std::list<std::shared_ptr<qa::Condition>>*,
                                 std::list<std::shared_ptr<qa::Update>>*, string const&>);

}  // namespace
