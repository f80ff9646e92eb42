// Results of the handheld link's layers (byte stream, framing, protocol).
// 0 is success; every failure ends the HotSync as a lost connection.
#ifndef HOST_LINK_LINK_STATUS_H_
#define HOST_LINK_LINK_STATUS_H_

#include <cstdint>

namespace dlp {

constexpr int32_t kLinkOk = 0;
constexpr int32_t kLinkClosed = 1;     // the peer closed the connection
constexpr int32_t kLinkTimeout = 2;    // nothing came within the time-out
constexpr int32_t kLinkIo = 3;         // the operating system refused
constexpr int32_t kLinkMalformed = 4;  // bytes that do not parse
constexpr int32_t kLinkTooLarge = 5;   // a length above the limits

const char* LinkStatusText(int32_t status);

}  // namespace dlp

#endif  // HOST_LINK_LINK_STATUS_H_
