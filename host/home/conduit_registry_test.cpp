/*
 * Runs the registry and the per-user settings against real files in test folders, comparing both
 * the returned codes and, for the registry, the exact file text. Each test builds its own home,
 * and the objects under test share state only through the files below it.
 */
#include "host/home/conduit_registry.h"

#include <gtest/gtest.h>

#include "host/home/conduit_settings.h"
#include "host/home/home_result.h"
#include "host/home/test_folder.h"

namespace hs {
namespace {

// Follows two registrations from creation to removal. The steps build on each other: the file text
// expected midway depends on the order of the writes before it.
TEST(ConduitRegistry, RegistersFieldsInTheOrderWritten) {
  CHotSyncHome home(platform::Env::Default(), MakeTestFolder("registry"));
  CConduitRegistry registry(home);
  // The home has no registry file yet; it loads as empty, so the answer is kNotFound and not a
  // read error.
  EXPECT_EQ(kNotFound,
            registry.SetField("MInd", ConduitField::kTitle, "x"));
  ASSERT_EQ(kOk, registry.Create("MInd", 1));
  EXPECT_EQ(kExists, registry.Create("MInd", 1));
  ASSERT_EQ(kOk, registry.SetField("MInd", ConduitField::kDirectory, "Dir"));
  ASSERT_EQ(kOk, registry.SetField("MInd", ConduitField::kLibrary, "Z.so"));
  // An empty value still counts as written, which has_information confirms further down.
  ASSERT_EQ(kOk, registry.SetField("MInd", ConduitField::kInformation, ""));
  ASSERT_EQ(kOk, registry.SetField("MInd", ConduitField::kTitle, "T"));
  ASSERT_EQ(kOk, registry.SetField("MInd", ConduitField::kUserName, "Ada"));
  ASSERT_EQ(kOk, registry.SetValue("MInd", "TypeID", "DATA"));
  ASSERT_EQ(kOk, registry.Create("memo", 2));
  // Rewriting Title after another section was added must change it in place: it stays between
  // Information and UserName in the text below.
  ASSERT_EQ(kOk, registry.SetField("MInd", ConduitField::kTitle, "T2"));
  EXPECT_EQ("[MInd]\nKind=1\nDirectory=Dir\nLibrary=Z.so\nInformation=\n"
            "Title=T2\nUserName=Ada\nValue.TypeID=DATA\n\n[memo]\nKind=2\n",
            ReadTestFile(home.Path("conduits.ini")));

  ConduitRegistration r;
  ASSERT_EQ(kOk, registry.Find("MInd", &r));
  EXPECT_EQ(1, r.kind);
  EXPECT_EQ("Z.so", r.library);
  EXPECT_EQ("T2", r.title);
  EXPECT_TRUE(r.has_information);
  EXPECT_EQ(home.ProgramFolder() + platform::PathSeparator() + "Z.so",
            registry.LibraryPath(r));
  std::string value;
  ASSERT_EQ(kOk, registry.GetValue("MInd", "TypeID", &value));
  EXPECT_EQ("DATA", value);
  // "memo" is registered but has no such value; that gives the same code as an unregistered ID.
  EXPECT_EQ(kNotFound, registry.GetValue("memo", "TypeID", &value));

  std::vector<ConduitRegistration> all;
  ASSERT_EQ(kOk, registry.List(&all));
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ("memo", all[1].creator_id);
  EXPECT_FALSE(all[1].has_title);

  // Removing the first section must also take the blank line after it, so the file then begins
  // with "[memo]".
  ASSERT_EQ(kOk, registry.Remove("MInd"));
  EXPECT_EQ(kNotFound, registry.Remove("MInd"));
  EXPECT_EQ(kNotFound, registry.Find("MInd", &r));
  EXPECT_EQ("[memo]\nKind=2\n", ReadTestFile(home.Path("conduits.ini")));
}

// Each malformed text must fail both a read and a write, and the file must keep its bytes.
TEST(ConduitRegistry, CorruptRegistryIsReportedAndKept) {
  const char* cases[] = {
      "[MInd]\nLibrary=Z.so\n",          // no kind
      "[MInd]\nKind=one\n",
      "[MInd]\nKind=1\nColour=red\n",    // an unknown field
      "Kind=1\n",
  };
  for (const char* text : cases) {
    CHotSyncHome home(platform::Env::Default(), MakeTestFolder("registry-bad"));
    ASSERT_TRUE(WriteTestFile(home.Path("conduits.ini"), text));
    CConduitRegistry registry(home);
    std::vector<ConduitRegistration> all;
    // Read would accept a section with Kind alone, so the refusal of the last text, which has no
    // section header, has to come from loading the file.
    EXPECT_NE(kOk, registry.List(&all)) << text;
    // Creates an ID that is in none of the texts, so kExists cannot be the cause of the failure.
    EXPECT_NE(kOk, registry.Create("memo", 1)) << text;
    EXPECT_EQ(text, ReadTestFile(home.Path("conduits.ini")));
  }
}

// Settings must stay apart by user, by creator ID and by name; a lookup that differs in just one
// of them finds nothing.
TEST(ConduitSettings, KeepsValuesPerUserAndConduit) {
  CHotSyncHome home(platform::Env::Default(), MakeTestFolder("settings"));
  CUserList users(home);
  HotSyncUser ada, bob;
  ASSERT_EQ(kOk, users.Create("Ada", 0, &ada));
  ASSERT_EQ(kOk, users.Create("Bob", 0, &bob));
  CConduitSettings for_ada(home, ada);
  CConduitSettings for_bob(home, bob);
  std::string value;
  EXPECT_EQ(kNotFound, for_ada.Get("MInd", "NextAction", &value));
  ASSERT_EQ(kOk, for_ada.Set("MInd", "NextAction", "2"));
  ASSERT_EQ(kOk, for_ada.Set("MInd", "DefaultAction", "0"));
  ASSERT_EQ(kOk, for_ada.Get("MInd", "NextAction", &value));
  EXPECT_EQ("2", value);
  EXPECT_EQ(kNotFound, for_bob.Get("MInd", "NextAction", &value));
  EXPECT_EQ(kNotFound, for_ada.Get("memo", "NextAction", &value));
  // Removing one name must leave its neighbour in the same section, as the last lookup checks.
  ASSERT_EQ(kOk, for_ada.Remove("MInd", "NextAction"));
  EXPECT_EQ(kNotFound, for_ada.Remove("MInd", "NextAction"));
  ASSERT_EQ(kOk, for_ada.Get("MInd", "DefaultAction", &value));
  EXPECT_EQ("0", value);
}

}  // namespace
}  // namespace hs
