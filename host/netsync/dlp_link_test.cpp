// The sync library over its two back ends: the same entries over a folder
// and over the desktop link protocol to a simulator of the same folder give
// the same answers and leave the same files; a connection that drops at
// any packet fails every later entry as a communication error and leaves
// each file as it was or as the whole run made it.
#include "host/netsync/dlp_link.h"

#include <cstring>

#include <gtest/gtest.h>

#include "handheld/sync_library.h"
#include "host/link/dlp_desktop.h"
#include "host/netsync/netsync_test_util.h"
#include "host/sync/sync_host.h"
#include "tests/testing/temp_dir.h"

namespace netsync {
namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

// Writes two digits a byte, high half first, so 0x4A becomes "4a" and binary answers can be
// compared as text.
std::string Hex(const uint8_t* data, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 15];
  }
  return text;
}

// A conduit's work: every entry, with what it answered.
std::vector<std::string> Script() {
  std::vector<std::string> log;
  auto note = [&log](const std::string& what, int32_t rc,
                     const std::string& value = "") {
    // A line reads what|result|value. The drop test cuts the result out between the first two
    // bars, so what must not hold a bar itself.
    log.push_back(what + "|" + std::to_string(rc) + "|" + value);
  };
  // One buffer serves all calls below: an answer has to be noted before the next call overwrites
  // it, and data to write is copied in just before the write.
  uint8_t buffer[256];
  // The record is zeroed so that fields no call fills are equal in both runs; leftover stack bytes
  // would make the logs differ.
  auto raw = [&buffer](uint8_t handle, uint16_t capacity) {
    RawRecord r;
    std::memset(&r, 0, sizeof(r));
    r.db_handle = handle;
    r.data = buffer;
    r.capacity = capacity;
    return r;
  };
  auto shown = [&buffer](const RawRecord& r) {
    // The bytes shown are capped at the buffer's 256, whatever data_size says.
    return std::to_string(r.record_id) + "/" + std::to_string(r.attributes) +
           "/" + std::to_string(r.category) + "/" +
           Hex(buffer, std::min<size_t>(r.data_size, sizeof(buffer)));
  };

  uint8_t system_id[255] = {};
  SystemInfoRecord system;
  std::memset(&system, 0, sizeof(system));
  system.product_id = system_id;
  system.product_id_capacity = 255;
  {
    // The call stands apart from its note because C++ does not fix the order in which arguments
    // are evaluated: inside note(), the value could be read before the call had filled it.
    const int32_t rc = SyncReadSystemInfo(&system);
    note("system", rc, std::to_string(system.rom_version) + " " +
           Hex(system_id, system.product_id_length));
  }
  UserRecord user;
  {
    const int32_t rc = SyncReadUser(&user);
    note("user", rc, std::string(user.user_name) + " " + std::to_string(user.user_id));
  }

  uint8_t h = 0;
  note("open", SyncOpenDatabase("MemoDB", 0, &h, kOpenReadWrite));
  // The answer to a second open is logged, not judged: the test asks only that both back ends
  // agree.
  note("open again", SyncOpenDatabase("MemoDB", 0, &h, kOpenRead));
  uint16_t count = 0;
  {
    const int32_t rc = SyncGetDBRecordCount(h, &count);
    note("count", rc, std::to_string(count));
  }
  GeneralInfoRecord block;
  std::memset(&block, 0, sizeof(block));
  block.data = buffer;
  // Four bytes of room, to compare what is reported for a block that may not fit.
  block.capacity = 4;
  {
    const int32_t rc = SyncReadAppBlock(h, &block);
    note("app block, small", rc, std::to_string(block.data_length));
  }
  block.capacity = sizeof(buffer);
  {
    const int32_t rc = SyncReadAppBlock(h, &block);
    note("app block", rc, Hex(buffer, block.data_length));
  }
  note("sort block", SyncReadDBSortInfoBlock(h, &block));
  // A miss is an answer too, so the indexes are tried without looking at the count.
  for (uint16_t i = 0; i < 3; ++i) {
    RawRecord r = raw(h, sizeof(buffer));
    r.index = i;
    {
    const int32_t rc = SyncReadByIndex(&r);
    note("by index", rc, shown(r));
  }
  }
  RawRecord small = raw(h, 2);
  small.index = 0;
  {
    const int32_t rc = SyncReadByIndex(&small);
    note("by index, small", rc, std::to_string(small.data_size));
  }
  // Each turn starts from a zeroed record, so any progress from the first to the second has to
  // come from state kept behind the call.
  for (int i = 0; i < 2; ++i) {
    RawRecord r = raw(h, sizeof(buffer));
    {
    const int32_t rc = SyncReadNextModified(&r);
    note("next modified", rc, shown(r));
  }
  }
  RawRecord in_category = raw(h, sizeof(buffer));
  in_category.category = 1;
  {
    const int32_t rc = SyncReadNextRecInCategory(&in_category);
    note("next in category", rc, shown(in_category));
  }
  uint32_t ids[8] = {};
  PositionMapRecord map;
  std::memset(&map, 0, sizeof(map));
  map.db_handle = h;
  map.wanted = 8;
  map.capacity = 8;
  map.ids = ids;
  {
    const int32_t rc = SyncReadPositionXMap(&map);
    // The IDs are shown as they lie in memory, four bytes each, so their byte order is compared as
    // well.
    note("ids", rc, Hex(reinterpret_cast<uint8_t*>(ids), 4u * map.read));
  }

  // The record ID stays 0 going in and is logged coming out, so both back ends have to give the
  // new record the same ID.
  RawRecord fresh = raw(h, sizeof(buffer));
  std::memcpy(buffer, "New memo", 8);
  fresh.data_size = 8;
  fresh.category = 2;
  fresh.attributes = kRawModified | kRawPrivate;
  {
    const int32_t rc = SyncWriteRecord(&fresh);
    note("write new", rc, std::to_string(fresh.record_id));
  }
  RawRecord over = raw(h, sizeof(buffer));
  // The same ID is read back under "by id", which puts the text and category written here into the
  // log.
  over.record_id = 0x00457002;
  std::memcpy(buffer, "Buy bread", 9);
  over.data_size = 9;
  over.category = 1;
  note("write over", SyncWriteRecord(&over));
  RawRecord bad = raw(h, sizeof(buffer));
  // One past the highest category, 15.
  bad.category = 16;
  note("write bad category", SyncWriteRecord(&bad));
  RawRecord gone = raw(h, sizeof(buffer));
  gone.record_id = 0x00457001;
  note("delete", SyncDeleteRecord(&gone));
  note("delete again", SyncDeleteRecord(&gone));
  RawRecord by_id = raw(h, sizeof(buffer));
  by_id.record_id = 0x00457002;
  {
    const int32_t rc = SyncReadById(&by_id);
    note("by id", rc, shown(by_id));
  }
  note("move category", SyncChangeCategory(h, 1, 3));
  note("reset flags", SyncResetFlags(h));
  note("purge", SyncPurgeDeleted(h));
  // Category 2 is the one the new memo was written to.
  note("purge category", SyncPurgeAllRecsInCategory(h, 2));
  // The block still points at the shared buffer; only its length and bytes change.
  block.data_length = 3;
  std::memcpy(buffer, "abc", 3);
  note("write app block", SyncWriteAppBlock(h, &block));
  note("close", SyncCloseDatabase(h));
  note("close again", SyncCloseDatabase(h));

  CreateDbRecord create;
  std::memset(&create, 0, sizeof(create));
  std::strcpy(create.name, "Fresh DB");
  create.creator = 0x41414141;
  create.db_type = 0x44415441;
  // Bit 0 is clear, so CDlpLink marks the new database as one of records.
  create.db_flags = 0x0008;
  create.version = 3;
  note("create", SyncCreateDatabase(&create));
  RawRecord first = raw(create.db_handle, sizeof(buffer));
  std::memcpy(buffer, "one", 3);
  first.data_size = 3;
  {
    const int32_t rc = SyncWriteRecord(&first);
    note("write in new", rc, std::to_string(first.record_id));
  }
  note("close new", SyncCloseDatabase(create.db_handle));
  // The name is taken by now, which makes this the duplicate case.
  note("create again", SyncCreateDatabase(&create));

  uint8_t app = 0;
  note("open app", SyncOpenDatabase("Tiny App", 0, &app, kOpenReadWrite));
  RawRecord resource = raw(app, sizeof(buffer));
  resource.index = 1;
  {
    const int32_t rc = SyncReadByIndex(&resource);
    note("resource by index", rc, shown(resource));
  }
  RawRecord by_type = raw(app, sizeof(buffer));
  // In a resource database this field carries the type, not an ID. Over the link it leads to the
  // search through all resources in CDlpLink::Read.
  by_type.record_id = 0x74414942;
  {
    const int32_t rc = SyncReadById(&by_type);
    note("resource by type", rc, shown(by_type));
  }
  RawRecord added = raw(app, sizeof(buffer));
  added.record_id = 0x44415441;
  // For a resource, category carries the resource number, here 7.
  added.category = 7;
  std::memcpy(buffer, "xyz", 3);
  added.data_size = 3;
  note("write resource", SyncWriteResource(&added));
  RawRecord dropped = raw(app, sizeof(buffer));
  dropped.record_id = 0x636F6465;
  dropped.category = 1;
  note("delete resource", SyncDeleteResourceRec(&dropped));
  note("close app", SyncCloseDatabase(app));

  note("delete db", SyncDeleteDatabase("Spare", 0));
  note("open deleted", SyncOpenDatabase("Spare", 0, &h, kOpenRead));
  note("open missing", SyncOpenDatabase("Nothing", 0, &h, kOpenRead));
  // No close follows, so detaching has to cope with a handle that is still open.
  uint8_t left_open = 0;
  note("left open", SyncOpenDatabase("Fresh DB", 0, &left_open, kOpenRead));
  return log;
}

// What two runs are compared by: the answers in call order and the folder's contents after
// detaching.
struct Outcome {
  std::vector<std::string> log;
  Files files;
};

Outcome OverFolder(const std::string& dir) {
  Outcome run;
  EXPECT_EQ(0, SyncHostAttach(dir.c_str()));
  run.log = Script();
  EXPECT_EQ(0, SyncHostDetach());
  // Taken after the detach, so that changes written out on closing are included.
  run.files = nettest::Snapshot(dir);
  return run;
}

// drop_at: the packet at which the connection goes (0: never).
Outcome OverLink(const std::string& dir, uint32_t drop_at) {
  Outcome run;
  CHandheldSimulator simulator(platform::Env::Current(), dir);
  std::string error;
  EXPECT_TRUE(simulator.Begin(&error)) << error;
  nettest::SimulatorChannel channel(&simulator, drop_at);
  dlp::CDlpDesktop desktop(&channel);
  CDlpLink link(&desktop);
  // A failed start is no test failure: with an early drop the connection may be gone already, and
  // the script still has to run to show that its calls fail.
  if (desktop.Start(false) == 0) {
    std::vector<dlp::DlpDbInfo> databases;
    if (desktop.ReadDatabases(&databases) == 0) link.Know(databases);
  }
  EXPECT_EQ(0, SyncHostAttachLink(&link));
  run.log = Script();
  const int32_t detached = SyncHostDetach();
  // Comes before the snapshot, since ending as lost discards the changes of databases not yet
  // closed.
  simulator.End(desktop.failure() != 0);
  // After a drop, detaching may itself report the lost connection, so its result is checked only
  // for the undisturbed run.
  if (drop_at == 0) {
    EXPECT_EQ(0, detached);
  }
  run.files = nettest::Snapshot(dir);
  return run;
}

class DlpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = platform::Env::Current();
    // Both runs get the same value, so that times taken from it cannot make their files differ.
    env_->SetVariable("HOTSYNC_NOW", "1766400000");
  }
  void TearDown() override { env_->SetVariable("HOTSYNC_NOW", ""); }
  platform::Env* env_ = nullptr;
};

TEST_F(DlpLinkTest, SameAnswersAndFilesAsTheFolder) {
  // Each back end gets a folder of its own, as the script changes what it works on.
  vvtest::TempDir a("folder"), b("link");
  nettest::MakeHandheld(a.path());
  nettest::MakeHandheld(b.path());
  const Outcome folder = OverFolder(a.path());
  const Outcome link = OverLink(b.path(), 0);
  // Stops the test here, since the loop would index past the end of a shorter log.
  ASSERT_EQ(folder.log.size(), link.log.size());
  for (size_t i = 0; i < folder.log.size(); ++i) {
    EXPECT_EQ(folder.log[i], link.log[i]);
  }
  EXPECT_EQ(folder.files, link.files);
  // The run changed files: the comparison is not of untouched folders.
  vvtest::TempDir c("fresh");
  nettest::MakeHandheld(c.path());
  EXPECT_NE(nettest::Snapshot(c.path()), folder.files);
}

TEST_F(DlpLinkTest, DropAtEveryPacketFailsLaterEntriesAndKeepsFilesWhole) {
  vvtest::TempDir base("base");
  nettest::MakeHandheld(base.path());
  const Files before = nettest::Snapshot(base.path());
  vvtest::TempDir whole("whole");
  nettest::MakeHandheld(whole.path());
  const Outcome complete = OverLink(whole.path(), 0);
  // The number of packets is not known beforehand, so the drop moves one packet later each turn,
  // always on a newly made folder, until a run logs the same as the undisturbed one.
  for (uint32_t k = 1;; ++k) {
    SCOPED_TRACE("drop at packet " + std::to_string(k));
    vvtest::TempDir dir("drop");
    nettest::MakeHandheld(dir.path());
    const Outcome run = OverLink(dir.path(), k);
    if (run.log == complete.log) break;  // past the last packet
    bool lost = false;
    for (const std::string& line : run.log) {
      // Cuts off everything up to the first bar, then everything from the next: "close|0|" leaves
      // "0" for stoi.
      const std::string rc = line.substr(line.find('|') + 1);
      const int32_t code = std::stoi(rc.substr(0, rc.find('|')));
      if (code == kSyncErrConnectionLost) lost = true;
      // Once set, the flag holds for the rest of the run, so a later call that succeeds or gives
      // another error fails the test.
      if (lost) {
        EXPECT_EQ(kSyncErrConnectionLost, code) << line;
      }
    }
    // Files are judged one by one: some may be old and others new after the same drop, but one
    // written halfway matches neither.
    for (const auto& file : run.files) {
      const auto old_file = before.find(file.first);
      const auto new_file = complete.files.find(file.first);
      const bool is_old = old_file != before.end() && old_file->second == file.second;
      const bool is_new =
          new_file != complete.files.end() && new_file->second == file.second;
      EXPECT_TRUE(is_old || is_new) << file.first;
    }
    // Keeps the loop from running for ever if no run matches the complete log.
    ASSERT_LT(k, 500u);
  }
}

}  // namespace
}  // namespace netsync
