/*
 * Reads big-endian fields at a moving offset, with Take as the gate before the fixed-size reads.
 * Once a read fails, ok_ stays false and later reads yield zero or empty values without moving, so
 * a decoder can test once at the end.
 */
#include "host/link/dlp_reader.h"

#include <algorithm>
#include <cstring>

#include "host/handheld/big_endian.h"
#include "host/link/dlp_date_time.h"

namespace dlp {

bool CDlpReader::Take(size_t n) {
  // at_ never exceeds size_, so the subtraction cannot wrap, even for a huge n.
  if (!ok_ || n > size_ - at_) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t CDlpReader::U8() {
  if (!Take(1)) return 0;
  return data_[at_++];
}

uint16_t CDlpReader::U16() {
  if (!Take(2)) return 0;
  const uint16_t v = hh::Get16(data_ + at_);
  at_ += 2;
  return v;
}

uint32_t CDlpReader::U32() {
  if (!Take(4)) return 0;
  const uint32_t v = hh::Get32(data_ + at_);
  at_ += 4;
  return v;
}

void CDlpReader::Skip(size_t n) {
  if (Take(n)) at_ += n;
}

std::vector<uint8_t> CDlpReader::Bytes(size_t n) {
  if (!Take(n)) return std::vector<uint8_t>();
  std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
  at_ += n;
  return out;
}

std::vector<uint8_t> CDlpReader::Rest() { return Bytes(left()); }

std::string CDlpReader::CString(size_t max_length) {
  if (!ok_) return std::string();
  // One byte more than the text, for its NUL: a limit of 31 searches 32 bytes.
  const size_t window = std::min(left(), max_length + 1);
  const void* end = std::memchr(data_ + at_, 0, window);
  if (end == nullptr) {
    ok_ = false;
    return std::string();
  }
  const size_t n = static_cast<const uint8_t*>(end) - (data_ + at_);
  std::string text(reinterpret_cast<const char*>(data_ + at_), n);
  // Steps over the NUL too.
  at_ += n + 1;
  return text;
}

uint32_t CDlpReader::DateTime() {
  if (!Take(CDlpDateTime::kSize)) return 0;
  const uint32_t v = CDlpDateTime::Decode(data_ + at_);
  at_ += CDlpDateTime::kSize;
  return v;
}

}  // namespace dlp
