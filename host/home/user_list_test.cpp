/*
 * Exercises the user list on real files in fresh folders: creating, listing, finding, refusing
 * clashes, reading odd or damaged files and surviving failed operations. users.ini is built by
 * Create(), or written by hand where a test needs contents that Create() would not produce. The
 * last test opens two homes on one root: one over an Env that injects faults does the work, and
 * one on the default Env judges what was left on disk.
 */
#include "host/home/user_list.h"

#include <gtest/gtest.h>

#include "host/home/home_result.h"
#include "host/home/test_folder.h"
#include "platform/fault_injection_env.h"

namespace hs {
namespace {

TEST(UserList, CreatesListsAndFindsUsers) {
  CHotSyncHome home(platform::Env::Default(), MakeTestFolder("users"));
  CUserList users(home);
  std::vector<HotSyncUser> list;
  // Nothing has been created yet, and that must read as an empty list, not as a failure.
  ASSERT_EQ(kOk, users.List(&list));
  EXPECT_TRUE(list.empty());

  HotSyncUser ada, bob, ada2;
  ASSERT_EQ(kOk, users.Create("Ada Lovelace", 0, &ada));
  ASSERT_EQ(kOk, users.Create("Bob", 77, &bob));
  // A different name from the first user's, but without its dash it gives the same folder name,
  // which forces the numbered one.
  ASSERT_EQ(kOk, users.Create("Ada-Lovelace", 0, &ada2));
  EXPECT_EQ(1u, ada.id);
  // One above Bob's 77; the unused IDs from 2 to 76 are passed over.
  EXPECT_EQ(78u, ada2.id);
  EXPECT_EQ("AdaLovelace", ada.directory);
  EXPECT_EQ("AdaLovelace2", ada2.directory);  // folder names stay apart
  EXPECT_EQ(home.UsersRoot() + "AdaLovelace", ada.path);
  platform::FileInfo info;
  ASSERT_EQ(0, home.env()->GetFileInfo(ada.path, &info));
  EXPECT_TRUE(info.is_directory);

  ASSERT_EQ(kOk, users.List(&list));
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("Ada Lovelace", list[0].name);
  EXPECT_EQ("Bob", list[1].name);
  EXPECT_EQ("Ada-Lovelace", list[2].name);

  HotSyncUser found;
  ASSERT_EQ(kOk, users.FindByName("Bob", &found));
  EXPECT_EQ(77u, found.id);
  ASSERT_EQ(kOk, users.FindById(78, &found));
  EXPECT_EQ("Ada-Lovelace", found.name);
  // Folder names match without regard to case, unlike user names, as the search for "bob" below
  // shows.
  ASSERT_EQ(kOk, users.FindByDirectory("adalovelace", &found));
  EXPECT_EQ("Ada Lovelace", found.name);
  ASSERT_EQ(kOk, users.At(1, &found));
  EXPECT_EQ("Bob", found.name);
  // Three users take the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(kNotFound, users.At(3, &found));
  EXPECT_EQ(kNotFound, users.At(-1, &found));
  EXPECT_EQ(kNotFound, users.FindByName("bob", &found));  // exact names
}

TEST(UserList, RefusesDuplicatesAndUnstorableNames) {
  CHotSyncHome home(platform::Env::Default(), MakeTestFolder("users-dup"));
  CUserList users(home);
  HotSyncUser user;
  ASSERT_EQ(kOk, users.Create("Ada", 5, &user));
  // The name alone is enough for a clash here, as ID 0 asks for a free one; the next call clashes
  // by ID alone.
  EXPECT_EQ(kExists, users.Create("Ada", 0, &user));
  EXPECT_EQ(kExists, users.Create("Other", 5, &user));
  EXPECT_EQ(kBadArgument, users.Create("", 0, &user));
  EXPECT_EQ(kBadArgument, users.Create("two\nlines", 0, &user));
  // A hostile name still gets a folder inside the users' root.
  ASSERT_EQ(kOk, users.Create("../../etc", 0, &user));
  EXPECT_EQ("etc", user.directory);
  ASSERT_EQ(kOk, users.Create("..", 0, &user));
  EXPECT_EQ("User", user.directory);
  std::vector<HotSyncUser> list;
  ASSERT_EQ(kOk, users.List(&list));
  // Ada, "../../etc" and ".." are listed, so none of the four refused calls left a user behind.
  EXPECT_EQ(3u, list.size());
}

// Two users of one name (a users.ini from another installation): each is
// read from its own section, in order.
TEST(UserList, UsersOfOneNameKeepTheirOwnFields) {
  CHotSyncHome home(platform::Env::Default(), MakeTestFolder("users-same"));
  ASSERT_EQ(kOk, home.Create());
  ASSERT_TRUE(WriteTestFile(home.Path("users.ini"),
                            "[Ada]\nID=1\nDirectory=Ada\n\n"
                            "[Bob]\nID=2\nDirectory=Bob\n\n"
                            "[Ada]\nID=3\nDirectory=Ada2\n"));
  CUserList users(home);
  std::vector<HotSyncUser> list;
  ASSERT_EQ(kOk, users.List(&list));
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("Ada", list[2].name);
  EXPECT_EQ(3u, list[2].id);
  EXPECT_EQ("Ada2", list[2].directory);
  HotSyncUser found;
  // The second Ada can be reached by index, while the search by name below stops at the first one,
  // with ID 1.
  ASSERT_EQ(kOk, users.At(2, &found));
  EXPECT_EQ(home.UsersRoot() + "Ada2", found.path);
  ASSERT_EQ(kOk, users.FindByName("Ada", &found));
  EXPECT_EQ(1u, found.id);
  EXPECT_EQ(kExists, users.Create("Ada", 0, &found));
}

// The cases are a folder that climbs out, an ID that is not a number, a missing ID, an ID of zero
// and a key before any section. Create() must refuse as well: saving a new list over such a file
// would lose what it still holds.
TEST(UserList, CorruptUserFileIsReportedAndKept) {
  struct Case {
    const char* text;
  } cases[] = {
      {"[Ada]\nID=1\nDirectory=../outside\n"},
      {"[Ada]\nID=x\nDirectory=Ada\n"},
      {"[Ada]\nDirectory=Ada\n"},
      {"[Ada]\nID=0\nDirectory=Ada\n"},
      {"ID=1\n"},
  };
  for (const Case& c : cases) {
    CHotSyncHome home(platform::Env::Default(), MakeTestFolder("users-bad"));
    ASSERT_TRUE(WriteTestFile(home.Path("users.ini"), c.text));
    CUserList users(home);
    std::vector<HotSyncUser> list;
    EXPECT_EQ(kCorrupt, users.List(&list)) << c.text;
    HotSyncUser user;
    EXPECT_EQ(kCorrupt, users.Create("Bob", 0, &user)) << c.text;
    EXPECT_EQ(c.text, ReadTestFile(home.Path("users.ini")));
  }
}

// Every file operation of a user's creation, failed in turn: the user
// list reads as before or with the new user, and a reported success always
// holds the user.
TEST(UserList, CreateSurvivesEveryFault) {
  platform::FaultInjectionEnv env(platform::Env::Default());
  // Round n fails the nth file operation of creating Bob, and the rounds end with the first one in
  // which no fault fired. Each starts from a fresh folder holding just Ada, so leftovers of one
  // failure can't affect the next.
  for (uint64_t n = 1;; ++n) {
    const std::string root = MakeTestFolder("users-fault");
    CHotSyncHome plain(platform::Env::Default(), root);
    HotSyncUser user;
    ASSERT_EQ(kOk, CUserList(plain).Create("Ada", 0, &user));
    CHotSyncHome faulty(&env, root);
    env.Arm(n, 28);
    const int32_t result = CUserList(faulty).Create("Bob", 0, &user);
    // Taken before Disarm(), so the end of the loop rests on the count of the armed run.
    const uint64_t faults = env.faults();
    env.Disarm();
    std::vector<HotSyncUser> list;
    ASSERT_EQ(kOk, CUserList(plain).List(&list)) << n;
    ASSERT_GE(list.size(), 1u);
    EXPECT_EQ("Ada", list[0].name);
    // The result and the list must agree both ways: success means Bob is listed, failure means he
    // is not. The check goes by the result and not by whether a fault fired.
    if (result == kOk) {
      ASSERT_EQ(2u, list.size()) << n;
      EXPECT_EQ("Bob", list[1].name);
    } else {
      EXPECT_EQ(1u, list.size()) << n;
    }
    if (faults == 0) break;
    // Ends the test with a failure if faults still fire at n = 100, instead of looping on.
    ASSERT_LT(n, 100u);
  }
}

}  // namespace
}  // namespace hs
