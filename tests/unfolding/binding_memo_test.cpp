// The memo of a text by the value of one variable: values kept in a table
// indexed by value (those of a set whose members spread over a few times
// their number, however large) and in a hash table (the others) give the
// same texts, each computed once per value.

#include <quor/colexpr/env/environment.h>
#include <quor/ds/intset.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quor/unfolding/binding_memo.h"

namespace {

using quor::unfolding::detail::binding_context;
using quor::unfolding::detail::binding_memo;

TEST(BindingMemo, TablesByValueAndByHashGiveTheSameTexts) {
  struct Case {
    char const* what;
    std::uint32_t step;  // members 1, 1 + step, 1 + 2 * step, ...
    std::uint32_t members;
    bool dense;  // all kept in the table by value
  } const cases[] = {
      {"few members", 1, 1000, true},
      {"many members spread twice", 2, 100000, true},
      {"members spread widely", 9, 20000, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> values;
    std::vector<quor::ds::IntSet> items;
    for (std::uint32_t k = 0; k < c.members; ++k) {
      values.push_back(1 + k * c.step);
      items.emplace_back(static_cast<int>(values.back()), static_cast<int>(values.back()));
    }
    quor::ds::IntSet const set = quor::ds::IntSet::unionOf(items);
    quor::colexpr::environment env;
    env.registerIntColorset("S", set);
    env.registerVariable("x", "S");
    binding_context ctx(env);
    ctx.setVariables({"x"});
    EXPECT_EQ(ctx.denseLimit(0) > values.back(), c.dense);
    binding_memo<std::string> memo(0);
    std::uint64_t computed = 0;
    // Twice over, the values ascending as a walk gives them, then once
    // more from the top.
    for (int round = 0; round < 2; ++round)
      for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t const v = round == 0 ? values[i] : values[values.size() - 1 - i];
        ctx.set(0, v);
        std::string const& text = memo.getCombined(ctx, [&] {
          ++computed;
          return std::to_string(v) + "!";
        });
        ASSERT_EQ(text, std::to_string(v) + "!");
      }
    EXPECT_EQ(computed, values.size());
  }
}

}  // namespace
