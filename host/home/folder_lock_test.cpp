/*
 * Exercises CFolderLock on real folders: exclusion between two holders, takeover of a leftover
 * lock file, and the message for a missing folder. Both locks live in one process, yet they
 * conflict because each opens the lock file for itself.
 */
#include "host/home/folder_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "host/home/test_folder.h"

namespace hs {
namespace {

// Passes the lock from one holder to the other, checking after each release that the file is gone.
TEST(FolderLock, OneHolderAtATimeAndNothingLeftBehind) {
  platform::Env* env = platform::Env::Default();
  const std::string folder = MakeTestFolder("lock");
  const std::string file =
      folder + platform::PathSeparator() + kLockFileName;
  CFolderLock first(env), second(env);
  std::string error;
  ASSERT_TRUE(first.Acquire(folder, "the handheld", &error)) << error;
  EXPECT_FALSE(second.Acquire(folder, "the handheld", &error));
  // This wording is chosen only when the lock file exists after the failed open; otherwise the
  // message says "cannot lock".
  EXPECT_NE(std::string::npos, error.find("another HotSync is using the handheld"))
      << error;
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(first.held());  // the refused attempt took nothing away
  first.Release();
  EXPECT_FALSE(TestFileExists(file));
  ASSERT_TRUE(second.Acquire(folder, "the handheld", &error)) << error;
  second.Release();
  EXPECT_FALSE(TestFileExists(file));
}

// The file's presence alone does not mean the folder is locked; only an open handle does. An
// unheld file stands in for the killed holder.
TEST(FolderLock, ALockFileLeftByAKilledHolderIsTakenOver) {
  platform::Env* env = platform::Env::Default();
  const std::string folder = MakeTestFolder("lock-stale");
  const std::string file =
      folder + platform::PathSeparator() + kLockFileName;
  ASSERT_TRUE(WriteTestFile(file, ""));
  std::string error;
  {
    CFolderLock lock(env);
    ASSERT_TRUE(lock.Acquire(folder, "the handheld", &error)) << error;
  }
  // The destructor released the lock at the end of the block, which removes the leftover file as
  // well.
  EXPECT_FALSE(TestFileExists(file));
}

// Acquire does not create the folder, so the open fails with no lock file there, and the message
// takes its other form.
TEST(FolderLock, AFolderThatIsNotThereIsNamed) {
  CFolderLock lock(platform::Env::Default());
  std::string error;
  const std::string folder =
      MakeTestFolder("lock-missing") + platform::PathSeparator() + "gone";
  EXPECT_FALSE(lock.Acquire(folder, "the handheld", &error));
  EXPECT_NE(std::string::npos, error.find("cannot lock the handheld")) << error;
}

}  // namespace
}  // namespace hs
