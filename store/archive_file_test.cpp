/*
 * Runs CArchiveFile against real files in temporary directories: how its path is formed, and what
 * Open does with an archive that is missing, held or unreadable. The round trips follow the order
 * the class needs: Open, SetDbInfo while the archive is new, AddRecord, then Save, which also
 * closes the file. A later object opens the same path to show what was stored.
 */
#include "store/archive_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/sync_record.h"
#include "store/store_test_util.h"
#include "support/result_codes.h"

namespace {

using storetest::Bytes;
using storetest::TempDir;

std::string Sep() { return std::string(1, platform::PathSeparator()); }

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that returns
// a value.
CSyncRecord Rec(uint32_t id, const std::string& data) {
  CSyncRecord r;
  r.SetId(id);
  EXPECT_EQ(r.SetData(static_cast<uint32_t>(data.size()),
                      reinterpret_cast<const uint8_t*>(data.data())),
            rc::kOk);
  return r;
}

std::vector<uint32_t> Ids(CDesktopDb* db) {
  std::vector<uint32_t> ids;
  CSyncRecord r;
  // The variable rc does not hide the namespace rc here, since a name before :: is looked up among
  // namespaces and types only.
  for (int32_t rc = db->FirstRecord(&r); rc == rc::kOk; rc = db->NextRecord(&r)) {
    ids.push_back(r.GetId());
  }
  return ids;
}

// Only the last dot of the file name starts an extension, so Memo.a.b becomes Memo.a.ARC, while a
// dot in the directory (D.old) is left alone. A null name falls back to GenericDB.
TEST(ArchiveFile, PathGetsTheArcExtension) {
  const std::string s = Sep();
  const std::string dotted_dir = "D.old";
  struct Case {
    const char* name;
    const char* directory;
    std::string expected;
  } const cases[] = {
      {"Memo", "D", "D" + s + "Memo.ARC"},
      {"Memo.dat", "D", "D" + s + "Memo.ARC"},
      {"Memo.a.b", "D", "D" + s + "Memo.a.ARC"},
      {"Memo", dotted_dir.c_str(), "D.old" + s + "Memo.ARC"},
      {nullptr, "D", "D" + s + "GenericDB.ARC"},
  };
  for (const Case& c : cases) {
    CArchiveFile archive(nullptr, 3, "MemoDB", c.name, c.directory);
    EXPECT_EQ(std::string(archive.path()), c.expected);
    EXPECT_EQ(archive.sync_mode(), 0);
  }
}

TEST(ArchiveFile, ExtensionThatNoLongerFitsInvalidatesThePath) {
  const std::string name(251, 'a');  // "D/" + 251 + ".ARC" = 257 bytes
  // The name gives 2 + 251 = 253 bytes before the extension adds four. Open has to refuse the path
  // rather than use a shortened one.
  CArchiveFile archive(nullptr, 3, "X", name.c_str(), "D");
  EXPECT_FALSE(archive.path_valid());
  EXPECT_EQ(archive.Open(), rc::kOpenFailed);
}

TEST(ArchiveFile, MissingArchiveOpensEmptyAndSaveCreatesIt) {
  TempDir dir("archive_missing");
  CArchiveFile* archive =
      new CArchiveFile(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
  ASSERT_EQ(archive->Open(), rc::kOk);
  EXPECT_TRUE(Ids(archive).empty());
  // Open has already marked the missing archive as loaded, so this Load returns at once without
  // looking for a file.
  EXPECT_EQ(archive->Load(), rc::kOk);
  ASSERT_EQ(archive->SetDbInfo("MemoDB", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
  CSyncRecord r = Rec(1, "first");
  ASSERT_EQ(archive->AddRecord(&r), rc::kOk);
  ASSERT_EQ(archive->Save(), rc::kOk);
  EXPECT_FALSE(archive->is_open());
  delete archive;
  // The exact list also shows that saving leaves no temporary file behind.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Memo.ARC"});
}

TEST(ArchiveFile, NewRecordsFollowTheOldOnes) {
  TempDir dir("archive_append");
  for (uint32_t round = 1; round <= 3; ++round) {
    CArchiveFile* archive =
        new CArchiveFile(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
    ASSERT_EQ(archive->Open(), rc::kOk);
    // Only the new archive is given its database information; rounds 2 and 3 work with what Open
    // read back.
    if (round == 1) {
      ASSERT_EQ(archive->SetDbInfo("MemoDB", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
    }
    CSyncRecord r = Rec(round * 10, "data");
    r.SetArchived(1);
    ASSERT_EQ(archive->AddRecord(&r), rc::kOk);
    ASSERT_EQ(archive->Save(), rc::kOk);
    delete archive;
  }
  CArchiveFile archive(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
  ASSERT_EQ(archive.Open(), rc::kOk);
  // Round 1 stores 10, round 2 reads it and adds 20, round 3 adds 30 after both.
  EXPECT_EQ(Ids(&archive), (std::vector<uint32_t>{10, 20, 30}));
}

TEST(ArchiveFile, HeldArchiveIsNotTakenForMissing) {
  TempDir dir("archive_held");
  {
    CArchiveFile first(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
    ASSERT_EQ(first.Open(), rc::kOk);
    ASSERT_EQ(first.SetDbInfo("MemoDB", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
    CSyncRecord r = Rec(7, "keep me");
    ASSERT_EQ(first.AddRecord(&r), rc::kOk);
    ASSERT_EQ(first.Save(), rc::kOk);
  }
  const Bytes before = storetest::ReadAll(dir.File("Memo.ARC"));
  // The holder stays open while the second object tries, so that open fails with an error other
  // than not found.
  CArchiveFile holder(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
  ASSERT_EQ(holder.Open(), rc::kOk);
  {
    // Were this an empty archive, its save would drop record 7.
    CArchiveFile other(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
    EXPECT_EQ(other.Open(), rc::kOpenFailed);
  }
  holder.Close(0);
  EXPECT_EQ(storetest::ReadAll(dir.File("Memo.ARC")), before);
}

TEST(ArchiveFile, UnreadableArchiveFailsOpen) {
  TempDir dir("archive_bad");
  // Thirty bytes make the file non-empty, so Open goes on to Load and the header error has to come
  // back through it.
  ASSERT_TRUE(storetest::WriteAll(dir.File("Memo.ARC"), Bytes(30, 1)));
  CArchiveFile archive(nullptr, 3, "MemoDB", "Memo", dir.path().c_str());
  EXPECT_EQ(archive.Open(), rc::kBadFileHeader);
}

}  // namespace
