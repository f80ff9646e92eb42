// CDlpDateTime: the protocol's date-time (u16 year, month, day, hour,
// minute, second, pad; local wall-clock time) to and from seconds since
// 1970 in local time, as the handheld's user record keeps them. Year 0,
// or any field out of range, is "not set": 0.
#ifndef HOST_LINK_DLP_DATE_TIME_H_
#define HOST_LINK_DLP_DATE_TIME_H_

#include <cstddef>
#include <cstdint>

namespace dlp {

class CDlpDateTime {
 public:
  static constexpr size_t kSize = 8;
  static uint32_t Decode(const uint8_t* bytes);
  // 0 gives eight zero bytes.
  static void Encode(uint32_t unix_local, uint8_t* bytes);
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_DATE_TIME_H_
