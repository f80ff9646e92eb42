// The formatter with the rules of wsprintfA, written out by hand. The native
// build formats with it; the Windows build keeps it so that its tests can
// hold it against the real wsprintfA.
#ifndef PLATFORM_HAND_FORMAT_H_
#define PLATFORM_HAND_FORMAT_H_

#include <cstdarg>
#include <cstddef>

namespace platform {

// wsprintfA's output limit in characters, without the terminator: it
// writes into a buffer of 1024 bytes, its terminator included.
constexpr size_t kFormatLimit = 1023;

// Formats like FormatV (see text.h). Numeric arguments are 32 bits wide
// whatever the 'l' prefix says: long is 32-bit where these texts come from.
int HandFormatV(char* out, size_t capacity, const char* format, va_list args);

}  // namespace platform

#endif  // PLATFORM_HAND_FORMAT_H_
