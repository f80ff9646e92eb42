#include "host/hotsync/progress_view.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hotsync {
namespace {

TEST(ProgressView, RedrawsInPlaceAndClearsAtTheEnd) {
  std::ostringstream out;
  CProgressView view(&out, true);
  view.BeginConduit("VavavadEdadure");
  view.OnDatabase("Vocab");
  view.OnRecords(1);
  view.OnRecords(12);
  view.EndConduit();
  EXPECT_EQ(
      "\rVavavadEdadure, 0 records"
      "\rVavavadEdadure: Vocab, 0 records"
      "\rVavavadEdadure: Vocab, 1 record "
      "\rVavavadEdadure: Vocab, 12 records"
      "\r                                 \r",
      out.str());
}

TEST(ProgressView, DisabledWritesNothing) {
  std::ostringstream out;
  CProgressView view(&out, false);
  view.BeginConduit("VavavadEdadure");
  view.OnDatabase("Vocab");
  view.OnRecords(3);
  view.EndConduit();
  EXPECT_EQ("", out.str());
}

}  // namespace
}  // namespace hotsync
