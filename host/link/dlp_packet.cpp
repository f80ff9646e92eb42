/*
 * Turns packet bytes into a CDlpPacket and back. Decode walks the arguments with a single offset,
 * checks each head and length against what is left, and fills the caller's packet only once the
 * whole input has parsed. Encode writes the same layout from the public fields, and Find and Add
 * give access to the argument list between the two.
 */
#include "host/link/dlp_packet.h"

#include "host/handheld/big_endian.h"
#include "host/link/dlp_protocol.h"
#include "host/link/link_status.h"

namespace dlp {

namespace {

// The top two bits of an argument's first byte give its form, the low six its ID: 0xA0 is the
// short form of ID 0x20, 0x60 the long form of the same ID.
constexpr uint8_t kFormMask = 0xC0;
constexpr uint8_t kFormTiny = 0x00;
constexpr uint8_t kFormShort = 0x80;
constexpr uint8_t kFormLong = 0x40;
constexpr uint8_t kIdMask = 0x3F;

}  // namespace

// Builds the result in a local packet, so a failure leaves *packet as it was.
int32_t CDlpPacket::Decode(const uint8_t* bytes, size_t size, bool response,
                           CDlpPacket* packet) {
  // Function and count, plus a 16-bit error code in a response.
  const size_t header = response ? 4 : 2;
  if (size < header) return kLinkMalformed;
  if (((bytes[0] & kResponseBit) != 0) != response) return kLinkMalformed;
  CDlpPacket decoded;
  decoded.function = static_cast<uint8_t>(bytes[0] & ~kResponseBit);
  decoded.response = response;
  const uint32_t count = bytes[1];
  if (response) decoded.error = hh::Get16(bytes + 2);
  // A response that reports an error has to come without arguments.
  if (decoded.error != 0 && count != 0) return kLinkMalformed;
  size_t at = header;
  for (uint32_t i = 0; i < count; ++i) {
    // The count promised another argument but the bytes are used up; this also keeps bytes[at] in
    // range.
    if (at >= size) return kLinkMalformed;
    const uint8_t first = bytes[at];
    const uint8_t form = first & kFormMask;
    const uint8_t id = first & kIdMask;
    if (id < kFirstArgument) return kLinkMalformed;
    size_t head;
    uint64_t length;
    // Not zero here, as at is below size.
    const size_t left = size - at;
    if (form == kFormTiny) {
      head = 2;
      if (left < head) return kLinkMalformed;
      length = bytes[at + 1];
    } else if (form == kFormShort) {
      head = 4;
      if (left < head) return kLinkMalformed;
      // The byte at offset 1 is padding in the short and long forms and is not checked.
      length = hh::Get16(bytes + at + 2);
    } else if (form == kFormLong) {
      head = 6;
      if (left < head) return kLinkMalformed;
      length = hh::Get32(bytes + at + 2);
    } else {
      // Both form bits set, as in 0xE0.
      return kLinkMalformed;
    }
    // Subtracting from left, which is at least head, cannot wrap, whereas adding a 32-bit length
    // to an offset could where size_t is 32 bits.
    if (length > left - head) return kLinkMalformed;
    DlpArgument argument;
    argument.id = id;
    argument.data.assign(bytes + at + head, bytes + at + head + length);
    decoded.arguments.push_back(std::move(argument));
    at += head + static_cast<size_t>(length);
  }
  // Bytes after the last counted argument make the packet malformed too.
  if (at != size) return kLinkMalformed;
  *packet = std::move(decoded);
  return kLinkOk;
}

std::vector<uint8_t> CDlpPacket::Encode() const {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(function | (response ? kResponseBit : 0)));
  out.push_back(static_cast<uint8_t>(arguments.size()));
  if (response) {
    out.push_back(static_cast<uint8_t>(error >> 8));
    out.push_back(static_cast<uint8_t>(error));
  }
  for (const DlpArgument& argument : arguments) {
    const size_t n = argument.data.size();
    // Keeps an ID from spilling into the form bits.
    const uint8_t id = argument.id & kIdMask;
    uint8_t head[6];
    size_t head_size;
    // 255 bytes take the 2-byte head, 256 the 4-byte one and 65536 the 6-byte one.
    if (n <= 0xFF) {
      head[0] = id;
      head[1] = static_cast<uint8_t>(n);
      head_size = 2;
    } else if (n <= 0xFFFF) {
      head[0] = static_cast<uint8_t>(kFormShort | id);
      head[1] = 0;
      hh::Put16(head + 2, static_cast<uint16_t>(n));
      head_size = 4;
    } else {
      head[0] = static_cast<uint8_t>(kFormLong | id);
      head[1] = 0;
      hh::Put32(head + 2, static_cast<uint32_t>(n));
      head_size = 6;
    }
    out.insert(out.end(), head, head + head_size);
    out.insert(out.end(), argument.data.begin(), argument.data.end());
  }
  return out;
}

// Returns the first match when an ID occurs twice. The pointer is into arguments and dies when
// that vector grows.
const DlpArgument* CDlpPacket::Find(uint8_t id) const {
  for (const DlpArgument& argument : arguments) {
    if (argument.id == id) return &argument;
  }
  return nullptr;
}

// Does not look for an existing argument with the ID. Fill the result before the next Add, which
// may move the elements.
DlpArgument* CDlpPacket::Add(uint8_t id) {
  arguments.emplace_back();
  arguments.back().id = id;
  return &arguments.back();
}

}  // namespace dlp
