#include "host/hslog/hslog_host.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"
#include "platform/text.h"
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

// Natively the log is UTF-8 throughout: a conduit's entry in the desktop's
// code page is converted, one that is UTF-8 already (a path) stays. On
// Windows every entry stays in the ANSI code page, as it came.
TEST_F(HotSyncLog, EntriesAreStoredAsUtf8NativelyAndAsGivenOnWindows) {
  if (platform::ActiveCodePage() != 1252) GTEST_SKIP() << "needs code page 1252";
  const bool native = platform::PathSeparator() == '/';
  struct Case {
    const char* given;
    const char* native;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"K\xE4se und Br\xF6tchen", "K\xC3\xA4se und Br\xC3\xB6tchen"},
      {"/home/Z\xC3\xBCrich/Vocab.kkt", "/home/Z\xC3\xBCrich/Vocab.kkt"},
      // Looks like the start of UTF-8 but is not: 1252 text.
      {"\xC3(", "\xC3\x83("},
      {"\x80 5", "\xE2\x82\xAC 5"},
  };
  for (const Case& c : cases) {
    LogAppendText(c.given, -1, 0);
    LogAddFormattedEntry(22, 0, "(%s)", c.given);
  }
  auto entries = hslog_host::Entries();
  ASSERT_EQ(2 * (sizeof cases / sizeof cases[0]), entries.size());
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const std::string want = native ? cases[i].native : cases[i].given;
    EXPECT_EQ(want, entries[2 * i].text) << i;
    EXPECT_EQ("(" + want + ")", entries[2 * i + 1].text) << i;
    EXPECT_EQ(22, entries[2 * i + 1].activity);
  }
}

}  // namespace
