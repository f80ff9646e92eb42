/*
 * Wraps packets in numbered frames and takes them out again. The static functions work on bytes
 * alone; Send and Receive add the stream and the numbering, which they share through last_xid_. On
 * the desktop Send advances that number and Receive demands it back, while on the handheld Receive
 * stores it and Send repeats it, so calls have to alternate as the protocol does.
 */
#include "host/link/net_sync_framer.h"

#include "host/handheld/big_endian.h"
#include "host/link/link_status.h"

namespace dlp {

uint8_t CNetSyncFramer::NextXid(uint8_t xid) {
  // 0xFD gives 0xFE, then 0xFE gives 1. 0 is never returned, which lets last_xid_ == 0 mean that
  // nothing was sent.
  return xid >= 0xFE ? 0x01 : static_cast<uint8_t>(xid + 1);
}

int32_t CNetSyncFramer::ParseHeader(const uint8_t* header, uint8_t* xid,
                                    uint32_t* length) {
  // header has to hold kHeaderSize bytes; the outputs are written only on success.
  if (header[0] != kFrameType) return kLinkMalformed;
  const uint32_t n = hh::Get32(header + 2);
  if (n == 0) return kLinkMalformed;
  if (n > kMaxPayload) return kLinkTooLarge;
  *xid = header[1];
  *length = n;
  return kLinkOk;
}

int32_t CNetSyncFramer::ParseFrame(const uint8_t* bytes, size_t size,
                                   uint8_t* xid,
                                   std::vector<uint8_t>* payload) {
  if (size < kHeaderSize) return kLinkMalformed;
  uint32_t length = 0;
  const int32_t status = ParseHeader(bytes, xid, &length);
  if (status != kLinkOk) return status;
  // Both missing and surplus bytes are refused. *xid is already set by then, *payload is not.
  if (size - kHeaderSize != length) return kLinkMalformed;
  payload->assign(bytes + kHeaderSize, bytes + size);
  return kLinkOk;
}

std::vector<uint8_t> CNetSyncFramer::Format(
    uint8_t xid, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame(kHeaderSize + payload.size());
  frame[0] = kFrameType;
  frame[1] = xid;
  hh::Put32(&frame[2], static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), frame.begin() + kHeaderSize);
  return frame;
}

int32_t CNetSyncFramer::Send(const std::vector<uint8_t>& packet) {
  // ParseHeader refuses length 0, so an empty packet could not be received.
  if (packet.empty()) return kLinkMalformed;
  if (packet.size() > kMaxPayload) return kLinkTooLarge;
  uint8_t xid;
  if (role_ == kDesktop) {
    xid = NextXid(last_xid_);
    // The number is used up even if the write below fails.
    last_xid_ = xid;
  } else {
    // received_ is needed as well as last_xid_, since a handheld has to send 0xFF before any
    // desktop frame came.
    xid = received_ ? last_xid_ : 0xFF;
  }
  const std::vector<uint8_t> frame = Format(xid, packet);
  const int32_t status = stream_->Write(frame.data(), frame.size());
  if (status == kLinkOk) ++frames_sent_;
  return status;
}

// A stream may return fewer bytes than asked, so this loops until n are there.
int32_t CNetSyncFramer::ReadExactly(uint8_t* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t got = 0;
    const int32_t status = stream_->Read(buffer + done, n - done, &got);
    if (status != kLinkOk) return status;
    // A successful read of nothing would loop forever, and one beyond the request would have
    // overrun the buffer.
    if (got == 0 || got > n - done) return kLinkIo;
    done += got;
  }
  return kLinkOk;
}

int32_t CNetSyncFramer::Receive(std::vector<uint8_t>* packet) {
  uint8_t header[kHeaderSize];
  int32_t status = ReadExactly(header, sizeof(header));
  if (status != kLinkOk) return status;
  uint8_t xid = 0;
  uint32_t length = 0;
  status = ParseHeader(header, &xid, &length);
  if (status != kLinkOk) return status;
  if (role_ == kDesktop) {
    // Each frame answers the desktop's last one; the handheld's very first
    // frame comes before the desktop sent anything.
    const uint8_t expected = last_xid_ == 0 ? 0xFF : last_xid_;
    // The payload is still unread in the stream at this point, so the next Receive would take it
    // for a header.
    if (xid != expected) return kLinkMalformed;
  } else {
    last_xid_ = xid;
    received_ = true;
  }
  // length is at most kMaxPayload here. If the read below fails, packet keeps this size with
  // incomplete contents.
  packet->resize(length);
  return ReadExactly(packet->data(), length);
}

}  // namespace dlp
