// CByteStream: an ordered, reliable byte connection to the handheld (a TCP
// socket, later a serial line or a USB pipe). Reads may return fewer bytes
// than asked; the framing above gathers them.
#ifndef HOST_LINK_BYTE_STREAM_H_
#define HOST_LINK_BYTE_STREAM_H_

#include <cstddef>
#include <cstdint>

namespace dlp {

class CByteStream {
 public:
  virtual ~CByteStream() = default;
  // At least one byte and at most n into buffer, *got set; kLinkClosed at
  // the end of the stream, kLinkTimeout when nothing came in time.
  virtual int32_t Read(uint8_t* buffer, size_t n, size_t* got) = 0;
  // All n bytes, or a failure.
  virtual int32_t Write(const uint8_t* buffer, size_t n) = 0;
};

}  // namespace dlp

#endif  // HOST_LINK_BYTE_STREAM_H_
