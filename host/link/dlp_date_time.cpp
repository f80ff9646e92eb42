#include "host/link/dlp_date_time.h"

#include <cstring>

#include "host/handheld/big_endian.h"

namespace dlp {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*m <= 2));
}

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
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return 0;
  if (hour > 23 || minute > 59 || second > 59) return 0;
  const int64_t seconds = DaysFromCivil(year, month, day) * 86400 +
                          hour * 3600 + minute * 60 + second;
  return seconds > 0 && seconds <= 0xFFFFFFFFll
             ? static_cast<uint32_t>(seconds)
             : 0;
}

void CDlpDateTime::Encode(uint32_t unix_local, uint8_t* bytes) {
  std::memset(bytes, 0, kSize);
  if (unix_local == 0) return;
  int year;
  unsigned month, day;
  CivilFromDays(unix_local / 86400, &year, &month, &day);
  const uint32_t rest = unix_local % 86400;
  hh::Put16(bytes, static_cast<uint16_t>(year));
  bytes[2] = static_cast<uint8_t>(month);
  bytes[3] = static_cast<uint8_t>(day);
  bytes[4] = static_cast<uint8_t>(rest / 3600);
  bytes[5] = static_cast<uint8_t>(rest / 60 % 60);
  bytes[6] = static_cast<uint8_t>(rest % 60);
}

}  // namespace dlp
