/*
 * Feeds hand-built entry lists to the log's renderer and compares the whole text it returns, so
 * order, prefixes and line ends are all checked at once.
 */
#include "host/hotsync/log_report.h"

#include <gtest/gtest.h>

namespace hotsync {
namespace {

// Two turns follow each other here; each start mark must take its name from its own end entry, the
// first from the 20 entry, the second from the 21 entry.
TEST(LogReport, RendersStartEndAndWarnings) {
  std::vector<LogEntry> entries = {
      {-1, "HotSync started"},
      {19, ""},
      {20, ""},
      {19, ""},
      {-1, "Hotsync: Tue Dec 22 15:00:00 2026\n"},
      {22, "(Vocab.kkt) Nothing to do."},
      {0, "record changed on both sides"},
      {20, "VavavadEdadure"},
      {19, ""},
      {20, ""},
      {19, ""},
      {21, "VavavadEdadure"},
  };
  EXPECT_EQ(
      "HotSync started\n"
      "Start VavavadEdadure\n"
      "Hotsync: Tue Dec 22 15:00:00 2026\n"
      "Warning: (Vocab.kkt) Nothing to do.\n"
      "record changed on both sides\n"
      "OK VavavadEdadure\n"
      "Start VavavadEdadure\n"
      "Failed VavavadEdadure\n",
      CLogReport::Render(entries));
}

TEST(LogReport, AStartWithoutEndStaysUnnamed) {
  // A conduit that stopped before its end entry; the host's line follows.
  EXPECT_EQ("Start\nWarning: Cards (MInd) failed with result -1\n",
            CLogReport::Render({{19, ""}, {20, ""}, {19, ""},
                                {22, "Cards (MInd) failed with result -1"}}));
}

// An empty entry with activity -1 is no start mark, so it yields a blank line, not nothing.
TEST(LogReport, EmptyLogIsEmpty) {
  EXPECT_EQ("", CLogReport::Render({}));
  EXPECT_EQ("\n", CLogReport::Render({{-1, ""}}));
}

}  // namespace
}  // namespace hotsync
