// CSocketStream: the byte stream of a TCP connection, each read bounded by
// a time-out so that a stalled peer ends the HotSync instead of holding it.
#ifndef HOST_LINK_SOCKET_STREAM_H_
#define HOST_LINK_SOCKET_STREAM_H_

#include "host/link/byte_stream.h"
#include "platform/network.h"

namespace dlp {

class CSocketStream : public CByteStream {
 public:
  // connection is not owned. timeout_ms 0 waits for ever.
  CSocketStream(platform::Connection* connection, uint32_t timeout_ms)
      : connection_(connection), timeout_ms_(timeout_ms) {}

  int32_t Read(uint8_t* buffer, size_t n, size_t* got) override;
  int32_t Write(const uint8_t* buffer, size_t n) override;

 private:
  platform::Connection* connection_;
  uint32_t timeout_ms_;
};

}  // namespace dlp

#endif  // HOST_LINK_SOCKET_STREAM_H_
