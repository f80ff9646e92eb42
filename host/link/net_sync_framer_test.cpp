/*
 * Runs the framer and the handshake over a scripted stream instead of a connection. Tests feed the
 * peer's bytes in advance, act as one role, and then look at the returned status, the bytes
 * consumed or the bytes written. The recordings supply the real exchanges; short hex frames supply
 * the broken ones.
 */
#include "host/link/net_sync_framer.h"

#include <gtest/gtest.h>

#include "host/link/link_status.h"
#include "host/link/net_sync_handshake.h"
#include "host/link/recording_test_util.h"
#include "host/link/scripted_stream_test_util.h"

namespace dlp {
namespace {

using linktest::Chunk;
using linktest::FromHex;
using linktest::ScriptedStream;

// The handheld's side reads the desktop's frames of a whole session
// however the stream cuts them (a USB cradle hands out header and payload
// apart).
TEST(NetSyncFramerTest, GathersFramesAcrossAnyReads) {
  const std::vector<Chunk> chunks =
      linktest::LoadRecording("sync-db-test.net.json");
  // 5 cuts the 6-byte header before its last byte, 6 ends with it, and 7 is more than a header
  // read may take; 1 and 4096 are the extremes.
  for (size_t piece : {1, 5, 6, 7, 4096}) {
    SCOPED_TRACE(piece);
    ScriptedStream stream(piece);
    std::vector<std::vector<uint8_t>> expected;
    for (const Chunk& chunk : chunks) {
      // Only the desktop's frames are fed, as the framer plays the handheld.
      if (chunk.read) continue;
      stream.Feed(chunk.data);
      // Skips the header, kHeaderSize bytes.
      expected.emplace_back(chunk.data.begin() + 6, chunk.data.end());
    }
    CNetSyncFramer framer(&stream, CNetSyncFramer::kHandheld);
    for (const std::vector<uint8_t>& payload : expected) {
      std::vector<uint8_t> got;
      // The handheld role takes whatever number comes, so it can receive the whole session without
      // sending.
      ASSERT_EQ(kLinkOk, framer.Receive(&got));
      ASSERT_EQ(payload, got);
    }
    std::vector<uint8_t> more;
    // The end of the stream between two frames is reported as closed, not as malformed.
    EXPECT_EQ(kLinkClosed, framer.Receive(&more));
  }
}

// A bad header is refused from its six bytes alone: nothing of the
// payload is read, nothing allocated for it.
TEST(NetSyncFramerTest, RefusesBadHeadersBeforeThePayload) {
  // The limit is 0x20000, so 0x20001 is the smallest length that is too large.
  const struct {
    const char* name;
    const char* header;
    int32_t status;
  } kCases[] = {
      {"unknown frame type", "02ff00000016", kLinkMalformed},
      {"empty payload", "01ff00000000", kLinkMalformed},
      {"one byte over the limit", "01ff00020001", kLinkTooLarge},
      {"four gigabytes", "01ffffffffff", kLinkTooLarge},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedStream stream;
    stream.Feed(FromHex(c.header));
    // Bytes that a framer reading on would consume, which the count of 6 below would reveal.
    stream.Feed(std::vector<uint8_t>(64, 0));
    CNetSyncFramer framer(&stream, CNetSyncFramer::kDesktop);
    std::vector<uint8_t> payload;
    EXPECT_EQ(c.status, framer.Receive(&payload));
    EXPECT_EQ(6u, stream.consumed());
    EXPECT_TRUE(payload.empty());
  }
}

TEST(NetSyncFramerTest, DesktopRefusesAnAnswerToAnotherFrame) {
  ScriptedStream stream;
  // Two well-formed frames, numbered 7 and 2. The desktop has sent frame 1, so the first is
  // already refused.
  stream.Feed(FromHex("0107000000049900000001020000000499000000"));
  CNetSyncFramer framer(&stream, CNetSyncFramer::kDesktop);
  ASSERT_EQ(kLinkOk, framer.Send({0x19, 0x00}));  // XID 1
  std::vector<uint8_t> payload;
  EXPECT_EQ(kLinkMalformed, framer.Receive(&payload));
}

TEST(NetSyncFramerTest, CutStreamIsAClosedConnection) {
  ScriptedStream stream;
  // The number 0xFF is right for a desktop that has sent nothing, so the header passes and the
  // failure comes from the payload.
  stream.Feed(FromHex("01ff000000169001"));  // 2 of 22 bytes
  CNetSyncFramer framer(&stream, CNetSyncFramer::kDesktop);
  std::vector<uint8_t> payload;
  EXPECT_EQ(kLinkClosed, framer.Receive(&payload));
}

TEST(NetSyncFramerTest, DesktopNumbersWrapPastFE) {
  // 0 is the state before the first frame, so numbering starts at 1.
  EXPECT_EQ(0x01, CNetSyncFramer::NextXid(0x00));
  EXPECT_EQ(0xFE, CNetSyncFramer::NextXid(0xFD));
  EXPECT_EQ(0x01, CNetSyncFramer::NextXid(0xFE));
}

// Against each recorded handheld's frames the desktop sends the recorded
// desktop's frames byte for byte.
TEST(NetSyncHandshakeTest, DesktopAnswersAsRecorded) {
  for (const std::string& name : linktest::NetRecordings()) {
    SCOPED_TRACE(name);
    const std::vector<Chunk> chunks = linktest::LoadRecording(name);
    ScriptedStream stream;
    std::vector<uint8_t> sent;
    // The first five chunks are the handshake: three from the handheld, two from the desktop.
    for (size_t i = 0; i < 5; ++i) {
      if (chunks[i].read) {
        // All the handheld's frames are fed ahead, yet the order is still tested: chunk 2 carries
        // number 1, which the desktop accepts only after sending its first frame.
        stream.Feed(chunks[i].data);
      } else {
        sent.insert(sent.end(), chunks[i].data.begin(), chunks[i].data.end());
      }
    }
    CNetSyncFramer framer(&stream, CNetSyncFramer::kDesktop);
    ASSERT_EQ(kLinkOk, CNetSyncHandshake::Desktop(&framer));
    // written() holds headers too, so this compares frame numbers and lengths along with the
    // payloads.
    EXPECT_EQ(sent, stream.written());
  }
}

TEST(NetSyncHandshakeTest, HandheldFramesAsRecordedAndLengthsChecked) {
  const std::vector<Chunk> chunks =
      linktest::LoadRecording("no-op-test.net.json");
  ScriptedStream stream;
  // Chunks 1 and 3 are the desktop's two handshake frames.
  stream.Feed(chunks[1].data);
  stream.Feed(chunks[3].data);
  CNetSyncFramer framer(&stream, CNetSyncFramer::kHandheld);
  ASSERT_EQ(kLinkOk, CNetSyncHandshake::Handheld(&framer));
  std::vector<uint8_t> expected;
  // The handheld's own frames: the first carries 0xFF, the others the numbers of chunks 1 and 3.
  for (size_t i : {0, 2, 4}) {
    expected.insert(expected.end(), chunks[i].data.begin(),
                    chunks[i].data.end());
  }
  EXPECT_EQ(expected, stream.written());

  // A desktop frame of another length ends it.
  ScriptedStream short_answer;
  // A valid frame with number 1 and a 2-byte payload, so the framer accepts it and the refusal
  // comes from the handshake.
  short_answer.Feed(FromHex("0101000000021000"));
  CNetSyncFramer other(&short_answer, CNetSyncFramer::kHandheld);
  EXPECT_EQ(kLinkMalformed, CNetSyncHandshake::Handheld(&other));
}

}  // namespace
}  // namespace dlp
