/*
 * Checks CBackupFile on real files: each test writes a desktop file with WriteDesktop, saves a
 * backup of it and compares the two byte for byte. Rewriting the desktop file between saves makes
 * the old backup differ from it, which shows which of the two was read or kept. Sync mode 1 makes
 * Open read the previous backup, mode 0 skips that, and Save copies in both.
 */
#include "store/backup_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_injection_env.h"
#include "records/sync_record.h"
#include "store/store_test_util.h"
#include "support/result_codes.h"

namespace {

using storetest::Bytes;
using storetest::ReadAll;
using storetest::TempDir;

std::string Sep() { return std::string(1, platform::PathSeparator()); }

// Writes a desktop file Memo.dat holding the given record IDs.
void WriteDesktop(const TempDir& dir, const std::vector<uint32_t>& ids) {
  CDesktopDb db(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 2);
  // A failing ASSERT here leaves only this helper, not the test that called it.
  ASSERT_EQ(db.Open(), rc::kOk);
  ASSERT_EQ(db.SetDbInfo("MemoDB", 0, 1, 2, 1, 0, 0, 0, 0), rc::kOk);
  for (uint32_t id : ids) {
    CSyncRecord r;
    r.SetId(id);
    ASSERT_EQ(db.AddRecord(&r), rc::kOk);
  }
  ASSERT_EQ(db.Save(), rc::kOk);
}

std::vector<uint32_t> Ids(CDesktopDb* db) {
  std::vector<uint32_t> ids;
  CSyncRecord r;
  for (int32_t rc = db->FirstRecord(&r); rc == rc::kOk; rc = db->NextRecord(&r)) {
    ids.push_back(r.GetId());
  }
  return ids;
}

TEST(BackupFile, PathGetsTheBakExtension) {
  const std::string s = Sep();
  const std::string dotted_dir = "D.old";
  struct Case {
    const char* file;
    const char* directory;
    std::string source;
    std::string expected;
  } const cases[] = {
      {"Memo.dat", "D", "D" + s + "Memo.dat", "D" + s + "Memo.BAK"},
      {"Memo", "D", "D" + s + "Memo", "D" + s + "Memo.BAK"},
      {"Memo", dotted_dir.c_str(), "D.old" + s + "Memo",
       "D.old" + s + "Memo.BAK"},
      {"Memo.dat", dotted_dir.c_str(), "D.old" + s + "Memo.dat",
       "D.old" + s + "Memo.BAK"},
  };
  for (const Case& c : cases) {
    CBackupFile backup(nullptr, 3, "MemoDB", c.file, c.directory, 0);
    // The source path is stored before the extension is changed, so it keeps Memo.dat while path()
    // ends in .BAK.
    EXPECT_EQ(std::string(backup.source_path()), c.source);
    EXPECT_EQ(std::string(backup.path()), c.expected);
  }
}

TEST(BackupFile, SlowSyncReadsThePreviousBackup) {
  TempDir dir("backup_slow");
  WriteDesktop(dir, {1, 2});
  {
    CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 1);
    ASSERT_EQ(backup.Open(), rc::kOk);  // no backup yet
    EXPECT_TRUE(Ids(&backup).empty());
    ASSERT_EQ(backup.Save(), rc::kOk);
  }
  EXPECT_EQ(ReadAll(dir.File("Memo.BAK")), ReadAll(dir.File("Memo.dat")));
  // The desktop file now differs from the backup, so reading 1 and 2 below can only come from
  // Memo.BAK.
  WriteDesktop(dir, {3});
  CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 1);
  ASSERT_EQ(backup.Open(), rc::kOk);
  EXPECT_EQ(Ids(&backup), (std::vector<uint32_t>{1, 2}));
  // The backup is still open from the read; Save closes it first so that the new copy can replace
  // it.
  ASSERT_EQ(backup.Save(), rc::kOk);
  EXPECT_EQ(ReadAll(dir.File("Memo.BAK")), ReadAll(dir.File("Memo.dat")));
}

TEST(BackupFile, FastSyncReadsNothingButStillCopies) {
  TempDir dir("backup_fast");
  WriteDesktop(dir, {1, 2});
  CBackupFile first(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 0);
  // Save needs no Open before it, because it copies the desktop file and not the records in
  // memory.
  ASSERT_EQ(first.Save(), rc::kOk);
  WriteDesktop(dir, {5});
  CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 0);
  ASSERT_EQ(backup.Open(), rc::kOk);
  // In mode 0 Open succeeds without touching the existing backup, so there is no open file and no
  // record.
  EXPECT_FALSE(backup.is_open());
  EXPECT_TRUE(Ids(&backup).empty());
  ASSERT_EQ(backup.Save(), rc::kOk);
  EXPECT_EQ(ReadAll(dir.File("Memo.BAK")), ReadAll(dir.File("Memo.dat")));
}

TEST(BackupFile, FailedCopyKeepsThePreviousBackup) {
  TempDir dir("backup_fail");
  WriteDesktop(dir, {1, 2});
  {
    CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 0);
    ASSERT_EQ(backup.Save(), rc::kOk);
  }
  const Bytes previous = ReadAll(dir.File("Memo.BAK"));
  WriteDesktop(dir, {9});
  // Each round makes a later file operation of Save fail, starting with the first, until a round
  // meets no fault. The limit of 20 stops the loop if that round never comes.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 20u);
    platform::FaultInjectionEnv env(platform::Env::Default());
    platform::Env::SetForTesting(&env);
    CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 0);
    env.Arm(n, 5);
    const int32_t result = backup.Save();
    const uint64_t faults = env.faults();
    // The environment is local to this round, so the global pointer to it must be taken back
    // before it is destroyed.
    platform::Env::SetForTesting(nullptr);
    // Whether the copy failed or not, Memo.BAK.new must be gone and both real files present.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Memo.BAK", "Memo.dat"}));
    // No fault means n is past the last operation: this Save ran undisturbed and must have
    // replaced the backup.
    if (faults == 0) {
      EXPECT_EQ(result, rc::kOk);
      EXPECT_EQ(ReadAll(dir.File("Memo.BAK")), ReadAll(dir.File("Memo.dat")));
      break;
    }
    EXPECT_EQ(result, rc::kBackupFailed);
    EXPECT_EQ(ReadAll(dir.File("Memo.BAK")), previous);
  }
}

TEST(BackupFile, MissingDesktopFileFailsTheCopy) {
  TempDir dir("backup_missing");
  CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 0);
  // With no source file the copy fails, and the directory must stay empty, without even a
  // temporary file.
  EXPECT_EQ(backup.Save(), rc::kBackupFailed);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(BackupFile, HeldBackupIsAFailureInSlowSync) {
  TempDir dir("backup_held");
  WriteDesktop(dir, {1});
  {
    CBackupFile backup(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 1);
    ASSERT_EQ(backup.Save(), rc::kOk);
  }
  // Mode 1 matters for both objects: in mode 0 Open would not open the backup and nothing would
  // collide.
  CBackupFile holder(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 1);
  ASSERT_EQ(holder.Open(), rc::kOk);
  CBackupFile other(nullptr, 3, "MemoDB", "Memo.dat", dir.path().c_str(), 1);
  EXPECT_EQ(other.Open(), rc::kOpenFailed);
}

}  // namespace
