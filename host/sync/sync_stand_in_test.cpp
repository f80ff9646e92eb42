// The sync library stand-in, driven through its exported entries as the
// conduit and the host program drive it.
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handheld/sync_library.h"
#include "host/handheld/big_endian.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/handheld/pdb_codec.h"
#include "host/sync/sync_host.h"

// The 32-bit layouts the conduit relies on.
static_assert(sizeof(void*) != 4 || sizeof(RawRecord) == 28, "raw record");
// The sizes of records that hold pointers are checked only where a pointer takes 4 bytes; with
// 8-byte pointers the left side is true and the check passes. The two checks without that
// condition, for the create and user records, hold in every build. A size of 13 with a 4-byte
// pointer inside is possible only for a packed layout, so reordering or padding a field breaks the
// build here.
static_assert(sizeof(void*) != 4 || sizeof(GeneralInfoRecord) == 44, "block");
static_assert(sizeof(CreateDbRecord) == 52, "create record");
static_assert(sizeof(void*) != 4 || sizeof(PositionMapRecord) == 13, "map");
static_assert(sizeof(void*) != 4 || sizeof(SystemInfoRecord) == 18, "system");
static_assert(sizeof(UserRecord) == 156, "user record");

namespace {

// The answer for an unknown record or database and also the normal end of an iteration, so loops
// stop on it and treat other nonzero codes as failures. It lacks the 0x2000 bit that the
// not-connected code carries.
constexpr int32_t kNotFound = 0x4003;

// The terminating zero is left out, so Text("one") is 3 bytes and compares equal to a record
// written with data_size 3.
std::vector<uint8_t> Text(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

// A raw record of an open database over a caller's buffer.
RawRecord RawOver(uint8_t handle, uint8_t* data, uint16_t capacity) {
  RawRecord raw;
  // The zeros matter to callers: a record_id of 0 asks a write for a new record, and data_size
  // stays 0 until a read or the caller sets it.
  std::memset(&raw, 0, sizeof(raw));
  raw.db_handle = handle;
  raw.capacity = capacity;
  raw.data = data;
  return raw;
}

// The record that creates a database of that name, all else zero.
CreateDbRecord Creating(const char* name) {
  CreateDbRecord create;
  std::memset(&create, 0, sizeof(create));
  // The name must fit the record's name field together with its terminating zero, as strcpy checks
  // no length.
  std::strcpy(create.name, name);
  return create;
}

// The database most tests start from. Indexes 1, 3 and 4 are modified, indexes 0, 2 and 3 are in
// category 1, and index 4 is deleted but still present. The expected IDs and counts in the tests
// follow from this table, so a change here changes them too.
hh::CPalmDatabase CardsDb() {
  hh::CPalmDatabase db;
  db.name = "Cards";
  db.type = 0x44415441;
  db.creator = 0x56764564;
  db.version = 1;
  // Above every ID below, so the first new record gets exactly 0x100.
  db.unique_id_seed = 0x100;
  db.has_app_info = true;
  db.app_info = Text("categories");
  db.has_sort_info = true;
  db.sort_info = Text("sorted");
  db.records.push_back({0x11, 0, 1, Text("one")});
  db.records.push_back({0x12, hh::kAttrModified, 2, Text("two")});
  db.records.push_back({0x13, 0, 1, Text("three")});
  db.records.push_back({0x14, hh::kAttrModified | hh::kAttrPrivate, 1,
                        Text("four")});
  // A deleted record still counts: it makes the record count 5 and is returned by a walk over the
  // modified records until a purge removes it.
  db.records.push_back({0x15, hh::kAttrDeleted | hh::kAttrModified, 0,
                        Text("five")});
  return db;
}

// Gives each test its own folder with the one file of CardsDb, attached to the library. The tests
// drive the library through its entries and use folder_ to look at the files independently of it.
class SyncStandIn : public ::testing::Test {
 protected:
  // The folder is named after the running test. dir_ must stay declared before folder_, since
  // members are built in declaration order and folder_ takes its path.
  SyncStandIn()
      : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        folder_(platform::Env::Current(), dir_.path()) {}

  void SetUp() override {
    // The file name differs from the database name, so "Cards" can be found only by the name in
    // the header.
    ASSERT_EQ(hh::kOk, folder_.Store(CardsDb(), "cards_file.pdb", nullptr));
    ASSERT_EQ(0, SyncHostAttach(dir_.path().c_str()));
  }
  // The library's state is one shared instance, so a handheld left attached would reach into the
  // next test. The answer is ignored because some tests have already detached by themselves.
  void TearDown() override { (void)SyncHostDetach(); }

  // A helper that returns a value cannot use the ASSERT macros, which return without one; hence
  // EXPECT. A handle of 0 stands for none, so an open that succeeds must give another value.
  uint8_t OpenCards(uint8_t mode = kOpenReadWrite) {
    uint8_t handle = 0;
    EXPECT_EQ(0, SyncOpenDatabase("Cards", 0, &handle, mode));
    EXPECT_NE(0, handle);
    return handle;
  }
  // Reads the file through the test's own folder object, so it shows what has been written to disk
  // and not what the library holds in memory. Finding it by header name works whatever file name
  // the library chose.
  hh::CPalmDatabase LoadCards() {
    hh::CPalmDatabase db;
    hh::FolderEntry entry;
    EXPECT_EQ(hh::kOk, folder_.Find("Cards", &entry, nullptr));
    EXPECT_EQ(hh::kOk, folder_.Load(entry.file_name, &db, nullptr));
    return db;
  }
  // A raw record over this test's buffer.
  RawRecord Raw(uint8_t handle) {
    // All records made here share buffer_: a read overwrites the data of the one before, and a
    // write sends what the buffer holds at that moment.
    return RawOver(handle, buffer_, sizeof(buffer_));
  }
  std::string Data(const RawRecord& raw) {
    // Record data has no terminating zero, so the length must come from data_size.
    return std::string(reinterpret_cast<const char*>(raw.data), raw.data_size);
  }

  hhtest::TempDir dir_;
  hh::CHandheldFolder folder_;
  uint8_t buffer_[256];
};

// Uses no fixture, as it needs the library with nothing attached; this relies on the other tests
// detaching when they end.
TEST(SyncStandInAttach, EntriesWithoutAHandheldAreCommunicationFailures) {
  uint32_t handle = 0;
  const int32_t code = SyncRegister(&handle);
  EXPECT_EQ(kSyncErrNotConnected, code);
  // The code must be told apart from a plain -1 and must carry the 0x2000 bit, which is what marks
  // it as a communication failure for the caller.
  EXPECT_TRUE(code != -1 && (code & 0x2000) != 0);
  EXPECT_EQ(kSyncErrNotConnected, SyncHostAttach("/no/such/handheld/folder"));
}

TEST_F(SyncStandIn, OpensByHeaderNameAndReadsRecords) {
  uint32_t registration = 0;
  ASSERT_EQ(0, SyncRegister(&registration));
  const uint8_t h = OpenCards();
  uint16_t count = 0;
  ASSERT_EQ(0, SyncGetDBRecordCount(h, &count));
  EXPECT_EQ(5, count);

  RawRecord raw = Raw(h);
  raw.index = 3;
  ASSERT_EQ(0, SyncReadByIndex(&raw));
  // The unary plus makes a temporary copy of the field. The check macros take references, and a
  // reference cannot be bound to a field of a packed record.
  EXPECT_EQ(0x14u, +raw.record_id);
  // A raw record reports attributes with the kRaw flags, while the stored record was built with
  // the hh::kAttr flags; the library translates between them.
  EXPECT_EQ(kRawModified | kRawPrivate, raw.attributes);
  EXPECT_EQ(1, raw.category);
  EXPECT_EQ("four", Data(raw));

  raw = Raw(h);
  raw.record_id = 0x13;
  ASSERT_EQ(0, SyncReadById(&raw));
  EXPECT_EQ(2, +raw.index);
  EXPECT_EQ("three", Data(raw));

  raw = Raw(h);
  raw.record_id = 0x99;
  EXPECT_EQ(kNotFound, SyncReadById(&raw));
  // One past the last index, 4. The unknown ID still in the record plays no part in a read by
  // index.
  raw.index = 5;
  EXPECT_EQ(kNotFound, SyncReadByIndex(&raw));

  raw = Raw(h);
  raw.index = 2;
  // "three" needs 5 bytes and only 2 are offered: the read fails but still reports the full
  // length, so a caller can learn the size to allocate.
  raw.capacity = 2;
  EXPECT_EQ(kSyncErrBufferTooSmall, SyncReadByIndex(&raw));
  EXPECT_EQ(5u, +raw.data_size);

  uint8_t other = 0;
  // Three refusals: a file name is not a database name, card 1 holds no such database, and an open
  // database cannot be opened a second time, not even for reading.
  EXPECT_EQ(kNotFound, SyncOpenDatabase("cards_file", 0, &other, kOpenRead));
  EXPECT_EQ(kNotFound, SyncOpenDatabase("Cards", 1, &other, kOpenRead));
  EXPECT_EQ(kSyncErrAlreadyOpen, SyncOpenDatabase("Cards", 0, &other, kOpenRead));
  EXPECT_EQ(0, SyncCloseDatabase(h));
  // The first close gave the handle up, so using it again is a bad argument rather than a record
  // or database not found.
  EXPECT_EQ(kSyncErrBadArgument, SyncCloseDatabase(h));
  EXPECT_EQ(0, SyncUnregister(registration));
}

// The caller's index is no start position: each call moves on, and opening
// the database again starts over.
TEST_F(SyncStandIn, NextModifiedAndNextInCategoryKeepTheirOwnCursors) {
  uint8_t h = OpenCards();
  std::vector<uint32_t> modified;
  for (;;) {
    RawRecord raw = Raw(h);
    // Were the index a start position, every call would return 0x12 and the loop would not end.
    raw.index = 0;
    const int32_t code = SyncReadNextModified(&raw);
    if (code == kNotFound) break;
    ASSERT_EQ(0, code);
    modified.push_back(+raw.record_id);
  }
  // Indexes 1, 3 and 4. The deleted record 0x15 is reported as well, because only the modified
  // mark is looked at.
  EXPECT_EQ(std::vector<uint32_t>({0x12, 0x14, 0x15}), modified);

  std::vector<uint32_t> in_one;
  for (;;) {
    RawRecord raw = Raw(h);
    // The category is input here, so it has to be set again for each fresh record. The walk starts
    // at index 0 although the walk over modified records has already reached the end: the cursors
    // are separate.
    raw.category = 1;
    raw.index = 1;
    const int32_t code = SyncReadNextRecInCategory(&raw);
    if (code == kNotFound) break;
    ASSERT_EQ(0, code);
    in_one.push_back(+raw.record_id);
  }
  EXPECT_EQ(std::vector<uint32_t>({0x11, 0x13, 0x14}), in_one);

  ASSERT_EQ(0, SyncCloseDatabase(h));
  // Opening again starts both cursors at the first record, so the first modified one, 0x12, comes
  // back.
  h = OpenCards();
  RawRecord raw = Raw(h);
  ASSERT_EQ(0, SyncReadNextModified(&raw));
  EXPECT_EQ(0x12u, +raw.record_id);
  EXPECT_EQ(0, SyncCloseDatabase(h));
}

TEST_F(SyncStandIn, WritesGetNewIdsAndReachTheFileWhenClosed) {
  const std::vector<uint8_t> before =
      hhtest::ReadBytes(dir_.File("cards_file.pdb"));
  const uint8_t h = OpenCards();
  RawRecord raw = Raw(h);
  // An ID of 0 asks for a new record. It is appended, so its index is 5, the old record count, and
  // the ID chosen is passed back in the record.
  raw.record_id = 0;
  raw.attributes = kRawPrivate | kRawModified;
  raw.category = 7;
  std::memcpy(buffer_, "six", 3);
  raw.data_size = 3;
  ASSERT_EQ(0, SyncWriteRecord(&raw));
  EXPECT_EQ(0x100u, +raw.record_id);  // from the seed
  EXPECT_EQ(5, +raw.index);

  raw = Raw(h);
  // An ID that exists replaces that record in place: its index stays 0 and the record count does
  // not grow.
  raw.record_id = 0x11;
  raw.category = 3;
  std::memcpy(buffer_, "uno", 3);
  raw.data_size = 3;
  ASSERT_EQ(0, SyncWriteRecord(&raw));
  EXPECT_EQ(0, +raw.index);
  EXPECT_EQ(2u, SyncHostRecordsWritten());

  raw = Raw(h);
  // Categories run from 0 to 15. The refused write leaves no trace: the file ends up with 6
  // records, not 7.
  raw.category = 16;
  EXPECT_EQ(kSyncErrBadArgument, SyncWriteRecord(&raw));

  // Nothing reaches the file while the database is open.
  EXPECT_EQ(before, hhtest::ReadBytes(dir_.File("cards_file.pdb")));
  ASSERT_EQ(0, SyncCloseDatabase(h));
  const hh::CPalmDatabase db = LoadCards();
  ASSERT_EQ(6u, db.records.size());
  EXPECT_EQ(Text("uno"), db.records[0].data);
  EXPECT_EQ(3, db.records[0].category);
  EXPECT_EQ(0x100u, db.records[5].id);
  EXPECT_EQ(hh::kAttrPrivate | hh::kAttrModified, db.records[5].attributes);
  EXPECT_EQ(7, db.records[5].category);
  // The number goes up once for the close, not once for each of the two writes.
  EXPECT_EQ(1u, db.modification_number);
  // The name list also shows that no temporary file is left beside the database.
  EXPECT_EQ(std::vector<std::string>({"cards_file.pdb"}), dir_.Names());
}

// A write-back the handheld's storage refuses (here: a folder where the
// temporary file should go) fails the close and leaves the file as it was.
TEST_F(SyncStandIn, FailedWriteBackFailsTheCloseAndKeepsTheFile) {
  const std::vector<uint8_t> before =
      hhtest::ReadBytes(dir_.File("cards_file.pdb"));
  // A directory of this name makes it impossible to create the temporary file, so the write-back
  // fails before the real file is touched.
  std::filesystem::create_directory(dir_.File("cards_file.pdb.tmp"));
  const uint8_t h = OpenCards();
  RawRecord raw = Raw(h);
  raw.record_id = 0x11;
  raw.data_size = 1;
  ASSERT_EQ(0, SyncWriteRecord(&raw));
  // The writes themselves succeed in memory; the storage failure shows only at the close, whose
  // answer a caller therefore has to check.
  EXPECT_EQ(kSyncErrStorage, SyncCloseDatabase(h));
  EXPECT_EQ(before, hhtest::ReadBytes(dir_.File("cards_file.pdb")));
  std::filesystem::remove(dir_.File("cards_file.pdb.tmp"));
}

TEST_F(SyncStandIn, ReadOnlyDatabasesRefuseChanges) {
  const uint8_t h = OpenCards(kOpenRead);
  RawRecord raw = Raw(h);
  // Each changing entry checks how the handle was opened, whether it gets the handle in a record
  // or as an argument.
  EXPECT_EQ(kSyncErrReadOnly, SyncWriteRecord(&raw));
  raw.record_id = 0x11;
  EXPECT_EQ(kSyncErrReadOnly, SyncDeleteRecord(&raw));
  EXPECT_EQ(kSyncErrReadOnly, SyncResetFlags(h));
  EXPECT_EQ(kSyncErrReadOnly, SyncPurgeDeleted(h));
  EXPECT_EQ(0, SyncCloseDatabase(h));
}

TEST_F(SyncStandIn, ResetFlagsClearsOnlyTheModifiedMarks) {
  const uint8_t h = OpenCards();
  ASSERT_EQ(0, SyncResetFlags(h));
  ASSERT_EQ(0, SyncCloseDatabase(h));
  const hh::CPalmDatabase db = LoadCards();
  // 0x12 had no other flag, so nothing is left. The private mark of 0x14 and the deleted mark of
  // 0x15 survive the reset.
  EXPECT_EQ(0, db.records[1].attributes);
  EXPECT_EQ(hh::kAttrPrivate, db.records[3].attributes);
  EXPECT_EQ(hh::kAttrDeleted, db.records[4].attributes);
}

// Archived without deleted has no form in a file; the host API holds it in
// memory until the detach, and a purge removes it with the deleted records.
TEST_F(SyncStandIn, PurgeRemovesDeletedAndArchivedRecords) {
  // Works on a database that is not open, by name. A category of -1 leaves the record's category
  // alone, so 1 is still read back below.
  ASSERT_EQ(0, SyncHostSetRecordAttributes("Cards", 0x13, kRawArchived, -1));
  uint8_t attributes = 0;
  int16_t category = -1;
  ASSERT_EQ(0, SyncHostGetRecordAttributes("Cards", 0x13, &attributes,
                                           &category));
  EXPECT_EQ(kRawArchived, attributes);
  EXPECT_EQ(1, category);
  EXPECT_EQ(kNotFound, SyncHostSetRecordAttributes("Cards", 0x77, 0, -1));

  const uint8_t h = OpenCards();
  RawRecord raw = Raw(h);
  raw.index = 2;
  ASSERT_EQ(0, SyncReadByIndex(&raw));
  EXPECT_EQ(kRawArchived, raw.attributes);
  // Removes 0x13, which is archived only, and 0x15, which is deleted, leaving 3 of 5 records. What
  // remains can be stored in a file, so the close writes it.
  ASSERT_EQ(0, SyncPurgeDeleted(h));
  uint16_t count = 0;
  ASSERT_EQ(0, SyncGetDBRecordCount(h, &count));
  EXPECT_EQ(3, count);
  ASSERT_EQ(0, SyncCloseDatabase(h));
  const hh::CPalmDatabase db = LoadCards();
  ASSERT_EQ(3u, db.records.size());
  EXPECT_EQ(0x11u, db.records[0].id);
  EXPECT_EQ(0x12u, db.records[1].id);
  EXPECT_EQ(0x14u, db.records[2].id);
}

// A purge in the middle of an iteration: the iteration goes on with the
// record that followed, wherever the purged ones stood.
TEST_F(SyncStandIn, PurgeKeepsTheIterationsPlace) {
  // The attributes are replaced as a whole. 0x11 becomes deleted but not modified, so the walk
  // below passes over it.
  ASSERT_EQ(0, SyncHostSetRecordAttributes("Cards", 0x11, kRawDeleted, -1));
  ASSERT_EQ(0, SyncHostSetRecordAttributes("Cards", 0x13, kRawArchived, -1));
  const uint8_t h = OpenCards();
  RawRecord raw = Raw(h);
  ASSERT_EQ(0, SyncReadNextModified(&raw));
  EXPECT_EQ(0x12u, +raw.record_id);
  // The read of index 1 left the cursor at 2. Of the purged indexes 0, 2 and 4 only index 0 lies
  // before the cursor, so it steps back to 1, where 0x14 now stands. Without that step 0x14 would
  // be skipped.
  ASSERT_EQ(0, SyncPurgeDeleted(h));  // 0x11, 0x13 and 0x15 go
  raw = Raw(h);
  ASSERT_EQ(0, SyncReadNextModified(&raw));
  EXPECT_EQ(0x14u, +raw.record_id);
  EXPECT_EQ(1, +raw.index);
  raw = Raw(h);
  // 0x15 was modified too, but the purge took it, so the walk is over.
  EXPECT_EQ(kNotFound, SyncReadNextModified(&raw));
  ASSERT_EQ(0, SyncCloseDatabase(h));
  const hh::CPalmDatabase db = LoadCards();
  ASSERT_EQ(2u, db.records.size());
  EXPECT_EQ(0x12u, db.records[0].id);
  EXPECT_EQ(0x14u, db.records[1].id);
}

TEST_F(SyncStandIn, DeletesPurgesAndMovesCategories) {
  const uint8_t h = OpenCards();
  RawRecord raw = Raw(h);
  raw.record_id = 0x12;
  ASSERT_EQ(0, SyncDeleteRecord(&raw));
  // The first delete takes the record out at once instead of marking it, so the same ID is no
  // longer found.
  EXPECT_EQ(kNotFound, SyncDeleteRecord(&raw));
  // Moves 0x11, 0x13 and 0x14 from category 1 to 4. The purge of category 0 then takes 0x15, the
  // only record there, and with 0x12 deleted three records of category 4 remain.
  ASSERT_EQ(0, SyncChangeCategory(h, 1, 4));
  ASSERT_EQ(0, SyncPurgeAllRecsInCategory(h, 0));
  // No record is left in category 1, yet the target category is still checked against its range.
  EXPECT_EQ(kSyncErrBadArgument, SyncChangeCategory(h, 1, 16));
  ASSERT_EQ(0, SyncCloseDatabase(h));
  const hh::CPalmDatabase db = LoadCards();
  ASSERT_EQ(3u, db.records.size());
  for (const hh::PalmRecord& record : db.records) EXPECT_EQ(4, record.category);
}

TEST_F(SyncStandIn, ReadsAndWritesTheBlocks) {
  const uint8_t h = OpenCards();
  GeneralInfoRecord block;
  std::memset(&block, 0, sizeof(block));
  block.data = buffer_;
  block.capacity = sizeof(buffer_);
  ASSERT_EQ(0, SyncReadAppBlock(h, &block));
  EXPECT_EQ(10, block.data_length);
  EXPECT_EQ(0, std::memcmp(buffer_, "categories", 10));
  ASSERT_EQ(0, SyncReadDBSortInfoBlock(h, &block));
  EXPECT_EQ(6, block.data_length);

  // As with records, a buffer that is too small fails the read but the full length, 10, is
  // reported.
  block.capacity = 3;
  EXPECT_EQ(kSyncErrBufferTooSmall, SyncReadAppBlock(h, &block));
  EXPECT_EQ(10, block.data_length);

  std::memcpy(buffer_, "new block", 9);
  // The length to write comes from data_length. The capacity is still 3 from the failed read and
  // does not limit the 9 bytes written.
  block.data_length = 9;
  ASSERT_EQ(0, SyncWriteAppBlock(h, &block));
  ASSERT_EQ(0, SyncCloseDatabase(h));
  EXPECT_EQ(Text("new block"), LoadCards().app_info);
}

TEST_F(SyncStandIn, PositionMapIsInHandheldOrderAndByteOrder) {
  const uint8_t h = OpenCards();
  uint32_t ids[8] = {};
  PositionMapRecord map;
  std::memset(&map, 0, sizeof(map));
  map.db_handle = h;
  // Five IDs are asked for but the array has room for four, so the smaller number is delivered.
  // The map starts at index 0 from the memset.
  map.wanted = 5;
  map.capacity = 4;
  map.ids = ids;
  ASSERT_EQ(0, SyncReadPositionXMap(&map));
  ASSERT_EQ(4, +map.read);
  for (uint32_t i = 0; i < 4; ++i) {
    // Get32 reads the bytes as big-endian, the handheld's order, so this checks the bytes in
    // memory; the next line checks that the library's own helper turns the same value back into a
    // host number.
    EXPECT_EQ(0x11 + i, hh::Get32(reinterpret_cast<uint8_t*>(&ids[i])));
    EXPECT_EQ(0x11 + i, SyncHHToHostDWord(ids[i]));
  }
  EXPECT_EQ(0, SyncCloseDatabase(h));
}

TEST(SyncStandInByteOrder, HelpersSwapToAndFromHandheldOrder) {
  const uint32_t hh_value = SyncHostToHHDWord(0x01020304);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&hh_value);
  // Looks at the bytes in memory order: the most significant byte, 1, must come first whatever
  // order the host uses.
  EXPECT_EQ(1, bytes[0]);
  EXPECT_EQ(4, bytes[3]);
  EXPECT_EQ(0x01020304u, SyncHHToHostDWord(hh_value));
  const uint16_t word = SyncHostToHHWord(0x0A0B);
  EXPECT_EQ(0x0A, reinterpret_cast<const uint8_t*>(&word)[0]);
  EXPECT_EQ(0x0A0B, SyncHHToHostWord(word));
}

TEST_F(SyncStandIn, ReadsUserAndSystemInformation) {
  hh::CHandheldInfo info;
  info.user_name = "Pat Doe";
  info.user_id = 77;
  info.last_sync_pc = 9;
  info.last_sync_time = 1766400000;
  info.product_id = "palmV";
  // The information is saved after SetUp attached the folder, and the entries below still answer
  // with it.
  ASSERT_EQ(hh::kOk, info.Save(platform::Env::Current(),
                               dir_.File(hh::kInfoFileName), nullptr));
  UserRecord user;
  ASSERT_EQ(0, SyncReadUser(&user));
  // The user record is read by byte offset as well as by field name, because the conduit depends
  // on the layout. The name starts at offset 0, and memcpy takes the numbers out without asking
  // for alignment.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&user);
  EXPECT_STREQ("Pat Doe", reinterpret_cast<const char*>(bytes));
  uint32_t pc;
  uint32_t time;
  std::memcpy(&pc, bytes + 64, 4);
  std::memcpy(&time, bytes + 136, 4);
  EXPECT_EQ(9u, pc);
  EXPECT_EQ(1766400000u, time);
  EXPECT_EQ(77u, user.user_id);

  uint8_t product[255];
  SystemInfoRecord system;
  std::memset(&system, 0, sizeof(system));
  system.product_id_capacity = 255;
  system.product_id = product;
  ASSERT_EQ(0, SyncReadSystemInfo(&system));
  // The length leaves out a terminating zero: 5 for "palmV".
  EXPECT_EQ(5, system.product_id_length);
  EXPECT_EQ(0, std::memcmp(product, "palmV", 5));
  EXPECT_EQ(0x03503000u, system.rom_version);
}

TEST_F(SyncStandIn, CreateRefusesAnExistingNameAndWritesAtClose) {
  CreateDbRecord create = Creating("Cards");
  EXPECT_EQ(kSyncErrExists, SyncCreateDatabase(&create));

  // CON is a reserved device name on Windows and cannot serve as a file name. The file gets an
  // underscore in front, while the header keeps the real name, by which the database is found
  // below.
  std::strcpy(create.name, "CON");
  create.creator = 0x56764564;
  create.db_type = 0x44415441;
  create.version = 3;
  ASSERT_EQ(0, SyncCreateDatabase(&create));
  EXPECT_NE(0, create.db_handle);
  // Creating touches only memory: the folder is unchanged until the close.
  EXPECT_EQ(std::vector<std::string>({"cards_file.pdb"}), dir_.Names());
  ASSERT_EQ(0, SyncCloseDatabase(create.db_handle));
  EXPECT_EQ(std::vector<std::string>({"_CON.pdb", "cards_file.pdb"}),
            dir_.Names());
  hh::FolderEntry entry;
  ASSERT_EQ(hh::kOk, folder_.Find("CON", &entry, nullptr));
  EXPECT_EQ(3, entry.header.version);
  EXPECT_EQ(0x56764564u, entry.header.creator);
}

// Desktop overwrites handheld: delete, create afresh, write, close. The new
// database takes the old file's place in one step.
TEST_F(SyncStandIn, DeleteThenCreateReplacesTheFileWhenClosed) {
  ASSERT_EQ(0, SyncDeleteDatabase("Cards", 0));
  uint8_t h = 0;
  // To the entries the database is gone at once, while its file stays in the folder.
  EXPECT_EQ(kNotFound, SyncOpenDatabase("Cards", 0, &h, kOpenRead));
  EXPECT_EQ(std::vector<std::string>({"cards_file.pdb"}), dir_.Names());
  CreateDbRecord create = Creating("Cards");
  ASSERT_EQ(0, SyncCreateDatabase(&create));
  RawRecord raw = Raw(create.db_handle);
  std::memcpy(buffer_, "fresh", 5);
  raw.data_size = 5;
  ASSERT_EQ(0, SyncWriteRecord(&raw));
  // The created database has a seed of 0 and no records, and since 0 is not a valid ID the first
  // one is 1.
  EXPECT_EQ(1u, +raw.record_id);
  ASSERT_EQ(0, SyncCloseDatabase(create.db_handle));
  // The new database takes over the old file's name instead of getting one made from "Cards",
  // which is what lets a single replacement do the job.
  EXPECT_EQ(std::vector<std::string>({"cards_file.pdb"}), dir_.Names());
  const hh::CPalmDatabase db = LoadCards();
  ASSERT_EQ(1u, db.records.size());
  EXPECT_EQ(Text("fresh"), db.records[0].data);
  // Nothing of the old database is carried over, not even its application block.
  EXPECT_FALSE(db.has_app_info);
}

// Desktop overwrites handheld, and the rewrite does not complete: the new
// database is never closed, or its close cannot write it. The old file
// stays in the folder as it was, and nothing else appears.
TEST_F(SyncStandIn, ARewriteThatDoesNotCompleteKeepsTheOldFile) {
  const std::vector<uint8_t> before =
      hhtest::ReadBytes(dir_.File("cards_file.pdb"));
  // Both rounds start from the same untouched file. Each ends with a detach and a new attach,
  // which clears the deletion and the open database and leaves TearDown something to detach.
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "close fails" : "never closed");
    ASSERT_EQ(0, SyncDeleteDatabase("Cards", 0));
    CreateDbRecord create = Creating("Cards");
    ASSERT_EQ(0, SyncCreateDatabase(&create));
    RawRecord raw = Raw(create.db_handle);
    std::memcpy(buffer_, "half", 4);
    raw.data_size = 4;
    ASSERT_EQ(0, SyncWriteRecord(&raw));
    if (closed) {
      std::filesystem::create_directory(dir_.File("cards_file.pdb.tmp"));
      EXPECT_EQ(kSyncErrStorage, SyncCloseDatabase(create.db_handle));
      std::filesystem::remove(dir_.File("cards_file.pdb.tmp"));
    }
    // After a delete alone the detach removes the file. Here a database of the same name was
    // created but never reached the disk, and then the old file must stay.
    EXPECT_EQ(0, SyncHostDetach());
    EXPECT_EQ(std::vector<std::string>({"cards_file.pdb"}), dir_.Names());
    EXPECT_EQ(before, hhtest::ReadBytes(dir_.File("cards_file.pdb")));
    ASSERT_EQ(0, SyncHostAttach(dir_.path().c_str()));
  }
}

// A temporary file left by a crash neither sends a new database of its
// name elsewhere nor stays once that database is saved.
TEST_F(SyncStandIn, AStaleTemporaryFileDoesNotMoveANewDatabase) {
  // This is the very name the new database's own temporary file needs. The leftover is to be
  // overwritten, not counted as a taken name that forces another file name.
  hhtest::WriteBytes(dir_.File("Notes.pdb.tmp"), Text("half a file"));
  CreateDbRecord create = Creating("Notes");
  ASSERT_EQ(0, SyncCreateDatabase(&create));
  ASSERT_EQ(0, SyncCloseDatabase(create.db_handle));
  EXPECT_EQ(std::vector<std::string>({"Notes.pdb", "cards_file.pdb"}),
            dir_.Names());
  hh::FolderEntry entry;
  ASSERT_EQ(hh::kOk, folder_.Find("Notes", &entry, nullptr));
  EXPECT_EQ("Notes.pdb", entry.file_name);
}

// An interruption: from the next call on the library answers a lost
// connection, and the detach writes nothing of what was not closed.
TEST_F(SyncStandIn, AnInterruptionStopsAtTheNextCallAndWritesNothingMore) {
  const std::vector<uint8_t> before =
      hhtest::ReadBytes(dir_.File("cards_file.pdb"));
  const uint8_t h = OpenCards();
  RawRecord raw = Raw(h);
  raw.record_id = 0x11;
  raw.data_size = 1;
  ASSERT_EQ(0, SyncWriteRecord(&raw));
  SyncHostInterrupt(1);
  EXPECT_EQ(kSyncErrConnectionLost, SyncWriteRecord(&raw));
  // The close is refused too, so the successful first write stays in memory and is dropped at the
  // detach.
  EXPECT_EQ(kSyncErrConnectionLost, SyncCloseDatabase(h));
  EXPECT_EQ(0, SyncHostDetach());
  // The flag belongs to the shared instance, so it is taken back before anything is attached
  // again.
  SyncHostInterrupt(0);
  EXPECT_EQ(before, hhtest::ReadBytes(dir_.File("cards_file.pdb")));
  ASSERT_EQ(0, SyncHostAttach(dir_.path().c_str()));
}

TEST_F(SyncStandIn, DeletedDatabaseGoesAtTheDetach) {
  ASSERT_EQ(0, SyncDeleteDatabase("Cards", 0));
  // A database already marked as deleted counts as absent, although its file is still in the
  // folder until the next line.
  EXPECT_EQ(kNotFound, SyncDeleteDatabase("Cards", 0));
  EXPECT_EQ(0, SyncHostDetach());
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(SyncStandIn, ObserverHearsOfDatabasesAndRecords) {
  struct Heard {
    std::vector<std::string> databases;
    uint32_t done = 0;
    uint32_t count = 0;
  } heard;
  // The lambda captures nothing, so it converts to the plain function pointer the library takes;
  // the test's state travels through the context pointer.
  SyncHostSetObserver(
      [](void* context, const char* database, uint32_t done, uint32_t count) {
        Heard* h = static_cast<Heard*>(context);
        // A name comes when a database is opened; an empty name means only that the numbers of
        // records moved.
        if (database[0] != 0) h->databases.push_back(database);
        h->done = done;
        h->count = count;
      },
      &heard);
  const uint8_t h = OpenCards();
  char name[32];
  EXPECT_EQ(5u, SyncHostOpenDatabase(name, sizeof(name)));
  EXPECT_STREQ("Cards", name);
  EXPECT_EQ(0u, heard.done);
  EXPECT_EQ(5u, heard.count);
  RawRecord raw = Raw(h);
  ASSERT_EQ(0, SyncReadByIndex(&raw));
  ASSERT_EQ(0, SyncReadNextModified(&raw));
  // This total counts each read, unlike the progress numbers, which count a record once however
  // often it is read or written.
  EXPECT_EQ(2u, SyncHostRecordsRead());
  // A record read and then written back counts once: records done never
  // pass the database's records.
  for (uint16_t i = 0; i < 5; ++i) {
    raw = Raw(h);
    raw.index = i;
    ASSERT_EQ(0, SyncReadByIndex(&raw));
    // The record still holds the ID and data of the read, so the write goes back to the same
    // place. Ten calls over five records bring the progress to 5 of 5.
    ASSERT_EQ(0, SyncWriteRecord(&raw));
  }
  EXPECT_EQ(5u, heard.done);
  EXPECT_EQ(5u, heard.count);
  raw = Raw(h);
  // Back to an ID of 0, so this appends a sixth record; the done number and the record count rise
  // together to 6.
  raw.data_size = 0;
  ASSERT_EQ(0, SyncWriteRecord(&raw));  // a new record
  EXPECT_EQ(6u, heard.done);
  EXPECT_EQ(6u, heard.count);
  ASSERT_EQ(0, SyncCloseDatabase(h));
  EXPECT_EQ(0u, SyncHostOpenDatabase(name, sizeof(name)));
  // The observer points at a local variable, so it must be taken off before the test returns.
  SyncHostSetObserver(nullptr, nullptr);
  EXPECT_EQ(std::vector<std::string>({"Cards"}), heard.databases);
}

// A HotSync-like scenario over two databases; for every n the n-th library
// call and all later ones fail. Each file is then exactly as before or as
// after the whole scenario, never a mix and never corrupt.
int32_t Scenario() {
  // Each step stops the scenario at its first nonzero code, as a conduit would, and hands that
  // code to the caller. The files change only through the two closes; everything before them
  // happens in memory.
  int32_t rc = 0;
  uint32_t registration = 0;
  if ((rc = SyncRegister(&registration)) != 0) return rc;
  uint8_t h = 0;
  if ((rc = SyncOpenDatabase("Cards", 0, &h, kOpenReadWrite)) != 0) return rc;
  uint8_t buffer[64];
  RawRecord raw = RawOver(h, buffer, sizeof(buffer));
  while ((rc = SyncReadNextModified(&raw)) == 0) {
  }
  // Not found is the normal end of the loop, and only another code is a fault.
  if (rc != kNotFound) return rc;
  raw = RawOver(h, buffer, sizeof(buffer));
  std::memcpy(buffer, "added", 5);
  raw.data_size = 5;
  if ((rc = SyncWriteRecord(&raw)) != 0) return rc;
  // The write put the new record's ID here, so it has to be replaced to delete 0x11.
  raw.record_id = 0x11;
  if ((rc = SyncDeleteRecord(&raw)) != 0) return rc;
  if ((rc = SyncPurgeDeleted(h)) != 0) return rc;
  if ((rc = SyncResetFlags(h)) != 0) return rc;
  if ((rc = SyncCloseDatabase(h)) != 0) return rc;
  // The second database is made afresh.
  if ((rc = SyncDeleteDatabase("Other", 0)) != 0) return rc;
  CreateDbRecord create = Creating("Other");
  if ((rc = SyncCreateDatabase(&create)) != 0) return rc;
  // A capacity of 0 is enough for a write, which goes by data_size.
  raw = RawOver(create.db_handle, buffer, 0);
  raw.data_size = 3;
  std::memcpy(buffer, "new", 3);
  if ((rc = SyncWriteRecord(&raw)) != 0) return rc;
  if ((rc = SyncCloseDatabase(create.db_handle)) != 0) return rc;
  return SyncUnregister(registration);
}

TEST(SyncStandInFaults, InterruptedSyncLeavesEachFileBeforeOrAfter) {
  hhtest::TempDir dir("faults");
  hh::CHandheldFolder folder(platform::Env::Current(), dir.path());
  hh::CPalmDatabase other;
  other.name = "Other";
  other.records.push_back({0x5, 0, 0, Text("old")});
  auto reset = [&] {
    ASSERT_EQ(hh::kOk, folder.Store(CardsDb(), "cards.pdb", nullptr));
    ASSERT_EQ(hh::kOk, folder.Store(other, "other.pdb", nullptr));
  };
  // The state after an uninterrupted run.
  reset();
  ASSERT_EQ(0, SyncHostAttach(dir.path().c_str()));
  ASSERT_EQ(0, Scenario());
  // Must be the calls of this run alone, since the loop expects a fault for every n up to it. The
  // scenario makes 16 calls, four of them for the modified walk: three records and the end.
  const uint32_t total_calls = SyncHostCallCount();
  ASSERT_EQ(0, SyncHostDetach());
  const hh::CPalmDatabase cards_after = [&] {
    hh::CPalmDatabase db;
    EXPECT_EQ(hh::kOk, folder.Load("cards.pdb", &db, nullptr));
    return db;
  }();
  // Five records, plus the added one, minus 0x11, minus the purged 0x15.
  EXPECT_EQ(4u, cards_after.records.size());

  reset();
  // The loop compares bytes, so this relies on Store writing the same bytes for the same database
  // each time.
  const std::vector<uint8_t> cards_before = hhtest::ReadBytes(dir.File("cards.pdb"));
  const std::vector<uint8_t> other_before = hhtest::ReadBytes(dir.File("other.pdb"));
  for (uint32_t n = 1; n <= total_calls; ++n) {
    reset();
    ASSERT_EQ(0, SyncHostAttach(dir.path().c_str()));
    // A code of 0 selects the default fault, a lost connection. It is set after the attach, so
    // that the attach itself succeeds.
    SyncHostFailFrom(n, 0);
    const int32_t rc = Scenario();
    EXPECT_EQ(kSyncErrConnectionLost, rc) << "n=" << n;
    EXPECT_EQ(0, SyncHostDetach());
    // Neither file may vanish and no temporary file may remain, even though "Other" has been
    // marked deleted for some n.
    EXPECT_EQ(std::vector<std::string>({"cards.pdb", "other.pdb"}), dir.Names())
        << "n=" << n;
    for (const char* file : {"cards.pdb", "other.pdb"}) {
      const std::vector<uint8_t> now = hhtest::ReadBytes(dir.File(file));
      hh::CPalmDatabase db;
      std::string error;
      ASSERT_EQ(hh::kOk, hh::CPdbCodec::Decode(now.data(), now.size(), &db,
                                               &error))
          << file << " n=" << n << ": " << error;
      const std::vector<uint8_t>& before =
          std::string(file) == "cards.pdb" ? cards_before : other_before;
      // The closes are calls 11 and 15. For n up to 11 both files keep their old bytes, for 12 to
      // 15 only cards.pdb is finished, and for 16, where just the unregistering fails, both are.
      if (now != before) {
        // Changed: then it is the finished state.
        if (std::string(file) == "cards.pdb") {
          ASSERT_EQ(cards_after.records.size(), db.records.size()) << n;
          for (size_t i = 0; i < db.records.size(); ++i) {
            EXPECT_EQ(cards_after.records[i].id, db.records[i].id) << n;
            EXPECT_EQ(cards_after.records[i].data, db.records[i].data) << n;
            EXPECT_EQ(cards_after.records[i].attributes,
                      db.records[i].attributes) << n;
          }
        } else {
          ASSERT_EQ(1u, db.records.size()) << n;
          EXPECT_EQ(Text("new"), db.records[0].data) << n;
        }
      }
    }
  }
}

// The real files: every record and resource read through the entries and
// written back leaves a file with the same content.
TEST(SyncStandInFixtures, RealDatabasesRoundTripThroughTheEntries) {
  hhtest::TempDir dir("fixtures");
  // One database of records and one of resources, copied so that the test data itself is not
  // written to.
  for (const char* name : {"DatebookDB.pdb", "OnBoard.prc"}) {
    hhtest::WriteBytes(dir.File(name), hhtest::ReadBytes(hhtest::SourcePath(
                                           std::string("host/handheld/testdata/") + name)));
  }
  hh::CHandheldFolder folder(platform::Env::Current(), dir.path());
  struct Case {
    const char* file;
    const char* name;
  } const kCases[] = {{"DatebookDB.pdb", "DatebookDB"}, {"OnBoard.prc", "OnBoard"}};
  // The largest capacity a raw record's 16-bit field can state, so no read fails for want of room.
  std::vector<uint8_t> buffer(0xFFFF);
  for (const Case& c : kCases) {
    hh::CPalmDatabase before;
    ASSERT_EQ(hh::kOk, folder.Load(c.file, &before, nullptr));
    ASSERT_EQ(0, SyncHostAttach(dir.path().c_str()));
    uint8_t h = 0;
    ASSERT_EQ(0, SyncOpenDatabase(c.name, 0, &h, kOpenReadWrite)) << c.name;
    uint16_t count = 0;
    ASSERT_EQ(0, SyncGetDBRecordCount(h, &count));
    ASSERT_GT(count, 0);
    for (uint16_t i = 0; i < count; ++i) {
      RawRecord raw =
          RawOver(h, buffer.data(), static_cast<uint16_t>(buffer.size()));
      raw.index = i;
      ASSERT_EQ(0, SyncReadByIndex(&raw)) << c.name << " " << i;
      // Resources have an entry of their own. The record filled by the read is passed on
      // unchanged, so it names the very entry it came from.
      const int32_t written =
          before.IsResource() ? SyncWriteResource(&raw) : SyncWriteRecord(&raw);
      ASSERT_EQ(0, written) << c.name << " " << i;
      // The write must hit the entry in place; an appended copy would come back with an index at
      // the end.
      EXPECT_EQ(i, static_cast<uint16_t>(raw.index));
    }
    ASSERT_EQ(0, SyncCloseDatabase(h));
    ASSERT_EQ(0, SyncHostDetach());
    hh::CPalmDatabase after;
    ASSERT_EQ(hh::kOk, folder.Load(c.file, &after, nullptr));
    EXPECT_EQ(before.name, after.name);
    EXPECT_EQ(before.attributes, after.attributes);
    EXPECT_EQ(before.type, after.type);
    EXPECT_EQ(before.creator, after.creator);
    EXPECT_EQ(before.creation_date, after.creation_date);
    // However many records were written, one close raises the number by one.
    EXPECT_EQ(before.modification_number + 1, after.modification_number);
    EXPECT_EQ(before.app_info, after.app_info);
    EXPECT_EQ(before.sort_info, after.sort_info);
    ASSERT_EQ(before.records.size(), after.records.size());
    for (size_t i = 0; i < before.records.size(); ++i) {
      EXPECT_EQ(before.records[i].id, after.records[i].id);
      // Bits outside 0xD8 are not expected to survive the trip: a stored 0xF8 would come back as
      // 0xD8.
      EXPECT_EQ(before.records[i].attributes & 0xD8, after.records[i].attributes);
      EXPECT_EQ(before.records[i].category, after.records[i].category);
      EXPECT_EQ(before.records[i].data, after.records[i].data);
    }
    ASSERT_EQ(before.resources.size(), after.resources.size());
    for (size_t i = 0; i < before.resources.size(); ++i) {
      EXPECT_EQ(before.resources[i].type, after.resources[i].type);
      EXPECT_EQ(before.resources[i].id, after.resources[i].id);
      EXPECT_EQ(before.resources[i].data, after.resources[i].data);
    }
  }
}

// A database as a plain vector changed the simple way, with the open
// database's two cursors: what the entries must answer, however the
// stand-in keeps its records.
struct PlainHandheld {
  std::vector<hh::PalmRecord> records;
  uint32_t seed = 0;
  uint32_t modified_cursor = 0;
  uint32_t category_cursor = 0;

  // Gives the index of the record, or -1 when no record has the ID.
  int32_t Find(uint32_t id) const {
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].id == id) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void Erase(size_t index) {
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    for (uint32_t* cursor : {&modified_cursor, &category_cursor}) {
      // A cursor past the erased record moves down with the records behind it: with the cursor at
      // 2, erasing index 0 gives 1. A cursor exactly at the erased index stays, as the following
      // record slides into its place.
      if (*cursor > index) --*cursor;
    }
  }
  // Takes the seed or one past the highest ID, whichever is larger, within 24 bits. With a seed of
  // 0x1000 and records 0x1000, 0x1002 and 0x1004 it returns 0x1005 and leaves the seed at 0x1006.
  uint32_t NewId() {
    uint32_t next = seed & 0xFFFFFF;
    for (const hh::PalmRecord& record : records) {
      if (record.id >= next) next = record.id + 1;
    }
    // After an ID of 0xFFFFFF the next would be 0x1000000, which wraps to 0. The loop then looks
    // for the first free ID from 1 on, as 0 means no ID.
    next &= 0xFFFFFF;
    while (next == 0 || Find(next) >= 0) next = (next + 1) & 0xFFFFFF;
    seed = (next + 1) & 0xFFFFFF;
    return next;
  }
};

// Attributes a file keeps as they are (archived only with deleted), and
// categories that deleted records keep too.
constexpr uint8_t kKeptAttributes[] = {
    0,
    hh::kAttrModified,
    hh::kAttrPrivate,
    hh::kAttrModified | hh::kAttrPrivate,
    hh::kAttrDeleted | hh::kAttrModified,
    hh::kAttrDeleted | hh::kAttrArchived | hh::kAttrModified,
    hh::kAttrModified};
// Within the allowed 0 to 15, and few enough that moves and purges of a random category usually
// find records.
constexpr uint32_t kCategories = 8;

// Runs a script of entries on the database "Many", one letter an entry,
// its arguments drawn from `random`, and checks every answer against a
// PlainHandheld: d delete (sometimes a missing ID), i read by index, b read
// by ID, m next modified, c next in category, w write an existing record,
// n write a new one (the stand-in picks its ID), e write a new one of a
// given ID, p purge deleted, g purge a category, h change a category,
// r reset the modified marks, k count, q position map, a attributes by ID
// from the host, s close (the file must hold the plain records) and open
// again.
class EraseChecker {
 public:
  // The folder is borrowed and must outlive the checker. The same seed gives the same arguments,
  // so a failing script can be run again exactly.
  EraseChecker(hh::CHandheldFolder* folder, uint32_t seed)
      : folder_(folder), random_(seed) {}

  void Start(size_t n) {
    hh::CPalmDatabase db;
    db.name = "Many";
    db.type = 0x44415441;
    db.creator = 0x56764564;
    db.unique_id_seed = 0x1000;  // behind the records: new IDs go past them
    for (size_t i = 0; i < n; ++i) {
      hh::PalmRecord record;
      // Only even offsets are used: 300 records run from 0x1000 to 0x1256.
      record.id = static_cast<uint32_t>(0x1000 + 2 * i);
      record.attributes = kKeptAttributes[i % 7];
      record.category = static_cast<uint8_t>(i % kCategories);
      record.data = Text(("record " + std::to_string(i)).c_str());
      db.records.push_back(record);
    }
    plain_.records = db.records;
    plain_.seed = db.unique_id_seed;
    ASSERT_EQ(hh::kOk, folder_->Store(db, "many.pdb", nullptr));
    // Checks the stored file before any entry runs and also lifts the plain seed past the last ID,
    // where the file's seed already is.
    ExpectFile();
    // A failed ASSERT returns only from the function it stands in, so callers have to ask for it
    // before going on.
    if (!::testing::Test::HasFatalFailure()) Open();
  }

  void Run(const std::string& script) {
    for (size_t step = 0; step < script.size(); ++step) {
      SCOPED_TRACE("entry " + std::to_string(step) + " '" + script[step] +
                   "' of " + std::to_string(script.size()));
      Entry(script[step]);
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Every script ends with a close and a comparison of the file, also one without an s.
    Close();
  }

 private:
  void Open() {
    ASSERT_EQ(0, SyncOpenDatabase("Many", 0, &handle_, kOpenReadWrite));
    // A fresh open starts both walks over, so the plain cursors must follow.
    plain_.modified_cursor = plain_.category_cursor = 0;
  }
  void Close() {
    ASSERT_EQ(0, SyncCloseDatabase(handle_));
    ExpectFile();
  }
  // The file holds the plain records, and a seed past their IDs.
  void ExpectFile() {
    hh::CPalmDatabase db;
    ASSERT_EQ(hh::kOk, folder_->Load("many.pdb", &db, nullptr));
    ASSERT_EQ(plain_.records.size(), db.records.size());
    for (size_t i = 0; i < db.records.size(); ++i) {
      ASSERT_EQ(plain_.records[i].id, db.records[i].id) << "index " << i;
      ASSERT_EQ(plain_.records[i].attributes, db.records[i].attributes) << i;
      ASSERT_EQ(plain_.records[i].category, db.records[i].category) << i;
      ASSERT_EQ(plain_.records[i].data, db.records[i].data) << i;
    }
    // The file's seed must lie past every record's ID. For the first 300 records, the last being
    // 0x1256, the seed becomes 0x1257.
    for (const hh::PalmRecord& record : plain_.records) {
      if (record.id >= plain_.seed) plain_.seed = record.id + 1;
    }
    ASSERT_EQ(plain_.seed, db.unique_id_seed);
  }
  RawRecord Raw() { return RawOver(handle_, buffer_, sizeof(buffer_)); }
  // An index from 0 to n - 1. For an empty range it gives 0 without drawing a number.
  size_t Any(size_t n) { return n == 0 ? 0 : random_() % n; }
  // An ID of a record, or now and then one no record has.
  uint32_t SomeId() {
    // About one in eight, and every time once no record is left. The range from 0x900000 stays
    // clear of real IDs: those start at 0x1000, and the ones given by the e entry lie above
    // 0xA00000.
    if (plain_.records.empty() || random_() % 8 == 0) {
      return 0x900000 + static_cast<uint32_t>(random_() % 64);
    }
    return plain_.records[Any(plain_.records.size())].id;
  }
  // The answer of a read: the record at the index, or not found.
  void ExpectRead(int32_t code, const RawRecord& raw, int32_t index) {
    if (index < 0) {
      ASSERT_EQ(kNotFound, code);
      return;
    }
    ASSERT_EQ(0, code);
    const hh::PalmRecord& record = plain_.records[index];
    ASSERT_EQ(record.id, +raw.record_id);
    ASSERT_EQ(index, +raw.index);
    ASSERT_EQ(record.attributes, raw.attributes);
    ASSERT_EQ(record.category, raw.category);
    ASSERT_EQ(record.data,
              std::vector<uint8_t>(raw.data, raw.data + raw.data_size));
  }
  // Mirrors the library's walk: a match leaves the cursor just behind it, and no match leaves it
  // at the end. A record appended later is then still found, while an earlier one that comes to
  // match is not.
  template <typename Match>
  int32_t PlainNext(uint32_t* cursor, Match match) {
    for (uint32_t i = *cursor; i < plain_.records.size(); ++i) {
      if (match(plain_.records[i])) {
        *cursor = i + 1;
        return static_cast<int32_t>(i);
      }
    }
    *cursor = static_cast<uint32_t>(plain_.records.size());
    return -1;
  }
  // Writes a record of that ID (0: a new ID) with fresh contents.
  void Write(uint32_t id) {
    const uint8_t attributes = kKeptAttributes[Any(7)];
    const uint8_t category = static_cast<uint8_t>(Any(kCategories));
    // The growing number makes each content different, so a write that lands in the wrong record
    // shows up.
    const std::string text = "written " + std::to_string(++writes_);
    RawRecord raw = Raw();
    raw.record_id = id;
    raw.attributes = attributes;
    raw.category = category;
    std::memcpy(buffer_, text.data(), text.size());
    raw.data_size = static_cast<uint32_t>(text.size());
    ASSERT_EQ(0, SyncWriteRecord(&raw));
    // The library acts first and the plain records follow. An ID not found here is appended, as
    // the library does; for a new record the ID the library chose must then equal the one NewId
    // works out.
    int32_t index = id == 0 ? -1 : plain_.Find(id);
    if (index < 0) {
      hh::PalmRecord fresh;
      fresh.id = id != 0 ? id : plain_.NewId();
      plain_.records.push_back(fresh);
      index = static_cast<int32_t>(plain_.records.size() - 1);
    }
    hh::PalmRecord& record = plain_.records[index];
    record.attributes = attributes;
    record.category = category;
    record.data = Text(text.c_str());
    ASSERT_EQ(record.id, +raw.record_id);
    ASSERT_EQ(index, +raw.index);
  }

  void Entry(char letter) {
    switch (letter) {
      case 'd': {
        RawRecord raw = Raw();
        raw.record_id = SomeId();
        // Looked up before the call, so the expected answer comes from the state both sides had at
        // that point.
        const int32_t index = plain_.Find(raw.record_id);
        ASSERT_EQ(index < 0 ? kNotFound : 0, SyncDeleteRecord(&raw));
        if (index >= 0) plain_.Erase(static_cast<size_t>(index));
        break;
      }
      case 'i': {
        RawRecord raw = Raw();
        // Up to two positions past the end, so some reads must answer not found.
        raw.index = static_cast<uint16_t>(Any(plain_.records.size() + 2));
        // Worked out before the call, since the call writes to the same record.
        const int32_t index =
            raw.index < plain_.records.size() ? raw.index : -1;
        const int32_t code = SyncReadByIndex(&raw);
        ExpectRead(code, raw, index);
        break;
      }
      case 'b': {
        RawRecord raw = Raw();
        raw.record_id = SomeId();
        const int32_t index = plain_.Find(raw.record_id);
        const int32_t code = SyncReadById(&raw);
        ExpectRead(code, raw, index);
        break;
      }
      case 'm': {
        RawRecord raw = Raw();
        const int32_t code = SyncReadNextModified(&raw);
        ExpectRead(code, raw,
                   PlainNext(&plain_.modified_cursor,
                             [](const hh::PalmRecord& r) {
                               return (r.attributes & hh::kAttrModified) != 0;
                             }));
        break;
      }
      case 'c': {
        RawRecord raw = Raw();
        const uint8_t category = static_cast<uint8_t>(Any(kCategories));
        // The field is both the wish and the answer, so the comparison below uses the local copy.
        raw.category = category;
        const int32_t code = SyncReadNextRecInCategory(&raw);
        ExpectRead(code, raw,
                   PlainNext(&plain_.category_cursor,
                             [category](const hh::PalmRecord& r) {
                               return r.category == category;
                             }));
        break;
      }
      case 'w':
        if (!plain_.records.empty()) {
          Write(plain_.records[Any(plain_.records.size())].id);
        }
        break;
      case 'n':
        Write(0);
        break;
      case 'e':
        // The counter rises here and again inside Write, so an ID is not given twice: the first is
        // 0xA00001, with the text "written 2". Later new IDs continue past it.
        Write(0xA00000 + ++writes_);
        break;
      case 'p': {
        ASSERT_EQ(0, SyncPurgeDeleted(handle_));
        // Goes backwards, so that an erase shifts only records already looked at. Each erase also
        // moves the cursors, which is how a purge in the middle of a walk is checked.
        for (size_t i = plain_.records.size(); i > 0; --i) {
          if ((plain_.records[i - 1].attributes &
               (hh::kAttrDeleted | hh::kAttrArchived)) != 0) {
            plain_.Erase(i - 1);
          }
        }
        break;
      }
      case 'g': {
        const uint8_t category = static_cast<uint8_t>(Any(kCategories));
        ASSERT_EQ(0, SyncPurgeAllRecsInCategory(handle_, category));
        for (size_t i = plain_.records.size(); i > 0; --i) {
          if (plain_.records[i - 1].category == category) plain_.Erase(i - 1);
        }
        break;
      }
      case 'h': {
        const uint8_t from = static_cast<uint8_t>(Any(kCategories));
        const uint8_t to = static_cast<uint8_t>(Any(kCategories));
        ASSERT_EQ(0, SyncChangeCategory(handle_, from, to));
        for (hh::PalmRecord& record : plain_.records) {
          if (record.category == from) record.category = to;
        }
        break;
      }
      case 'r':
        ASSERT_EQ(0, SyncResetFlags(handle_));
        for (hh::PalmRecord& record : plain_.records) {
          record.attributes &= static_cast<uint8_t>(~hh::kAttrModified);
        }
        break;
      case 'k': {
        uint16_t count = 0;
        ASSERT_EQ(0, SyncGetDBRecordCount(handle_, &count));
        ASSERT_EQ(plain_.records.size(), count);
        break;
      }
      case 'q': {
        uint32_t ids[64] = {};
        PositionMapRecord map;
        std::memset(&map, 0, sizeof(map));
        map.db_handle = handle_;
        // May equal the record count, one past the last index, to reach the case without any IDs.
        map.first = static_cast<uint16_t>(Any(plain_.records.size() + 1));
        // From 1 to 64, so the array's capacity does not cut the answer short here.
        map.wanted = static_cast<uint16_t>(1 + Any(64));
        map.capacity = 64;
        map.ids = ids;
        const size_t first = map.first;
        const int32_t code = SyncReadPositionXMap(&map);
        if (first >= plain_.records.size()) {
          // Starting past the end is not found, except in an empty database, where the answer is
          // success with no IDs.
          ASSERT_EQ(plain_.records.empty() ? 0 : kNotFound, code);
          ASSERT_EQ(0, +map.read);
          break;
        }
        ASSERT_EQ(0, code);
        const size_t n =
            std::min<size_t>(map.wanted, plain_.records.size() - first);
        ASSERT_EQ(n, +map.read);
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(plain_.records[first + i].id, SyncHHToHostDWord(ids[i]));
        }
        break;
      }
      case 'a': {
        const uint32_t id = SomeId();
        const int32_t index = plain_.Find(id);
        uint8_t attributes = 0;
        int16_t category = -1;
        ASSERT_EQ(index < 0 ? kNotFound : 0,
                  SyncHostGetRecordAttributes("Many", id, &attributes,
                                              &category));
        if (index >= 0) {
          ASSERT_EQ(plain_.records[index].attributes, attributes);
          ASSERT_EQ(plain_.records[index].category, category);
        }
        break;
      }
      // Everything after this works on records loaded again from the file, with both cursors at
      // the start.
      case 's':
        Close();
        if (::testing::Test::HasFatalFailure()) return;
        Open();
        break;
      default:
        // A mistyped letter in a script fails instead of being passed over.
        FAIL() << "no entry '" << letter << "'";
    }
  }

  // Not owned.
  hh::CHandheldFolder* folder_;
  std::mt19937 random_;
  PlainHandheld plain_;
  uint8_t handle_ = 0;
  uint32_t writes_ = 0;
  uint8_t buffer_[64];
};

// Deletes interleaved with every entry that reports or takes an index:
// each answer, and the file written at each close, are those of a plain
// vector erased the simple way.
TEST(SyncStandInErase, InterleavedEntriesAgreeWithAPlainVector) {
  // A fixed seed, so the long script is the same in every run.
  std::mt19937 random(2024);
  std::string mixed;
  // One of 19 letters each time, d standing for 4 of them: roughly 840 deletes among the 4000
  // entries.
  for (int i = 0; i < 4000; ++i) mixed += "ddddibmcwnepghrkqas"[random() % 19];
  // The scripts fit their record counts: 80 deletes on 40 records empty the database even though
  // some draw an unknown ID, and the entries after them then meet an empty one.
  struct Case {
    const char* what;
    size_t records;
    std::string script;
  } const kCases[] = {
      {"deletes then reads by index", 300, "dddddiiiiiddiiiii"},
      {"deletes between reads by ID", 300, "bdbdbdbdbbddbb"},
      {"deletes inside a next-modified walk", 60,
       "mdmmdmdmmmddmmmmmmdmmmmmmmmmmmmmmmmmmm"},
      {"deletes inside a category walk", 60, "cdcdcccddcccccccccccccccccc"},
      {"writes of new and existing records between deletes", 300,
       "dwdndedwdnndwwdeedb"},
      {"purges between deletes", 300, "dpddgddhdrdpdmmdcc"},
      {"position maps and counts between deletes", 300, "dqkdqkddqqkk"},
      {"host lookups between deletes", 300, "dadadaadd"},
      {"close and open with deletes just made", 300, "dddsddisdds"},
      {"deletes of every record, then new ones", 40,
       std::string(80, 'd') + "kqinnnbmds"},
      {"more deletes than are ever left for later", 3000,
       std::string(1500, 'd') + "iiiiibbbbqqqkmmmccc" +
           std::string(1200, 'd') + "nnnwwwiiiiqqs"},
      {"a long mixed run", 2000, mixed},
  };
  uint32_t seed = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    hhtest::TempDir dir("erase");
    hh::CHandheldFolder folder(platform::Env::Current(), dir.path());
    // The attach comes before the file exists: Start stores it afterwards, and it is read when the
    // database is opened.
    ASSERT_EQ(0, SyncHostAttach(dir.path().c_str()));
    // Each case gets its own seed, so the same letters draw different arguments from case to case.
    EraseChecker checker(&folder, seed++);
    checker.Start(c.records);
    if (!HasFatalFailure()) checker.Run(c.script);
    // Runs even after a failure, so that no handheld stays attached for the next test.
    EXPECT_EQ(0, SyncHostDetach());
    if (HasFatalFailure()) return;
  }
}

}  // namespace
