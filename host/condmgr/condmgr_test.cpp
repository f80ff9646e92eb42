// The conduit registry library through its exports, over a home of its
// own.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/home/conduit_registry.h"
#include "host/home/home_result.h"
#include "host/home/test_folder.h"
#include "installer/hotsync_api.h"

namespace {

// Gives each test a folder of its own as the HotSync home. The exports take no home argument, so
// the environment variable is what steers them there.
class CondMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = hs::MakeTestFolder("condmgr");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on against some
    // other home. The variable is process-wide and is set again before each test.
    ASSERT_EQ(0, platform::Env::Default()->SetVariable("HOTSYNC_HOME", root_));
  }
  std::string root_;
};

TEST_F(CondMgrTest, ValuesNeedARegistration) {
  EXPECT_EQ(hs::kNotFound, CondSetLibrary("MInd", "Z.dll"));
  EXPECT_EQ(hs::kNotFound, CondSetTitle("MInd", "T"));
  EXPECT_EQ(hs::kNotFound, CondSetValue("MInd", "TypeID", "DATA"));
  EXPECT_EQ(hs::kNotFound, CondRemove("MInd"));
  // Starts non-empty so that the check below proves the failed read cleared it.
  char buffer[256] = "x";
  int32_t size = sizeof buffer;
  EXPECT_EQ(hs::kNotFound, CondGetTitle("MInd", buffer, &size));
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(hs::kBadArgument, CondCreate(nullptr, 1));
  // MInd is not registered here, yet the answer is kBadArgument: the null check precedes the
  // lookup.
  EXPECT_EQ(hs::kBadArgument, CondSetTitle("MInd", nullptr));
}

TEST_F(CondMgrTest, ReadsBackWhatWasRegistered) {
  ASSERT_EQ(0, CondCreate("MInd", 1));
  EXPECT_EQ(hs::kExists, CondCreate("MInd", 1));
  char buffer[256];
  int32_t size = sizeof buffer;
  // Registered without a title: the title read still finds the conduit,
  // the library and information reads do not.
  ASSERT_EQ(0, CondGetTitle("MInd", buffer, &size));
  EXPECT_STREQ("", buffer);
  // Each read overwrites size, so the full capacity is put back before the next one.
  size = sizeof buffer;
  EXPECT_EQ(hs::kNotFound, CondGetLibrary("MInd", buffer, &size));
  size = sizeof buffer;
  EXPECT_EQ(hs::kNotFound, CondGetInformation("MInd", buffer, &size));

  ASSERT_EQ(0, CondSetLibrary("MInd", "Zozeziv.dll"));
  ASSERT_EQ(0, CondSetInformation("MInd", "Cards"));
  size = sizeof buffer;
  ASSERT_EQ(0, CondGetLibrary("MInd", buffer, &size));
  EXPECT_STREQ("Zozeziv.dll", buffer);
  // Eleven characters and the terminator.
  EXPECT_EQ(12, size);
  size = sizeof buffer;
  ASSERT_EQ(0, CondGetInformation("MInd", buffer, &size));
  EXPECT_STREQ("Cards", buffer);
  // Removal reports 1, not 0; the read after it shows that the registration is gone.
  EXPECT_EQ(1, CondRemove("MInd"));
  size = sizeof buffer;
  EXPECT_EQ(hs::kNotFound, CondGetTitle("MInd", buffer, &size));
}

TEST_F(CondMgrTest, SmallBufferGetsTheNeededSize) {
  ASSERT_EQ(0, CondCreate("MInd", 1));
  ASSERT_EQ(0, CondSetTitle("MInd", "VavavadEdadure"));
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  int32_t size = sizeof buffer;
  EXPECT_EQ(hs::kBufferTooSmall, CondGetTitle("MInd", buffer, &size));
  // Fourteen characters and the terminator, against a capacity of 8.
  EXPECT_EQ(15, size);
  // The buffer was filled with x, so this zero was written by the call: no cut-off title is left
  // behind.
  EXPECT_EQ('\0', buffer[0]);
  // The reported size is exactly enough; one byte less would fail again.
  size = 15;
  char fits[15];
  ASSERT_EQ(0, CondGetTitle("MInd", fits, &size));
  EXPECT_STREQ("VavavadEdadure", fits);
}

TEST_F(CondMgrTest, ManagerPathPointsIntoTheHomesProgramFolder) {
  char buffer[256];
  int32_t size = sizeof buffer;
  // No CondCreate comes before this: asking for the path is enough to make the home.
  ASSERT_EQ(0, CondGetManagerPath(buffer, &size));
  // A second object over the same root supplies the expected path independently of the export.
  hs::CHotSyncHome home(platform::Env::Default(), root_);
  EXPECT_EQ(home.ProgramPath(), buffer);
  platform::FileInfo info;
  ASSERT_EQ(0, platform::Env::Default()->GetFileInfo(home.ProgramFolder(),
                                                     &info));
  EXPECT_TRUE(info.is_directory);  // ready for the conduit libraries
}

}  // namespace
