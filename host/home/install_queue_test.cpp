/*
 * Checks one user's install queue against real files on disk: order, replacement, removal, bad
 * sources, a damaged list and failing file operations. The fixture makes a home with a single user
 * in a fresh folder and writes source files beside that home. To bring in failures, a test opens a
 * second CHotSyncHome over the same root with an Env that fails, then reads the outcome back
 * through a home on the default Env. Those checks build a new queue object for each call, so they
 * judge what reached the disk and not what an object remembers.
 */
#include "host/home/install_queue.h"

#include <gtest/gtest.h>

#include "host/home/home_result.h"
#include "host/home/test_folder.h"
#include "platform/env_wrapper.h"
#include "platform/fault_injection_env.h"

namespace hs {
namespace {

class InstallQueueTest : public ::testing::Test {
 protected:
  // The home sits in a subfolder, so sources written straight into folder_ lie outside it. The
  // user list is only needed here: user_ is filled by Create() and outlives it.
  void SetUp() override {
    folder_ = MakeTestFolder("queue");
    home_.reset(new CHotSyncHome(platform::Env::Default(), folder_ +
                                 platform::PathSeparator() + "home"));
    CUserList users(*home_);
    ASSERT_EQ(kOk, users.Create("Ada", 0, &user_));
  }
  // Writing the same name again replaces the file, which is how a test queues a changed "b.prc"
  // from one path. A failed write is only an EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  std::string Source(const std::string& name, const std::string& text) {
    const std::string path = folder_ + platform::PathSeparator() + name;
    EXPECT_TRUE(WriteTestFile(path, text));
    return path;
  }

  std::string folder_;
  std::unique_ptr<CHotSyncHome> home_;
  HotSyncUser user_;
};

TEST_F(InstallQueueTest, QueuesCopiesInOrder) {
  CInstallQueue queue(*home_, user_);
  ASSERT_EQ(kOk, queue.Add(Source("b.prc", "B")));
  ASSERT_EQ(kOk, queue.Add(Source("a.pdb", "A")));
  ASSERT_EQ(kOk, queue.Add(Source("b.prc", "B2")));  // keeps its place
  std::vector<std::string> files;
  ASSERT_EQ(kOk, queue.List(&files));
  const std::string folder = queue.Folder() + platform::PathSeparator();
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ(folder + "b.prc", files[0]);
  EXPECT_EQ(folder + "a.pdb", files[1]);
  EXPECT_EQ("B2", ReadTestFile(files[0]));
  // The list stores bare names, while List() returns them as full paths in the queue's folder.
  EXPECT_EQ("[Install]\nFile=b.prc\nFile=a.pdb\n",
            ReadTestFile(user_.path + platform::PathSeparator() +
                         "install.ini"));

  ASSERT_EQ(kOk, queue.Remove("b.prc"));
  EXPECT_FALSE(TestFileExists(folder + "b.prc"));
  EXPECT_EQ(kNotFound, queue.Remove("b.prc"));
  // files still holds the result of the List() call above, so files[1] is the path of a.pdb
  // although b.prc is gone.
  ASSERT_EQ(kOk, queue.Remove(files[1]));  // by full path too
  ASSERT_EQ(kOk, queue.List(&files));
  EXPECT_TRUE(files.empty());
}

// Refuses to put any saved file in place, or to delete one path.
class RefusingEnv : public platform::EnvWrapper {
 public:
  RefusingEnv(platform::Env* target, bool refuse_replace,
              const std::string& refuse_remove)
      : EnvWrapper(target), refuse_replace_(refuse_replace),
        refuse_remove_(refuse_remove) {}
  // A nonzero result means failure, and a refused call leaves both files untouched.
  int32_t ReplaceFile(const std::string& source,
                      const std::string& target) override {
    if (refuse_replace_) return 5;
    return EnvWrapper::ReplaceFile(source, target);
  }
  int32_t RemoveFile(const std::string& path) override {
    // The paths are compared as plain text, so the path to refuse must be spelled exactly as the
    // queue builds it.
    if (path == refuse_remove_) return 5;
    return EnvWrapper::RemoveFile(path);
  }

 private:
  bool refuse_replace_;
  std::string refuse_remove_;
};

// Each of the two steps of taking a file off the queue failing: either is
// told, and the queue names the file exactly when its list was not saved.
TEST_F(InstallQueueTest, AFailedRemovalIsTold) {
  const std::string copy = CInstallQueue(*home_, user_).Folder() +
                           platform::PathSeparator() + "a.pdb";
  // With the replace refused, the saved list still names a.pdb, so one file is listed. With only
  // the delete refused, the list was already saved without it, so none is listed although the copy
  // remains.
  struct Case {
    bool refuse_replace;
    bool refuse_remove;
    bool still_queued;
  } cases[] = {{true, false, true}, {false, true, false}};
  for (const Case& c : cases) {
    // Queuing goes through home_, which refuses nothing, so that only the removal under test meets
    // a failure.
    ASSERT_EQ(kOk, CInstallQueue(*home_, user_).Add(Source("a.pdb", "A")));
    RefusingEnv env(platform::Env::Default(), c.refuse_replace,
                    c.refuse_remove ? copy : "");
    CHotSyncHome home(&env, home_->root());
    EXPECT_EQ(kIoError, CInstallQueue(home, user_).Remove("a.pdb"));
    std::vector<std::string> files;
    ASSERT_EQ(kOk, CInstallQueue(*home_, user_).List(&files));
    EXPECT_EQ(c.still_queued ? 1u : 0u, files.size());
    // The copy survives both cases: in the first the list could not be saved, in the second the
    // delete itself was refused. The Remove() after this check takes the first case's entry off
    // again before the next one starts; its result does not matter.
    EXPECT_TRUE(TestFileExists(copy));
    (void)CInstallQueue(*home_, user_).Remove("a.pdb");
  }
}

TEST_F(InstallQueueTest, MissingSourceQueuesNothing) {
  CInstallQueue queue(*home_, user_);
  EXPECT_EQ(kNotFound,
            queue.Add(folder_ + platform::PathSeparator() + "none.prc"));
  EXPECT_EQ(kBadArgument, queue.Add(folder_));  // a folder is not a file
  std::vector<std::string> files;
  ASSERT_EQ(kOk, queue.List(&files));
  EXPECT_TRUE(files.empty());
}

TEST_F(InstallQueueTest, QueueNamingFilesOutsideIsCorrupt) {
  // The list is written by hand with an entry that climbs out of the queue's folder. Removing
  // "users.ini", the last part of that entry, must be refused as well, or the home's user list
  // would be deleted.
  ASSERT_TRUE(WriteTestFile(
      user_.path + platform::PathSeparator() + "install.ini",
      "[Install]\nFile=../../users.ini\n"));
  CInstallQueue queue(*home_, user_);
  std::vector<std::string> files;
  EXPECT_EQ(kCorrupt, queue.List(&files));
  EXPECT_EQ(kCorrupt, queue.Remove("users.ini"));
  EXPECT_TRUE(TestFileExists(home_->Path("users.ini")));
}

// Every file operation of queuing a file, failed in turn: the queue reads
// as before or with the file, and a queued file's copy is complete.
TEST(InstallQueue, AddSurvivesEveryFault) {
  platform::FaultInjectionEnv env(platform::Env::Default());
  // Round n fails the nth file operation. The rounds end when one passes without a fault, which
  // means n has gone beyond the last operation.
  for (uint64_t n = 1;; ++n) {
    const std::string root = MakeTestFolder("queue-fault");
    CHotSyncHome plain(platform::Env::Default(), root);
    HotSyncUser user;
    ASSERT_EQ(kOk, CUserList(plain).Create("Ada", 0, &user));
    const std::string first = root + platform::PathSeparator() + "a.prc";
    const std::string second = root + platform::PathSeparator() + "b.prc";
    ASSERT_TRUE(WriteTestFile(first, "A"));
    // At 10000 bytes, a copy cut short would show up as a different text.
    ASSERT_TRUE(WriteTestFile(second, std::string(10000, 'B')));
    ASSERT_EQ(kOk, CInstallQueue(plain, user).Add(first));
    ASSERT_TRUE(WriteTestFile(first, "A2"));  // queued again below
    CHotSyncHome faulty(&env, root);
    for (bool short_transfer : {false, true}) {
      // Armed once for both Add() calls, so the count runs on from the first into the second and a
      // larger n reaches the queuing of b.prc.
      env.Arm(n, 28, platform::FaultInjectionEnv::Mode::kOnce, short_transfer);
      const int32_t again = CInstallQueue(faulty, user).Add(first);
      const int32_t result = CInstallQueue(faulty, user).Add(second);
      env.Disarm();
      std::vector<std::string> files;
      // Read through the plain home: after any single fault the list must still load.
      ASSERT_EQ(kOk, CInstallQueue(plain, user).List(&files)) << n;
      ASSERT_GE(files.size(), 1u);
      // The queued copy is the old or the new file, never a part of one.
      const std::string now = ReadTestFile(files[0]);
      EXPECT_TRUE(now == "A" || now == "A2") << n;
      // This holds one way only: success demands the new text, but a failed Add() may leave either
      // text behind.
      if (again == kOk) {
        EXPECT_EQ("A2", now) << n;
      }
      // If b.prc was queued its copy must be whole, and it is taken off so the second pass starts
      // without it. If it is absent, Add() must have said so.
      if (files.size() == 2) {
        EXPECT_EQ(std::string(10000, 'B'), ReadTestFile(files[1])) << n;
        (void)CInstallQueue(plain, user).Remove(files[1]);
      } else {
        EXPECT_NE(kOk, result) << n;
      }
    }
    if (env.faults() == 0) break;
    // Keeps the test from running forever should faults go on firing at every n.
    ASSERT_LT(n, 100u);
  }
}

}  // namespace
}  // namespace hs
