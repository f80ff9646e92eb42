// CHandheldDb over the sync library stand-in and a virtual handheld folder.
#include "handheld/handheld_db.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/handheld/big_endian.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/hslog/hslog_host.h"
#include "host/sync/sync_host.h"
#include "platform/module.h"
#include "records/category_table.h"
#include "records/sync_record.h"
#include "support/result_codes.h"
#include "tests/testing/failing_new.h"
#include "support/sync_log.h"

namespace {

using vvtest::g_failing_size;

constexpr uint32_t kCreator = 0x56764564;  // VvEd
constexpr uint32_t kType = 0x44415441;     // DATA

// The terminating zero is left out, so Text("zero") is four bytes and record sizes equal the
// visible text length.
std::vector<uint8_t> Text(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

// A category area with "Unfiled" and "Verbs", then four bytes of the
// application's own.
std::vector<uint8_t> AppBlock() {
  // The finished block is 276 + 4 = 280 bytes, the length CallerBlockBuffersStayWithTheCaller
  // expects back from the handheld.
  std::vector<uint8_t> block(kCategoryAreaSize, 0);
  std::memcpy(&block[2], "Unfiled", 7);
  // Category names sit 16 bytes apart after a two-byte start, so category 1 begins at offset 18.
  std::memcpy(&block[2 + 16], "Verbs", 5);
  block[kCategoryAreaIds + 1] = 1;
  block[kCategoryAreaLastId] = 1;
  for (uint8_t b : {0xA1, 0xA2, 0xA3, 0xA4}) block.push_back(b);
  return block;
}

// Five records; 1 and 3 modified, 4 deleted and modified.
hh::CPalmDatabase CardsDb() {
  // The tests rely on these positions: a record's place in the vector is its handheld index, so ID
  // 0x21 + n sits at index n. Reordering or inserting records shifts the expected slots, counts
  // and IDs throughout.
  hh::CPalmDatabase db;
  db.name = "Cards";
  db.type = kType;
  db.creator = kCreator;
  db.version = 2;
  db.unique_id_seed = 0x100;
  db.has_app_info = true;
  db.app_info = AppBlock();
  db.records.push_back({0x21, 0, 0, Text("zero")});
  db.records.push_back({0x22, hh::kAttrModified, 1, Text("one")});
  db.records.push_back({0x23, 0, 1, Text("two")});
  db.records.push_back({0x24, hh::kAttrModified | hh::kAttrPrivate, 0,
                        Text("three")});
  // A deleted record still counts until it is purged, which is why GetRecordCount is expected to
  // give 5 and not 4.
  db.records.push_back({0x25, hh::kAttrDeleted | hh::kAttrModified, 0,
                        Text("four")});
  return db;
}

class HandheldDb : public ::testing::Test {
 protected:
  HandheldDb()
      : dir_(std::string("db_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()),
        folder_(platform::Env::Current(), dir_.path()),
        log_(platform::ThisModule(), "VavavadEdadure") {}

  void SetUp() override {
    ASSERT_EQ(hh::kOk, folder_.Store(CardsDb(), "cards.pdb", nullptr));
    ASSERT_EQ(0, SyncHostAttach(dir_.path().c_str()));
    // Cleared last, so that the log counts and activity lists in the tests hold only what the test
    // itself caused.
    hslog_host::Clear();
  }
  void TearDown() override {
    // Switches off a failure a test has injected before the library is detached, so it does not
    // carry over into the next test.
    SyncHostFailFrom(0, 0);
    (void)SyncHostDetach();
  }

  // The caller deletes the result. It keeps a pointer to log_ without owning it, so it must be
  // deleted before the fixture goes away.
  CHandheldDb* Make(int32_t mode, const char* name = "Cards") {
    return new CHandheldDb(&log_, kMgrCategories | kMgrAppInfo, mode, name,
                           kCreator, kType, 0, 2, 0);
  }
  // Looks the file up by database name, as the file name need not match. EXPECT is used because
  // ASSERT cannot return from a function with a value; after a failure the caller gets a default
  // or partly filled database.
  hh::CPalmDatabase Stored(const char* name = "Cards") {
    hh::FolderEntry entry;
    hh::CPalmDatabase db;
    EXPECT_EQ(hh::kOk, folder_.Find(name, &entry, nullptr));
    EXPECT_EQ(hh::kOk, folder_.Load(entry.file_name, &db, nullptr));
    return db;
  }
  std::vector<int32_t> Activities() {
    std::vector<int32_t> codes;
    for (const hslog_host::Entry& e : hslog_host::Entries()) {
      codes.push_back(e.activity);
    }
    return codes;
  }

  // The order of declaration matters: members are built in this order and folder_ takes its path
  // from dir_.
  hhtest::TempDir dir_;
  hh::CHandheldFolder folder_;
  CSyncLog log_;
};

// Modes 0, 1, 2 and 5 open the existing database with its five records. Modes 3, 4 and 7 delete
// and recreate it, so the count is 0. Mode 6 succeeds without opening anything, and 8 is refused.
TEST_F(HandheldDb, OpensAsTheSyncModeRequires) {
  struct Case {
    int32_t mode;
    int32_t result;
    bool open;
    size_t records_after_open;  // on the handheld, -1: not looked at
  } const kCases[] = {
      {0, rc::kOk, true, 5},  {1, rc::kOk, true, 5},  {2, rc::kOk, true, 5},
      {5, rc::kOk, true, 5},  {3, rc::kOk, true, 0},  {4, rc::kOk, true, 0},
      {7, rc::kOk, true, 0},  {6, rc::kOk, false, 5}, {8, rc::kBadModeAtOpen, false, 5},
  };
  for (const Case& c : kCases) {
    // Stored again for each case, since a mode that recreates the database leaves no records for
    // the next one.
    ASSERT_EQ(hh::kOk, folder_.Store(CardsDb(), "cards.pdb", nullptr));
    CHandheldDb* db = Make(c.mode);
    EXPECT_EQ(c.result, db->Open()) << "mode " << c.mode;
    EXPECT_EQ(c.open, db->handle() != 0) << "mode " << c.mode;
    if (c.open) {
      // 99 matches no expected count, so a call that returns success without setting the count is
      // noticed.
      uint32_t count = 99;
      EXPECT_EQ(rc::kOk, db->GetRecordCount(&count));
      EXPECT_EQ(c.records_after_open, count) << "mode " << c.mode;
    }
    delete db;
  }
}

TEST_F(HandheldDb, MissingDatabaseIsReportedAsMissing) {
  CHandheldDb* db = Make(0, "Absent");
  EXPECT_EQ(rc::kHandheldMissing, db->Open());
  // A failed open leaves no handle, so closing is refused with its own code instead of reaching
  // the library.
  EXPECT_EQ(rc::kHandheldNotOpen, db->Close(0));
  delete db;
  // An absent database is told to the caller by the result alone; nothing goes to the status log.
  EXPECT_EQ(0u, hslog_host::Count());
}

TEST_F(HandheldDb, FastSyncLoadsOnlyTheModifiedRecords) {
  CHandheldDb* db = Make(0);
  ASSERT_EQ(rc::kOk, db->Open());
  ASSERT_EQ(rc::kOk, db->Load());
  // The array is sized to twice the handheld's count: 5 records give 10 slots.
  EXPECT_EQ(10u, db->capacity());
  // The high-water mark is one past the highest filled slot, here 4 + 1. It is not the number of
  // cached records, which is three.
  EXPECT_EQ(5u, db->high_water());
  EXPECT_EQ(nullptr, db->RecordAt(0));
  EXPECT_EQ(nullptr, db->RecordAt(2));
  ASSERT_NE(nullptr, db->RecordAt(1));
  EXPECT_EQ(0x22u, db->RecordAt(1)->GetId());
  ASSERT_NE(nullptr, db->RecordAt(3));
  EXPECT_EQ(1, db->RecordAt(3)->IsPrivate());
  ASSERT_NE(nullptr, db->RecordAt(4));
  EXPECT_NE(0, db->RecordAt(4)->IsDeleted());
  // Only the records at indexes 1, 3 and 4 crossed the library; the empty slots 0 and 2 cost no
  // read.
  EXPECT_EQ(3u, SyncHostRecordsRead());

  // Iterating all records in a fast sync reads the others through the
  // library and caches them.
  std::vector<uint32_t> ids;
  CSyncRecord record;
  for (int32_t r = db->FirstRecord(&record); r == rc::kOk;
       r = db->NextRecord(&record)) {
    ids.push_back(record.GetId());
  }
  EXPECT_EQ(std::vector<uint32_t>({0x21, 0x22, 0x23, 0x24, 0x25}), ids);
  ASSERT_NE(nullptr, db->RecordAt(2));
  EXPECT_EQ(0x23u, db->RecordAt(2)->GetId());
  delete db;
}

TEST_F(HandheldDb, SlowSyncLoadsAllRecordsInIndexOrder) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  ASSERT_EQ(rc::kOk, db->Load());
  EXPECT_EQ(5u, db->high_water());
  std::vector<std::string> data;
  CSyncRecord record;
  int32_t r = db->FirstRecord(&record);
  for (; r == rc::kOk; r = db->NextRecord(&record)) {
    // The size is passed explicitly because record data carries no terminating zero.
    data.emplace_back(reinterpret_cast<const char*>(record.GetDataPointer()),
                      record.GetDataSize());
  }
  EXPECT_EQ(rc::kNoMoreRecords, r);
  EXPECT_EQ(std::vector<std::string>({"zero", "one", "two", "three", "four"}),
            data);

  std::vector<uint32_t> modified;
  // NextRecord continues whichever iteration was begun last, so after FirstModified it returns
  // modified records only. The deleted record 0x25 is among them, as it also carries the modified
  // mark.
  for (r = db->FirstModified(&record); r == rc::kOk; r = db->NextRecord(&record)) {
    modified.push_back(record.GetId());
  }
  EXPECT_EQ(std::vector<uint32_t>({0x22, 0x24, 0x25}), modified);
  delete db;
}

// By category: a fast sync asks the library for each next record of the
// category (its "nothing left" is the iteration's end), every other mode
// walks the cache. The modified ones come from the cache in either mode.
// (The first-operations sort the cache by category first, so only the set
// of records is compared.)
TEST_F(HandheldDb, CategoryIterationsInFastSyncAndOtherwise) {
  struct Case {
    int32_t mode;
    int32_t category;
    bool modified_only;
    std::vector<uint32_t> ids;
  } const kCases[] = {
      {0, 1, false, {0x22, 0x23}}, {1, 1, false, {0x22, 0x23}},
      {0, 0, false, {0x21, 0x24, 0x25}}, {1, 0, false, {0x21, 0x24, 0x25}},
      {0, 0, true, {0x24, 0x25}}, {1, 0, true, {0x24, 0x25}},
      {1, 1, true, {0x22}},
  };
  for (const Case& c : kCases) {
    CHandheldDb* db = Make(c.mode);
    ASSERT_EQ(rc::kOk, db->Open());
    ASSERT_EQ(rc::kOk, db->Load());
    std::vector<uint32_t> ids;
    CSyncRecord record;
    int32_t r = c.modified_only ? db->FirstModifiedInCategory(c.category, &record)
                                : db->FirstInCategory(c.category, &record);
    // The limit of 10 ends a loop that would never reach its end; r is then still kOk and the
    // check below fails.
    for (; r == rc::kOk && ids.size() < 10; r = db->NextRecord(&record)) {
      ids.push_back(record.GetId());
    }
    EXPECT_EQ(rc::kNoMoreRecords, r) << "mode " << c.mode;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(c.ids, ids) << "mode " << c.mode << " category " << c.category;
    // Slots 2 and 0 belong to 0x23 and 0x21, which are unmodified. Load skips them in a fast sync,
    // so they can only be there because the iteration cached them.
    if (c.mode == 0 && !c.modified_only) {
      // What the library handed over is cached at its index.
      ASSERT_NE(nullptr, db->RecordAt(c.category == 1 ? 2 : 0));
    }
    delete db;
  }
}

// Mode 5 keeps the handheld's change marks; every other mode clears them.
TEST_F(HandheldDb, SaveKeepsTheModifiedMarksOnlyInMode5) {
  for (int32_t mode : {0, 1, 2, 5}) {
    // The previous pass may have cleared the marks in the file, so each mode starts from the
    // original database.
    ASSERT_EQ(hh::kOk, folder_.Store(CardsDb(), "cards.pdb", nullptr));
    CHandheldDb* db = Make(mode);
    ASSERT_EQ(rc::kOk, db->Open());
    ASSERT_EQ(rc::kOk, db->Load());
    ASSERT_EQ(rc::kOk, db->Save());
    // Save also closes the database; the file is read only after that.
    EXPECT_EQ(0, db->handle());
    delete db;
    const hh::CPalmDatabase stored = Stored();
    const bool kept = (stored.records[1].attributes & hh::kAttrModified) != 0;
    EXPECT_EQ(mode == 5, kept) << "mode " << mode;
    // Clearing the change marks must leave the other attributes alone: record 0x24 was stored
    // modified and private, and stays private.
    EXPECT_EQ(hh::kAttrPrivate,
              stored.records[3].attributes & hh::kAttrPrivate);
  }
}

TEST_F(HandheldDb, DesktopOverwritesDeletesAndRecreatesTheDatabase) {
  CHandheldDb* db = Make(3);
  ASSERT_EQ(rc::kOk, db->Open());
  CSyncRecord record;
  // ID 0 asks the handheld for a new unique ID, which is written back into the record by
  // AddRecord.
  record.SetId(0);
  record.SetCategory(1);
  // Set on purpose, so that the check after AddRecord shows the status being reset and not merely
  // never set.
  record.SetModified(1);
  ASSERT_EQ(rc::kOk, record.SetData(3, reinterpret_cast<const uint8_t*>("new")));
  ASSERT_EQ(rc::kOk, db->AddRecord(&record));
  EXPECT_EQ(1u, record.GetId());  // assigned by the handheld
  EXPECT_EQ(0, record.GetIndex());
  EXPECT_EQ(0, record.IsModified());  // inserting resets the status
  ASSERT_EQ(rc::kOk, db->Save());
  delete db;
  // Deleting and creating again leaves one file under the old name, with no second or temporary
  // file beside it.
  EXPECT_EQ(std::vector<std::string>({"cards.pdb"}), dir_.Names());
  const hh::CPalmDatabase stored = Stored();
  ASSERT_EQ(1u, stored.records.size());
  EXPECT_EQ(Text("new"), stored.records[0].data);
  EXPECT_EQ(1, stored.records[0].category);
  EXPECT_EQ(kCreator, stored.creator);
  EXPECT_EQ(2, stored.version);
}

TEST_F(HandheldDb, FailedCreateIsDescribedAndReported) {
  CHandheldDb* db = Make(3);
  SyncHostFailFrom(2, 0x2010);  // the delete passes, the create fails
  EXPECT_EQ(0x2010, db->Open());
  delete db;
  const std::vector<hslog_host::Entry> entries = hslog_host::Entries();
  ASSERT_FALSE(entries.empty());
  const hslog_host::Entry& last = entries.back();
  EXPECT_EQ(-1, last.activity);
  EXPECT_NE(std::string::npos, last.text.find("Cards")) << last.text;
  // The message gives the code in decimal: 0x2010 is 8208.
  EXPECT_NE(std::string::npos, last.text.find("8208")) << last.text;
}

TEST_F(HandheldDb, ReadByIdReportsOnlyWhenAsked) {
  CHandheldDb* db = Make(0);
  ASSERT_EQ(rc::kOk, db->Open());
  CSyncRecord record;
  ASSERT_EQ(rc::kOk, db->ReadById(0x23, &record, 0));
  EXPECT_EQ(2, record.GetIndex());
  EXPECT_EQ(rc::kSyncNotFound, db->ReadById(0x99, &record, 0));
  // Even after a failed read the out-record carries the ID that was asked for, so the caller can
  // tell which record is absent.
  EXPECT_EQ(0x99u, record.GetId());
  EXPECT_EQ(0u, hslog_host::Count());
  EXPECT_EQ(rc::kSyncNotFound, db->ReadByIdReporting(0x98, &record));
  EXPECT_EQ(std::vector<int32_t>({-1, 8}), Activities());  // header, failure
  delete db;
}

TEST_F(HandheldDb, CloseReportsResetAndCloseFailures) {
  CHandheldDb* db = Make(0);
  ASSERT_EQ(rc::kOk, db->Open());
  // From the next library call on, everything fails. Close(0) first resets the flags and then
  // closes, so both steps fail and each leaves its own entry, 18 and then 22.
  SyncHostFailFrom(1, 0x2020);
  EXPECT_EQ(0x2020, db->Close(0));
  // The handle is given up although closing failed, so the destructor does not try to close it a
  // second time.
  EXPECT_EQ(0, db->handle());
  EXPECT_EQ(std::vector<int32_t>({18, 22}), Activities());
  delete db;
}

TEST_F(HandheldDb, PurgeFailureIsReported) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  SyncHostFailFrom(1, 0x2030);
  EXPECT_EQ(0x2030, db->PurgeDeleted());
  // Read before the delete, because the destructor closes the still open database while library
  // calls keep failing.
  EXPECT_EQ(std::vector<int32_t>({10}), Activities());
  delete db;
}

TEST_F(HandheldDb, RemovesRecordsAndDeletesOrMovesCategories) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  // Categories run from 0 to 15, so 16 is the first index refused. The refusals come first to show
  // that they change nothing the later steps depend on.
  EXPECT_EQ(rc::kCategoryIndexTooLarge, db->DeleteCategory(16, 1));
  EXPECT_EQ(rc::kCategoryIndexTooLarge, db->MoveCategory(0, 16));
  // Traced through: 0x22 and 0x23 join category 0, 0x21 is removed, and the rest move to category
  // 2, which is then deleted with its records. That leaves a count of 0. No Load is needed, as
  // these calls work on the handheld.
  ASSERT_EQ(rc::kOk, db->DeleteCategory(1, 1));  // moved to Unfiled
  CSyncRecord record;
  record.SetId(0x21);
  ASSERT_EQ(rc::kOk, db->RemoveRecord(&record));
  ASSERT_EQ(rc::kOk, db->MoveCategory(0, 2));
  ASSERT_EQ(rc::kOk, db->DeleteCategory(2, 0));  // purged: nothing left
  uint32_t count = 9;
  ASSERT_EQ(rc::kOk, db->GetRecordCount(&count));
  EXPECT_EQ(0u, count);
  ASSERT_EQ(rc::kOk, db->PurgeDeleted());
  delete db;
}

TEST_F(HandheldDb, ModifyRecordAtWritesAndCaches) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  ASSERT_EQ(rc::kOk, db->Load());
  CSyncRecord record;
  ASSERT_EQ(rc::kOk, db->ReadById(0x23, &record, 1));
  ASSERT_EQ(rc::kOk, record.SetData(4, reinterpret_cast<const uint8_t*>("TWO!")));
  // An index of -1 has its own code, kRecordNotInStore; ModifyRecordAtBeyondTheArrayGrowsIt
  // expects kIndexOutOfRange for -2.
  EXPECT_EQ(rc::kRecordNotInStore, db->ModifyRecordAt(-1, &record));
  ASSERT_EQ(rc::kOk, db->ModifyRecordAt(2, &record));
  // The old data "two" had three bytes, so a size of 4 shows that the cache took the new copy.
  EXPECT_EQ(4u, db->RecordAt(2)->GetDataSize());
  ASSERT_EQ(rc::kOk, db->Save());
  delete db;
  EXPECT_EQ(Text("TWO!"), Stored().records[2].data);
}

// An index beyond the cache grows the array instead of writing past it.
TEST_F(HandheldDb, ModifyRecordAtBeyondTheArrayGrowsIt) {
  CHandheldDb* db = Make(3);  // fresh database, no array
  ASSERT_EQ(rc::kOk, db->Open());
  CSyncRecord record;
  record.SetId(0);
  ASSERT_EQ(rc::kOk, record.SetData(1, reinterpret_cast<const uint8_t*>("x")));
  // The cache slot is the index passed in, not the one the handheld assigns: the database holds
  // one record, yet slot 2500 is filled and the high-water mark becomes 2501.
  ASSERT_EQ(rc::kOk, db->ModifyRecordAt(2500, &record));
  EXPECT_GT(db->capacity(), 2500u);
  ASSERT_NE(nullptr, db->RecordAt(2500));
  EXPECT_EQ(2501u, db->high_water());
  EXPECT_EQ(rc::kIndexOutOfRange, db->ModifyRecordAt(-2, &record));
  delete db;
}

TEST_F(HandheldDb, CacheRecordIsBoundsChecked) {
  CHandheldDb* db = Make(1);
  CSyncRecord record;
  record.SetIndex(0);
  EXPECT_EQ(rc::kIndexOutOfRange, db->CacheRecord(&record));  // no array yet
  ASSERT_EQ(rc::kOk, db->Open());
  ASSERT_EQ(rc::kOk, db->Load());
  // Five records give ten slots, 0 to 9, so 10 is the first index refused and 9 the last accepted.
  record.SetIndex(10);
  EXPECT_EQ(rc::kIndexOutOfRange, db->CacheRecord(&record));
  record.SetIndex(9);
  EXPECT_EQ(rc::kOk, db->CacheRecord(&record));
  EXPECT_EQ(10u, db->high_water());
  delete db;
}

// A handheld whose count is smaller than its modified records' indexes.
class UnderCountingDb : public CHandheldDb {
 public:
  using CHandheldDb::CHandheldDb;
  // Load sizes its array through this virtual call. The real count is still asked for, so failures
  // come through; only the number is replaced.
  int32_t GetRecordCount(uint32_t* count) override {
    const int32_t result = CHandheldDb::GetRecordCount(count);
    *count = 1;
    return result;
  }
};

TEST_F(HandheldDb, LoadRefusesAnIndexBeyondTwiceTheCount) {
  UnderCountingDb db(&log_, kMgrCategories | kMgrAppInfo, 0, "Cards", kCreator,
                     kType, 0, 2, 0);
  ASSERT_EQ(rc::kOk, db.Open());
  // A count of 1 gives two slots. The modified record at index 1 fits, and the next one, at index
  // 3, is refused instead of being written past the array.
  EXPECT_EQ(rc::kIndexOutOfRange, db.Load());  // modified record at index 3
  EXPECT_EQ(2u, db.capacity());
  // What was cached before the refusal stays in place.
  ASSERT_NE(nullptr, db.RecordAt(1));
  EXPECT_EQ(std::vector<int32_t>({-1, 8}), Activities());
  const std::vector<hslog_host::Entry> entries = hslog_host::Entries();
  EXPECT_NE(std::string::npos, entries.back().text.find("Record Index 3"))
      << entries.back().text;
}

TEST_F(HandheldDb, RecordIdsComeInHandheldOrderAndDesktopByteOrder) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  uint32_t ids[8] = {};
  // count goes in as the capacity in entries. When it is too small it comes back as the number
  // needed, here 5.
  uint32_t count = 2;
  EXPECT_EQ(rc::kBufferTooSmall, db->GetRecordIds(ids, &count));
  EXPECT_EQ(5u, count);
  count = 8;
  EXPECT_EQ(rc::kNullArgument, db->GetRecordIds(nullptr, &count));
  count = 8;
  ASSERT_EQ(rc::kOk, db->GetRecordIds(ids, &count));
  EXPECT_EQ(5u, count);  // the number read
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(0x21 + i, ids[i]);

  std::vector<uint32_t> big(70000);
  // Cut to 16 bits without a limit, 70000 would become 4464, so the capacity must be capped before
  // it goes into the position map.
  count = 70000;  // more than the 16-bit capacity field holds
  ASSERT_EQ(rc::kOk, db->GetRecordIds(big.data(), &count));
  EXPECT_EQ(5u, count);
  EXPECT_EQ(0x01020304u, db->DWordFromHandheld(0x04030201));
  delete db;
}

TEST_F(HandheldDb, CategoriesAndApplicationDataComeFromTheBlock) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  ASSERT_EQ(rc::kOk, db->LoadCategories());
  ASSERT_NE(nullptr, db->GetCategoryTable());
  EXPECT_EQ(2, db->GetCategoryTable()->GetCount());
  EXPECT_EQ(1, db->HasExtraAppInfo());
  EXPECT_EQ(4, db->GetExtraAppInfoSize());
  uint8_t extra[8];
  // As with GetRecordIds, a size that is too small is replaced by the one needed, so a caller can
  // ask again with the right buffer.
  uint32_t size = 2;
  EXPECT_EQ(rc::kBufferTooSmall, db->GetExtraAppInfo(extra, &size));
  EXPECT_EQ(4u, size);
  size = sizeof(extra);
  ASSERT_EQ(rc::kOk, db->GetExtraAppInfo(extra, &size));
  EXPECT_EQ(0xA1, extra[0]);
  EXPECT_EQ(0xA4, db->GetExtraAppInfoData()[3]);

  std::vector<uint8_t> mine(100, 0x5A);
  ASSERT_EQ(rc::kOk, db->SetExtraAppInfo(100, mine.data()));
  // The category area of 276 bytes stays in front of the new data: 276 + 100 = 376.
  EXPECT_EQ(376, db->app_info().data_length);
  // Refused calls leave the block as it was.
  EXPECT_EQ(rc::kTooLong, db->SetExtraAppInfo(kHandheldBufferSize, mine.data()));
  EXPECT_EQ(rc::kNullArgument, db->SetExtraAppInfo(4, nullptr));
  // The refused size of 65520 would make 65796 bytes with the category area, more than the
  // transfer buffer or the 16-bit length can hold.
  EXPECT_EQ(376, db->app_info().data_length);
  ASSERT_EQ(rc::kOk, db->SaveCategories());
  EXPECT_EQ(nullptr, db->app_info().data);  // handed over and freed
  ASSERT_EQ(rc::kOk, db->Save());
  delete db;
  const hh::CPalmDatabase stored = Stored();
  ASSERT_EQ(376u, stored.app_info.size());
  // Categories that were loaded and saved unchanged must come back byte for byte in the first 276
  // bytes.
  const std::vector<uint8_t> block = AppBlock();
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 276),
            std::vector<uint8_t>(stored.app_info.begin(),
                                 stored.app_info.begin() + 276));
  EXPECT_EQ(0x5A, stored.app_info[375]);
}

// The caller's own buffer is the caller's: neither a failed read nor a
// write frees it.
TEST_F(HandheldDb, CallerBlockBuffersStayWithTheCaller) {
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  std::vector<uint8_t> buffer(kHandheldBufferSize);
  GeneralInfoRecord info;
  std::memset(&info, 0, sizeof(info));
  info.data = buffer.data();
  // 65520 still fits the 16-bit capacity field, whose limit is 65535.
  info.capacity = static_cast<uint16_t>(buffer.size());
  ASSERT_EQ(rc::kOk, db->GetAppInfo(&info));
  EXPECT_EQ(280, info.data_length);
  EXPECT_STREQ("Cards", info.name);
  // The unary plus passes a copy of the pointer; the structure is packed, and the macro would
  // otherwise bind a reference to a member that may be misaligned.
  EXPECT_EQ(buffer.data(), +info.data);
  ASSERT_EQ(rc::kOk, db->SetAppInfo(&info));
  EXPECT_EQ(buffer.data(), +info.data);
  SyncHostFailFrom(1, 0x2040);
  EXPECT_EQ(0x2040, db->GetAppInfo(&info));
  EXPECT_EQ(buffer.data(), +info.data);
  delete db;
}

TEST_F(HandheldDb, NamesAndPropertiesKeepTheirBounds) {
  CHandheldDb* db = Make(1, "0123456789012345678901234567890123456789");
  EXPECT_STREQ("", db->db_name());
  // 31 characters and the terminating zero fill the 32-byte name exactly; one more is refused and
  // the earlier name is kept.
  EXPECT_EQ(rc::kOk, db->SetDbName("0123456789012345678901234567890"));  // 31
  EXPECT_EQ(rc::kTooLong, db->SetDbName("01234567890123456789012345678901"));
  EXPECT_STREQ("0123456789012345678901234567890", db->db_name());
  char name[40];
  uint16_t size = 10;
  EXPECT_EQ(rc::kBufferTooSmall, db->GetDbName(name, &size));
  EXPECT_EQ(32, size);
  // size is now 32, set by the refused call above, which is just enough for the name and its zero.
  ASSERT_EQ(rc::kOk, db->GetDbName(name, &size));
  EXPECT_STREQ("0123456789012345678901234567890", name);
  EXPECT_EQ(rc::kNullArgument, db->GetDbName(nullptr, &size));

  ASSERT_EQ(rc::kOk, db->SetDbName("Cards"));
  ASSERT_EQ(rc::kOk, db->Open());
  EXPECT_EQ(rc::kDbPropertyWhileOpen, db->SetDbName("Other"));
  EXPECT_EQ(rc::kDbPropertyWhileOpen, db->SetCreator(1));
  EXPECT_EQ(rc::kDbPropertyWhileOpen, db->SetDbFlags(1));
  EXPECT_STREQ("Cards", db->db_name());
  EXPECT_EQ(kCreator, db->GetCreator());
  delete db;

  CHandheldDb resource(&log_, 3, 1, "R", 0, 0, kDbFlagResource, 0, 0);
  EXPECT_EQ(0, resource.is_record_db());
  // Whether this is a record database follows the flags, so clearing the resource flag turns it
  // back into one.
  EXPECT_EQ(rc::kOk, resource.SetDbFlags(0));
  EXPECT_EQ(1, resource.is_record_db());
}

// A record whose data cannot be copied is a memory failure, never an empty
// record.
TEST_F(HandheldDb, RecordDataThatCannotBeCopiedIsAMemoryFailure) {
  hh::CPalmDatabase big = CardsDb();
  // The size is unusual on purpose: the failing allocation is chosen by its size, so only the copy
  // of this record's data is hit.
  big.records[2].data.assign(50000, 0x77);
  ASSERT_EQ(hh::kOk, folder_.Store(big, "cards.pdb", nullptr));
  CHandheldDb* db = Make(1);
  ASSERT_EQ(rc::kOk, db->Open());
  CSyncRecord record;
  ASSERT_EQ(rc::kOk, db->ReadById(0x21, &record, 0));  // buffers allocated
  g_failing_size = 50000;
  EXPECT_EQ(rc::kNoMemory, db->ReadById(0x23, &record, 0));
  EXPECT_EQ(rc::kNoMemory, db->Load());
  // The setting is global and must be cleared before further work. The read that follows shows
  // that the failure left the database usable.
  g_failing_size = 0;
  ASSERT_EQ(rc::kOk, db->ReadById(0x23, &record, 0));
  EXPECT_EQ(50000u, record.GetDataSize());
  delete db;
}

// A fast sync that writes, deletes and saves, interrupted at every library
// call: the database file is as before or as after, never a mix.
int32_t FastSync(CSyncLog* log) {
  // A local object, so that after a failed step the destructor still closes the database. Each
  // step runs only if the one before succeeded, so the first failure is the result.
  CHandheldDb db(log, kMgrCategories | kMgrAppInfo, 0, "Cards", kCreator,
                 kType, 0, 2, 0);
  int32_t result = db.Open();
  if (result == rc::kOk) result = db.Load();
  CSyncRecord record;
  if (result == rc::kOk) {
    record.SetId(0);
    result = record.SetData(5, reinterpret_cast<const uint8_t*>("added"));
  }
  if (result == rc::kOk) result = db.AddRecord(&record);
  if (result == rc::kOk) {
    record.SetId(0x21);
    result = db.RemoveRecord(&record);
  }
  if (result == rc::kOk) result = db.PurgeDeleted();
  if (result == rc::kOk) result = db.Save();
  return result;
}

TEST_F(HandheldDb, InterruptedFastSyncLeavesTheFileBeforeOrAfter) {
  const std::vector<uint8_t> before = hhtest::ReadBytes(dir_.File("cards.pdb"));
  ASSERT_EQ(rc::kOk, FastSync(&log_));
  // The number of library calls in an undisturbed run sets the range of the loop below, which
  // interrupts the sync at each of them in turn.
  const uint32_t calls = SyncHostCallCount();
  ASSERT_EQ(0, SyncHostDetach());
  const hh::CPalmDatabase after = Stored();
  // Five records, plus the added one, less the removed 0x21 and the purged 0x25, make four.
  ASSERT_EQ(4u, after.records.size());

  for (uint32_t n = 1; n <= calls; ++n) {
    // The file is put back while the library is detached, so each attach starts from the original
    // bytes.
    hhtest::WriteBytes(dir_.File("cards.pdb"), before);
    ASSERT_EQ(0, SyncHostAttach(dir_.path().c_str()));
    SyncHostFailFrom(n, 0);
    EXPECT_TRUE(rc::IsCommsError(FastSync(&log_))) << "n=" << n;
    (void)SyncHostDetach();
    const std::vector<uint8_t> now = hhtest::ReadBytes(dir_.File("cards.pdb"));
    // Unchanged bytes are one permitted outcome; otherwise the file must match the finished sync
    // in its record count, IDs, data and attributes.
    if (now == before) continue;
    const hh::CPalmDatabase db = Stored();
    ASSERT_EQ(after.records.size(), db.records.size()) << "n=" << n;
    for (size_t i = 0; i < db.records.size(); ++i) {
      EXPECT_EQ(after.records[i].id, db.records[i].id) << "n=" << n;
      EXPECT_EQ(after.records[i].data, db.records[i].data) << "n=" << n;
      EXPECT_EQ(after.records[i].attributes, db.records[i].attributes);
    }
  }
  // Attached again because TearDown detaches once more.
  ASSERT_EQ(0, SyncHostAttach(dir_.path().c_str()));
}

}  // namespace
