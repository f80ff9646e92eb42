#include "sync/file_name_check.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/hslog/hslog_host.h"
#include "platform/env.h"
#include "support/result_codes.h"

namespace {

struct NameCase {
  const char* name;
  bool safe;
};

TEST(FileNameCheck, RefusesEveryNameThatIsNoPlainFileName) {
  const NameCase cases[] = {
      {"Vocab", true},
      {"Memo DB", true},
      {"x.dat", true},
      {"...x", true},
      {"CONSOLE", true},   // only the exact device names are reserved
      {"COM0", true},
      {"LPT10", true},
      {"", true},          // no path of its own
      {"../x", false},
      {"..\\x", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {".", false},
      {"..", false},
      {"...", false},
      {"tab\there", false},
      {"bell\a", false},
      {"del\x7f", false},
      {"CON", false},
      {"con", false},
      {"Nul.dat", false},
      {"aux.tar.gz", false},
      {"PRN ", false},
      {"COM1", false},
      {"com9.txt", false},
      {"LPT1", false},
      {"lpt9", false},
  };
  for (const NameCase& c : cases) {
    const char* reason = file_name_check::UnsafeNameReason(c.name);
    EXPECT_EQ(c.safe, reason == nullptr) << "name \"" << c.name << "\"";
  }
}

TEST(FileNameCheck, RefusalIsLoggedAsAFailedOpenWithTheWouldBePath) {
  hslog_host::Reset();
  char sep = platform::PathSeparator();
  std::string dir = std::string("users") + sep + "Ann";
  EXPECT_EQ(rc::kOk, file_name_check::CheckName(dir.c_str(), "Vocab"));
  EXPECT_TRUE(hslog_host::Entries().empty());

  EXPECT_EQ(rc::kOpenFailed, file_name_check::CheckName(dir.c_str(), "../x"));
  auto entries = hslog_host::Entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(22, entries[0].activity);
  EXPECT_EQ(1, entries[0].switch_value);
  std::string expected = "(" + dir + sep + "../x) ";
  EXPECT_EQ(0u, entries[0].text.find(expected)) << entries[0].text;
  EXPECT_NE(std::string::npos, entries[0].text.find("path separator"));
}

TEST(FileNameCheck, WouldBePathAddsOneSeparator) {
  char sep = platform::PathSeparator();
  std::string dir = std::string("d") + sep;
  EXPECT_EQ(dir + "x", file_name_check::WouldBePath(dir.c_str(), "x"));
  EXPECT_EQ(dir + "x", file_name_check::WouldBePath("d", "x"));
}

TEST(FileNameCheck, ArchiveNamesLoseDeviceStemsAndControlCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Work_Home", "Work_Home"},
      {"CON", "CON_"},
      {"lpt3", "lpt3_"},
      {"a\x01" "b", "a_b"},
      {"NUL ", "NUL_ "},
  };
  for (const Case& c : cases) {
    char buffer[256];
    std::strcpy(buffer, c.in);
    EXPECT_TRUE(file_name_check::MakeArchiveNameSafe(buffer, sizeof(buffer)));
    EXPECT_STREQ(c.out, buffer);
  }
  char tight[4] = "AUX";
  EXPECT_FALSE(file_name_check::MakeArchiveNameSafe(tight, sizeof(tight)));
}

}  // namespace
