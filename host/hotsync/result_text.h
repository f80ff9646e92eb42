// What a conduit's result code means, for the host's own lines: "failed
// with result 4373 (a desktop file could not be opened)".
#ifndef HOST_HOTSYNC_RESULT_TEXT_H_
#define HOST_HOTSYNC_RESULT_TEXT_H_

#include <cstdint>
#include <string>

namespace hotsync {

class CResultText {
 public:
  // The meaning in a few words, or "" for a code the host does not know.
  static const char* Meaning(int32_t code);
  // "4373 (a desktop file could not be opened)", or just the number.
  static std::string WithMeaning(int32_t code);
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_RESULT_TEXT_H_
