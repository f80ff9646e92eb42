/*
 * Checks the words the host shows for result codes and for sync modes. Both are plain lookups, so
 * the tests compare fixed inputs with the exact text expected.
 */
#include "host/hotsync/result_text.h"

#include <gtest/gtest.h>

#include "host/hotsync/sync_mode_choice.h"

namespace hotsync {
namespace {

// The cases reach each way to a meaning: table entries, both ranges, connection errors, and 77,
// which has none.
TEST(ResultText, CodesGetTheirMeaningBesideTheNumber) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {4373, "4373 (a desktop file could not be opened)"},
      {4384, "4384 (a desktop file could not be written)"},
      {4387, "4387 (the desktop file is missing)"},
      {0x4003, "16387 (not found on the handheld)"},
      {0x2004, "8196 (the connection to the handheld failed)"},
      {4217, "4217 (the host called the conduit with a wrong argument)"},
      {-2004, "-2004 (the category table is full or malformed)"},
      {-1, "-1 (the conduit failed)"},
      {77, "77"},
  };
  // One side is a std::string, so EXPECT_EQ compares the text and not the pointers.
  for (const Case& c : cases) EXPECT_EQ(c.text, CResultText::WithMeaning(c.code));
}

// ModeName returns a C string, so EXPECT_STREQ is needed to compare contents. Modes 0, 4 and 7 are
// covered only by the loop.
TEST(ResultText, ActionsAreNamedAsTheDialogNamesThem) {
  EXPECT_STREQ("Desktop overwrites handheld", CSyncModeChoice::ModeName(3));
  EXPECT_STREQ("Handheld overwrites Desktop", CSyncModeChoice::ModeName(2));
  EXPECT_STREQ("Handheld overwrites Desktop", CSyncModeChoice::ModeName(5));
  EXPECT_STREQ("Do nothing", CSyncModeChoice::ModeName(6));
  EXPECT_STREQ("Synchronize the files (slow sync)", CSyncModeChoice::ModeName(1));
  // Every mode a command accepts has a name.
  for (int32_t mode = 0; mode <= kModeHighest; ++mode) {
    EXPECT_STRNE("unknown action", CSyncModeChoice::ModeName(mode)) << mode;
  }
}

}  // namespace
}  // namespace hotsync
