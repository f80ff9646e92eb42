// The install aide and user data libraries through their exports: the
// users of the home, their directories and install queues.
#include <string>

#include <gtest/gtest.h>

#include "host/home/home_result.h"
#include "host/home/install_queue.h"
#include "host/home/test_folder.h"
#include "host/home/user_list.h"
#include "installer/hotsync_api.h"

namespace {

// The steps build on each other: HOTSYNC_HOME is set before the first export is called, and
// users.ini is overwritten last because the earlier checks need its users.
TEST(UserData, UsersTheirIdsAndDirectories) {
  const std::string root = hs::MakeTestFolder("userdata");
  platform::Env* env = platform::Env::Default();
  ASSERT_EQ(0, env->SetVariable("HOTSYNC_HOME", root));
  EXPECT_EQ(0, AideUserCount());
  hs::CHotSyncHome home(env, root);
  hs::CUserList users(home);
  hs::HotSyncUser ada, bob;
  ASSERT_EQ(hs::kOk, users.Create("Ada", 40, &ada));
  // Ada asks for ID 40 and Bob passes 0, which leaves the choice to the list; the checks below
  // expect him to get 41.
  ASSERT_EQ(hs::kOk, users.Create("Bob B", 0, &bob));
  EXPECT_EQ(2, AideUserCount());

  char name[256];
  int32_t size = sizeof name;
  ASSERT_EQ(0, AideUserName(1, name, &size));
  EXPECT_STREQ("Bob B", name);
  // The exports take size by pointer, so it is set back to the full capacity before the buffer is
  // used again.
  size = sizeof name;
  // Index 2 is one past the last of two users. The buffer still holds "Bob B" here, so the empty
  // string shows that the failing call cleared it.
  EXPECT_NE(0, AideUserName(2, name, &size));
  EXPECT_STREQ("", name);

  uint32_t id = 0;
  ASSERT_EQ(0, UserGetId(1, &id));
  EXPECT_EQ(41u, id);
  EXPECT_NE(0, UserGetId(2, &id));
  char root_dir[256], user_dir[256];
  size = sizeof root_dir;
  ASSERT_EQ(0, UserGetRootDirectory(root_dir, &size));
  size = sizeof user_dir;
  ASSERT_EQ(0, UserGetUserDirectory(41, user_dir, &size));
  // The root immediately followed by the user's directory is the user's
  // desktop directory.
  EXPECT_EQ(bob.path, std::string(root_dir) + user_dir);
  size = sizeof user_dir;
  EXPECT_LT(UserGetUserDirectory(7, user_dir, &size), 0);

  const std::string source = root + platform::PathSeparator() + "a.prc";
  ASSERT_TRUE(hs::WriteTestFile(source, "A"));
  ASSERT_EQ(0, AideQueueFile("Ada", source.c_str()));
  EXPECT_EQ(hs::kNotFound, AideQueueFile("Nobody", source.c_str()));
  // Here the user exists but the source, a.prcx, does not; the result is the same kNotFound as for
  // an unknown user.
  EXPECT_EQ(hs::kNotFound, AideQueueFile("Ada", (source + "x").c_str()));
  std::vector<std::string> queued;
  ASSERT_EQ(hs::kOk, hs::CInstallQueue(home, ada).List(&queued));
  // Of the three calls only the first succeeded, so a single entry shows that the failed ones
  // queued nothing.
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ("A", hs::ReadTestFile(queued[0]));

  // A broken user list offers no users rather than a garbage count.
  ASSERT_TRUE(hs::WriteTestFile(home.Path("users.ini"), "broken\n"));
  EXPECT_EQ(0, AideUserCount());
  // ID 41 was found earlier, so this failure comes from the unreadable list and not from the ID.
  EXPECT_LT(UserGetUserDirectory(41, user_dir, &size), 0);
}

TEST(HotSyncManagerControl, RequestIsKeptInTheHome) {
  const std::string root = hs::MakeTestFolder("hsapi");
  platform::Env* env = platform::Env::Default();
  const std::string missing = root + platform::PathSeparator() + "none";
  ASSERT_EQ(0, env->SetVariable("HOTSYNC_HOME", missing));
  EXPECT_NE(0, ManagerQuery());  // no installation to control
  // Only the variable changes between the two queries, so the home must be looked up again on each
  // call, not remembered from the first.
  ASSERT_EQ(0, env->SetVariable("HOTSYNC_HOME", root));
  ASSERT_EQ(0, ManagerQuery());
  ASSERT_EQ(0, ManagerRequest(2, 0));
  hs::CHotSyncHome home(env, root);
  // Both request arguments are kept in call order, separated by a comma.
  EXPECT_EQ("[Manager]\nRequest=2,0\n",
            hs::ReadTestFile(home.Path("manager.ini")));
}

}  // namespace
