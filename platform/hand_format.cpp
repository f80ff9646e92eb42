/*
 * Walks a printf-style format once, copying plain text and turning each conversion into a sign, a
 * prefix, zeros and a body that are sent to the output in that order. Everything goes through one
 * bounded sink, which counts what it stored and notes when something was dropped; the main loop
 * stops at that note. Arguments are taken from the list strictly in the order of the conversions,
 * so the format must match what the caller passed.
 */
#include "platform/hand_format.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Collects output up to the smaller of the caller's capacity and the
// formatter's own limit; what does not fit is dropped.
class Sink {
 public:
  Sink(char* out, size_t capacity) : out_(out) {
    // One place is kept for the terminator: a capacity of 8 leaves room for 7 characters, and one
    // of 5000 is cut to kFormatLimit.
    room_ = capacity > 0 ? capacity - 1 : 0;
    if (room_ > kFormatLimit) room_ = kFormatLimit;
  }
  void Put(char c) {
    // Being exactly full does not set full_; only a dropped character does.
    if (length_ < room_) out_[length_++] = c;
    else full_ = true;
  }
  void Put(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(text[i]);
  }
  void Pad(char c, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(c);
  }
  bool full() const { return full_; }
  // The caller's capacity is at least 1, so the terminator always fits.
  size_t Finish() {
    out_[length_] = 0;
    return length_;
  }

 private:
  char* out_;
  size_t room_ = 0;
  size_t length_ = 0;
  bool full_ = false;
};

size_t Digits(uint32_t value, unsigned base, bool upper, char* buffer) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits come out lowest first, at most 10 of them for 4294967295. The do loop makes a value of
  // 0 yield "0" rather than nothing.
  char reversed[16];
  size_t n = 0;
  do {
    reversed[n++] = digits[value % base];
    value /= base;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace

int HandFormatV(char* out, size_t capacity, const char* format,
                va_list args) {
  if (capacity == 0 || out == nullptr) return 0;
  Sink sink(out, capacity);
  const char* p = format != nullptr ? format : "";
  while (*p != 0 && !sink.full()) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      sink.Put(*p++);
      continue;
    }
    // Each flag is taken once and in this order only. In "%0-5d" the '-' is met where a conversion
    // letter is due and is printed as text.
    bool left = false, prefix = false, zero = false;
    if (*p == '-') { left = true; ++p; }
    if (*p == '#') { prefix = true; ++p; }
    if (*p == '0') { zero = true; ++p; }
    size_t width = 0;
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + static_cast<size_t>(*p - '0');
      // Capping after every digit keeps a long run of digits from overflowing.
      if (width > kFormatLimit) width = kFormatLimit;
      ++p;
    }
    size_t precision = 0;
    bool has_precision = false;
    if (*p == '.') {
      has_precision = true;
      ++p;
      while (*p >= '0' && *p <= '9') {
        precision = precision * 10 + static_cast<size_t>(*p - '0');
        if (precision > kFormatLimit) precision = kFormatLimit;
        ++p;
      }
    }
    if (*p == 'l' || *p == 'h') ++p;
    if (left) zero = false;

    // Holds digits without a terminator; body_length alone says where they end.
    char number[16];
    const char* body = number;
    size_t body_length = 0;
    const char* sign = "";
    const char* hex_prefix = "";
    bool numeric = true;
    switch (*p) {
      case 'c':
        number[0] = static_cast<char>(va_arg(args, int));
        body_length = 1;
        numeric = false;
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        body = text;
        // A precision of 0 counts as none here, so "%.0s" prints the whole text.
        while (text[body_length] != 0 &&
               (!has_precision || precision == 0 || body_length < precision) &&
               body_length < kFormatLimit)
          ++body_length;
        numeric = false;
        break;
      }
      case 'd':
      case 'i': {
        int32_t value = static_cast<int32_t>(va_arg(args, int));
        uint32_t magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
          sign = "-";
          // Unsigned negation also works for the lowest value: -2147483648 becomes 2147483648,
          // which int32_t could not hold.
          magnitude = 0u - magnitude;
        }
        body_length = Digits(magnitude, 10, false, number);
        break;
      }
      case 'u':
        body_length =
            Digits(static_cast<uint32_t>(va_arg(args, unsigned)), 10, false,
                   number);
        break;
      case 'x':
      case 'X': {
        bool upper = *p == 'X';
        uint32_t value = static_cast<uint32_t>(va_arg(args, unsigned));
        body_length = Digits(value, 16, upper, number);
        if (prefix) hex_prefix = upper ? "0X" : "0x";
        break;
      }
      default:
        // An unknown conversion letter is printed as it stands, after the
        // padding of a right-aligned width; a format that ends after '%'
        // prints nothing more.
        if (!left && width > precision) sink.Pad(' ', width - precision);
        // p still points at the letter, so the next pass handles it as ordinary input.
        continue;
    }
    ++p;

    size_t zeros = 0;
    if (numeric && has_precision && precision > body_length)
      zeros = precision - body_length;
    // The "0x" of '#' stands outside the width: wsprintfA pads the digits
    // (and sign) to the width and puts the prefix in front.
    size_t length = std::strlen(sign) + zeros + body_length;
    // Zeros go between sign and digits: "%06d" with -42 has length 3, gains 3 zeros and prints
    // "-00042".
    if (zero && numeric && width > length) {
      zeros += width - length;
      length = width;
    }
    size_t pad = width > length ? width - length : 0;
    if (!left) sink.Pad(' ', pad);
    sink.Put(sign, std::strlen(sign));
    sink.Put(hex_prefix, std::strlen(hex_prefix));
    sink.Pad('0', zeros);
    sink.Put(body, body_length);
    if (left) sink.Pad(' ', pad);
  }
  return static_cast<int>(sink.Finish());
}

}  // namespace platform
