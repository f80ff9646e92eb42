// Interop with palm-pdb, an independent implementation of the format: the
// values here are those of tests/palm-pdb/interop_common.js.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "host/handheld/big_endian.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/handheld/pdb_format.h"

namespace hh {
namespace {

std::string InteropDir() {
  const char* dir = std::getenv("VV_INTEROP_DIR");
  return dir != nullptr ? dir : "";
}

std::string CategoryName(const std::vector<uint8_t>& block, int index) {
  const char* name = reinterpret_cast<const char*>(block.data() + 2 + 16 * index);
  return std::string(name, strnlen(name, 16));
}

TEST(PalmPdbInterop, ReadsWhatPalmPdbWrote) {
  const std::string dir = InteropDir();
  if (dir.empty() || !std::filesystem::exists(dir + "/Interop.pdb")) {
    GTEST_SKIP() << "node is not installed: no database written by palm-pdb "
                    "to read (tests/palm-pdb/write_input.js)";
  }
  CHandheldFolder folder(platform::Env::Current(), dir);
  FolderEntry entry;
  std::string error;
  ASSERT_EQ(kOk, folder.Find("Interop Cards", &entry, &error)) << error;
  CPalmDatabase db;
  ASSERT_EQ(kOk, folder.Load(entry.file_name, &db, &error)) << error;

  EXPECT_EQ("DATA", FourCcText(db.type));
  EXPECT_EQ("VvEd", FourCcText(db.creator));
  EXPECT_EQ(0x000C, db.attributes);  // backup, application block dirty
  EXPECT_EQ(3, db.version);
  EXPECT_EQ(3786825600u, db.creation_date);
  EXPECT_EQ(3786912000u, db.modification_date);
  EXPECT_EQ(3786998400u, db.backup_date);
  EXPECT_EQ(7u, db.modification_number);
  EXPECT_EQ(0x1000u, db.unique_id_seed);

  ASSERT_TRUE(db.has_app_info);
  ASSERT_EQ(276u + 4, db.app_info.size());
  EXPECT_EQ(0x0006, Get16(db.app_info.data()));  // categories 1 and 2 renamed
  EXPECT_EQ("Unfiled", CategoryName(db.app_info, 0));
  EXPECT_EQ("Verbs", CategoryName(db.app_info, 1));
  EXPECT_EQ("Nouns", CategoryName(db.app_info, 2));
  EXPECT_EQ("", CategoryName(db.app_info, 3));
  EXPECT_EQ(0, db.app_info[258]);
  EXPECT_EQ(17, db.app_info[259]);
  EXPECT_EQ(18, db.app_info[260]);
  EXPECT_EQ(18, db.app_info[274]);  // last unique ID
  EXPECT_EQ(std::vector<uint8_t>({0xCA, 0xFE, 0x00, 0x01}),
            std::vector<uint8_t>(db.app_info.begin() + 276, db.app_info.end()));
  ASSERT_TRUE(db.has_sort_info);
  EXPECT_EQ(std::vector<uint8_t>({'s', 'o', 'r', 't'}), db.sort_info);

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
  ASSERT_EQ(std::size(kWant), db.records.size());
  for (size_t i = 0; i < db.records.size(); ++i) {
    const PalmRecord& r = db.records[i];
    EXPECT_EQ(kWant[i].id, r.id) << i;
    EXPECT_EQ(kWant[i].attributes, r.attributes) << i;
    EXPECT_EQ(kWant[i].category, r.category) << i;
    EXPECT_EQ(kWant[i].data, std::string(r.data.begin(), r.data.end())) << i;
  }
}

// Written for tests/palm-pdb/check_output.js, which CTest runs next.
TEST(PalmPdbInterop, WritesWhatPalmPdbReads) {
  const std::string dir = InteropDir();
  if (dir.empty()) GTEST_SKIP() << "VV_INTEROP_DIR is not set";
  std::filesystem::create_directories(dir);

  CPalmDatabase db;
  db.name = "Written By Handheld";
  ASSERT_TRUE(FourCcFromText("Vcab", &db.type));
  ASSERT_TRUE(FourCcFromText("VvEd", &db.creator));
  db.attributes = 0x0008;
  db.version = 2;
  db.creation_date = 3786825600u;
  db.modification_date = 3786912000u;
  db.backup_date = 0;
  db.modification_number = 42;
  db.unique_id_seed = 0x2000;
  db.has_app_info = true;
  db.app_info.assign(276, 0);
  Put16(db.app_info.data(), 0x0002);
  const char* names[] = {"Unfiled", "Ideas"};
  for (int i = 0; i < 2; ++i) {
    std::copy(names[i], names[i] + strlen(names[i]),
              db.app_info.begin() + 2 + 16 * i);
  }
  db.app_info[258] = 0;
  db.app_info[259] = 5;
  db.app_info[274] = 5;
  for (char c : std::string("tail")) db.app_info.push_back(static_cast<uint8_t>(c));
  auto bytes = [](const char* text) {
    return std::vector<uint8_t>(text, text + strlen(text));
  };
  db.records.push_back({0x000201, kAttrModified, 1, bytes("one")});
  db.records.push_back({0x000202, kAttrPrivate, 14, bytes("two two")});
  db.records.push_back({0x000203, kAttrDeleted | kAttrArchived, 0, bytes("three")});
  db.records.push_back({0x000204, 0, 0, {}});

  CHandheldFolder folder(platform::Env::Current(), dir);
  std::string error;
  ASSERT_EQ(kOk, folder.Store(db, "Written.pdb", &error)) << error;
}

}  // namespace
}  // namespace hh
