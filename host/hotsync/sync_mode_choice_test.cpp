/*
 * Checks how a sync mode is picked from the desktop last synchronized with, this desktop, the
 * configured next and default actions and a command line override. The tests build a
 * CSyncModeChoice from two desktop ids, the last one first, and compare what HostMode, Choose and
 * the static ParseMode return.
 */
#include "host/hotsync/sync_mode_choice.h"

#include <gtest/gtest.h>

namespace hotsync {
namespace {

TEST(SyncModeChoice, HostChoosesFastOnlyForThisDesktop) {
  EXPECT_EQ(kModeFast, CSyncModeChoice(77, 77).HostMode());
  EXPECT_EQ(kModeSlow, CSyncModeChoice(78, 77).HostMode());
  // A handheld that never synchronized records no desktop.
  EXPECT_EQ(kModeSlow, CSyncModeChoice(0, 0).HostMode());
}

TEST(SyncModeChoice, ConfiguredActionsAndOverride) {
  struct Case {
    uint32_t last_pc;
    int32_t next, def, override_mode;
    int32_t mode;
    bool next_used;
  } cases[] = {
      {5, -1, -1, -1, kModeFast, false},  // nothing configured
      {9, -1, -1, -1, kModeSlow, false},
      {5, 3, -1, -1, 3, true},            // next action once
      {5, -1, 2, -1, 2, false},           // then the default action
      {5, 6, 2, -1, 6, true},             // next before default
      {9, 0, -1, -1, kModeSlow, true},    // synchronize leaves fast/slow
      {5, 1, -1, -1, kModeFast, true},
      {5, -1, 1, -1, kModeFast, false},
      {9, -1, 0, -1, kModeSlow, false},
      {5, 3, 2, 6, 6, false},             // the command line wins
      {9, -1, -1, 0, kModeFast, false},
      {5, 9, 4, -1, 4, false},            // an invalid next action is ignored
  };
  for (const Case& c : cases) {
    CSyncModeChoice choice(c.last_pc, 5);
    // Starts as the opposite of the expected value, so the check below fails if Choose leaves the
    // flag unwritten.
    bool used = !c.next_used;
    EXPECT_EQ(c.mode, choice.Choose({c.next, c.def}, c.override_mode, &used))
        << c.last_pc << " " << c.next << " " << c.def << " " << c.override_mode;
    EXPECT_EQ(c.next_used, used);
  }
}

TEST(SyncModeChoice, ParseMode) {
  EXPECT_EQ(0, CSyncModeChoice::ParseMode("fast"));
  EXPECT_EQ(1, CSyncModeChoice::ParseMode("slow"));
  EXPECT_EQ(2, CSyncModeChoice::ParseMode("handheld"));
  EXPECT_EQ(3, CSyncModeChoice::ParseMode("desktop"));
  EXPECT_EQ(6, CSyncModeChoice::ParseMode("nothing"));
  EXPECT_EQ(7, CSyncModeChoice::ParseMode("7"));
  EXPECT_EQ(-1, CSyncModeChoice::ParseMode("8"));
  // For "-1" the failure value and the number itself coincide; either way the result means no
  // mode.
  EXPECT_EQ(-1, CSyncModeChoice::ParseMode("-1"));
  // More than one digit is refused as a whole, not read as mode 1.
  EXPECT_EQ(-1, CSyncModeChoice::ParseMode("12"));
  EXPECT_EQ(-1, CSyncModeChoice::ParseMode(""));
  EXPECT_EQ(-1, CSyncModeChoice::ParseMode("Fast"));
}

}  // namespace
}  // namespace hotsync
