/*
 * Checks the handheld's date bytes field by field before turning them into seconds, and lays
 * seconds out as the same bytes again. Zero stands for "no date" both ways, so midnight of
 * 1970-01-01 also reads as not set.
 */
#include "host/link/dlp_date_time.h"

#include <cstring>

#include "host/handheld/big_endian.h"
#include "host/handheld/civil_date.h"

namespace dlp {

namespace {

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysIn(int y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30,
                                     31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

uint32_t CDlpDateTime::Decode(const uint8_t* bytes) {
  const int year = hh::Get16(bytes);
  const unsigned month = bytes[2], day = bytes[3];
  const unsigned hour = bytes[4], minute = bytes[5], second = bytes[6];
  // Seconds since 1970 in 32 bits reach into 2106.
  if (year < 1970 || year > 2105) return 0;
  // The month is tested first because DaysIn indexes its table with month - 1; month 0 or 13 would
  // read outside it.
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return 0;
  if (hour > 23 || minute > 59 || second > 59) return 0;
  const int64_t seconds = hh::DaysFromCivil(year, month, day) * 86400 +
                          hour * 3600 + minute * 60 + second;
  return seconds > 0 && seconds <= 0xFFFFFFFFll
             ? static_cast<uint32_t>(seconds)
             : 0;
}

void CDlpDateTime::Encode(uint32_t unix_local, uint8_t* bytes) {
  // Clears the pad byte too, which no line below writes; for 0 these zeros are the whole answer.
  std::memset(bytes, 0, kSize);
  if (unix_local == 0) return;
  const hh::CivilTime c = hh::CivilFromSeconds(unix_local);
  hh::Put16(bytes, static_cast<uint16_t>(c.year));
  bytes[2] = static_cast<uint8_t>(c.month);
  bytes[3] = static_cast<uint8_t>(c.day);
  bytes[4] = static_cast<uint8_t>(c.hour);
  bytes[5] = static_cast<uint8_t>(c.minute);
  bytes[6] = static_cast<uint8_t>(c.second);
}

}  // namespace dlp
