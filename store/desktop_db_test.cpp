/*
 * Checks CDesktopDb against record files assembled byte by byte, so the tests do not depend on the
 * code under test for their expected bytes. The tests in the fixture run a manager on Memo.dat in
 * a temporary directory; the usual path is Open, Load, a change, Save, delete, then a look at the
 * raw file or a second manager that reads it back. Fault tests put a FaultInjectionEnv in front of
 * the real environment and repeat one scenario with the failure moved one file operation later,
 * until a run meets no fault. The later tests use the manager purely in memory, on slots,
 * categories, blocks and string helpers.
 */
#include "store/desktop_db.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handheld/sync_library.h"
#include "host/hslog/hslog_host.h"
#include "platform/env.h"
#include "platform/fault_injection_env.h"
#include "records/category_table.h"
#include "records/p_category.h"
#include "records/sync_record.h"
#include "store/record_file_format.h"
#include "store/store_test_util.h"
#include "support/result_codes.h"

namespace {

using storetest::Add16;
using storetest::Add32;
using storetest::AddText;
using storetest::Bytes;
using storetest::ReadAll;
using storetest::TempDir;
using storetest::WriteAll;

// A system error that is not "not found" on either build (EIO natively,
// ERROR_ACCESS_DENIED on Windows).
constexpr int32_t kIoError = 5;

// ---- a generic record file, built byte by byte --------------------------

struct RecordSample {
  // Zero is a legal ID and need not be unique; such a record is reached by its slot index instead.
  uint32_t id;
  // Stored attribute bits: 0x01 reads back as the modified status and 0x10 as private, while 0x02,
  // 0x04 and 0x08 together read back as deleted, archived and pending.
  uint16_t attributes;
  // Category index from 0 to 15; Load refuses a file holding 16.
  uint32_t category;
  // A std::string with its own length, so the data may be empty or contain zero bytes.
  std::string data;
};

// Emits the 84-byte file header. app_size and sort_size count the whole block including its
// 56-byte head, and 0 means the file has no such block. Callers may pass sizes or counts that
// disagree with what follows, which is how the malformed files are made.
void AddHeader(Bytes* b, const std::string& name, uint32_t count,
               uint32_t app_size, uint32_t sort_size) {
  // The header states its own length: 40 bytes up to the version, 16 up to the modified time, 16
  // for times and modification number, 12 for the count and the two block sizes, 84 together.
  Add32(b, 84);
  Add16(b, 1);
  AddText(b, name, 32);
  Add16(b, 0);
  Add32(b, 3);           // version
  Add32(b, 0x6D656D6F);  // creator
  Add32(b, 0x44415441);  // type
  Add16(b, 0x0008);      // flags
  Add16(b, 0);
  // In the file the modified time comes before the created time, the reverse of the argument order
  // of SetDbInfo.
  Add32(b, 2000);  // modified
  Add32(b, 7);     // modification number
  Add32(b, 1000);  // created
  Add32(b, 3000);  // backed up
  Add32(b, count);
  Add32(b, app_size);
  Add32(b, sort_size);
}

// Emits an information block: a 56-byte head, then the data. Within the head the data offset word
// sits at 8, the name at 12, the capacity at 44, the used length at 48 and the extra word at 52;
// tests that patch single bytes rely on these positions.
void AddBlock(Bytes* b, const std::string& name, const Bytes& data,
              uint32_t extra) {
  Add32(b, 56 + static_cast<uint32_t>(data.size()));
  Add16(b, 0x1002);
  Add16(b, 0);
  Add32(b, 56);
  AddText(b, name, 32);
  // Capacity first, used length second. They are equal here because the block has no spare room.
  Add32(b, static_cast<uint32_t>(data.size()));
  Add32(b, static_cast<uint32_t>(data.size()));
  Add32(b, extra);
  b->insert(b->end(), data.begin(), data.end());
}

// Emits one record: a 40-byte head, then the data. The first word is the full size, so "hello"
// gives 45, while the last head word holds the data length alone, here 5. Attributes sit at offset
// 24 and the category at 28.
void AddRecord(Bytes* b, const RecordSample& r) {
  const uint32_t length = static_cast<uint32_t>(r.data.size());
  Add32(b, 40 + length);
  Add32(b, 0x1002);
  Add32(b, 40);
  Add32(b, 0);
  Add32(b, r.id);
  Add32(b, 0);
  Add16(b, r.attributes);
  Add16(b, 0);
  Add32(b, r.category);
  Add32(b, 0);
  Add32(b, length);
  b->insert(b->end(), r.data.begin(), r.data.end());
}

// A category area: index 0 "Unfiled" (ID 0), 1 "Business" (ID 1), 2
// "Personal" (ID 2).
Bytes CategoryArea() {
  // 276 bytes are 2 leading bytes, 16 names of 16 bytes (2 to 257), 16 one-byte IDs (258 to 273)
  // and 2 closing bytes.
  Bytes area(276, 0);
  const char* names[] = {"Unfiled", "Business", "Personal"};
  for (int i = 0; i < 3; ++i) {
    // Copies without the terminator; the zero fill supplies it. "Business" lands at 2 + 16 = 18
    // and "Personal" at 34.
    std::memcpy(&area[2 + 16 * i], names[i], std::strlen(names[i]));
    area[258 + i] = static_cast<uint8_t>(i);
  }
  // 2 is the highest category ID handed out above.
  area[274] = 2;
  return area;
}

// 276 bytes of category area plus 4 more give 280; those last 4 are what the manager reports as
// extra application information.
Bytes AppData() {
  Bytes data = CategoryArea();
  for (uint8_t extra : {0xDE, 0xAD, 0xBE, 0xEF}) data.push_back(extra);
  return data;
}

Bytes SortData() { return Bytes{1, 2, 3, 4, 5, 6, 7, 8}; }

// Three records picked for their edges: a plain one, one without data, and one with ID 0, the
// highest category and data that starts with a zero byte. Without attributes the list equals what
// a Save leaves in the file, since Save writes the attribute words as 0.
std::vector<RecordSample> SampleRecords(bool with_attributes) {
  return {
      {100, static_cast<uint16_t>(with_attributes ? 0x01 | 0x10 : 0), 1,
       "hello"},
      {200, 0, 0, ""},
      {0, static_cast<uint16_t>(with_attributes ? 0x02 | 0x04 | 0x08 : 0), 15,
       std::string("\0\1\2", 3)},
  };
}

// Joins header, application block, sort block and records in file order: 84 + 336 + 64 + 45 + 40 +
// 43 = 612 bytes. The form without attributes doubles as the expected output of Save, the form
// with them serves as input.
Bytes SampleFile(bool with_attributes) {
  Bytes b;
  const Bytes app = AppData();
  const Bytes sort = SortData();
  AddHeader(&b, "MemoDB", 3, 56 + static_cast<uint32_t>(app.size()),
            56 + static_cast<uint32_t>(sort.size()));
  AddBlock(&b, "MemoDB", app, 0x11223344);
  AddBlock(&b, "MemoSort", sort, 9);
  for (const RecordSample& r : SampleRecords(with_attributes)) AddRecord(&b, r);
  return b;
}

// Records of a manager in slot order.
std::vector<CSyncRecord> Records(CDesktopDb* db) {
  std::vector<CSyncRecord> out;
  CSyncRecord r;
  // The variable rc hides the namespace rc for plain use, but a name before :: is looked up among
  // namespaces and types, so rc::kOk still works. The loop stops at the first code other than kOk,
  // so an error looks like the end; callers therefore check the size.
  for (int32_t rc = db->FirstRecord(&r); rc == rc::kOk; rc = db->NextRecord(&r)) {
    out.push_back(r);
  }
  return out;
}

// Builds the string from pointer and length, so zero bytes in the data survive; a record without a
// data pointer gives an empty string.
std::string DataOf(const CSyncRecord& r) {
  const uint8_t* p = r.GetDataPointer();
  return p ? std::string(reinterpret_cast<const char*>(p), r.GetDataSize())
           : std::string();
}

// Makes the manager's contents those of SampleFile through its interface.
void FillSample(CDesktopDb* db) {
  // The last five arguments are version 3, modification number 7, then created 1000, modified 2000
  // and backed up 3000. The ASSERT macros return from this helper alone, so after a failure the
  // calling test still goes on.
  ASSERT_EQ(db->SetDbInfo("MemoDB", 0x0008, 0x44415441, 0x6D656D6F, 3, 7,
                          1000, 2000, 3000),
            rc::kOk);
  // Kept in a local because info.data points into it during the call.
  Bytes app = AppData();
  GeneralInfoRecord info = {};
  std::strcpy(info.name, "MemoDB");
  info.capacity = static_cast<uint16_t>(app.size());
  info.data_length = static_cast<uint16_t>(app.size());
  info.data = app.data();
  info.extra = 0x11223344;
  ASSERT_EQ(db->SetAppInfo(&info), rc::kOk);
  Bytes sort = SortData();
  // Cleared before reuse so that nothing of the application block request carries over into the
  // sort block request.
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.name, "MemoSort");
  info.capacity = static_cast<uint16_t>(sort.size());
  info.data_length = static_cast<uint16_t>(sort.size());
  info.data = sort.data();
  info.extra = 9;
  ASSERT_EQ(db->SetSortInfo(&info), rc::kOk);
  // Takes the samples without attributes, since just ID, category and data are copied into the
  // record below.
  for (const RecordSample& sample : SampleRecords(false)) {
    CSyncRecord r;
    r.SetId(sample.id);
    r.SetCategory(static_cast<int32_t>(sample.category));
    ASSERT_EQ(r.SetData(static_cast<uint32_t>(sample.data.size()),
                        reinterpret_cast<const uint8_t*>(sample.data.data())),
              rc::kOk);
    // The store starts empty, so the records take slots 0, 1 and 2 in this order, and Save writes
    // them in slot order.
    ASSERT_EQ(db->AddRecord(&r), rc::kOk);
  }
}

// Gives each test its own directory and makes managers whose file is the one FilePath names, so a
// test can read or replace the file behind the manager's back.
class DesktopDbTest : public ::testing::Test {
 protected:
  // The directory is named after the running test, which GoogleTest has already made current when
  // it constructs the fixture.
  DesktopDbTest()
      : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  // A failed ASSERT leaves a test early, possibly with its local FaultInjectionEnv still
  // installed. Clearing the override here keeps the pointer to that dead object from reaching the
  // next test, and it happens before dir_ is destroyed.
  ~DesktopDbTest() override { platform::Env::SetForTesting(nullptr); }

  std::string FilePath() const { return dir_.File("Memo.dat"); }
  // The caller owns the result and deletes it, usually before looking at the file, because a
  // manager that has opened the file keeps holding it until it saves, closes or goes away. With
  // the default flags 3 the manager has categories; with 2 it has none. The mode selects how Open,
  // Load and Save treat the file.
  CDesktopDb* Make(int32_t mode, int32_t flags = 3) {
    return new CDesktopDb(nullptr, flags, "MemoDB", "Memo.dat",
                          dir_.path().c_str(), mode);
  }

  TempDir dir_;
};

// ---- the generic record file --------------------------------------------

TEST_F(DesktopDbTest, HandMadeFileReadsAsExpected) {
  // Uses the file with attribute bits so that the mapping from stored bits to status flags is
  // covered, not just the data.
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(true)));
  CDesktopDb* db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  // Loading alone does not make the store dirty, even when records carry status.
  EXPECT_EQ(db->IsDirty(), 0);

  uint32_t count = 0;
  ASSERT_EQ(db->GetRecordCount(&count), rc::kOk);
  EXPECT_EQ(count, 3u);
  std::vector<CSyncRecord> records = Records(db);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].GetId(), 100u);
  EXPECT_EQ(records[0].GetCategory(), 1);
  EXPECT_EQ(DataOf(records[0]), "hello");
  // The first record stores 0x11. Its 0x01 becomes the modified flag, while 0x10 is answered by
  // IsPrivate and stays out of the status flags.
  EXPECT_EQ(records[0].GetStatusFlags(), kRecModified);
  EXPECT_EQ(records[0].IsPrivate(), 1);
  EXPECT_EQ(records[1].GetId(), 200u);
  EXPECT_EQ(records[1].GetDataSize(), 0u);
  EXPECT_EQ(records[1].GetStatusFlags(), 0);
  EXPECT_EQ(records[2].GetId(), 0u);
  EXPECT_EQ(records[2].GetCategory(), 15);
  EXPECT_EQ(DataOf(records[2]), std::string("\0\1\2", 3));
  // The stored value 0x02 | 0x04 | 0x08 yields these three flags together.
  EXPECT_EQ(records[2].GetStatusFlags(),
            kRecDeleted | kRecArchived | kRecPending);
  EXPECT_EQ(records[2].IsPrivate(), 0);

  uint8_t buffer[400];
  GeneralInfoRecord info = {};
  // The caller states the size of its buffer in capacity and gets the number of bytes delivered
  // back in data_length.
  info.capacity = sizeof buffer;
  info.data = buffer;
  ASSERT_EQ(db->GetAppInfo(&info), rc::kOk);
  EXPECT_STREQ(info.name, "MemoDB");
  // 276 bytes of category area and 4 extra bytes: the whole data area is returned, not just the
  // part after the categories.
  EXPECT_EQ(info.data_length, 280);
  EXPECT_EQ(info.extra, 0x11223344u);
  EXPECT_EQ(Bytes(buffer, buffer + 280), AppData());
  ASSERT_EQ(db->GetSortInfo(&info), rc::kOk);
  EXPECT_STREQ(info.name, "MemoSort");
  // The buffer is reused, so the first 8 bytes now hold the sort data and the rest is left from
  // the call before.
  EXPECT_EQ(Bytes(buffer, buffer + 8), SortData());
  EXPECT_EQ(info.extra, 9u);

  // The extra application information follows the category area.
  EXPECT_EQ(db->HasExtraAppInfo(), 1);
  EXPECT_EQ(db->GetExtraAppInfoSize(), 4);
  const Bytes file = SampleFile(true);
  const Bytes header(file.begin(), file.begin() + 84);
  // The manager exposes the header just as it stood in the file, including fields that no getter
  // here returns.
  EXPECT_EQ(Bytes(db->header(), db->header() + 84), header);
  delete db;
}

// The data offset words of the blocks and records are not trusted: data
// always sits at 56 in a block and at 40 in a record.
TEST_F(DesktopDbTest, DataSitsAtFixedOffsetsWhateverTheOffsetWordsSay) {
  // The blocks start at 84, at 84 + 336 = 420 and the first record at 420 + 64 = 484. In all three
  // the offset word is 8 bytes into the head, which lets one loop patch them.
  Bytes file = SampleFile(true);
  const uint32_t app_at = 84;
  const uint32_t sort_at = app_at + 56 + static_cast<uint32_t>(AppData().size());
  const uint32_t record_at = sort_at + 56 + static_cast<uint32_t>(SortData().size());
  for (uint32_t at : {app_at + 8, sort_at + 8, record_at + 8}) {
    // Words are stored low byte first, so changing the lowest and highest byte turns 56 or 40 into
    // 0x010000FF, over 16 million.
    file[at] = 0xFF;  // far beyond the block or record
    file[at + 3] = 0x01;
  }
  ASSERT_TRUE(WriteAll(FilePath(), file));
  CDesktopDb* db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  std::vector<CSyncRecord> records = Records(db);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(DataOf(records[0]), "hello");
  uint8_t buffer[400];
  GeneralInfoRecord info = {};
  info.capacity = sizeof buffer;
  info.data = buffer;
  ASSERT_EQ(db->GetAppInfo(&info), rc::kOk);
  EXPECT_EQ(Bytes(buffer, buffer + info.data_length), AppData());
  ASSERT_EQ(db->GetSortInfo(&info), rc::kOk);
  EXPECT_EQ(Bytes(buffer, buffer + info.data_length), SortData());
  delete db;
}

// Fixes the written format byte for byte: a manager filled through its interface must produce the
// same file as the helpers above, which know nothing of its writer.
TEST_F(DesktopDbTest, WrittenFileMatchesHandMadeBytes) {
  // Mode 2 starts empty and writes everything at Save.
  CDesktopDb* db = Make(2);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  FillSample(db);
  ASSERT_EQ(db->Save(), rc::kOk);
  EXPECT_EQ(db->IsDirty(), 0);
  delete db;
  // Compared after the delete, so a file still held or written late by the manager would show up
  // here.
  EXPECT_EQ(ReadAll(FilePath()), SampleFile(false));
  // The directory listing proves that the temporary file used by the save is gone.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"Memo.dat"});

  // And it reads back identically.
  db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  std::vector<CSyncRecord> records = Records(db);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(DataOf(records[0]), "hello");
  EXPECT_EQ(records[2].GetCategory(), 15);
  delete db;
}

// The input holds attribute bits and the expected output none, so private is cleared along with
// the status bits. The record marked deleted is still written: Save does not purge, and all three
// records remain.
TEST_F(DesktopDbTest, SaveWritesStatusAsZeroAndRecordsInSlotOrder) {
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(true)));
  CDesktopDb* db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  // Unchanged contents, but records carried status: ClearRecordStatus makes
  // the store dirty and Save rewrites the file without attribute bits.
  ASSERT_EQ(db->Save(), rc::kOk);
  delete db;
  EXPECT_EQ(ReadAll(FilePath()), SampleFile(false));
}

TEST_F(DesktopDbTest, UnchangedStoreDoesNotTouchTheFile) {
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
  platform::FaultInjectionEnv env(platform::Env::Default());
  // Installed before the manager exists, so that its file operations pass through the recording
  // environment.
  platform::Env::SetForTesting(&env);
  CDesktopDb* db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  // Open and Load have already left calls such as OpenFile in the trace; clearing it leaves just
  // those made by Save.
  env.ClearTrace();
  ASSERT_EQ(db->Save(), rc::kOk);
  // Other calls, for instance closing the held file, are allowed. What must not appear is opening
  // a file for writing or putting a new one in place.
  for (const std::string& call : env.trace()) {
    EXPECT_EQ(call.find("OpenFile"), std::string::npos) << call;
    EXPECT_EQ(call.find("ReplaceFile"), std::string::npos) << call;
  }
  delete db;
}

// An empty file holds no database (an interrupted first save of an older
// version leaves one): every open that reads it for a load takes it as
// missing and says so, the creating opens hold it and the save replaces it.
TEST_F(DesktopDbTest, EmptyFileCountsAsMissing) {
  // These are the modes that read an existing file. For 3, 4 and 7 the answer differs from that
  // for an absent file: a first open with no file gives kOpenFailed, an empty file gives
  // kDesktopMissing.
  for (int32_t mode : {0, 1, 3, 4, 7}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(WriteAll(FilePath(), Bytes()));
    hslog_host::Clear();
    CDesktopDb* db = Make(mode);
    EXPECT_EQ(db->Open(), rc::kDesktopMissing);
    EXPECT_FALSE(db->is_open());
    delete db;
    // The refused open leaves the empty file as it is; replacing it is left to a later save.
    EXPECT_EQ(ReadAll(FilePath()), Bytes());
    const std::vector<hslog_host::Entry> log = hslog_host::Entries();
    // The log was cleared for this mode, so one entry means the open reported the condition once,
    // naming the path and the word "empty".
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].activity, 22);
    EXPECT_NE(log[0].text.find(FilePath()), std::string::npos);
    EXPECT_NE(log[0].text.find("empty"), std::string::npos);
  }
  // Rebuilt in its place by the handheld-overwrites copy.
  CDesktopDb* db = Make(2);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  ASSERT_EQ(db->SetDbInfo("New", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
  CSyncRecord r;
  r.SetId(5);
  ASSERT_EQ(db->AddRecord(&r), rc::kOk);
  ASSERT_EQ(db->Save(), rc::kOk);
  delete db;
  // A second manager in a reading mode proves that the former empty file now holds a complete
  // database with one record.
  db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  uint32_t count = 0;
  db->GetRecordCount(&count);
  EXPECT_EQ(count, 1u);
  delete db;
}

// Each case damages one thing in an otherwise well-formed file. Open must still succeed, since the
// contents are judged by Load, and Load must name the damaged part through its result code.
TEST_F(DesktopDbTest, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
    int32_t expected;
    // Records stay in the store after a failed Load when they were read before the bad one.
    uint32_t records_kept;
  };
  std::vector<Case> cases;
  const Bytes app = AppData();
  const uint32_t app_size = 56 + static_cast<uint32_t>(app.size());
  {
    Bytes b;
    AddHeader(&b, "X", 0, 0, 0);
    // Cuts the 84-byte header after 50 bytes.
    b.resize(50);
    cases.push_back({"short header", b, rc::kBadFileHeader, 0});
  }
  {
    Bytes b;
    // The header claims almost 2 GB for a block that really has 336 bytes; the size has to be
    // checked against the file before it is used.
    AddHeader(&b, "X", 0, 0x7FFFFFF0, 0);
    AddBlock(&b, "X", app, 0);
    cases.push_back({"block larger than the file", b, rc::kBadAppBlock, 0});
  }
  {
    Bytes b;
    // 40 bytes cannot hold the 56-byte head. The padding below makes the file long enough for the
    // claimed size, so the refusal must come from the minimum and not from the file's end.
    AddHeader(&b, "X", 0, 40, 0);
    b.resize(b.size() + 40, 0);
    cases.push_back({"block below 56 bytes", b, rc::kBadAppBlock, 0});
  }
  {
    Bytes b;
    // The header says 332 bytes while the block's own first word says 336.
    AddHeader(&b, "X", 0, app_size - 4, 0);
    AddBlock(&b, "X", app, 0);
    cases.push_back({"block size word disagrees", b, rc::kBadAppBlock, 0});
  }
  {
    Bytes b;
    AddHeader(&b, "X", 0, app_size, 0);
    AddBlock(&b, "X", app, 0);
    storetest::Bytes patched = b;
    // The block begins at 84 and its capacity word at 44 within it. The two bytes change 280 into
    // 0x7FFF, or 32,767, with 280 bytes of data present.
    patched[84 + 44] = 0xFF;  // capacity beyond the block
    patched[84 + 45] = 0x7F;
    cases.push_back({"capacity outside the block", patched, rc::kBadAppBlock,
                     0});
    // Starts again from the intact copy so that this case has the used length as its single
    // defect.
    patched = b;
    // The used length becomes 0x0120 = 288, just above the capacity of 280.
    patched[84 + 48] = 0x20;  // used length above capacity
    patched[84 + 49] = 0x01;
    cases.push_back({"used length outside the block", patched,
                     rc::kBadAppBlock, 0});
  }
  {
    Bytes b;
    // The application block is valid and gets past its checks; the 65,536 bytes claimed for the
    // sort block do not exist, hence the sort code rather than the application code.
    AddHeader(&b, "X", 0, app_size, 0x10000);
    AddBlock(&b, "X", app, 0);
    cases.push_back({"sort block larger than the file", b, rc::kBadSortBlock,
                     0});
  }
  {
    Bytes b;
    AddHeader(&b, "X", 2, 0, 0);
    AddRecord(&b, {1, 0, 0, "ok"});
    Bytes bad;
    AddRecord(&bad, {2, 0, 0, "abc"});
    // The true size of 43 fits in the lowest byte, so overwriting that byte makes the word 30. The
    // valid record before it is kept, which gives a count of 1.
    bad[0] = 30;  // size word below 40
    b.insert(b.end(), bad.begin(), bad.end());
    cases.push_back({"record header size below 40", b, rc::kBadRecordHeader,
                     1});
  }
  {
    Bytes b;
    AddHeader(&b, "X", 1, 0, 0);
    Bytes bad;
    AddRecord(&bad, {2, 0, 0, "abc"});
    // The three bytes spell 0x011110 = 69,904. The file is also too short for that, yet the
    // expected code is the header one, so the limit applies before the data is read.
    bad[0] = 0x10;  // 0x11110 bytes, beyond the 65,520-byte image
    bad[1] = 0x11;
    bad[2] = 0x01;
    b.insert(b.end(), bad.begin(), bad.end());
    cases.push_back({"record larger than an image", b, rc::kBadRecordHeader,
                     0});
  }
  {
    Bytes b;
    AddHeader(&b, "X", 1, 0, 0);
    // The first index past the valid range of 0 to 15.
    AddRecord(&b, {2, 0, 16, "abc"});
    cases.push_back({"category 16", b, rc::kBadRecordHeader, 0});
  }
  {
    Bytes b;
    AddHeader(&b, "X", 2, 0, 0);
    AddRecord(&b, {1, 0, 0, "ok"});
    AddRecord(&b, {2, 0, 0, "truncated data"});
    // The last record keeps its full head but has 9 of its 14 data bytes. Missing data is reported
    // as a short read, unlike a head that is cut off, which counts as a bad header.
    b.resize(b.size() - 5);
    cases.push_back({"truncated record", b, rc::kReadShort, 1});
  }
  {
    Bytes b;
    // The count promises three records and the file ends after two. Looking for the third head at
    // the end of the file is an error, but the two good records stay.
    AddHeader(&b, "X", 3, 0, 0);
    AddRecord(&b, {1, 0, 0, "one"});
    AddRecord(&b, {2, 0, 0, "two"});
    cases.push_back({"fewer records than counted", b, rc::kBadRecordHeader,
                     2});
  }
  {
    Bytes b;
    AddHeader(&b, "X", 2, 0, 0);
    AddRecord(&b, {1, 0, 0, "one"});
    // Writes 8 of the 40 head bytes, with a plausible size of 44, so the only thing wrong is that
    // the head ends early.
    Add32(&b, 44);
    Add32(&b, 0x1002);
    cases.push_back({"record header cut short", b, rc::kBadRecordHeader, 1});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteAll(FilePath(), c.file));
    CDesktopDb* db = Make(0);
    ASSERT_EQ(db->Open(), rc::kOk);
    EXPECT_EQ(db->Load(), c.expected);
    uint32_t count = 0;
    // Asked even though Load failed, because the store must remain usable and hold just the
    // records before the damage.
    db->GetRecordCount(&count);
    EXPECT_EQ(count, c.records_kept);
    delete db;
    // Neither the failed Load nor deleting the manager may alter the damaged file.
    EXPECT_EQ(ReadAll(FilePath()), c.file);
  }
}

// A record image may have 65,520 bytes including its 40-byte head, which leaves 65,480 for data.
// One byte more is accepted by SetData and AddRecord and refused by Save.
TEST_F(DesktopDbTest, RecordSizeLimit) {
  for (uint32_t size : {65480u, 65481u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
    CDesktopDb* db = Make(0);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    std::vector<uint8_t> data(size, 0x5A);
    CSyncRecord big;
    big.SetId(777);
    ASSERT_EQ(big.SetData(size, data.data()), rc::kOk);
    ASSERT_EQ(db->AddRecord(&big), rc::kOk);
    const int32_t result = db->Save();
    // Deleted before the checks so that the file is no longer held when it is read below.
    delete db;
    if (size > 65480) {
      // The oversized record fails the whole save: the old file remains unchanged and no partial
      // temporary file is left.
      EXPECT_EQ(result, rc::kWriteFailed);
      EXPECT_EQ(ReadAll(FilePath()), SampleFile(false));
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"Memo.dat"});
      continue;
    }
    ASSERT_EQ(result, rc::kOk);
    db = Make(0);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    CSyncRecord back;
    ASSERT_EQ(db->ReadById(777, &back, 0), rc::kOk);
    EXPECT_EQ(back.GetDataSize(), size);
    delete db;
  }
}

// ---- opening by sync mode -------------------------------------------------

TEST_F(DesktopDbTest, OpenTable) {
  // A table of all sync modes, each with and without the first-open flag and with and without a
  // file. It shows the difference between the first open, which may answer "missing", and the
  // reopen after a save, which for modes 0, 1 and 3 accepts an absent file.
  enum Reads { kNothing, kRecords };
  struct Case {
    int32_t mode;
    bool first;   // first-open flag still set
    bool exists;  // desktop file present before Open
    int32_t open_result;
    bool exists_after;  // the file exists once the manager is gone
    // For kNothing the test looks at the record count alone, because the result of Load depends on
    // the mode and on whether a file is there.
    Reads load;         // what Load finds (when Open succeeded)
  };
  const Case cases[] = {
      // First open.
      {0, true, true, rc::kOk, true, kRecords},
      {0, true, false, rc::kDesktopMissing, false, kNothing},
      {1, true, true, rc::kOk, true, kRecords},
      {1, true, false, rc::kDesktopMissing, false, kNothing},
      {2, true, true, rc::kOk, true, kNothing},
      {2, true, false, rc::kOk, false, kNothing},
      {3, true, true, rc::kOk, true, kRecords},
      {3, true, false, rc::kOpenFailed, false, kNothing},
      {4, true, true, rc::kOk, true, kRecords},
      {4, true, false, rc::kOpenFailed, false, kNothing},
      {5, true, true, rc::kOk, true, kNothing},
      {5, true, false, rc::kOk, false, kNothing},
      {6, true, true, rc::kOk, true, kNothing},
      {6, true, false, rc::kOk, false, kNothing},
      {7, true, true, rc::kOk, true, kRecords},
      {7, true, false, rc::kOpenFailed, false, kNothing},
      {8, true, true, rc::kBadModeAtOpen, true, kNothing},
      {8, true, false, rc::kBadModeAtOpen, false, kNothing},
      // After a Save: the creating open, which holds an existing file
      // untouched and creates no missing one.
      {0, false, true, rc::kOk, true, kRecords},
      {0, false, false, rc::kOk, false, kNothing},
      {1, false, true, rc::kOk, true, kRecords},
      {1, false, false, rc::kOk, false, kNothing},
      {2, false, true, rc::kOk, true, kNothing},
      {2, false, false, rc::kOk, false, kNothing},
      {3, false, true, rc::kOk, true, kRecords},
      {3, false, false, rc::kOk, false, kNothing},
      {4, false, true, rc::kOk, true, kRecords},
      {4, false, false, rc::kOpenFailed, false, kNothing},
      {5, false, true, rc::kOk, true, kNothing},
      {5, false, false, rc::kOk, false, kNothing},
      {6, false, true, rc::kOk, true, kNothing},
      {6, false, false, rc::kOk, false, kNothing},
      {7, false, true, rc::kOk, true, kRecords},
      {7, false, false, rc::kOpenFailed, false, kNothing},
      {8, false, true, rc::kBadModeAtOpen, true, kNothing},
      {8, false, false, rc::kBadModeAtOpen, false, kNothing},
  };
  const Bytes original = SampleFile(false);
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) +
                 (c.first ? " first" : " after save") +
                 (c.exists ? " existing" : " missing"));
    // Removes what the previous case left, so that exists describes the real state before Open.
    platform::Env::Current()->RemoveFile(FilePath());
    if (c.exists) {
      ASSERT_TRUE(WriteAll(FilePath(), original));
    }
    CDesktopDb* db = Make(c.mode);
    if (!c.first) {
      // Nothing changed: Save only clears the first-open flag.
      db->Save();
      // Checked because the remaining expectations of the row are meaningless if the flag is still
      // set.
      ASSERT_EQ(db->first_open(), 0);
    }
    EXPECT_EQ(db->Open(), c.open_result);
    if (c.open_result == rc::kOk) {
      const int32_t loaded = db->Load();
      uint32_t count = 0;
      db->GetRecordCount(&count);
      if (c.load == kRecords) {
        EXPECT_EQ(loaded, rc::kOk);
        EXPECT_EQ(count, 3u);
      } else {
        EXPECT_EQ(count, 0u);
      }
    }
    delete db;
    // Looked at after the delete: a successful creating open followed by no save must not leave a
    // file, not even when the manager closes.
    EXPECT_EQ(storetest::Exists(FilePath()), c.exists_after);
    // No open truncates or changes an existing file.
    if (c.exists) {
      EXPECT_EQ(ReadAll(FilePath()), original);
    }
    // The directory holds the desktop file or nothing, so an open makes no temporary file either.
    EXPECT_LE(dir_.Names().size(), 1u);
  }
}

// In modes 2 and 5 the existing file is held but its records are not loaded, so the save replaces
// three old records with the single new one.
TEST_F(DesktopDbTest, HandheldOverwritesReplacesFileAtSave) {
  for (int32_t mode : {2, 5}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(WriteAll(FilePath(), SampleFile(true)));
    CDesktopDb* db = Make(mode);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    ASSERT_EQ(db->SetDbInfo("New", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
    CSyncRecord r;
    r.SetId(5);
    ASSERT_EQ(db->AddRecord(&r), rc::kOk);
    ASSERT_EQ(db->Save(), rc::kOk);
    delete db;
    Bytes expected;
    Bytes b;
    db = Make(0);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    std::vector<CSyncRecord> records = Records(db);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].GetId(), 5u);
    // The old file had an application block. Its absence shows that the new file was written from
    // the store alone and not merged with the old contents.
    EXPECT_EQ(db->app_info(), nullptr);
    delete db;
  }
}

// In modes 4 and 7 Save reports success but leaves the file as it was, so a caller cannot conclude
// from kOk that anything was written.
TEST_F(DesktopDbTest, SaveByModeWritesOrNot) {
  struct Case {
    int32_t mode;
    bool writes;
  } const cases[] = {{0, true},  {1, true},  {3, true},
                     {4, false}, {7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
    CDesktopDb* db = Make(c.mode);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    CSyncRecord r;
    r.SetId(9);
    // The added record makes the store differ from the file, which leaves the mode as the sole
    // reason for not writing.
    ASSERT_EQ(db->AddRecord(&r), rc::kOk);
    ASSERT_EQ(db->Save(), rc::kOk);
    delete db;
    EXPECT_EQ(ReadAll(FilePath()) != SampleFile(false), c.writes);
  }
}

// A manager keeps its file from Open until Save, also after Load has finished reading, and during
// that time a second manager is turned away.
TEST_F(DesktopDbTest, HeldFileRefusesAnotherOpen) {
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
  CDesktopDb* holder = Make(0);
  ASSERT_EQ(holder->Open(), rc::kOk);
  ASSERT_EQ(holder->Load(), rc::kOk);
  EXPECT_TRUE(holder->is_open());

  // A held file is there: neither "missing" nor readable.
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    CDesktopDb* other = Make(mode);
    EXPECT_EQ(other->Open(), rc::kOpenFailed);
    // The system error must not be of the "not found" kind, because a caller may react to a
    // missing file by building a new one.
    EXPECT_FALSE(platform::Env::Current()->IsNotFound(other->last_open_error()));
    delete other;
  }

  CSyncRecord r;
  r.SetId(55);
  ASSERT_EQ(holder->AddRecord(&r), rc::kOk);
  ASSERT_EQ(holder->Save(), rc::kOk);
  // Save gives the file up although the manager object lives on, which is why the next Open
  // succeeds before holder is deleted.
  EXPECT_FALSE(holder->is_open());
  CDesktopDb* after = Make(0);
  EXPECT_EQ(after->Open(), rc::kOk);
  ASSERT_EQ(after->Load(), rc::kOk);
  CSyncRecord back;
  EXPECT_EQ(after->ReadById(55, &back, 0), rc::kOk);
  delete after;
  delete holder;
}

TEST_F(DesktopDbTest, LoadReportsMissingOnlyWithoutAnOpenFile) {
  // A reader that finds the file unreadable answers 4378 while it is open:
  // that is not a missing file.
  class Unreadable : public CDesktopDb {
   public:
    using CDesktopDb::CDesktopDb;
    // Replaces the reading step that Load calls, so the code arises while the file is really open.
    int32_t RetrieveFile() override { return rc::kNoFileOrUnreadable; }
  };
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
  Unreadable present(nullptr, 3, "X", "Memo.dat", dir_.path().c_str(), 0);
  ASSERT_EQ(present.Open(), rc::kOk);
  EXPECT_EQ(present.Load(), rc::kNoFileOrUnreadable);
  // Closes explicitly because this manager lives on the stack until the end of the test and no
  // save releases its file.
  present.Close(0);

  CDesktopDb missing(nullptr, 3, "X", "Absent.dat", dir_.path().c_str(), 1);
  // Mode 1 is one of the modes whose first open reports an absent file as missing instead of as a
  // failed open.
  EXPECT_EQ(missing.Open(), rc::kDesktopMissing);
  EXPECT_EQ(missing.Load(), rc::kDesktopMissing);
}

TEST_F(DesktopDbTest, FailedOpenIsLoggedWithTheSystemMessage) {
  // Log entries outlive the manager that wrote them, so earlier ones have to go before counting.
  hslog_host::Clear();
  CDesktopDb* db = Make(3);
  EXPECT_EQ(db->Open(), rc::kOpenFailed);
  // Taken before the manager is deleted; the expected text is then built from the same error code
  // the manager saw.
  const int32_t error = db->last_open_error();
  delete db;
  std::vector<hslog_host::Entry> entries = hslog_host::Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].activity, 22);
  EXPECT_EQ(entries[0].switch_value, 1);
  EXPECT_EQ(entries[0].text, "(" + FilePath() + ") " +
                                 platform::Env::Current()->ErrorText(error));
}

// ---- a save survives a failure at any step --------------------------------

TEST_F(DesktopDbTest, FailedSaveLeavesThePreviousFile) {
  // Makes the first, second, third and so on file operation of Save fail once, in a second round
  // with short transfers as well. After each fault the old file must be intact; the sweep ends at
  // the first n beyond the last operation of a save.
  const Bytes original = SampleFile(false);
  for (bool short_transfer : {false, true}) {
    uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE("fault at " + std::to_string(n) +
                   (short_transfer ? " (short)" : ""));
      // Stops the endless loop if the fault count should never drop to 0.
      ASSERT_LT(n, 200u);
      ASSERT_TRUE(WriteAll(FilePath(), original));
      platform::FaultInjectionEnv env(platform::Env::Default());
      platform::Env::SetForTesting(&env);
      CDesktopDb* db = Make(0);
      ASSERT_EQ(db->Open(), rc::kOk);
      ASSERT_EQ(db->Load(), rc::kOk);
      CSyncRecord r;
      r.SetId(4242);
      ASSERT_EQ(r.SetData(3, reinterpret_cast<const uint8_t*>("new")), rc::kOk);
      ASSERT_EQ(db->AddRecord(&r), rc::kOk);
      // Armed after Load, so n counts operations of Save alone.
      env.Arm(n, kIoError, platform::FaultInjectionEnv::Mode::kOnce,
              short_transfer);
      const int32_t result = db->Save();
      // Read before Disarm, while the count still belongs to this run. Disarming before the delete
      // lets the manager close without injected errors.
      const uint64_t faults = env.faults();
      env.Disarm();
      delete db;
      // The environment is local to this loop pass; the override has to go before it is destroyed
      // and before the checks read the directory.
      platform::Env::SetForTesting(nullptr);
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"Memo.dat"});
      // No fault means n lies past the last operation: this was an undisturbed save, so it must
      // have succeeded and the file grown by the new record.
      if (faults == 0) {
        EXPECT_EQ(result, rc::kOk);
        Bytes saved = ReadAll(FilePath());
        EXPECT_GT(saved.size(), original.size());
        break;
      }
      EXPECT_EQ(result, rc::kWriteFailed);
      EXPECT_EQ(ReadAll(FilePath()), original);
      // The in-memory contents are kept; a later save can still succeed.
    }
    // Guards against an empty sweep: n above 5 means that at least five separate operations were
    // made to fail.
    EXPECT_GT(n, 5u);
  }
}

TEST_F(DesktopDbTest, SaveCutOffAtAnyStepLeavesOldOrNewFile) {
  // Every operation from the n-th on fails, as when the disk goes away or
  // the process dies: the desktop file is then the old one or the new one,
  // never a mix. (A temporary file may stay behind; the next save replaces
  // it.)
  const Bytes original = SampleFile(false);
  Bytes complete;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("cut off at " + std::to_string(n));
    ASSERT_LT(n, 200u);
    ASSERT_TRUE(WriteAll(FilePath(), original));
    platform::FaultInjectionEnv env(platform::Env::Default());
    platform::Env::SetForTesting(&env);
    CDesktopDb* db = Make(0);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    CSyncRecord r;
    r.SetId(31337);
    ASSERT_EQ(db->AddRecord(&r), rc::kOk);
    // From operation n on nothing works, including the removal of the temporary file, so unlike
    // the single-fault test this one does not look at the directory listing.
    env.Arm(n, kIoError, platform::FaultInjectionEnv::Mode::kFromThenOn);
    const int32_t result = db->Save();
    const uint64_t faults = env.faults();
    env.Disarm();
    delete db;
    platform::Env::SetForTesting(nullptr);
    // Read through the real environment again, which shows the file as the next program would find
    // it.
    const Bytes now = ReadAll(FilePath());
    // The temporary file carries the desktop file's name with ".new" added. Removing it gives the
    // next n the same starting state.
    platform::Env::Current()->RemoveFile(FilePath() + ".new");
    if (faults == 0) {
      ASSERT_EQ(result, rc::kOk);
      complete = now;
      break;
    }
    EXPECT_EQ(result, rc::kWriteFailed);
    // In each run that met a fault, Save reports the failure and the file is the old one byte for
    // byte; the new contents come from the run without a fault.
    EXPECT_EQ(now, original);
  }
  ASSERT_FALSE(complete.empty());
  EXPECT_NE(complete, original);
}

TEST_F(DesktopDbTest, FailedReadIsAnErrorAndChangesNothing) {
  const Bytes original = SampleFile(false);
  ASSERT_TRUE(WriteAll(FilePath(), original));
  // The file is written once, outside the loop, since no pass is expected to change it.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("fault at " + std::to_string(n));
    ASSERT_LT(n, 100u);
    platform::FaultInjectionEnv env(platform::Env::Default());
    platform::Env::SetForTesting(&env);
    CDesktopDb* db = Make(0);
    // Armed before Open, unlike in the save tests, so failures of the opening itself are part of
    // the sweep.
    env.Arm(n, kIoError);
    int32_t result = db->Open();
    if (result == rc::kOk) result = db->Load();
    const uint64_t faults = env.faults();
    delete db;
    platform::Env::SetForTesting(nullptr);
    EXPECT_EQ(ReadAll(FilePath()), original);
    if (faults == 0) {
      EXPECT_EQ(result, rc::kOk);
      break;
    }
    // The open, the header, a block or a record: never success, never
    // "missing".
    EXPECT_NE(result, rc::kOk);
    // Answering "missing" to a read error could lead a caller to replace a database that is really
    // there.
    EXPECT_NE(result, rc::kDesktopMissing);
  }
}

TEST_F(DesktopDbTest, FailedSaveKeepsContentsForAnotherTry) {
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
  platform::FaultInjectionEnv env(platform::Env::Default());
  platform::Env::SetForTesting(&env);
  CDesktopDb* db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  CSyncRecord r;
  r.SetId(4242);
  ASSERT_EQ(db->AddRecord(&r), rc::kOk);
  // With n = 1 the very first operation of Save fails, and so do those after it.
  env.Arm(1, kIoError, platform::FaultInjectionEnv::Mode::kFromThenOn);
  EXPECT_EQ(db->Save(), rc::kWriteFailed);
  env.Disarm();
  // The failed save leaves the store dirty. Without that the second Save would see nothing to do
  // and the record would be lost.
  EXPECT_EQ(db->IsDirty(), 1);
  // Called on the same manager without another Open or Load: a retry needs nothing but the
  // contents still in memory.
  EXPECT_EQ(db->Save(), rc::kOk);
  delete db;
  platform::Env::SetForTesting(nullptr);
  db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  CSyncRecord back;
  EXPECT_EQ(db->ReadById(4242, &back, 0), rc::kOk);
  delete db;
}

// ---- a file that did not exist --------------------------------------------

// A handheld-overwrites turn into a missing file, as the driver runs it:
// Open, Load, the copied records, Save. 0 or the first failure.
int32_t FirstCopy(CDesktopDb* db) {
  // Returns a code instead of asserting, because the fault test expects this sequence to fail
  // somewhere. After a failure each later step is skipped and the first error is passed on.
  int32_t result = db->Open();
  if (result == rc::kOk) result = db->Load();
  if (result == rc::kOk) {
    result = db->SetDbInfo("MemoDB", 0, 1, 2, 1, 0, 0, 0, 0);
  }
  // The loop condition includes the result, so a failed record stops the copying and Save is not
  // reached.
  for (uint32_t id = 1; id <= 3 && result == rc::kOk; ++id) {
    CSyncRecord r;
    r.SetId(id);
    result = r.SetData(4, reinterpret_cast<const uint8_t*>("card"));
    if (result == rc::kOk) result = db->AddRecord(&r);
  }
  if (result == rc::kOk) result = db->Save();
  return result;
}

// Collects the record IDs in slot order, so a comparison with 1, 2, 3 checks both completeness and
// order.
std::vector<uint32_t> StoredIds(CDesktopDb* db) {
  std::vector<uint32_t> ids;
  CSyncRecord r;
  for (int32_t rc = db->FirstRecord(&r); rc == rc::kOk;
       rc = db->NextRecord(&r)) {
    ids.push_back(r.GetId());
  }
  return ids;
}

// Interrupted at any file operation (once, or for good from there on, as
// when the process dies), a first copy leaves no file at all, and one
// clean run afterwards makes the whole file.
TEST_F(DesktopDbTest, InterruptedFirstCopyLeavesNoFile) {
  for (auto mode : {platform::FaultInjectionEnv::Mode::kOnce,
                    platform::FaultInjectionEnv::Mode::kFromThenOn}) {
    uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE("fault at " + std::to_string(n));
      ASSERT_LT(n, 100u);
      platform::FaultInjectionEnv env(platform::Env::Default());
      platform::Env::SetForTesting(&env);
      CDesktopDb* db = Make(2);
      // Armed before FirstCopy, so the opening counts as well as the save.
      env.Arm(n, kIoError, mode);
      const int32_t result = FirstCopy(db);
      const uint64_t faults = env.faults();
      env.Disarm();
      delete db;
      platform::Env::SetForTesting(nullptr);
      if (faults == 0) {
        ASSERT_EQ(result, rc::kOk);
        // Leaves no file behind for the second fault mode, whose sweep also has to begin with a
        // missing file.
        platform::Env::Current()->RemoveFile(FilePath());
        break;
      }
      EXPECT_NE(result, rc::kOk);
      // A partial file here would later be taken for a database; after any fault the name must
      // stay free.
      EXPECT_FALSE(storetest::Exists(FilePath()));
      // A temporary file may stay when even its removal failed; the next
      // save overwrites it.
      platform::Env::Current()->RemoveFile(FilePath() + ".new");

      // Runs the same copy again in the same directory, now without faults, to show that the
      // interruption left nothing that stands in the way.
      CDesktopDb* again = Make(2);
      ASSERT_EQ(FirstCopy(again), rc::kOk);
      delete again;
      CDesktopDb* check = Make(0);
      ASSERT_EQ(check->Open(), rc::kOk);
      ASSERT_EQ(check->Load(), rc::kOk);
      EXPECT_EQ(StoredIds(check), (std::vector<uint32_t>{1, 2, 3}));
      delete check;
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"Memo.dat"});
      // The next n must again start with a missing file.
      platform::Env::Current()->RemoveFile(FilePath());
    }
    EXPECT_GT(n, 5u);
  }
}

// A missing file is no failure of the creating open, a missing folder is:
// the open fails at once (logged), before any copy is made for it.
TEST_F(DesktopDbTest, CreatingOpenInAMissingFolderFails) {
  // The path is formed but the folder is not created.
  const std::string gone = dir_.File("gone");
  for (int32_t mode : {2, 5}) {
    SCOPED_TRACE(mode);
    hslog_host::Clear();
    CDesktopDb db(nullptr, 3, "MemoDB", "Memo.dat", gone.c_str(), mode);
    EXPECT_EQ(db.Open(), rc::kOpenFailed);
    ASSERT_EQ(hslog_host::Entries().size(), 1u);
    EXPECT_NE(hslog_host::Entries()[0].text.find(gone), std::string::npos);
  }
  // The failed open must not create the folder on its own either.
  EXPECT_TRUE(dir_.Names().empty());
}

// A file that another program made while the manager held none stays as
// that program wrote it; the save fails, logged, and leaves nothing else.
TEST_F(DesktopDbTest, FileMadeMeanwhileIsNeverReplaced) {
  // Covers both ways to hold no file after a successful Open: a first open in an overwriting mode,
  // and a reopen after a save in the modes that load.
  struct Case {
    int32_t mode;
    bool after_save;  // the creating reopen of a save, not the first open
  } const cases[] = {{2, false}, {5, false}, {0, true}, {1, true}, {3, true}};
  const Bytes theirs = SampleFile(false);
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    platform::Env::Current()->RemoveFile(FilePath());
    CDesktopDb* db = Make(c.mode);
    // With nothing to write, this Save merely clears the first-open flag, which makes the Open
    // below accept the missing file.
    if (c.after_save) db->Save();
    ASSERT_EQ(db->Open(), rc::kOk);
    if (!c.after_save) ASSERT_EQ(db->Load(), rc::kOk);
    EXPECT_FALSE(storetest::Exists(FilePath()));
    // Gives the store a change to write; an unchanged store's Save leaves the file alone and would
    // not meet the conflict.
    ASSERT_EQ(db->SetDbInfo("Mine", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
    // The foreign file appears between Open and Save, the moment at which the manager still
    // believes that there is none.
    ASSERT_TRUE(WriteAll(FilePath(), theirs));
    hslog_host::Clear();
    EXPECT_EQ(db->Save(), rc::kWriteFailed);
    delete db;
    EXPECT_EQ(ReadAll(FilePath()), theirs);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"Memo.dat"});
    // Other log entries are allowed, but at least one has to name the path that could not be
    // written.
    bool named = false;
    for (const hslog_host::Entry& e : hslog_host::Entries()) {
      named = named || e.text.find(FilePath()) != std::string::npos;
    }
    EXPECT_TRUE(named);
  }
}

// A temporary file left by a crash changes nothing: the next save writes
// over it, and nothing but the file is left.
TEST_F(DesktopDbTest, StaleTemporaryFileIsOverwrittenByTheNextSave) {
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "file exists" : "first copy");
    platform::Env::Current()->RemoveFile(FilePath());
    if (exists) ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
    // The leftover is much longer than the new contents, which need 84 + 3 * 44 = 216 bytes.
    ASSERT_TRUE(WriteAll(FilePath() + ".new", Bytes(5000, 0xEE)));
    CDesktopDb* db = Make(2);
    ASSERT_EQ(FirstCopy(db), rc::kOk);
    delete db;
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"Memo.dat"});
    db = Make(0);
    ASSERT_EQ(db->Open(), rc::kOk);
    ASSERT_EQ(db->Load(), rc::kOk);
    EXPECT_EQ(StoredIds(db), (std::vector<uint32_t>{1, 2, 3}));
    delete db;
  }
}

// ---- paths --------------------------------------------------------------

TEST(DesktopDbPath, Composition) {
  // Built with the platform's separator so that the same expectations hold on each build.
  const std::string sep(1, platform::PathSeparator());
  const std::string with_sep = "D" + sep;
  // A missing file name falls back to GenericDB.DAT when there is a directory, a trailing
  // separator is not doubled, and without a directory the file name stands alone. With neither,
  // the path is empty but still valid.
  struct Case {
    const char* directory;
    const char* file;
    std::string expected;
  } const cases[] = {
      {"D", nullptr, "D" + sep + "GenericDB.DAT"},
      {"D", "", "D" + sep + "GenericDB.DAT"},
      {"D", "Memo.dat", "D" + sep + "Memo.dat"},
      {with_sep.c_str(), "Memo.dat", "D" + sep + "Memo.dat"},
      {nullptr, "Memo.dat", "Memo.dat"},
      {"", "Memo.dat", "Memo.dat"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // The constructor composes the path; nothing is opened, so the directory "D" need not exist.
    CDesktopDb db(nullptr, 3, nullptr, c.file, c.directory, 0);
    EXPECT_EQ(std::string(db.path()), c.expected);
    EXPECT_TRUE(db.path_valid());
    EXPECT_STREQ(db.db_name(), "");
  }
}

TEST_F(DesktopDbTest, OverlongPathIsNeverCut) {
  // Directory, separator and name: 256 bytes, one too many for the field.
  const std::string name(255 - dir_.path().size(), 'n');
  // Tested in a loading and in an overwriting mode, because a shortened path would be worst where
  // a save creates a file under it.
  for (int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    CDesktopDb db(nullptr, 3, "X", name.c_str(), dir_.path().c_str(), mode);
    EXPECT_FALSE(db.path_valid());
    // Not "missing": the turn ends instead of overwriting anything.
    EXPECT_EQ(db.Open(), rc::kOpenFailed);
    CSyncRecord r;
    r.SetId(1);
    // The store in memory works without a usable path; the refusal comes when it is to be written.
    ASSERT_EQ(db.AddRecord(&r), rc::kOk);
    EXPECT_EQ(db.Save(), rc::kWriteFailed);
    // A path cut to fit would have left a file with a shorter name here.
    EXPECT_TRUE(dir_.Names().empty());
  }
  // One byte shorter fits.
  const std::string fits(name.size() - 1, 'n');
  CDesktopDb db(nullptr, 3, "X", fits.c_str(), dir_.path().c_str(), 0);
  EXPECT_TRUE(db.path_valid());
  // 255 characters is the longest path that fits; together with the terminator it takes 256 bytes.
  EXPECT_EQ(std::string(db.path()).size(), 255u);
}

// ---- the in-memory store --------------------------------------------------

TEST_F(DesktopDbTest, RecordChangesSetDirty) {
  CDesktopDb* db = Make(2);
  FillSample(db);
  // Filling the store made it dirty, so the flag is cleared to see the effect of ModifyRecord
  // alone.
  db->SetDirty(0);
  CSyncRecord r;
  r.SetId(100);
  r.SetCategory(2);
  r.SetStatusFlags(kRecModified);
  ASSERT_EQ(db->ModifyRecord(&r), rc::kOk);
  EXPECT_EQ(db->IsDirty(), 1);
  CSyncRecord back;
  ASSERT_EQ(db->ReadById(100, &back, 0), rc::kOk);
  EXPECT_EQ(back.GetCategory(), 2);
  // The record was passed in with the modified flag, but the store keeps it with status 0. A
  // caller that needs a status has to set it on the stored copy afterwards.
  EXPECT_EQ(back.GetStatusFlags(), 0);
  EXPECT_EQ(back.GetIndex(), 0);

  r.SetId(999);
  // An unknown ID is refused and not added; the same code answers a negative slot and one beyond
  // the store.
  EXPECT_EQ(db->ModifyRecord(&r), rc::kRecordNotInStore);
  EXPECT_EQ(db->ModifyRecordAt(-1, &r), rc::kRecordNotInStore);
  EXPECT_EQ(db->ModifyRecordAt(5000, &r), rc::kRecordNotInStore);

  db->SetDirty(0);
  CSyncRecord by_index;
  by_index.SetId(0);
  // The sample with ID 0 sits in slot 2. With ID 0 the record is found by its index, and the
  // second attempt fails because the slot is empty by then.
  by_index.SetIndex(2);
  ASSERT_EQ(db->RemoveRecord(&by_index), rc::kOk);
  EXPECT_EQ(db->IsDirty(), 1);
  EXPECT_EQ(db->RemoveRecord(&by_index), rc::kRecordNotInStore);
  uint32_t count = 0;
  db->GetRecordCount(&count);
  EXPECT_EQ(count, 2u);
  delete db;
}

TEST_F(DesktopDbTest, PurgeDeletedLowersTheCount) {
  CDesktopDb* db = Make(2);
  for (uint32_t id = 1; id <= 4; ++id) {
    CSyncRecord r;
    r.SetId(id);
    ASSERT_EQ(db->InsertRecord(&r), rc::kOk);
    if (id % 2 == 0) {
      r.SetDeleted(1);
      // InsertRecord has written the slot number into r, which is why GetIndex can be used here.
      ASSERT_EQ(db->ModifyRecordAt(r.GetIndex(), &r), rc::kOk);
    }
  }
  // ModifyRecordAt resets status; mark through the store's own copy.
  for (uint32_t i = 0; i < 4; ++i) {
    if (db->RecordAt(i)->GetId() % 2 == 0) db->RecordAt(i)->SetDeleted(1);
  }
  db->SetDirty(0);
  ASSERT_EQ(db->PurgeDeleted(), rc::kOk);
  EXPECT_EQ(db->IsDirty(), 1);
  uint32_t count = 0;
  db->GetRecordCount(&count);
  // IDs 2 and 4 are purged, 1 and 3 remain; the iteration below must agree with the counter.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Records(db).size(), 2u);
  delete db;
}

// Every operation that empties or refills slots keeps lookups by ID and
// the choice of the lowest empty slot as a walk over the slots finds them.
TEST_F(DesktopDbTest, SlotChangesKeepLookupsAndTheLowestEmptySlot) {
  // The changes are lambdas without captures, so they convert to plain function pointers, and as
  // void functions they may use ASSERT.
  struct Case {
    const char* what;
    void (*change)(CDesktopDb* db);
  } const cases[] = {
      {"remove by ID", [](CDesktopDb* db) {
         CSyncRecord r;
         r.SetId(13);
         ASSERT_EQ(db->RemoveRecord(&r), rc::kOk);
       }},
      {"remove a new record by index", [](CDesktopDb* db) {
         CSyncRecord r;
         r.SetId(0);
         r.SetIndex(1);
         ASSERT_EQ(db->RemoveRecord(&r), rc::kOk);
       }},
      {"modify at an index, with a new ID", [](CDesktopDb* db) {
         CSyncRecord r;
         r.SetId(77);
         ASSERT_EQ(db->ModifyRecordAt(1, &r), rc::kOk);
       }},
      {"modify by ID", [](CDesktopDb* db) {
         CSyncRecord r;
         r.SetId(14);
         r.SetCategory(2);
         ASSERT_EQ(db->ModifyRecord(&r), rc::kOk);
       }},
      {"delete a category", [](CDesktopDb* db) {
         // A second argument of 0 deletes the records of the category, here slots 1, 3 and 5; with
         // 1 they would move to Unfiled.
         ASSERT_EQ(db->DeleteCategory(2, 0), rc::kOk);
       }},
      {"purge the deleted", [](CDesktopDb* db) {
         db->RecordAt(2)->SetDeleted(1);
         db->RecordAt(4)->SetDeleted(1);
         ASSERT_EQ(db->PurgeDeleted(), rc::kOk);
       }},
  };
  // IDs 11, 0, 13, 14, 0, 16; categories 1, 2, 1, 2, 1, 2.
  const uint32_t ids[] = {11, 0, 13, 14, 0, 16};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDesktopDb* db = Make(2);
    for (uint32_t i = 0; i < 6; ++i) {
      CSyncRecord r;
      r.SetId(ids[i]);
      r.SetCategory(1 + static_cast<int32_t>(i % 2));
      ASSERT_EQ(db->InsertRecord(&r), rc::kOk);
    }
    EXPECT_EQ(db->FindIndexById(0), 1);  // the index is built before the change
    c.change(db);
    // The insert first: a lookup that finds a slot changed unannounced
    // starts the index over, which would hide a wrong free-slot choice.
    int32_t empty = 0;
    while (db->RecordAt(static_cast<uint32_t>(empty)) != nullptr) ++empty;
    CSyncRecord fresh;
    fresh.SetId(90);
    ASSERT_EQ(db->InsertRecord(&fresh), rc::kOk);
    // Removing ID 13, for example, frees slot 2 and the new record goes there; deleting category 2
    // frees 1, 3 and 5 and it takes 1. The two modify cases free nothing, so it is appended at
    // slot 6.
    EXPECT_EQ(fresh.GetIndex(), empty);
    // Includes IDs that some cases have removed or never added; for those the walk ends with -1
    // and the lookup must say the same.
    for (uint32_t id : {0u, 11u, 13u, 14u, 16u, 77u, 90u}) {
      int32_t walked = -1;
      // Stops at the first match, so for a duplicate ID the lowest slot is the right answer: after
      // slot 1 is emptied, ID 0 is found in slot 4.
      for (uint32_t i = 0; i < db->high_water() && walked < 0; ++i) {
        if (db->RecordAt(i) != nullptr && db->RecordAt(i)->GetId() == id) {
          walked = static_cast<int32_t>(i);
        }
      }
      EXPECT_EQ(db->FindIndexById(id), walked) << "ID " << id;
    }
    delete db;
  }
}

TEST_F(DesktopDbTest, CategoryOperations) {
  CDesktopDb* db = Make(2);
  for (uint32_t id = 1; id <= 4; ++id) {
    CSyncRecord r;
    r.SetId(id);
    r.SetCategory(id <= 2 ? 3 : 1);
    ASSERT_EQ(db->InsertRecord(&r), rc::kOk);
  }
  // Valid category indexes are 0 to 15. A bad source or target is refused before a record is
  // touched, as the check of slot 0 below shows.
  EXPECT_EQ(db->DeleteCategory(16, 0), rc::kCategoryIndexTooLarge);
  EXPECT_EQ(db->DeleteCategory(-1, 1), rc::kCategoryIndexTooLarge);
  EXPECT_EQ(db->MoveCategory(3, 16), rc::kCategoryIndexTooLarge);
  EXPECT_EQ(db->RecordAt(0)->GetCategory(), 3);

  ASSERT_EQ(db->DeleteCategory(3, 1), rc::kOk);  // moved to Unfiled
  EXPECT_EQ(db->RecordAt(0)->GetCategory(), 0);
  // IsModified answers with 4 rather than 1, so its result should be tested against zero.
  EXPECT_EQ(db->RecordAt(0)->IsModified(), 4);
  ASSERT_EQ(db->DeleteCategory(1, 0), rc::kOk);  // deleted
  uint32_t count = 0;
  db->GetRecordCount(&count);
  // IDs 1 and 2 survive, both in category 0 after the move above.
  EXPECT_EQ(count, 2u);

  int32_t table[16];
  for (int32_t& t : table) t = -1;
  // The table is indexed by the old category and holds the new one. Both remaining records are in
  // category 0, so entry 0 decides alone and they become 5.
  table[0] = 5;
  EXPECT_EQ(db->RemapCategories(nullptr), rc::kNullArgument);
  ASSERT_EQ(db->RemapCategories(table), rc::kOk);
  EXPECT_EQ(db->RecordAt(0)->GetCategory(), 5);
  delete db;
}

TEST_F(DesktopDbTest, IterationSteps) {
  CDesktopDb* db = Make(2);
  const int32_t categories[] = {1, 2, 1, 2};
  const int32_t flags[] = {0, kRecModified, kRecModified, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    CSyncRecord r;
    r.SetId(i + 1);
    r.SetCategory(categories[i]);
    ASSERT_EQ(db->InsertRecord(&r), rc::kOk);
    // Set on the store's own record after the insert, so the iteration sees exactly these flags.
    db->RecordAt(i)->SetStatusFlags(flags[i]);
  }
  CSyncRecord r;
  // The First call runs while the argument is evaluated; it fills r and selects the filter, which
  // the NextRecord calls in the loop then continue.
  auto collect = [&](int32_t first) {
    std::vector<uint32_t> ids;
    for (int32_t rc = first; rc == rc::kOk; rc = db->NextRecord(&r)) {
      ids.push_back(r.GetId());
    }
    return ids;
  };
  EXPECT_EQ(collect(db->FirstRecord(&r)).size(), 4u);
  EXPECT_EQ(collect(db->FirstModified(&r)).size(), 2u);
  EXPECT_EQ(collect(db->FirstInCategory(2, &r)).size(), 2u);
  std::vector<uint32_t> modified_in_1 = collect(db->FirstModifiedInCategory(1, &r));
  // IDs 2 and 3 are modified and IDs 1 and 3 are in category 1, so just 3 meets both conditions.
  EXPECT_EQ(modified_in_1, std::vector<uint32_t>{3});
  EXPECT_EQ(collect(db->FirstMarked(&r)).size(), 0u);
  delete db;
}

TEST_F(DesktopDbTest, SlowSyncMarksLoadedRecordsUntilRead) {
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
  CDesktopDb* db = Make(1);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->Load(), rc::kOk);
  // Loading in mode 1 puts a work mark on each record; what is still marked later has not been
  // looked up.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(db->RecordAt(i)->HasWorkMark(), 1);
  CSyncRecord r;
  ASSERT_EQ(db->ReadById(100, &r, 0), rc::kOk);
  // Reading a copy by ID clears the mark on the stored record, which removes it from the marked
  // iteration below.
  EXPECT_EQ(db->RecordAt(0)->HasWorkMark(), 0);
  std::vector<uint32_t> marked;
  for (int32_t rc = db->FirstMarked(&r); rc == rc::kOk; rc = db->NextRecord(&r)) {
    marked.push_back(r.GetId());
  }
  EXPECT_EQ(marked, (std::vector<uint32_t>{200, 0}));
  delete db;
}

TEST_F(DesktopDbTest, ApplicationInformation) {
  CDesktopDb* db = Make(2);
  // Without a block.
  GeneralInfoRecord info = {};
  // A missing block has a code of its own, so it cannot be confused with an empty one.
  EXPECT_EQ(db->GetAppInfo(&info), rc::kNoAppInfoBlock);
  EXPECT_EQ(db->GetSortInfo(&info), rc::kNoSortInfoBlock);
  EXPECT_EQ(db->HasExtraAppInfo(), 0);
  EXPECT_EQ(db->GetExtraAppInfoSize(), 0);

  // Length 0 with categories leaves exactly the category area.
  db->SetDirty(0);
  // A null pointer is accepted because the length is 0; with length 3 it is refused further down.
  // The call creates the block that did not exist before.
  ASSERT_EQ(db->SetExtraAppInfo(0, nullptr), rc::kOk);
  EXPECT_EQ(recfile::Get32(db->app_info() + recfile::kBlkUsed), 276u);
  EXPECT_EQ(db->HasExtraAppInfo(), 0);
  EXPECT_EQ(db->IsDirty(), 1);

  uint8_t small[10];
  info.capacity = sizeof small;
  info.data = small;
  EXPECT_EQ(db->GetAppInfo(&info), rc::kBufferTooSmall);
  // On a buffer that is too small, data_length returns the size needed, so the caller can allocate
  // and ask again.
  EXPECT_EQ(info.data_length, 276);

  db->SetDirty(0);
  const uint8_t extra[] = {9, 8, 7};
  ASSERT_EQ(db->SetExtraAppInfo(3, extra), rc::kOk);
  EXPECT_EQ(db->IsDirty(), 1);
  EXPECT_EQ(db->HasExtraAppInfo(), 1);
  uint8_t out[8] = {};
  // size is the capacity on the way in and the real length on the way out, also when the buffer is
  // too small: 2 goes in, 3 comes back.
  uint32_t size = 2;
  EXPECT_EQ(db->GetExtraAppInfo(out, &size), rc::kBufferTooSmall);
  EXPECT_EQ(size, 3u);
  size = sizeof out;
  ASSERT_EQ(db->GetExtraAppInfo(out, &size), rc::kOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(extra, extra + 3));
  EXPECT_EQ(db->SetExtraAppInfo(3, nullptr), rc::kNullArgument);
  // The refused call keeps what was stored.
  size = sizeof out;
  ASSERT_EQ(db->GetExtraAppInfo(out, &size), rc::kOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(extra, extra + 3));
  delete db;
}

// A manager whose category table the test hands over.
class TableDb : public CDesktopDb {
 public:
  using CDesktopDb::CDesktopDb;
  // Takes over a table made with new and frees the one held before; the test may go on using its
  // pointer but must not delete it.
  void Give(CCategoryTable* table) {
    delete categories_;
    categories_ = table;
  }
};

TEST(DesktopDbBlocks, ChangedCategoriesWithoutABlockMakeA332ByteOne) {
  TableDb db(nullptr, 3, "MemoDB", "Memo.dat", nullptr, 0);
  CCategoryTable* table = new CCategoryTable;
  CPCategory work;
  work.SetCategoryIndex(1);
  work.SetUniqueId(5);
  ASSERT_EQ(work.SetName("Work"), rc::kOk);
  ASSERT_EQ(table->AddCategory(&work), rc::kOk);
  db.Give(table);
  // The dirty flag is cleared so that the check at the end can be put down to CategoriesToAppInfo.
  db.SetDirty(0);
  ASSERT_EQ(db.CategoriesToAppInfo(), rc::kOk);
  const uint8_t* block = db.app_info();
  ASSERT_NE(block, nullptr);
  // 56 bytes of head and 276 bytes of category area.
  EXPECT_EQ(recfile::Get32(block + recfile::kBlkSize), 332u);
  EXPECT_EQ(recfile::Get16(block + recfile::kBlkTag), 0x1002);
  EXPECT_EQ(recfile::Get32(block + recfile::kBlkDataOffset), 56u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block + recfile::kBlkName),
               "MemoDB");
  EXPECT_EQ(recfile::Get32(block + recfile::kBlkCapacity), 276u);
  // The used length was 0, so it becomes what the table wrote.
  EXPECT_EQ(recfile::Get32(block + recfile::kBlkUsed), 276u);
  EXPECT_EQ(recfile::Get32(block + recfile::kBlkExtra), 0u);
  // The name of category 1 starts one 16-byte slot after the 2 leading bytes of the area, and its
  // ID is byte 1 of the list at 258.
  EXPECT_STREQ(reinterpret_cast<const char*>(block + 56 + 2 + 16), "Work");
  EXPECT_EQ(block[56 + 258 + 1], 5);
  EXPECT_EQ(db.IsDirty(), 1);

  // Without changes in the table nothing happens.
  table->SetHasChanges(0);
  db.SetDirty(0);
  ASSERT_EQ(db.CategoriesToAppInfo(), rc::kOk);
  EXPECT_EQ(db.IsDirty(), 0);
}

// Runs with flags 3, where the first 276 data bytes are a category area to be kept, and with flags
// 2, where there is no such area and growing the block keeps no data bytes.
TEST(DesktopDbBlocks, ReserveAppInfoKeepsTheHeadAndTheCategoryArea) {
  for (int32_t flags : {3, 2}) {
    CDesktopDb db(nullptr, flags, "MemoDB", "Memo.dat", nullptr, 0);
    const uint32_t area = flags == 3 ? 276 : 0;
    // No block yet: a zeroed one of the size asked for.
    ASSERT_EQ(db.ReserveAppInfo(10, 0), rc::kOk);
    ASSERT_NE(db.app_info(), nullptr);
    EXPECT_EQ(recfile::Get32(db.app_info() + recfile::kBlkSize), 66u);
    EXPECT_EQ(recfile::Get32(db.app_info() + recfile::kBlkCapacity), 10u);
    EXPECT_EQ(recfile::Get32(db.app_info() + recfile::kBlkDataOffset), 56u);
    EXPECT_EQ(recfile::Get16(db.app_info() + recfile::kBlkTag), 0x1002);
    // Reserving room does not count as storing data: the capacity is 10 but the used length stays
    // 0.
    EXPECT_EQ(recfile::Get32(db.app_info() + recfile::kBlkUsed), 0u);

    uint8_t data[300];
    // The values start at 1, so kept bytes differ from zeroed ones, apart from index 255, where
    // the value wraps to 0.
    for (uint32_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i + 1);
    GeneralInfoRecord info = {};
    std::strcpy(info.name, "App");
    info.data_length = sizeof data;
    info.data = data;
    info.extra = 7;
    ASSERT_EQ(db.SetAppInfo(&info), rc::kOk);

    // Large enough already: the same block stays.
    const uint8_t* before = db.app_info();
    ASSERT_EQ(db.ReserveAppInfo(300, 0), rc::kOk);
    // Comparing pointers proves that a sufficient block is not reallocated.
    EXPECT_EQ(db.app_info(), before) << flags;

    ASSERT_EQ(db.ReserveAppInfo(400, 0), rc::kOk);
    // Fetched again, because growing the block may move it and make the earlier pointer invalid.
    const uint8_t* block = db.app_info();
    EXPECT_EQ(recfile::Get32(block + recfile::kBlkSize), 456u) << flags;
    EXPECT_EQ(recfile::Get32(block + recfile::kBlkCapacity), 400u) << flags;
    EXPECT_EQ(recfile::Get16(block + recfile::kBlkTag), 0x1002) << flags;
    EXPECT_STREQ(reinterpret_cast<const char*>(block + recfile::kBlkName), "App");
    // The head is carried over unchanged, so the used length remains 300 even where the data
    // behind it has been zeroed.
    EXPECT_EQ(recfile::Get32(block + recfile::kBlkUsed), 300u) << flags;
    EXPECT_EQ(recfile::Get32(block + recfile::kBlkExtra), 7u) << flags;
    // The category area is kept when the manager has categories; the rest
    // of the data area starts zeroed.
    for (uint32_t i = 0; i < 400; ++i) {
      // With flags 3, byte 275 keeps its value of 20 and byte 276 is 0; with flags 2 the area is 0
      // bytes long and all 400 are zero.
      const uint8_t expected = i < area ? data[i] : 0;
      ASSERT_EQ(block[56 + i], expected) << "flags " << flags << " byte " << i;
    }
  }
}

TEST_F(DesktopDbTest, CategoriesTravelThroughTheAppBlock) {
  ASSERT_TRUE(WriteAll(FilePath(), SampleFile(false)));
  CDesktopDb* db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  // Called right after Open, without a Load: the categories can be fetched on their own.
  ASSERT_EQ(db->LoadCategories(), rc::kOk);
  CCategoryTable* table = db->GetCategoryTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetCount(), 3);
  ASSERT_EQ(table->RenameAt(2, "Home"), rc::kOk);
  // Marks the table as changed, because CategoriesToAppInfo does nothing for a table without
  // changes.
  table->SetHasChanges(1);
  ASSERT_EQ(db->SaveCategories(), rc::kOk);
  // SaveCategories must come first, so that the renamed category is part of what this Save writes.
  ASSERT_EQ(db->Save(), rc::kOk);
  delete db;

  db = Make(0);
  ASSERT_EQ(db->Open(), rc::kOk);
  ASSERT_EQ(db->LoadCategories(), rc::kOk);
  ASSERT_NE(db->GetCategoryTable(), nullptr);
  CPCategory* home = db->GetCategoryTable()->GetAt(2);
  ASSERT_NE(home, nullptr);
  EXPECT_STREQ(home->GetNameText(), "Home");
  // The application information after the category area is kept.
  EXPECT_EQ(db->GetExtraAppInfoSize(), 4);
  delete db;
}

TEST_F(DesktopDbTest, ByteHelpers) {
  CDesktopDb db(nullptr, 3, nullptr, nullptr, nullptr, 0);
  uint8_t byte = 0;
  // Reading 0 bytes succeeds even without an open file; asking for a single byte then fails.
  EXPECT_EQ(db.ReadExact(&byte, 0), rc::kOk);
  EXPECT_EQ(db.ReadExact(&byte, 1), rc::kReadFailed);  // no file
  uint32_t d = 0x11223344;
  db.SwapDWord(&d);
  EXPECT_EQ(d, 0x44332211u);
  uint16_t w = 0x1122;
  db.SwapWord(&w);
  EXPECT_EQ(w, 0x2211);

  char target[32];
  // Both counts include the terminator: "a\r\nb" shrinks to three characters plus one, and "abc"
  // gives 4 as well.
  EXPECT_EQ(db.StripCarriageReturns(target, "a\r\nb", 4), 4);
  EXPECT_STREQ(target, "a\nb");
  EXPECT_EQ(db.StripCarriageReturns(target, "abc", 3), 4);
  EXPECT_EQ(db.ExpandNewlines("a\nb", target, 3), rc::kOk);
  EXPECT_STREQ(target, "a\r\nb");
  EXPECT_EQ(db.ExpandNewlines("a\nb", nullptr, 3), rc::kNullArgument);
  // The last argument is the room in the target including the terminator, and the result leaves
  // the terminator out. "a\r\nb" takes 4 of the 5 bytes; the second line break no longer fits and
  // is dropped whole, not split after its carriage return.
  EXPECT_EQ(db.ExpandNewlinesBounded("a\nb\nc", target, 5, 5), 4);
  EXPECT_STREQ(target, "a\r\nb");
  EXPECT_EQ(db.ExpandNewlinesBounded("abcdef", target, 6, 4), 3);
  EXPECT_STREQ(target, "abc");
}

TEST_F(DesktopDbTest, CountedStringsRoundTrip) {
  // Written through a subclass's StoreFile; read back with the readers.
  class Writer : public CDesktopDb {
   public:
    using CDesktopDb::CDesktopDb;
    // Save calls this override for the file contents. If BeginStore fails there is nothing to
    // finish; otherwise FinishStore receives the result of the writes, whether good or bad.
    int32_t StoreFile() override {
      int32_t result = BeginStore();
      if (result != rc::kOk) return result;
      result = WriteCountedString("short");
      if (result == rc::kOk) result = WriteCountedString(long_.c_str());
      // A null string is written like an empty one, as a single count byte of 0.
      if (result == rc::kOk) result = WriteCountedString(nullptr);
      if (result == rc::kOk) result = WriteTag5String("t", 77);
      return FinishStore(result);
    }
    // 300 characters do not fit a one-byte count and so force the long form.
    std::string long_ = std::string(300, 'x');
  };
  Writer* w = new Writer(nullptr, 3, "X", "Memo.dat", dir_.path().c_str(), 2);
  ASSERT_EQ(w->Open(), rc::kOk);
  ASSERT_EQ(w->Save(), rc::kOk);
  delete w;
  Bytes file = ReadAll(FilePath());
  // "short" takes 1 + 5 bytes, the long string 3 + 300, the null string 1, and the tagged string
  // two 4-byte words and 1 + 1 for "t".
  ASSERT_EQ(file.size(), 1u + 5 + 3 + 300 + 1 + 8 + 1 + 1);
  EXPECT_EQ(file[0], 5);
  // A length of 255 in the count byte announces a 16-bit length, low byte first: 300 is 0x012C,
  // stored as 0x2C and 0x01.
  EXPECT_EQ(file[6], 255);
  EXPECT_EQ(file[7], 300 & 0xFF);
  EXPECT_EQ(file[8], 300 >> 8);

  CDesktopDb* r = Make(0);
  ASSERT_EQ(r->Open(), rc::kOk);
  char buffer[512];
  uint32_t capacity = 5;  // no room for the terminator
  EXPECT_EQ(r->ReadCountedString(buffer, &capacity), rc::kBufferTooSmall);
  // On failure the capacity returns the room needed, five characters and the terminator. On
  // success, as further down, it returns the length without the terminator.
  EXPECT_EQ(capacity, 6u);
  delete r;
  // A new manager starts reading at the beginning of the file again, after the refused read above.
  r = Make(0);
  ASSERT_EQ(r->Open(), rc::kOk);
  capacity = sizeof buffer;
  ASSERT_EQ(r->ReadCountedString(buffer, &capacity), rc::kOk);
  EXPECT_STREQ(buffer, "short");
  capacity = sizeof buffer;
  ASSERT_EQ(r->ReadCountedString(buffer, &capacity), rc::kOk);
  EXPECT_EQ(capacity, 300u);
  EXPECT_EQ(std::string(buffer), std::string(300, 'x'));
  capacity = sizeof buffer;
  ASSERT_EQ(r->ReadCountedString(buffer, &capacity), rc::kOk);
  EXPECT_EQ(capacity, 0u);
  uint32_t tag = 0, value = 0;
  // The tagged string starts with the word 5, followed by the value; the counted "t" behind them
  // is left unread.
  ASSERT_EQ(r->ReadDWord(&tag), rc::kOk);
  ASSERT_EQ(r->ReadDWord(&value), rc::kOk);
  EXPECT_EQ(tag, 5u);
  EXPECT_EQ(value, 77u);
  delete r;
}

}  // namespace
