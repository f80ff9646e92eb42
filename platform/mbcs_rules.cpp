#include "platform/mbcs_rules.h"

namespace platform {

bool IsLeadByteIn(uint32_t cp, uint8_t b) {
  switch (cp) {
    case 932:  // Shift JIS
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:  // GBK
    case 949:  // Unified Hangul
    case 950:  // Big5
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

}  // namespace platform
