#include "host/hslog/hslog_host.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hotsync_log.h"

namespace {

class HotSyncLog : public ::testing::Test {
 protected:
  void SetUp() override { hslog_host::Clear(); }
};

TEST_F(HotSyncLog, KeepsEntriesInOrderWithCodesAndSwitch) {
  LogAddFormattedEntry(22, 1, "(%s) %s", "C:\\Users\\Ann\\x.dat", "Access denied");
  LogAppendText("-- VavavadEdadure", -1, 0);
  LogAddFormattedEntry(-1, 0, "Type %3u, Flags %4d, %x", 7u, -3, 0x4003);
  auto entries = hslog_host::Entries();
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(22, entries[0].activity);
  EXPECT_EQ(1, entries[0].switch_value);
  EXPECT_EQ("(C:\\Users\\Ann\\x.dat) Access denied", entries[0].text);
  EXPECT_EQ(-1, entries[1].activity);
  EXPECT_EQ(0, entries[1].switch_value);
  EXPECT_EQ("-- VavavadEdadure", entries[1].text);
  EXPECT_EQ("Type   7, Flags   -3, 4003", entries[2].text);
  hslog_host::Clear();
  EXPECT_EQ(0u, hslog_host::Count());
}

TEST_F(HotSyncLog, ReadEntryBoundsTextAndRefusesBadIndex) {
  LogAppendText("abcdef", 20, 0);
  char text[4];
  int32_t activity = 0, sw = 5;
  EXPECT_EQ(6, HsLogReadEntry(0, &activity, &sw, text, sizeof text));
  EXPECT_STREQ("abc", text);
  EXPECT_EQ(20, activity);
  EXPECT_EQ(0, sw);
  EXPECT_EQ(-1, HsLogReadEntry(1, &activity, &sw, text, sizeof text));
  hslog_host::Entry e;
  EXPECT_FALSE(hslog_host::ReadEntry(7, &e));
}

// LogQueryState counts what the running conduit wrote after its three
// start entries; zero makes the status log write its header line.
TEST_F(HotSyncLog, QueryStateCountsTheConduitsOwnEntries) {
  LogAppendText("host line", -1, 0);
  hslog_host::ConduitStarts();
  EXPECT_EQ(0, LogQueryState() & 0xFFFF);
  LogAppendText("", 19, 0);
  LogAppendText("", 20, 0);
  EXPECT_EQ(0, LogQueryState() & 0xFFFF);
  LogAppendText("", 19, 0);
  EXPECT_EQ(0, LogQueryState() & 0xFFFF);
  LogAppendText("-- VavavadEdadure", -1, 0);
  EXPECT_EQ(1, LogQueryState());
  LogAddFormattedEntry(22, 0, "%s", "note");
  EXPECT_EQ(2, LogQueryState());
  // The next conduit starts afresh.
  hslog_host::ConduitStarts();
  EXPECT_EQ(0, LogQueryState());
  LogAppendText("first words", 22, 0);
  EXPECT_EQ(1, LogQueryState());
  EXPECT_EQ(7u, hslog_host::Count());
}

}  // namespace
