// Replaying recorded sessions: the recorded handheld's frames are played to
// the host, and the host, with a conduit that asks what the recorded
// desktop asked, sends byte for byte what the recorded desktop sent and
// reads the handheld's answers into the values they hold.
#include <cstring>

#include <gtest/gtest.h>

#include "handheld/sync_library.h"
#include "host/link/dlp_desktop.h"
#include "host/link/net_sync_framer.h"
#include "host/link/recording_test_util.h"
#include "host/link/scripted_stream_test_util.h"
#include "host/netsync/net_handheld_adapter.h"
#include "host/sync/sync_host.h"

namespace netsync {
namespace {

using linktest::Chunk;

struct Replay {
  std::vector<uint8_t> recorded_writes;
  linktest::ScriptedStream stream;
  dlp::CNetSyncFramer framer{&stream, dlp::CNetSyncFramer::kDesktop};
  dlp::CDlpDesktop desktop{&framer};

  explicit Replay(const std::string& name) {
    for (const Chunk& chunk : linktest::LoadRecording(name)) {
      if (chunk.read) {
        stream.Feed(chunk.data);
      } else {
        recorded_writes.insert(recorded_writes.end(), chunk.data.begin(),
                               chunk.data.end());
      }
    }
  }
};

TEST(RecordingReplayTest, NoOpSessionIsTheRecordedDesktopsBytes) {
  Replay replay("no-op-test.net.json");
  ASSERT_EQ(0, replay.desktop.Start(true));
  CNetHandheldAdapter handheld(platform::Env::Current(), &replay.desktop);
  hotsync::HandheldUser user;
  std::string error;
  ASSERT_TRUE(handheld.ReadUser(&user, &error)) << error;
  ASSERT_TRUE(handheld.End(false, &error)) << error;
  EXPECT_EQ(replay.recorded_writes, replay.stream.written());
  // Palm OS 5.4, a handheld that never synchronized and has no user.
  EXPECT_EQ(0x05403017u, replay.desktop.sys_info().rom_version);
  EXPECT_EQ(65505u, replay.desktop.sys_info().max_record_size);
  EXPECT_EQ("", user.user_name);
  EXPECT_EQ(0u, user.last_sync_time);  // year 0 with garbage after it
  EXPECT_EQ("Palm OS 5.4", CNetHandheldAdapter::OsVersionText(
                               replay.desktop.sys_info().rom_version));
}

// The sync library over the recorded handheld: the entries a conduit calls
// to read MemoDB whole.
TEST(RecordingReplayTest, ReadingMemoThroughTheSyncLibrary) {
  Replay replay("read-memo-test.net.json");
  ASSERT_EQ(0, replay.desktop.Start(true));
  CNetHandheldAdapter handheld(platform::Env::Current(), &replay.desktop);
  hotsync::HandheldUser user;
  std::string error;
  ASSERT_TRUE(handheld.ReadUser(&user, &error)) << error;
  ASSERT_TRUE(handheld.Attach(nullptr, &error)) << error;
  ASSERT_TRUE(handheld.BeginConduit(&error)) << error;

  uint8_t h = 0;
  ASSERT_EQ(0, SyncOpenDatabase("MemoDB", 0, &h, kOpenRead));
  uint16_t count = 0;
  ASSERT_EQ(0, SyncGetDBRecordCount(h, &count));
  EXPECT_EQ(1, count);
  uint8_t block[1024];
  GeneralInfoRecord app;
  std::memset(&app, 0, sizeof(app));
  app.data = block;
  app.capacity = sizeof(block);
  ASSERT_EQ(0, SyncReadAppBlock(h, &app));
  ASSERT_EQ(282, +app.data_length);
  // The category names of the Memo application block, 16 bytes each
  // after the renamed-categories word.
  EXPECT_STREQ("Unfiled", reinterpret_cast<char*>(block + 2));
  EXPECT_STREQ("Business", reinterpret_cast<char*>(block + 18));
  EXPECT_STREQ("Personal", reinterpret_cast<char*>(block + 34));
  uint32_t ids[500];
  PositionMapRecord map;
  std::memset(&map, 0, sizeof(map));
  map.db_handle = h;
  map.wanted = 500;
  map.capacity = 500;
  map.ids = ids;
  ASSERT_EQ(0, SyncReadPositionXMap(&map));
  ASSERT_EQ(1, +map.read);
  EXPECT_EQ(0x00457001u, SyncHHToHostDWord(ids[0]));
  uint8_t data[64];
  RawRecord record;
  std::memset(&record, 0, sizeof(record));
  record.db_handle = h;
  record.record_id = SyncHHToHostDWord(ids[0]);
  record.data = data;
  record.capacity = sizeof(data);
  ASSERT_EQ(0, SyncReadById(&record));
  EXPECT_EQ(14u, +record.data_size);
  EXPECT_STREQ("Hello, world!", reinterpret_cast<char*>(data));
  EXPECT_EQ(kRawModified, +record.attributes);
  EXPECT_EQ(0, +record.category);
  EXPECT_EQ(0, +record.index);
  ASSERT_EQ(0, SyncCloseDatabase(h));

  ASSERT_TRUE(handheld.Detach(&error)) << error;
  ASSERT_TRUE(handheld.End(false, &error)) << error;
  EXPECT_EQ(replay.recorded_writes, replay.stream.written());
}

// A recorded handheld that answers other than the host asks is a lost
// connection for the conduit, not a wrong value.
TEST(RecordingReplayTest, AnswersToOtherRequestsAreALostConnection) {
  Replay replay("read-memo-test.net.json");
  ASSERT_EQ(0, replay.desktop.Start(true));
  CNetHandheldAdapter handheld(platform::Env::Current(), &replay.desktop);
  std::string error;
  // The recording answers ReadUserInfo next; the conduit asks for a list.
  std::vector<RemoteDbInfo> databases;
  std::vector<std::string> unreadable;
  EXPECT_FALSE(handheld.ListDatabases(&databases, &unreadable, &error));
  EXPECT_NE(std::string::npos, error.find("malformed")) << error;
  // Nothing more goes to the handheld, and the end says why.
  const size_t sent = replay.stream.written().size();
  ASSERT_TRUE(handheld.Attach(nullptr, &error)) << error;
  EXPECT_FALSE(handheld.BeginConduit(&error));
  uint8_t h = 0;
  EXPECT_EQ(kSyncErrConnectionLost, SyncOpenDatabase("MemoDB", 0, &h, kOpenRead));
  ASSERT_TRUE(handheld.Detach(&error)) << error;
  EXPECT_FALSE(handheld.End(false, &error));
  EXPECT_EQ(sent, replay.stream.written().size());
}

}  // namespace
}  // namespace netsync
