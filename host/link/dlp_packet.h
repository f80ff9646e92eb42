// CDlpPacket: one desktop link protocol request or response, with its
// arguments. Decoding checks every count and length against the bytes
// present before anything is copied; encoding chooses the smallest
// argument form that fits, as handhelds and desktops do.
#ifndef HOST_LINK_DLP_PACKET_H_
#define HOST_LINK_DLP_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dlp {

struct DlpArgument {
  uint8_t id = 0;  // 0x20-0x3F
  std::vector<uint8_t> data;
};

class CDlpPacket {
 public:
  CDlpPacket() = default;
  CDlpPacket(uint8_t function_id, bool is_response)
      : function(function_id), response(is_response) {}

  // kLinkMalformed when the bytes are not one well-formed packet of the
  // kind asked for.
  static int32_t Decode(const uint8_t* bytes, size_t size, bool response,
                        CDlpPacket* packet);
  std::vector<uint8_t> Encode() const;

  // The argument with that ID, or null.
  const DlpArgument* Find(uint8_t id) const;
  DlpArgument* Add(uint8_t id);

  uint8_t function = 0;  // without the response bit
  bool response = false;
  uint16_t error = 0;  // responses only
  std::vector<DlpArgument> arguments;
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_PACKET_H_
