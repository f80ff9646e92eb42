/*
 * Tests the settings object through its public calls: a round trip through a scratch folder,
 * parsing of literal texts, and the status returned for malformed lines, a missing file and a name
 * that cannot be stored.
 */
#include "host/handheld/handheld_info.h"

#include <gtest/gtest.h>

#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"

namespace hh {
namespace {

TEST(HandheldInfo, SavesAndLoadsEveryField) {
  hhtest::TempDir dir("info");
  CHandheldInfo info;
  info.user_name = "Pat Doe";
  info.user_id = 12345;
  info.last_sync_pc = 7;
  info.last_sync_time = 1766400000;
  // Differs from last_sync_time, so that mixing up the two keys would show.
  info.last_success_time = 1766300000;
  info.rom_version = 0x04003000;
  info.locale = 3;
  info.product_id = "palmV";
  const std::string path = dir.File(kInfoFileName);
  ASSERT_EQ(kOk, info.Save(platform::Env::Current(), path, nullptr));

  // Starts from the defaults, which differ from every value saved above, so a field that was not
  // read back fails its comparison.
  CHandheldInfo back;
  std::string error;
  ASSERT_EQ(kOk, back.Load(platform::Env::Current(), path, &error)) << error;
  EXPECT_EQ(info.user_name, back.user_name);
  EXPECT_EQ(info.user_id, back.user_id);
  EXPECT_EQ(info.last_sync_pc, back.last_sync_pc);
  EXPECT_EQ(info.last_sync_time, back.last_sync_time);
  EXPECT_EQ(info.last_success_time, back.last_success_time);
  EXPECT_EQ(info.rom_version, back.rom_version);
  EXPECT_EQ(info.locale, back.locale);
  EXPECT_EQ(info.product_id, back.product_id);
}

TEST(HandheldInfo, ReadsCommentsBlanksCrLfAndHexNumbers) {
  CHandheldInfo info;
  // The blanks around the key and value must go, while Colour and the Name under [Other] must be
  // ignored without an error.
  ASSERT_EQ(kOk, info.Parse("; a handheld\r\n\r\n[User]\r\n Name = A B \r\n"
                            "UserID=0x10\r\nColour=blue\r\n[Other]\r\nName=x\r\n",
                            nullptr));
  EXPECT_EQ("A B", info.user_name);
  EXPECT_EQ(16u, info.user_id);
}

// Line numbers count from 1. The value 99999999999 consists of digits only but exceeds 4294967295,
// the largest 32-bit number.
TEST(HandheldInfo, MalformedLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } const kCases[] = {
      {"[User]\nName Pat\n", "line 2: expected key=value"},
      {"[User\n", "line 1: unterminated section name"},
      {"[User]\nUserID=12x\n", "line 2: not a number: 12x"},
      {"[User]\nLastSyncTime=99999999999\n", "line 2: not a number: 99999999999"},
      {"[User]\n=3\n", "line 2: empty key"},
  };
  for (const Case& c : kCases) {
    CHandheldInfo info;
    // Set beforehand to show that a refused text changes nothing, even when an earlier line was
    // valid.
    info.user_name = "kept";
    std::string error;
    EXPECT_EQ(kCorrupt, info.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(c.error, error);
    EXPECT_EQ("kept", info.user_name);
  }
}

TEST(HandheldInfo, MissingFileIsNotFound) {
  hhtest::TempDir dir("info_missing");
  CHandheldInfo info;
  EXPECT_EQ(kNotFound,
            info.Load(platform::Env::Current(), dir.File(kInfoFileName), nullptr));
}

TEST(HandheldInfo, LineBreakInANameIsRefused) {
  hhtest::TempDir dir("info_break");
  CHandheldInfo info;
  // Written out as it is, this would read back as the name "Pat" followed by a section header.
  info.user_name = "Pat\n[System]";
  EXPECT_EQ(kBadName,
            info.Save(platform::Env::Current(), dir.File(kInfoFileName), nullptr));
}

}  // namespace
}  // namespace hh
