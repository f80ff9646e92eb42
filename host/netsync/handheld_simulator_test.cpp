/*
 * Replays the desktop's side of recorded HotSyncs against a simulator that serves a freshly made
 * folder, and checks the answers after a trip through the packet encoder and decoder. Both tests
 * take the same path: fill a temporary folder, build the simulator on it, Begin, a series of
 * Answer calls, End. Requests go straight to Answer, so no connection or channel takes part. One
 * simulator serves a whole recording, so a later answer can depend on what an earlier request
 * opened or wrote.
 */
#include "host/netsync/handheld_simulator.h"

#include <gtest/gtest.h>

#include "host/link/dlp_fields.h"
#include "host/link/dlp_protocol.h"
#include "host/link/net_sync_framer.h"
#include "host/link/recording_test_util.h"
#include "host/netsync/netsync_test_util.h"
#include "tests/testing/temp_dir.h"

namespace netsync {
namespace {

using dlp::CDlpPacket;

// The parameter is a recording's file name; the test body compares it with fixed names to decide
// which extra checks apply.
class SimulatorRecording : public ::testing::TestWithParam<std::string> {};

// Each request the recorded desktop sent gets an answer of its own
// function that encodes and decodes as a well-formed response; those a
// handheld must be able to answer for its own folder succeed.
TEST_P(SimulatorRecording, AnswersEveryRecordedRequest) {
  vvtest::TempDir dir("simulator");
  nettest::MakeHandheld(dir.path());
  CHandheldSimulator simulator(platform::Env::Current(), dir.path());
  std::string error;
  ASSERT_TRUE(simulator.Begin(&error)) << error;
  const std::vector<linktest::Chunk> chunks = linktest::LoadRecording(GetParam());
  const bool reads_memo = GetParam() == "read-memo-test.net.json";
  // The handles the recorded handheld chose are this one's too, except
  // where it kept databases open from case to case.
  const bool handles_match = GetParam() != "sync-db-test.net.json";
  // Chunks marked read came from the handheld and are passed over. The rest must be replayed in
  // recorded order, because open handles and the user's name carry over between requests.
  for (size_t i = 5; i < chunks.size(); ++i) {
    if (chunks[i].read) continue;
    SCOPED_TRACE("chunk " + std::to_string(i));
    uint8_t xid = 0;
    std::vector<uint8_t> payload;
    ASSERT_EQ(dlp::kLinkOk, dlp::CNetSyncFramer::ParseFrame(
                                chunks[i].data.data(), chunks[i].data.size(),
                                &xid, &payload));
    CDlpPacket request;
    ASSERT_EQ(dlp::kLinkOk, CDlpPacket::Decode(payload.data(), payload.size(),
                                               false, &request));
    // The answer is encoded and decoded again as a response, so the checks below see what a
    // desktop would receive.
    const std::vector<uint8_t> bytes = simulator.Answer(request).Encode();
    CDlpPacket answer;
    ASSERT_EQ(dlp::kLinkOk,
              CDlpPacket::Decode(bytes.data(), bytes.size(), true, &answer));
    EXPECT_EQ(request.function, answer.function);
    switch (request.function) {
      case dlp::kReadSysInfo: {
        dlp::DlpSysInfo sys;
        EXPECT_TRUE(dlp::CDlpFields::DecodeSysInfo(answer, &sys));
        // CNetHandheldAdapter::OsVersionText turns this value into "Palm OS 4.1".
        EXPECT_EQ(0x04103000u, sys.rom_version);
        break;
      }
      case dlp::kReadUserInfo: {
        // Fatal on an error, because an error answer may hold no argument to index below.
        ASSERT_EQ(0, answer.error);
        dlp::DlpUserInfo user;
        ASSERT_TRUE(dlp::CDlpFields::DecodeUserInfo(answer.arguments[0].data,
                                                    &user));
        EXPECT_TRUE(user.user_name == "Test User" || user.user_name == "Test 0")
            << user.user_name;  // the second after the recorded rename
        break;
      }
      case dlp::kOpenConduit:
      case dlp::kEndOfSync:
      case dlp::kWriteUserInfo:
        EXPECT_EQ(0, answer.error);
        break;
      case dlp::kCreateDB:
      case dlp::kReadOpenDBInfo:
      case dlp::kReadAppBlock:
      case dlp::kReadRecordIDList:
      case dlp::kCloseDB:
        if (handles_match) {
          EXPECT_EQ(0, answer.error);
        }
        break;
      case dlp::kReadRecord: {
        if (!reads_memo) break;
        // The recorded record's ID is MemoDB's first.
        ASSERT_EQ(0, answer.error);
        dlp::DlpRecord record;
        ASSERT_TRUE(dlp::CDlpFields::DecodeRecord(answer.arguments[0].data,
                                                  &record));
        // The length is explicit because the record ends in a NUL: 13 characters and the NUL make
        // 14 bytes.
        EXPECT_EQ(nettest::Bytes(std::string("Hello, world!\0", 14)),
                  record.data);
        break;
      }
      case dlp::kReadDBList:
        // An error answer passes here; only a list that did arrive is checked.
        if (answer.error == 0) {
          dlp::CDlpReader r(answer.arguments[0].data);
          // The count is the fourth byte, and Done then proves that the entries fill the argument
          // exactly.
          r.Skip(3);
          const uint8_t count = r.U8();
          EXPECT_EQ(3, count);  // MemoDB, Spare and Tiny App
          for (uint8_t k = 0; k < count; ++k) {
            dlp::DlpDbInfo info;
            EXPECT_TRUE(dlp::CDlpFields::DecodeDbInfo(&r, &info));
          }
          EXPECT_TRUE(r.Done());
        }
        break;
      default:
        break;
    }
  }
  simulator.End(false);
}

INSTANTIATE_TEST_SUITE_P(Net, SimulatorRecording,
                         ::testing::ValuesIn(linktest::NetRecordings()));

TEST(HandheldSimulatorTest, UnknownFunctionsAreIllegalRequests) {
  vvtest::TempDir dir("simulator");
  nettest::MakeHandheld(dir.path());
  CHandheldSimulator simulator(platform::Env::Current(), dir.path());
  std::string error;
  ASSERT_TRUE(simulator.Begin(&error));
  // The same simulator takes all four codes, so one refusal must leave it able to answer the next.
  for (uint8_t function : {0x28, 0x2D, 0x3F, 0x61}) {
    const CDlpPacket answer = simulator.Answer(CDlpPacket(function, false));
    EXPECT_EQ(dlp::kErrIllegalRequest, answer.error);
    EXPECT_TRUE(answer.arguments.empty());
  }
  simulator.End(false);
}

}  // namespace
}  // namespace netsync
