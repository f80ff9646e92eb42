// CPacketChannel: whole protocol packets to and from the handheld, over
// whatever framing the link uses (network frames; later the serial
// stack's packets). The protocol layer above sees only packets.
#ifndef HOST_LINK_PACKET_CHANNEL_H_
#define HOST_LINK_PACKET_CHANNEL_H_

#include <cstdint>
#include <vector>

namespace dlp {

class CPacketChannel {
 public:
  virtual ~CPacketChannel() = default;
  virtual int32_t Send(const std::vector<uint8_t>& packet) = 0;
  // The next packet; one that does not answer the last one sent (desktop
  // side) is malformed.
  virtual int32_t Receive(std::vector<uint8_t>* packet) = 0;
};

}  // namespace dlp

#endif  // HOST_LINK_PACKET_CHANNEL_H_
