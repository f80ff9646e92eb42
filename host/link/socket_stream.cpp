/*
 * Passes stream reads and writes on to the network connection and turns its result codes into link
 * status codes, so callers see one set of values.
 */
#include "host/link/socket_stream.h"

#include "host/link/link_status.h"

namespace dlp {

namespace {

int32_t Map(int32_t rc) {
  switch (rc) {
    case 0:
      return kLinkOk;
    case platform::kNetClosed:
      return kLinkClosed;
    case platform::kNetTimeout:
      return kLinkTimeout;
    default:
      return kLinkIo;
  }
}

}  // namespace

int32_t CSocketStream::Read(uint8_t* buffer, size_t n, size_t* got) {
  uint32_t k = 0;
  // A larger request is cut to 65536 bytes, so go by *got.
  const uint32_t ask = n > 0x10000 ? 0x10000 : static_cast<uint32_t>(n);
  const int32_t rc = connection_->Read(buffer, ask, &k, timeout_ms_);
  *got = k;
  return Map(rc);
}

int32_t CSocketStream::Write(const uint8_t* buffer, size_t n) {
  return Map(connection_->Write(buffer, static_cast<uint32_t>(n)));
}

}  // namespace dlp
