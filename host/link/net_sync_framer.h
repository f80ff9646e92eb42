// CNetSyncFramer: the network HotSync framing over a byte stream. Every
// message is one frame: type byte 0x01, transaction ID, u32 payload length,
// payload. The header is checked before the payload is allocated.
//
// The desktop numbers its frames 1..254 and wraps to 1; every handheld
// frame carries the number of the desktop frame it answers, except the
// handheld's first, which carries 0xFF.
#ifndef HOST_LINK_NET_SYNC_FRAMER_H_
#define HOST_LINK_NET_SYNC_FRAMER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/link/byte_stream.h"
#include "host/link/packet_channel.h"

namespace dlp {

class CNetSyncFramer : public CPacketChannel {
 public:
  enum Role { kDesktop, kHandheld };
  static constexpr size_t kHeaderSize = 6;
  static constexpr uint8_t kFrameType = 0x01;
  // Records of up to 64 KiB with their headers fit well within it.
  static constexpr uint32_t kMaxPayload = 0x20000;

  // stream is not owned.
  CNetSyncFramer(CByteStream* stream, Role role)
      : stream_(stream), role_(role) {}

  int32_t Send(const std::vector<uint8_t>& packet) override;
  int32_t Receive(std::vector<uint8_t>* packet) override;

  // The header's fields, checked: type 0x01, length 1..kMaxPayload.
  static int32_t ParseHeader(const uint8_t* header, uint8_t* xid,
                             uint32_t* length);
  // One whole frame from bytes that hold exactly one.
  static int32_t ParseFrame(const uint8_t* bytes, size_t size, uint8_t* xid,
                            std::vector<uint8_t>* payload);
  static std::vector<uint8_t> Format(uint8_t xid,
                                     const std::vector<uint8_t>& payload);
  // The desktop's number after xid.
  static uint8_t NextXid(uint8_t xid);

  uint32_t frames_sent() const { return frames_sent_; }

 private:
  int32_t ReadExactly(uint8_t* buffer, size_t n);

  CByteStream* stream_;
  Role role_;
  uint8_t last_xid_ = 0;  // desktop: sent last; handheld: received last
  bool received_ = false;
  uint32_t frames_sent_ = 0;
};

}  // namespace dlp

#endif  // HOST_LINK_NET_SYNC_FRAMER_H_
