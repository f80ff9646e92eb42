// The parts of text.h that are the same on every build.
#include "platform/hand_format.h"
#include "platform/text.h"

namespace platform {

int Format(char* out, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // After this call args is spent; the only thing left to do with it is va_end.
  int n = FormatV(out, capacity, format, args);
  va_end(args);
  return n;
}

std::string FormatToStringV(const char* format, va_list args) {
  // The extra byte holds the terminator, so text up to the full limit fits; a 1500-character %s
  // comes back as 1023.
  char buffer[kFormatLimit + 1];
  int n = FormatV(buffer, sizeof buffer, format, args);
  return std::string(buffer, static_cast<size_t>(n));
}

std::string FormatToString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatToStringV(format, args);
  va_end(args);
  return text;
}

}  // namespace platform
