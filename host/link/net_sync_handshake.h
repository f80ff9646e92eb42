// CNetSyncHandshake: the five frames that open a network HotSync, before
// any protocol request. The handheld speaks first; the desktop answers
// with two fixed byte strings. What the bytes mean is not known: each
// side checks only the length of the other's frames.
#ifndef HOST_LINK_NET_SYNC_HANDSHAKE_H_
#define HOST_LINK_NET_SYNC_HANDSHAKE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/link/packet_channel.h"

namespace dlp {

class CNetSyncHandshake {
 public:
  // The desktop's side: read the handheld's first frame (22 bytes), send
  // the fixed answer, read the second (50), answer, read the third (8).
  static int32_t Desktop(CPacketChannel* channel);
  // The handheld's side, sending the frames a Palm OS 4.1 handheld sent.
  static int32_t Handheld(CPacketChannel* channel);

  static const std::vector<uint8_t>& DesktopFrame(int step);   // 0, 1
  static const std::vector<uint8_t>& HandheldFrame(int step);  // 0, 1, 2
  static constexpr size_t kHandheldSizes[3] = {22, 50, 8};
  static constexpr size_t kDesktopSizes[2] = {50, 46};
};

}  // namespace dlp

#endif  // HOST_LINK_NET_SYNC_HANDSHAKE_H_
