/*
 * Captures the progress line in a string stream, so that every carriage return and padding space
 * can be compared.
 */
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
  // "0 of 1 record" is one character shorter than "0 of 0 records" before it, hence the trailing
  // space expected below.
  view.OnRecords(0, 1);
  view.OnRecords(1, 12);
  view.OnRecords(12, 12);
  // A new database starts again at 0 of 0, whatever the last one reached.
  view.OnDatabase("Grammar");
  view.EndConduit();
  EXPECT_EQ(
      "\rVavavadEdadure"
      "\rVavavadEdadure: Vocab, 0 of 0 records"
      "\rVavavadEdadure: Vocab, 0 of 1 record "
      "\rVavavadEdadure: Vocab, 1 of 12 records"
      "\rVavavadEdadure: Vocab, 12 of 12 records"
      "\rVavavadEdadure: Grammar, 0 of 0 records"
      "\r                                       \r",
      out.str());
}

TEST(ProgressView, DisabledWritesNothing) {
  std::ostringstream out;
  CProgressView view(&out, false);
  view.BeginConduit("VavavadEdadure");
  view.OnDatabase("Vocab");
  view.OnRecords(3, 4);
  view.EndConduit();
  EXPECT_EQ("", out.str());
}

}  // namespace
}  // namespace hotsync
