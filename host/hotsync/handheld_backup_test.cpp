/*
 * Tests the backups on real files in a test folder, with one subfolder as the handheld and one as
 * the user's directory. The fixture's Round plays one HotSync: Prepare, a change to the handheld's
 * files, Keep. The tests cover the order and number of generations, the comparison that decides
 * whether a copy stays, and recovery after a HotSync that never reached Keep. FailingEnv wraps the
 * real environment to make chosen files fail to open or read.
 */
#include "host/hotsync/handheld_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/home/test_folder.h"
#include "platform/env.h"
#include "platform/env_wrapper.h"

namespace hotsync {
namespace {

// Fails the opening, or every read, of the files whose path holds a text.
class FailingEnv : public platform::EnvWrapper {
 public:
  enum class What { kNothing, kOpen, kRead };
  FailingEnv(platform::Env* target, What what, const std::string& part)
      : EnvWrapper(target), what_(what), part_(part) {}
  int32_t OpenFile(const std::string& path, platform::FileAccess access,
                   platform::FileDisposition disposition,
                   platform::File** result) override {
    // Opening fails outright for kOpen; for kRead the file opens normally and only its reads fail,
    // so its size can still be asked.
    const bool hit = what_ != What::kNothing &&
                     path.find(part_) != std::string::npos;
    if (hit && what_ == What::kOpen) return 5;
    platform::File* file = nullptr;
    const int32_t code =
        EnvWrapper::OpenFile(path, access, disposition, &file);
    *result = code == 0 && hit ? new Unreadable(file) : file;
    return code;
  }

 private:
  // Overrides Read alone; the rest goes through FileWrapper, so the comparison gets past the size
  // check and fails in the block loop.
  class Unreadable : public platform::FileWrapper {
   public:
    explicit Unreadable(platform::File* file) : FileWrapper(file) {}
    int32_t Read(void*, uint32_t, uint32_t* got) override {
      *got = 0;
      return 5;
    }
  };
  What what_;
  std::string part_;
};

class HandheldBackupTest : public ::testing::Test {
 public:  // the changes of a round are plain functions over the fixture
  // The user folder starts without a Backup folder, so the first Prepare of a test also covers
  // creating it.
  void SetUp() override {
    env_ = platform::Env::Default();
    const std::string root = hs::MakeTestFolder("handheld_backup");
    handheld_ = root + platform::PathSeparator() + "hh";
    user_ = root + platform::PathSeparator() + "user";
    ASSERT_EQ(0, env_->CreateDirectory(handheld_));
    ASSERT_EQ(0, env_->CreateDirectory(user_));
  }
  std::string OnHandheld(const std::string& name) const {
    return handheld_ + platform::PathSeparator() + name;
  }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(hs::WriteTestFile(OnHandheld(name), text));
  }
  // One HotSync's worth: the files before, the change, the backups kept.
  std::vector<std::string> Round(void (*change)(HandheldBackupTest*)) {
    // change is a plain function pointer, so only lambdas without captures fit; they reach the
    // fixture through their argument.
    CHandheldBackup backup(env_, handheld_, user_);
    std::string error;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(backup.Prepare(&error)) << error;
    change(this);
    std::vector<std::string> kept;
    EXPECT_TRUE(backup.Keep(&kept, &error)) << error;
    return kept;
  }
  std::string Generation(const std::string& name, int k) const {
    return hs::ReadTestFile(CHandheldBackup(env_, handheld_, user_).Path(name, k));
  }
  bool Exists(const std::string& path) const {
    platform::FileInfo info;
    return env_->GetFileInfo(path, &info) == 0;
  }

  platform::Env* env_ = nullptr;
  std::string handheld_, user_;
};

TEST_F(HandheldBackupTest, ReplacedAndDeletedFilesAreKeptInThreeGenerations) {
  Write("Vocab.pdb", "v1");
  // The upper-case extension checks that letter case does not matter, and handheld.ini that other
  // files are passed over.
  Write("Tools.PRC", "t1");
  Write("Same.pdb", "s1");
  Write("handheld.ini", "user");
  EXPECT_EQ((std::vector<std::string>{"Tools.PRC", "Vocab.pdb"}),
            [&] {
              std::vector<std::string> kept = Round([](HandheldBackupTest* t) {
                t->Write("Vocab.pdb", "v2");
                ASSERT_EQ(0, t->env_->RemoveFile(t->OnHandheld("Tools.PRC")));
              });
              // Sorted because the order of kept follows the directory listing, which the test
              // does not rely on.
              std::sort(kept.begin(), kept.end());
              return kept;
            }());
  EXPECT_EQ("v1", Generation("Vocab.pdb", 1));
  EXPECT_EQ("t1", Generation("Tools.PRC", 1));
  // An unchanged file and what is no database get no backup.
  CHandheldBackup backup(env_, handheld_, user_);
  EXPECT_FALSE(Exists(backup.Path("Same.pdb", 1)));
  EXPECT_FALSE(Exists(backup.Path("handheld.ini", 1)));

  const char* versions[] = {"v3", "v4", "v5"};
  // Static, so that the lambda below can read it without a capture, which Round's function pointer
  // would not accept.
  static std::string next;
  // The file holds v2 here. Writing v3 keeps v2, writing v4 keeps v3, and writing v5 keeps v4,
  // which pushes v1 out of the third place.
  for (const char* v : versions) {
    next = v;
    EXPECT_EQ((std::vector<std::string>{"Vocab.pdb"}),
              Round([](HandheldBackupTest* t) { t->Write("Vocab.pdb", next); }));
  }
  // Newest first; the oldest is dropped.
  EXPECT_EQ("v4", Generation("Vocab.pdb", 1));
  EXPECT_EQ("v3", Generation("Vocab.pdb", 2));
  EXPECT_EQ("v2", Generation("Vocab.pdb", 3));
  EXPECT_FALSE(Exists(backup.Path("Vocab.pdb", 4)));
  // A round without a change must not rotate: generation 1 is still v4 afterwards.
  EXPECT_TRUE(Round([](HandheldBackupTest*) {}).empty());
  EXPECT_EQ("v4", Generation("Vocab.pdb", 1));
}

// The handheld's file is compared with its copy by size and then block by
// block; a file that cannot be read is taken for changed, so that the copy
// stays.
TEST_F(HandheldBackupTest, ACopyIsKeptWhenTheBytesDifferOrCannotBeRead) {
  const size_t kBlock = 64 * 1024;
  // 196618 bytes: three full blocks and a tail of 10, so the loop also meets a short last block.
  std::string large(3 * kBlock + 10, 'a');
  for (size_t i = 0; i < large.size(); ++i) {
    // The pattern repeats every 23 bytes, which does not divide the block size, so neighbouring
    // blocks differ: the second starts with 'j', not 'a'.
    large[i] = static_cast<char>('a' + i % 23);
  }
  auto changed_at = [&large](size_t at) {
    std::string text = large;
    // '#' lies outside the pattern's letters 'a' to 'w', so the byte changes wherever it is put.
    text[at] = '#';
    return text;
  };
  using What = FailingEnv::What;
  struct Case {
    const char* what;
    std::string before, after;
    What fail;
    const char* failing;  // "": the handheld's file; or part of the path
    bool kept;
  } const kCases[] = {
      {"equal small", "abc", "abc", What::kNothing, "", false},
      {"equal empty", "", "", What::kNothing, "", false},
      {"equal large", large, large, What::kNothing, "", false},
      {"other size", large, large + "x", What::kNothing, "", true},
      {"shorter", large, large.substr(0, kBlock), What::kNothing, "", true},
      {"first byte", large, changed_at(0), What::kNothing, "", true},
      {"a block's last byte", large, changed_at(kBlock - 1), What::kNothing,
       "", true},
      {"a block's first byte", large, changed_at(2 * kBlock), What::kNothing,
       "", true},
      {"last byte", large, changed_at(large.size() - 1), What::kNothing, "",
       true},
      {"handheld file unreadable", large, large, What::kRead, "", true},
      {"copy unreadable", large, large, What::kRead, "Pending", true},
      {"copy cannot be opened", large, large, What::kOpen, "Pending", true},
  };
  // The cases share one folder. Each must leave Pending without the copy, or the next Prepare
  // would turn it into a backup of its own.
  for (const Case& c : kCases) {
    Write("Vocab.pdb", c.before);
    std::string error;
    // Prepared with the real environment, so that a failure can only strike the comparison in
    // Keep.
    ASSERT_TRUE(CHandheldBackup(env_, handheld_, user_).Prepare(&error))
        << error;
    Write("Vocab.pdb", c.after);
    // The handheld's file, or the copy in Backup/Pending.
    const std::string part = c.failing[0] == '\0'
                                 ? OnHandheld("")
                                 : std::string(c.failing);
    // The handheld folder's path with its trailing separator matches the handheld's files but not
    // the copies, which lie under the user folder; "Pending" matches only the copies.
    FailingEnv failing(env_, c.fail, part);
    std::vector<std::string> kept;
    // Keep succeeds even in the failing cases: an unreadable file counts as changed, and the copy
    // is moved without being opened.
    EXPECT_TRUE(CHandheldBackup(&failing, handheld_, user_).Keep(&kept, &error))
        << c.what << ": " << error;
    EXPECT_EQ(c.kept, !kept.empty()) << c.what;
    if (c.kept) {
      // The backup must hold the bytes from before the change, not those the handheld has now.
      EXPECT_EQ(c.before, Generation("Vocab.pdb", 1)) << c.what;
    }
    EXPECT_FALSE(Exists(CHandheldBackup(env_, handheld_, user_).Folder() +
                        platform::PathSeparator() + "Pending" +
                        platform::PathSeparator() + "Vocab.pdb"))
        << c.what;
  }
}

TEST_F(HandheldBackupTest, ACopyLeftByAnInterruptedHotSyncIsStillKept) {
  Write("Vocab.pdb", "before");
  const uint64_t when = 133000000000000000ull;  // a FILETIME in 2022
  // Set before Prepare, so that the copy takes over this time; the later write of "after" changes
  // only the handheld's file.
  ASSERT_EQ(0, env_->SetFileTime(OnHandheld("Vocab.pdb"), when));
  {
    CHandheldBackup cut_short(env_, handheld_, user_);
    std::string error;
    ASSERT_TRUE(cut_short.Prepare(&error)) << error;
    Write("Vocab.pdb", "after");  // and then the HotSync is killed
  }
  CHandheldBackup next(env_, handheld_, user_);
  std::string error;
  // This Prepare first makes the left-over "before" generation 1, then puts a fresh copy of
  // "after" in Pending.
  ASSERT_TRUE(next.Prepare(&error)) << error;
  EXPECT_EQ("before", Generation("Vocab.pdb", 1));
  // The copy keeps the file's modification time.
  platform::FileInfo info;
  ASSERT_EQ(0, env_->GetFileInfo(next.Path("Vocab.pdb", 1), &info));
  // A FILETIME counts units of 100 nanoseconds, so the division compares whole seconds and allows
  // for file systems that store times less finely.
  EXPECT_EQ(when / 10000000, info.last_write / 10000000);
  std::vector<std::string> kept;
  ASSERT_TRUE(next.Keep(&kept, &error)) << error;
  // The fresh copy equals the handheld's file, so it is dropped and "before" is not moved up to
  // generation 2.
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(Exists(next.Path("Vocab.pdb", 2)));
}

}  // namespace
}  // namespace hotsync
