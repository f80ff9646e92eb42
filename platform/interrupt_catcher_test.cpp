/*
 * Raises requests through InterruptCatcher itself and checks what it records, how often the
 * handler runs and how the process ends. The fatal second request is tried in a child process of a
 * death test.
 */
#include "platform/interrupt_catcher.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

int g_told = 0;
void Tell() { ++g_told; }

TEST(InterruptCatcher, TheFirstRequestIsRecordedAndTold) {
  for (int32_t number : {kSignalInterrupt, kSignalTerminate}) {
    g_told = 0;
    // Lives for one pass, so its destructor runs before the next catcher is made.
    InterruptCatcher catcher(&Tell);
    EXPECT_EQ(0, InterruptCatcher::Caught());
    InterruptCatcher::Raise(number);
    EXPECT_EQ(number, InterruptCatcher::Caught());
    EXPECT_EQ(1, g_told);
  }
  InterruptCatcher again(nullptr);
  EXPECT_EQ(0, InterruptCatcher::Caught());  // a new catcher starts afresh
}

void RaiseTwice(int32_t number) {
  InterruptCatcher catcher(nullptr);
  InterruptCatcher::Raise(number);
  InterruptCatcher::Raise(number);
  std::exit(0);  // not reached: the second request ends the process
}

TEST(InterruptCatcherDeathTest, ASecondRequestEndsTheProcessAtOnce) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // 128 + 2 gives 130; below, 128 + 15 gives 143.
  EXPECT_EXIT(RaiseTwice(kSignalInterrupt), ::testing::ExitedWithCode(130), "");
  EXPECT_EXIT(RaiseTwice(kSignalTerminate), ::testing::ExitedWithCode(143), "");
}

}  // namespace
}  // namespace platform
