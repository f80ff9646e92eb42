// The HotSync operation's view of a real HotSync home.
#include "host/hotsync/home_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/home/conduit_registry.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/test_folder.h"
#include "platform/env.h"
#include "platform/fault_injection_env.h"

namespace hotsync {
namespace {

// Only a missing ID file makes a new desktop ID; one that is there but
// cannot be read or holds no ID is an error and stays as it was.
TEST(HomeAdapterDesktopId, OnlyAMissingFileMakesANewId) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    bool read_fails;
    bool ok;
  } cases[] = {
      {"missing", nullptr, false, true},
      {"kept", "[Desktop]\nID=4711\n", false, true},
      {"malformed", "not an ini file\n", false, false},
      {"no ID", "[Desktop]\nName=x\n", false, false},
      {"bad ID", "[Desktop]\nID=12ab\n", false, false},
      {"zero ID", "[Desktop]\nID=0\n", false, false},
      {"read error", "[Desktop]\nID=4711\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = hs::MakeTestFolder("desktop-id");
    const std::string path = root + platform::PathSeparator() + "hotsync.ini";
    if (c.text != nullptr) {
      ASSERT_TRUE(hs::WriteTestFile(path, c.text));
    }
    platform::FaultInjectionEnv faults(platform::Env::Default());
    // The third file operation is the first read, after the look at the
    // file and its open.
    if (c.read_fails) faults.Arm(3, 5);
    hs::CHotSyncHome home(&faults, root);
    CHomeAdapter adapter(home);
    uint32_t id = 0;
    std::string error;
    EXPECT_EQ(c.ok, adapter.DesktopId(&id, &error)) << error;
    if (c.ok) {
      EXPECT_NE(0u, id);
      if (c.text != nullptr) {
        EXPECT_EQ(4711u, id);
      }
      uint32_t again = 0;
      ASSERT_TRUE(CHomeAdapter(home).DesktopId(&again, &error)) << error;
      EXPECT_EQ(id, again);
    } else {
      EXPECT_NE(std::string::npos, error.find("hotsync.ini")) << error;
      EXPECT_EQ(c.text, hs::ReadTestFile(path));
    }
  }
}

// The registry's TypeID: four-character IDs separated by commas or blanks;
// none (or none that is four characters) means every type.
TEST(HomeAdapterConduits, TypeIdsAreReadAsAList) {
  struct Case {
    const char* value;  // null: not registered
    std::vector<uint32_t> types;
  } cases[] = {
      {"DATA", {0x44415441}},
      {"DATA,Card", {0x44415441, 0x43617264}},
      {"DATA, Card  Kkt1", {0x44415441, 0x43617264, 0x4B6B7431}},
      {"", {}},
      {nullptr, {}},
      {"TOOLONG", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "none");
    hs::CHotSyncHome home(platform::Env::Default(),
                          hs::MakeTestFolder("type-ids"));
    hs::CConduitRegistry registry(home);
    ASSERT_EQ(hs::kOk, registry.Create("MInd", 1));
    if (c.value != nullptr) {
      ASSERT_EQ(hs::kOk, registry.SetValue("MInd", "TypeID", c.value));
    }
    std::vector<ConduitEntry> conduits;
    std::string error;
    ASSERT_TRUE(CHomeAdapter(home).ListConduits(&conduits, &error)) << error;
    ASSERT_EQ(1u, conduits.size());
    EXPECT_EQ(c.types, conduits[0].type_ids);
    EXPECT_EQ(c.types.empty() ? 0u : c.types[0], conduits[0].database_type);
  }
}

}  // namespace
}  // namespace hotsync
