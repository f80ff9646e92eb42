/*
 * Tests the packet codec in both directions. Recorded sessions are unframed, decoded and encoded
 * again, and have to give the same bytes, which also pins the frame numbering and the handshake
 * that precedes the packets. Hand-made inputs then cover the refusals, and generated arguments the
 * size limits between the three argument forms.
 */
#include "host/link/dlp_packet.h"

#include <gtest/gtest.h>

#include "host/link/dlp_protocol.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_framer.h"
#include "host/link/net_sync_handshake.h"
#include "host/link/recording_test_util.h"

namespace dlp {
namespace {

using linktest::Chunk;
using linktest::FromHex;

// The parameter is the name of a recording.
class RecordingCodec : public ::testing::TestWithParam<std::string> {};

// Every chunk is one frame; the first five are the handshake, the others
// decode as requests (sent) and responses (received) and encode back to
// the same bytes.
TEST_P(RecordingCodec, EveryChunkDecodesAndEncodesBack) {
  const std::vector<Chunk> chunks = linktest::LoadRecording(GetParam());
  // Five handshake chunks, then at least one request and its answer.
  ASSERT_GT(chunks.size(), 6u);
  // Starts at 0 so that the desktop's first frame is expected to carry NextXid(0), which is 1.
  uint8_t last_sent = 0;
  uint8_t last_function = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const Chunk& chunk = chunks[i];
    uint8_t xid = 0;
    std::vector<uint8_t> payload;
    ASSERT_EQ(kLinkOk, CNetSyncFramer::ParseFrame(chunk.data.data(),
                                                  chunk.data.size(), &xid,
                                                  &payload));
    EXPECT_EQ(chunk.data, CNetSyncFramer::Format(xid, payload));
    EXPECT_EQ(chunk.read, i % 2 == 0);  // strictly alternating
    if (chunk.read) {
      // The handheld repeats the number of the desktop frame before it; chunk 0 has none before it
      // and carries 0xFF.
      EXPECT_EQ(i == 0 ? 0xFF : last_sent, xid);
    } else {
      EXPECT_EQ(CNetSyncFramer::NextXid(last_sent), xid);
      // Updated in the handshake as well, because the numbering runs on into the requests.
      last_sent = xid;
    }
    if (i < 5) {
      if (chunk.read) {
        // Chunks 0, 2 and 4 are the handheld's, so i / 2 gives 0, 1 and 2; the desktop's chunks 1
        // and 3 give 0 and 1 below.
        EXPECT_EQ(CNetSyncHandshake::kHandheldSizes[i / 2], payload.size());
      } else {
        EXPECT_EQ(CNetSyncHandshake::DesktopFrame(static_cast<int>(i / 2)),
                  payload);
      }
      continue;
    }
    CDlpPacket packet;
    // Handheld chunks are responses, so chunk.read doubles as the response flag.
    ASSERT_EQ(kLinkOk, CDlpPacket::Decode(payload.data(), payload.size(),
                                          chunk.read, &packet));
    // Holds only if the recorded peers also chose the smallest argument forms and left the padding
    // bytes zero.
    EXPECT_EQ(payload, packet.Encode());
    if (chunk.read) {
      // Chunk 5 is a request, so last_function is set before the first response is compared.
      EXPECT_EQ(last_function, packet.function);
    } else {
      last_function = packet.function;
    }
  }
  // Every session ends with the end of the HotSync and its answer.
  EXPECT_EQ(kEndOfSync, last_function);
}

// Makes one test per recording, so a failure names its session by parameter.
INSTANTIATE_TEST_SUITE_P(Net, RecordingCodec,
                         ::testing::ValuesIn(linktest::NetRecordings()));

// response is the kind of packet asked of Decode, which may differ from what the bytes say.
struct MalformedCase {
  const char* name;
  const char* hex;
  bool response;
};

// Each entry breaks one rule. In "argument ends past the payload" the argument claims 9 bytes and
// 6 follow its head; in "short form length past the payload" 0x01ff asks for 511 and 2 are there.
const MalformedCase kMalformed[] = {
    {"request too short", "10", false},
    {"response too short", "900000", true},
    {"response bit on a request", "9000", false},
    {"response bit missing", "10000000", true},
    {"argument count above the arguments", "170220020080", false},
    {"argument ends past the payload", "1701200900804d656d6f", false},
    {"bytes after the last argument", "2b0120010100", false},
    {"invalid argument form", "2b01e00101", false},
    {"argument ID below 0x20", "2b01100101", false},
    {"short form header cut", "9b010000a000", true},
    {"short form length past the payload", "9b010000a00001ff0102", true},
    {"long form length past the payload", "9b01000060000000ffff01", true},
    {"error response with arguments", "ab01000520020001", true},
};

TEST(DlpPacketTest, RefusesMalformedPackets) {
  for (const MalformedCase& c : kMalformed) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = FromHex(c.hex);
    CDlpPacket packet;
    // A marker that shows whether a failed Decode wrote to the packet.
    packet.function = 0x77;
    EXPECT_EQ(kLinkMalformed,
              CDlpPacket::Decode(bytes.data(), bytes.size(), c.response,
                                 &packet));
    EXPECT_EQ(0x77, packet.function);  // untouched
  }
}

// The smallest form that holds the data, at each form's edge.
TEST(DlpPacketTest, EncodesTheSmallestArgumentForm) {
  // header is the argument's head alone; first is its ID byte, 0x20 with the form bits added: 0xA0
  // for short, 0x60 for long.
  const struct {
    size_t size;
    size_t header;
    uint8_t first;
  } kForms[] = {{0, 2, 0x20}, {255, 2, 0x20}, {256, 4, 0xA0},
                {65535, 4, 0xA0}, {65536, 6, 0x60}};
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.size);
    CDlpPacket packet(kWriteRecord, false);
    packet.Add(0x20)->data.assign(form.size, 0x5A);
    const std::vector<uint8_t> bytes = packet.Encode();
    // The packet's own 2 bytes come first: 256 bytes of data give 2 + 4 + 256 = 262.
    ASSERT_EQ(2 + form.header + form.size, bytes.size());
    // Index 2 is the first byte after function and count.
    EXPECT_EQ(form.first, bytes[2]);
    CDlpPacket back;
    ASSERT_EQ(kLinkOk,
              CDlpPacket::Decode(bytes.data(), bytes.size(), false, &back));
    ASSERT_EQ(1u, back.arguments.size());
    EXPECT_EQ(packet.arguments[0].data, back.arguments[0].data);
  }
}

}  // namespace
}  // namespace dlp
