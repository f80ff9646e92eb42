#include "host/hotsync/log_report.h"

#include <gtest/gtest.h>

namespace hotsync {
namespace {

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
      "Start\n"
      "Hotsync: Tue Dec 22 15:00:00 2026\n"
      "Warning: (Vocab.kkt) Nothing to do.\n"
      "record changed on both sides\n"
      "OK VavavadEdadure\n"
      "Start\n"
      "Failed VavavadEdadure\n",
      CLogReport::Render(entries));
}

TEST(LogReport, EmptyLogIsEmpty) {
  EXPECT_EQ("", CLogReport::Render({}));
  EXPECT_EQ("\n", CLogReport::Render({{-1, ""}}));
}

}  // namespace
}  // namespace hotsync
