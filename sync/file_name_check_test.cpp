/*
 * Checks the name rules through the public functions: tables of names for the verdicts and the
 * in-place repair, and the captured HotSync log for what a refusal writes. The tables are the same
 * on each platform; only the expected outcome for device names depends on the build.
 */
#include "sync/file_name_check.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/hslog/hslog_host.h"
#include "platform/env.h"
#include "support/result_codes.h"

namespace {

// Device names are reserved only where the system reserves them (Windows);
// elsewhere they are ordinary file names.
enum Verdict { kSafe, kRefused, kRefusedOnWindows };

struct NameCase {
  const char* name;
  Verdict verdict;
};

TEST(FileNameCheck, RefusesEveryNameThatIsNoPlainFileName) {
  const NameCase cases[] = {
      {"Vocab", kSafe},
      {"Memo DB", kSafe},
      {"x.dat", kSafe},
      {"...x", kSafe},
      {"CONSOLE", kSafe},   // only the exact device names are reserved
      {"COM0", kSafe},
      {"LPT10", kSafe},
      {"", kSafe},          // no path of its own
      {"../x", kRefused},
      {"..\\x", kRefused},
      {"a/b", kRefused},
      {"a\\b", kRefused},
      {"C:x", kRefused},
      {".", kRefused},
      {"..", kRefused},
      {"...", kRefused},
      {"tab\there", kRefused},
      {"bell\a", kRefused},
      {"del\x7f", kRefused},
      {"\x1b[31m", kRefused},
      {"CON", kRefusedOnWindows},
      {"con", kRefusedOnWindows},
      {"Nul.dat", kRefusedOnWindows},
      {"aux.tar.gz", kRefusedOnWindows},
      {"PRN ", kRefusedOnWindows},
      {"COM1", kRefusedOnWindows},
      {"com9.txt", kRefusedOnWindows},
      {"LPT1", kRefusedOnWindows},
      {"lpt9", kRefusedOnWindows},
  };
#ifdef _WIN32
  // Taken from the compiler's macro and not from platform::DeviceNamesReserved, so that a wrong
  // answer from that function shows up as a failing case.
  const bool windows = true;
#else
  const bool windows = false;
#endif
  for (const NameCase& c : cases) {
    const bool safe = c.verdict == kSafe || (c.verdict == kRefusedOnWindows && !windows);
    const char* reason = file_name_check::UnsafeNameReason(c.name);
    // Only whether a reason exists is compared, not its wording; the name is printed because the
    // loop goes on after a failure.
    EXPECT_EQ(safe, reason == nullptr) << "name \"" << c.name << "\"";
  }
}

TEST(FileNameCheck, ADatabaseNeedsANameOfItsOwn) {
  // Empty and null are where the two reason functions part: UnsafeNameReason lets both pass.
  EXPECT_NE(nullptr, file_name_check::UnsafeDbNameReason(""));
  EXPECT_NE(nullptr, file_name_check::UnsafeDbNameReason(nullptr));
  EXPECT_NE(nullptr, file_name_check::UnsafeDbNameReason("a/b"));
  EXPECT_EQ(nullptr, file_name_check::UnsafeDbNameReason("Vocab"));
}

TEST(FileNameCheck, RefusalIsLoggedAsAFailedOpenWithTheWouldBePath) {
  // The captured log outlives a single test, so entries left by an earlier one would break the
  // checks on emptiness and count below.
  hslog_host::Reset();
  char sep = platform::PathSeparator();
  std::string dir = std::string("users") + sep + "Ann";
  EXPECT_EQ(rc::kOk, file_name_check::CheckName(dir.c_str(), "Vocab"));
  EXPECT_TRUE(hslog_host::Entries().empty());

  EXPECT_EQ(rc::kOpenFailed, file_name_check::CheckName(dir.c_str(), "../x"));
  auto entries = hslog_host::Entries();
  // ASSERT, not EXPECT: without an entry, the reads of entries[0] below would be out of range.
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(22, entries[0].activity);
  EXPECT_EQ(1, entries[0].switch_value);
  std::string expected = "(" + dir + sep + "../x) ";
  // Position 0 ties the path to the start of the line; the reason after it is matched only by a
  // fragment.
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
#ifdef _WIN32
  const bool windows = true;
#else
  const bool windows = false;
#endif
  // The inputs with control characters are split literals where a hex escape would otherwise
  // swallow the next letter: "\x01b" is the single character 0x1B, not 0x01 followed by 'b'.
  struct Case {
    const char* in;
    const char* out_windows;
    const char* out_elsewhere;
  } cases[] = {
      {"Work_Home", "Work_Home", "Work_Home"},
      {"CON", "CON_", "CON"},
      {"lpt3", "lpt3_", "lpt3"},
      {"a\x01" "b", "a_b", "a_b"},
      {"\x1b" "x\x7f", "_x_", "_x_"},
      {"NUL ", "NUL_ ", "NUL "},
  };
  for (const Case& c : cases) {
    // The function edits in place, so each literal is copied into writable memory with ample room
    // for one more character.
    char buffer[256];
    std::strcpy(buffer, c.in);
    EXPECT_TRUE(file_name_check::MakeArchiveNameSafe(buffer, sizeof(buffer)));
    EXPECT_STREQ(windows ? c.out_windows : c.out_elsewhere, buffer);
  }
  // No room for the underscore a device stem needs.
  char tight[4] = "AUX";
  // "AUX" and its terminator fill all 4 bytes, and 3 + 2 exceeds 4, so Windows gets false.
  // Elsewhere the name needs no change and the capacity is not looked at.
  EXPECT_EQ(!windows, file_name_check::MakeArchiveNameSafe(tight, sizeof(tight)));
}

}  // namespace
