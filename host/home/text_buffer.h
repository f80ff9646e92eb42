// Hands a text to a caller's buffer the way the stand-in libraries do: a
// terminated text of at most *size bytes; *size becomes the bytes stored,
// terminator included. When the text does not fit the buffer gets "" and
// *size the needed size.
#ifndef HOST_HOME_TEXT_BUFFER_H_
#define HOST_HOME_TEXT_BUFFER_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "host/home/home_result.h"

namespace hs {

inline int32_t StoreText(const std::string& text, char* buffer,
                         int32_t* size) {
  if (buffer == nullptr || size == nullptr) return kBadArgument;
  const int64_t needed = static_cast<int64_t>(text.size()) + 1;
  if (*size <= 0 || needed > *size) {
    if (*size > 0) buffer[0] = '\0';
    *size = static_cast<int32_t>(needed);
    return kBufferTooSmall;
  }
  std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
  *size = static_cast<int32_t>(needed);
  return kOk;
}

// A text that could not be read: the buffer gets "" and the caller the
// failure.
inline int32_t StoreNoText(int32_t result, char* buffer, int32_t* size) {
  if (*size > 0) buffer[0] = '\0';
  return result;
}

}  // namespace hs

#endif  // HOST_HOME_TEXT_BUFFER_H_
