// Interop with palm-pdb, an independent implementation of the format: the
// values here are those of tests/palm-pdb/interop_common.js.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "host/handheld/big_endian.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/handheld/pdb_format.h"
#include "host/sync/sync_host.h"

namespace hh {
namespace {

std::string InteropDir() {
  const char* dir = std::getenv("VV_INTEROP_DIR");
  // An unset variable becomes an empty string, which the tests take as a reason to skip.
  return dir != nullptr ? dir : "";
}

// The database tests/palm-pdb/write_input.js writes before these run.
bool HasPalmPdbInput(const std::string& dir) {
  // The empty check comes first; without it the path would be "/Interop.pdb" at the root of the
  // file system.
  return !dir.empty() && std::filesystem::exists(dir + "/Interop.pdb");
}
constexpr char kNoPalmPdbInput[] =
    "node is not installed: no database written by palm-pdb to read "
    "(tests/palm-pdb/write_input.js)";

// Names start after the 16-bit mask of renamed categories and take 16 bytes each, so index 1
// begins at byte 18. strnlen stops at 16, so a name that fills its field needs no terminator. The
// block must reach the end of the field asked for.
std::string CategoryName(const std::vector<uint8_t>& block, int index) {
  const char* name = reinterpret_cast<const char*>(block.data() + 2 + 16 * index);
  return std::string(name, strnlen(name, 16));
}

TEST(PalmPdbInterop, ReadsWhatPalmPdbWrote) {
  const std::string dir = InteropDir();
  if (!HasPalmPdbInput(dir)) GTEST_SKIP() << kNoPalmPdbInput;
  CHandheldFolder folder(platform::Env::Current(), dir);
  FolderEntry entry;
  std::string error;
  // The lookup goes by the name inside the database, which differs from the file name; Load then
  // needs the file name from the entry.
  ASSERT_EQ(kOk, folder.Find("Interop Cards", &entry, &error)) << error;
  CPalmDatabase db;
  ASSERT_EQ(kOk, folder.Load(entry.file_name, &db, &error)) << error;

  EXPECT_EQ("DATA", FourCcText(db.type));
  EXPECT_EQ("VvEd", FourCcText(db.creator));
  EXPECT_EQ(0x000C, db.attributes);  // backup, application block dirty
  EXPECT_EQ(3, db.version);
  // The three dates lie 86400 seconds apart, so fields read in the wrong order would show.
  EXPECT_EQ(3786825600u, db.creation_date);
  EXPECT_EQ(3786912000u, db.modification_date);
  EXPECT_EQ(3786998400u, db.backup_date);
  EXPECT_EQ(7u, db.modification_number);
  // Decode keeps the stored seed although the ID 0xABCDEF below is larger; SeedAbove raises a seed
  // only when a database is encoded.
  EXPECT_EQ(0x1000u, db.unique_id_seed);

  ASSERT_TRUE(db.has_app_info);
  // A 2-byte mask, 16 names of 16 bytes, 16 category IDs, the last unique ID and one more byte
  // make 276; four bytes of extra data follow.
  ASSERT_EQ(276u + 4, db.app_info.size());
  EXPECT_EQ(0x0006, Get16(db.app_info.data()));  // categories 1 and 2 renamed
  EXPECT_EQ("Unfiled", CategoryName(db.app_info, 0));
  EXPECT_EQ("Verbs", CategoryName(db.app_info, 1));
  EXPECT_EQ("Nouns", CategoryName(db.app_info, 2));
  EXPECT_EQ("", CategoryName(db.app_info, 3));
  // Category IDs are single bytes from 258 on, so category 1 has its ID at 259.
  EXPECT_EQ(0, db.app_info[258]);
  EXPECT_EQ(17, db.app_info[259]);
  EXPECT_EQ(18, db.app_info[260]);
  EXPECT_EQ(18, db.app_info[274]);  // last unique ID
  // The bytes after the category part must come through unchanged.
  EXPECT_EQ(std::vector<uint8_t>({0xCA, 0xFE, 0x00, 0x01}),
            std::vector<uint8_t>(db.app_info.begin() + 276, db.app_info.end()));
  ASSERT_TRUE(db.has_sort_info);
  EXPECT_EQ(std::vector<uint8_t>({'s', 'o', 'r', 't'}), db.sort_info);

  // The cases cover both meanings of the low four bits in a file. Record 0x000102 is stored as
  // 0x1F, private with category 15, where bit 0x08 belongs to the category. Record 0x000103 is
  // stored as 0x88, where the same bit means archived because the record is deleted.
  struct Want {
    uint32_t id;
    uint8_t attributes;
    uint8_t category;
    const char* data;
  } const kWant[] = {
      {0x000101, kAttrModified, 1, "alpha"},
      {0x000102, kAttrPrivate, 15, "bravo bravo"},
      {0x000103, kAttrDeleted | kAttrArchived, 0, "charlie"},
      {0xABCDEF, 0, 0, ""},
      {0x000105, kAttrDeleted | kAttrModified, 0, "delta"},
      {0x000106, kAttrModified | kAttrPrivate, 2, "echo"},
  };
  // Stops the test on a wrong count, since the loop indexes kWant by record.
  ASSERT_EQ(std::size(kWant), db.records.size());
  for (size_t i = 0; i < db.records.size(); ++i) {
    const PalmRecord& r = db.records[i];
    EXPECT_EQ(kWant[i].id, r.id) << i;
    EXPECT_EQ(kWant[i].attributes, r.attributes) << i;
    EXPECT_EQ(kWant[i].category, r.category) << i;
    // The string is built from the full data size, so a stray byte at the end fails the
    // comparison.
    EXPECT_EQ(kWant[i].data, std::string(r.data.begin(), r.data.end())) << i;
  }
}

// Written for tests/palm-pdb/check_output.js, which CTest runs next.
TEST(PalmPdbInterop, WritesWhatPalmPdbReads) {
  const std::string dir = InteropDir();
  if (dir.empty()) GTEST_SKIP() << "VV_INTEROP_DIR is not set";
  // The directory may not exist yet, as this test does not depend on the input database.
  std::filesystem::create_directories(dir);

  CPalmDatabase db;
  db.name = "Written By Handheld";
  ASSERT_TRUE(FourCcFromText("Vcab", &db.type));
  ASSERT_TRUE(FourCcFromText("VvEd", &db.creator));
  // Bit 0x0001 stays clear, so the codec writes `records` and not `resources`.
  db.attributes = 0x0008;
  db.version = 2;
  db.creation_date = 3786825600u;
  db.modification_date = 3786912000u;
  db.backup_date = 0;
  db.modification_number = 42;
  // Above the largest record ID, 0x000204, so SeedAbove leaves it as it is.
  db.unique_id_seed = 0x2000;
  db.has_app_info = true;
  db.app_info.assign(276, 0);
  // Bit 1 marks category 1 as renamed, matching the second name below.
  Put16(db.app_info.data(), 0x0002);
  const char* names[] = {"Unfiled", "Ideas"};
  for (int i = 0; i < 2; ++i) {
    // Copies no terminator: the zeros from assign end each name. "Ideas" goes to bytes 18 to 22.
    std::copy(names[i], names[i] + strlen(names[i]),
              db.app_info.begin() + 2 + 16 * i);
  }
  db.app_info[258] = 0;
  db.app_info[259] = 5;
  db.app_info[274] = 5;
  // Appended after byte 275, which makes the block 280 bytes long.
  for (char c : std::string("tail")) db.app_info.push_back(static_cast<uint8_t>(c));
  auto bytes = [](const char* text) {
    return std::vector<uint8_t>(text, text + strlen(text));
  };
  db.records.push_back({0x000201, kAttrModified, 1, bytes("one")});
  // Category 14 has bit 0x08 set, so the byte 0x1E must be read as private with category 14, not
  // as archived.
  db.records.push_back({0x000202, kAttrPrivate, 14, bytes("two two")});
  // Archived is paired with deleted because a file has no archive mark for a record that is
  // neither deleted nor busy.
  db.records.push_back({0x000203, kAttrDeleted | kAttrArchived, 0, bytes("three")});
  // An empty record at the end: its data offset equals the file size, which a reader has to
  // accept.
  db.records.push_back({0x000204, 0, 0, {}});

  CHandheldFolder folder(platform::Env::Current(), dir);
  std::string error;
  ASSERT_EQ(kOk, folder.Store(db, "Written.pdb", &error)) << error;
}

// The same database through the sync library's entries, as a conduit sees
// it: attributes in the raw byte, categories beside them.
TEST(PalmPdbInterop, SyncLibraryReadsWhatPalmPdbWrote) {
  const std::string dir = InteropDir();
  if (!HasPalmPdbInput(dir)) GTEST_SKIP() << kNoPalmPdbInput;
  // Attaching comes before the other sync calls, and the detach at the end pairs with it.
  ASSERT_EQ(0, SyncHostAttach(dir.c_str()));
  uint8_t handle = 0;
  ASSERT_EQ(0, SyncOpenDatabase("Interop Cards", 0, &handle, kOpenRead));
  uint16_t count = 0;
  ASSERT_EQ(0, SyncGetDBRecordCount(handle, &count));
  // The loop below runs to count and indexes kWant, so a wrong count has to end the test here.
  ASSERT_EQ(6, count);
  struct Want {
    uint32_t id;
    uint8_t attributes;
    int16_t category;
    const char* data;
  } const kWant[] = {
      {0x000101, kRawModified, 1, "alpha"},
      {0x000102, kRawPrivate, 15, "bravo bravo"},
      {0x000103, kRawDeleted | kRawArchived, 0, "charlie"},
      {0xABCDEF, 0, 0, ""},
      {0x000105, kRawDeleted | kRawModified, 0, "delta"},
      {0x000106, kRawModified | kRawPrivate, 2, "echo"},
  };
  // The longest record, "bravo bravo", has 11 bytes, so each fits.
  uint8_t buffer[64];
  for (uint16_t i = 0; i < count; ++i) {
    RawRecord raw;
    // Cleared in each pass, so a field that a read left unset could not keep the previous record's
    // value.
    std::memset(&raw, 0, sizeof(raw));
    raw.db_handle = handle;
    raw.index = i;
    raw.data = buffer;
    raw.capacity = sizeof(buffer);
    ASSERT_EQ(0, SyncReadByIndex(&raw)) << i;
    // The unary plus makes a temporary value. EXPECT_EQ takes references, and none should be bound
    // to the field itself.
    EXPECT_EQ(kWant[i].id, +raw.record_id) << i;
    EXPECT_EQ(kWant[i].attributes, raw.attributes) << i;
    EXPECT_EQ(kWant[i].category, raw.category) << i;
    EXPECT_EQ(kWant[i].data,
              std::string(reinterpret_cast<char*>(buffer), raw.data_size))
        << i;
  }
  std::vector<uint8_t> block(1024);
  GeneralInfoRecord info;
  std::memset(&info, 0, sizeof(info));
  info.data = block.data();
  info.capacity = static_cast<uint16_t>(block.size());
  ASSERT_EQ(0, SyncReadAppBlock(handle, &info));
  // 276 bytes of categories and the 4 extra bytes.
  EXPECT_EQ(280, info.data_length);
  EXPECT_EQ("Verbs", CategoryName(block, 1));
  // Reuses info and its buffer, so the category name has to be checked before this read.
  ASSERT_EQ(0, SyncReadDBSortInfoBlock(handle, &info));
  EXPECT_EQ(4, info.data_length);
  EXPECT_EQ(0, SyncCloseDatabase(handle));
  EXPECT_EQ(0, SyncHostDetach());
}

// Written through the sync library's entries, for check_output.js
// --from-sync: create, write records and the block, close.
TEST(PalmPdbInterop, SyncLibraryWritesWhatPalmPdbReads) {
  const std::string dir = InteropDir();
  if (dir.empty()) GTEST_SKIP() << "VV_INTEROP_DIR is not set";
  const std::string sync_dir = dir + "/sync";
  // Starts from an empty directory, so the file found at the end was written by this run.
  std::filesystem::remove_all(sync_dir);
  std::filesystem::create_directories(sync_dir);
  ASSERT_EQ(0, SyncHostAttach(sync_dir.c_str()));
  CreateDbRecord create;
  std::memset(&create, 0, sizeof(create));
  std::strcpy(create.name, "Written By Sync");
  // The record is packed: its fields are set by value, never through a
  // pointer to them.
  uint32_t creator = 0;
  uint32_t db_type = 0;
  ASSERT_TRUE(FourCcFromText("VvEd", &creator));
  ASSERT_TRUE(FourCcFromText("Vcab", &db_type));
  create.creator = creator;
  create.db_type = db_type;
  create.db_flags = 0x0008;
  create.version = 2;
  // Supplies the handle in create.db_handle that the writes and the close below use.
  ASSERT_EQ(0, SyncCreateDatabase(&create));
  struct Write {
    uint32_t id;
    uint8_t attributes;
    int16_t category;
    const char* data;
  } const kWrites[] = {
      {0x000201, kRawModified, 1, "one"},
      {0x000202, kRawPrivate, 14, "two two"},
      {0x000203, kRawDeleted | kRawArchived, 0, "three"},
      {0x000204, 0, 0, ""},
  };
  for (const Write& w : kWrites) {
    RawRecord raw;
    std::memset(&raw, 0, sizeof(raw));
    raw.db_handle = create.db_handle;
    raw.record_id = w.id;
    raw.attributes = w.attributes;
    raw.category = w.category;
    raw.data = reinterpret_cast<uint8_t*>(const_cast<char*>(w.data));
    // Leaves out the terminator; the last record therefore has size 0.
    raw.data_size = static_cast<uint32_t>(strlen(w.data));
    ASSERT_EQ(0, SyncWriteRecord(&raw));
    // The ID asked for must be kept, not replaced by a newly assigned one.
    EXPECT_EQ(w.id, +raw.record_id);
  }
  std::vector<uint8_t> block(276, 0);
  Put16(block.data(), 0x0002);
  std::memcpy(&block[2], "Unfiled", 7);
  std::memcpy(&block[18], "Ideas", 5);
  block[259] = 5;
  block[274] = 5;
  for (char c : std::string("tail")) block.push_back(static_cast<uint8_t>(c));
  GeneralInfoRecord info;
  std::memset(&info, 0, sizeof(info));
  // Taken after the last push_back, since growing the vector may move its bytes; the sizes below
  // are then 280 as well.
  info.data = block.data();
  info.capacity = static_cast<uint16_t>(block.size());
  info.data_length = static_cast<uint16_t>(block.size());
  ASSERT_EQ(0, SyncWriteAppBlock(create.db_handle, &info));
  // The database is closed before the library is detached, and only then is the file looked for
  // under the database's name.
  ASSERT_EQ(0, SyncCloseDatabase(create.db_handle));
  ASSERT_EQ(0, SyncHostDetach());
  EXPECT_TRUE(std::filesystem::exists(sync_dir + "/Written By Sync.pdb"));
}

}  // namespace
}  // namespace hh
