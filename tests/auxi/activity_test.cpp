/*
 * Checks that currentActivity names the innermost live activity object and falls back to the
 * enclosing one, then to empty, as scopes end.
 */
#include <quor/auxi/activity.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Activity, TheInnermostSpeaksWithTheLineReadNow) {
  EXPECT_EQ(quor::aux::currentActivity(), "");
  std::string const file = "net.pnml";
  int line = 1;
  {
    quor::aux::activity const reading("reading ", file, &line);
    // Set after construction yet still reported, so the line is read through the pointer when the
    // text is asked for.
    line = 12;
    EXPECT_EQ(quor::aux::currentActivity(), "reading net.pnml at line 12");
    std::string const t = "t";
    {
      quor::aux::activity const unfolding("unfolding transition ", t);
      EXPECT_EQ(quor::aux::currentActivity(), "unfolding transition t");
    }
    EXPECT_EQ(quor::aux::currentActivity(), "reading net.pnml at line 12");
  }
  EXPECT_EQ(quor::aux::currentActivity(), "");
}

}  // namespace
