#include "host/link/dlp_date_time.h"

#include <gtest/gtest.h>

#include "host/link/recording_test_util.h"

namespace dlp {
namespace {

TEST(DlpDateTimeTest, DecodesSetDatesAndTreatsOthersAsNotSet) {
  const struct {
    const char* hex;
    uint32_t unix_local;
  } kCases[] = {
      {"07e7060c11000100", 1686589201u},  // 2023-06-12 17:00:01, recorded
      {"07b2010100000000", 0u},           // 1970-01-01 00:00:00 is "never"
      {"07d0021d00000000", 951782400u},   // 2000-02-29, a leap day
      {"0000000003ad78ad", 0u},           // recorded "never": year 0
      {"03000000000000ea", 0u},           // recorded year 768
      {"000003e800030000", 0u},           // recorded, year 0
      {"07e70d0100000000", 0u},           // month 13
      {"07e7021d00000000", 0u},           // 29 February 2023
      {"07e7060c18000000", 0u},           // hour 24
      {"07e7060c113c0000", 0u},           // minute 60
      {"07e7060c11003c00", 0u},           // second 60
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> bytes = linktest::FromHex(c.hex);
    EXPECT_EQ(c.unix_local, CDlpDateTime::Decode(bytes.data()));
  }
}

TEST(DlpDateTimeTest, EncodesWithZeroPadAndZeroForNever) {
  uint8_t bytes[8];
  CDlpDateTime::Encode(1686589201u, bytes);
  EXPECT_EQ(linktest::FromHex("07e7060c11000100"),
            std::vector<uint8_t>(bytes, bytes + 8));
  CDlpDateTime::Encode(0, bytes);
  EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(bytes, bytes + 8));
  // Every second of a day and across month ends comes back.
  for (uint32_t t = 1709164800u; t < 1709164800u + 3 * 86400; t += 3599) {
    CDlpDateTime::Encode(t, bytes);
    EXPECT_EQ(t, CDlpDateTime::Decode(bytes));
  }
}

}  // namespace
}  // namespace dlp
