// The net checker: a functor over a net that refers to a colour-expression
// environment and, run through the evaluator interface, announces itself.
#include <gtest/gtest.h>

#include <memory>

#include <quor/andl/net.h>
#include <quor/colexpr/env/environment.h>

namespace {

TEST(NetChecker, RunsThroughTheEvaluatorInterface) {
  auto net = std::make_shared<quor::andl::Net>();
  quor::colexpr::environment env;
  std::unique_ptr<quor::andl::net_evaluator> check =
      std::make_unique<quor::andl::net_checker>(net, env);
  EXPECT_EQ(net.use_count(), 2);  // the checker shares the net

  testing::internal::CaptureStdout();
  (*check)();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "checking the net!\n");
  check.reset();
  EXPECT_EQ(net.use_count(), 1);
}

}  // namespace
