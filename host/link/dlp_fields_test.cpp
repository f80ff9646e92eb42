/*
 * Checks the field decoders against answers taken from recorded sessions and against hand-made bad
 * bytes. Answer strips the network frame from one recorded chunk and decodes the rest as a
 * response; the tests then pick argument 0x20 and hand its bytes to CDlpFields. Encoding the
 * decoded values again shows whether anything was lost on the way.
 */
#include "host/link/dlp_fields.h"

#include <gtest/gtest.h>

#include "host/link/dlp_protocol.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_framer.h"
#include "host/link/recording_test_util.h"

namespace dlp {
namespace {

// The recorded answer of a chunk, decoded.
CDlpPacket Answer(const std::string& recording, size_t chunk) {
  const std::vector<linktest::Chunk> chunks = linktest::LoadRecording(recording);
  uint8_t xid = 0;
  std::vector<uint8_t> payload;
  // EXPECT is used because ASSERT needs a function that returns void; after a failure the helper
  // goes on and returns what it has.
  EXPECT_EQ(kLinkOk, CNetSyncFramer::ParseFrame(chunks.at(chunk).data.data(),
                                                chunks[chunk].data.size(),
                                                &xid, &payload));
  CDlpPacket packet;
  EXPECT_EQ(kLinkOk,
            CDlpPacket::Decode(payload.data(), payload.size(), true, &packet));
  return packet;
}

TEST(DlpFieldsTest, DatabaseListAnswerHoldsItsEntries) {
  const CDlpPacket answer = Answer("list-db-test.net.json", 10);
  ASSERT_EQ(kReadDBList, answer.function);
  // The reader keeps a pointer into the argument's data, so answer has to outlive r.
  CDlpReader r(answer.Find(0x20)->data);
  EXPECT_EQ(42, r.U16());           // the last index returned
  EXPECT_EQ(kListMore, r.U8());     // more follow
  const uint8_t count = r.U8();
  // Checked fatally because entries[19] is read below.
  ASSERT_EQ(20, count);
  std::vector<DlpDbInfo> entries(count);
  // One reader serves the whole list: each call has to stop exactly where the next entry starts.
  for (DlpDbInfo& info : entries) ASSERT_TRUE(CDlpFields::DecodeDbInfo(&r, &info));
  // Catches a decoder that leaves bytes over as well as one that reads too far.
  EXPECT_TRUE(r.Done());
  EXPECT_EQ("AddressDB", entries[0].name);
  EXPECT_EQ("MemoDB", entries[2].name);
  EXPECT_EQ(0x0008, entries[2].attributes);  // backup
  EXPECT_EQ(0x44415441u, entries[2].type);   // DATA
  EXPECT_EQ(0x40, entries[2].misc_flags);    // in RAM
  EXPECT_EQ(2, entries[2].index);
  EXPECT_EQ("General_gnrl_panl_a68k", entries[19].name);
  EXPECT_EQ(0x0001, entries[19].attributes);  // a resource database
  EXPECT_EQ(42, entries[19].index);
  // Each entry encodes back to its size; a "never" date loses what
  // followed its zero year.
  std::vector<uint8_t> again;
  for (const DlpDbInfo& info : entries) CDlpFields::EncodeDbInfo(info, &again);
  const std::vector<uint8_t>& data = answer.Find(0x20)->data;
  // The 4 bytes are the list's own header read above: a U16 index, a U8 flag and a U8 count.
  EXPECT_EQ(data.size() - 4, again.size());
}

TEST(DlpFieldsTest, UserAnswerHoldsNameAndLastSync) {
  const CDlpPacket answer = Answer("sync-db-test.net.json", 8);
  ASSERT_EQ(kReadUserInfo, answer.function);
  DlpUserInfo user;
  ASSERT_TRUE(CDlpFields::DecodeUserInfo(answer.Find(0x20)->data, &user));
  EXPECT_EQ("Test 47", user.user_name);
  EXPECT_EQ(1686589201u, user.last_sync);  // 2023-06-12 17:00:01
  EXPECT_EQ(0, user.password_length);
  // Compared byte for byte, unlike the database list, where only the sizes have to agree.
  EXPECT_EQ(answer.Find(0x20)->data, CDlpFields::EncodeUserInfo(user));
}

TEST(DlpFieldsTest, RefusesEntriesThatDoNotFit) {
  const struct {
    const char* name;
    const char* hex;
  } kCases[] = {
      {"entry shorter than its fields", "10"},
      {"size past the data", "3040000844415441"},
      {"name not ended in the entry",
       "2e400008444154416d656d6f000000000000000000000000000000000000000000000000000000000000000000004d656d6f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = linktest::FromHex(c.hex);
    // A new reader for each case, since a failed one stays failed.
    CDlpReader r(bytes);
    DlpDbInfo info;
    EXPECT_FALSE(CDlpFields::DecodeDbInfo(&r, &info));
  }
  // A user name longer than the handheld keeps.
  std::vector<uint8_t> user(30, 0);
  // The name's 60 bytes are all present after the 30 leading ones, so the data does not run short;
  // 60 is over kMaxUserName, which is 40.
  user[28] = 60;
  user.resize(30 + 60, 'x');
  DlpUserInfo decoded;
  EXPECT_FALSE(CDlpFields::DecodeUserInfo(user, &decoded));
}

}  // namespace
}  // namespace dlp
