// The HotSync operation's view of a real HotSync home.
#include "host/hotsync/home_adapter.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace hotsync
