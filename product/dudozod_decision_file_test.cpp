/*
 * Runs the decision file against real files in temporary directories, and checks its key-name rule
 * on plain strings. The file tests mostly put exact bytes on disk, load them through one object,
 * and judge the result by return code, by getters or by the bytes a save leaves. Failure is tested
 * from both sides: content that must not load, and saves broken at one file operation after
 * another. The latter swaps the process-wide platform environment, so it has to be put back before
 * the test goes on.
 */
#include "product/dudozod_decision_file.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/env.h"
#include "platform/fault_injection_env.h"
#include "product/product_test_util.h"
#include "support/result_codes.h"

namespace {

using product_test::ReadBytes;
using product_test::TempDir;
using product_test::WriteBytes;

// Takes begin to end, so no terminating zero reaches the file and comparisons cover exact bytes,
// line ends included.
std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(DudozodDecisionFile, MissingFileIsEmpty) {
  TempDir dir;
  CDudozodDecisionFile file(dir.path());
  EXPECT_EQ(file.path(), dir.File("VavavadEdadure.ini"));
  std::string reason;
  ASSERT_EQ(file.Load(&reason), rc::kOk) << reason;
  int64_t time = 0;
  EXPECT_FALSE(file.LastDecided("Vocab", &time));
  EXPECT_FALSE(file.Unfinished("Vocab"));
}

// Times and marks read back as written, per database; what the file holds
// besides is kept.
TEST(DudozodDecisionFile, RoundTripKeepsWhatItDoesNotKnow) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("VavavadEdadure.ini"),
                         Bytes("; kept\r\n[Other]\r\nx=1\r\n[LastDecided]\r\nOld=5\r\n")));
  CDudozodDecisionFile file(dir.path());
  std::string reason;
  ASSERT_EQ(file.Load(&reason), rc::kOk) << reason;
  file.SetLastDecided("Vocab", 1766000123);
  file.SetLastDecided("Old", -7);
  file.SetUnfinished("Vocab Plus", 99);
  ASSERT_EQ(file.Save(&reason), rc::kOk) << reason;
  // Old stays ahead of Vocab although it was set later: an existing key changes its value in
  // place, a new key goes to the end of its section, and a new section goes last.
  EXPECT_EQ(Text(ReadBytes(dir.File("VavavadEdadure.ini"))),
            "[Other]\r\nx=1\r\n\r\n[LastDecided]\r\nOld=-7\r\nVocab=1766000123\r\n"
            "\r\n[UnfinishedCopy]\r\nVocab Plus=99\r\n");
  EXPECT_FALSE(product_test::Exists(dir.File("VavavadEdadure.ini.new")));

  // A second object, so the values can only come from disk.
  CDudozodDecisionFile again(dir.path());
  ASSERT_EQ(again.Load(&reason), rc::kOk) << reason;
  int64_t time = 0;
  ASSERT_TRUE(again.LastDecided("Vocab", &time));
  EXPECT_EQ(time, 1766000123);
  ASSERT_TRUE(again.LastDecided("Old", &time));
  EXPECT_EQ(time, -7);
  EXPECT_FALSE(again.LastDecided("vocab", &time));  // names are exact
  EXPECT_TRUE(again.Unfinished("Vocab Plus"));
  EXPECT_FALSE(again.Unfinished("Vocab"));
  again.ClearUnfinished("Vocab Plus");
  EXPECT_FALSE(again.Unfinished("Vocab Plus"));
}

// A file that cannot be parsed, or a time that is no number, is never
// taken for "nothing decided".
TEST(DudozodDecisionFile, WhatCannotBeReadIsAnError) {
  // A line without "=", an entry before any section and an empty key fail the load itself. "12x",
  // an empty value and a lone minus load, but the time is unreadable. readable_time counts only
  // where result is kOk.
  struct Case {
    const char* content;
    int32_t result;
    bool readable_time;
  } const cases[] = {
      {"[LastDecided]\nVocab=12\n", rc::kOk, true},
      {"[LastDecided]\nVocab\n", rc::kNoFileOrUnreadable, true},
      {"Vocab=12\n", rc::kNoFileOrUnreadable, true},
      {"[LastDecided]\n=12\n", rc::kNoFileOrUnreadable, true},
      {"[LastDecided]\nVocab=12x\n", rc::kOk, false},
      {"[LastDecided]\nVocab=\n", rc::kOk, false},
      {"[LastDecided]\nVocab=-\n", rc::kOk, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("VavavadEdadure.ini"), Bytes(c.content)));
    CDudozodDecisionFile file(dir.path());
    std::string reason;
    EXPECT_EQ(file.Load(&reason), c.result);
    if (c.result != rc::kOk) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    EXPECT_EQ(file.LastDecidedReadable("Vocab"), c.readable_time);
  }
  // A directory in the file's place is something that exists but cannot be read, so it must not
  // pass as a missing file.
  TempDir dir;
  ASSERT_EQ(platform::Env::Default()->CreateDirectory(dir.File("VavavadEdadure.ini")), 0);
  CDudozodDecisionFile folder(dir.path());
  std::string reason;
  EXPECT_EQ(folder.Load(&reason), rc::kNoFileOrUnreadable);
}

// A save that fails at any file operation leaves the file as it was and
// no temporary file behind.
TEST(DudozodDecisionFile, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("VavavadEdadure.ini");
  const std::string old_text = "[LastDecided]\r\nVocab=1\r\n";
  platform::FaultInjectionEnv faults(platform::Env::Default());
  // Round n breaks a later operation than the round before. The loop has no fixed bound: it ends
  // once the save finishes without reaching the armed fault, and that save must succeed.
  for (uint64_t n = 1;; ++n) {
    ASSERT_TRUE(WriteBytes(path, Bytes(old_text)));
    CDudozodDecisionFile file(dir.path());
    std::string reason;
    ASSERT_EQ(file.Load(&reason), rc::kOk);
    file.SetLastDecided("Vocab", 2);
    // Swapped in around Save alone, so Load and the checks below meet no fault. No assertion
    // stands in between, since an early return would leave the environment pointing at a destroyed
    // local.
    platform::Env::SetForTesting(&faults);
    faults.Arm(n, 5);
    const int32_t result = file.Save(&reason);
    const bool fired = faults.faults() > 0;
    platform::Env::SetForTesting(nullptr);
    if (!fired) {
      EXPECT_EQ(result, rc::kOk);
      break;
    }
    SCOPED_TRACE(n);
    EXPECT_EQ(result, rc::kWriteFailed);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(Text(ReadBytes(path)), old_text);
    EXPECT_FALSE(product_test::Exists(path + ".new"));
  }
}

// Brackets inside a name are fine; a leading "[" or ";", a "=" anywhere or nothing but blanks is
// refused. With "a=b" as key, the line "a=b=5" would not show where the key ends.
TEST(DudozodDecisionFile, KeyNames) {
  EXPECT_TRUE(CDudozodDecisionFile::IsKeyName("Vocab"));
  EXPECT_TRUE(CDudozodDecisionFile::IsKeyName("My Vocab [2]"));
  EXPECT_FALSE(CDudozodDecisionFile::IsKeyName(""));
  EXPECT_FALSE(CDudozodDecisionFile::IsKeyName("  "));
  EXPECT_FALSE(CDudozodDecisionFile::IsKeyName("a=b"));
  EXPECT_FALSE(CDudozodDecisionFile::IsKeyName("[a]"));
  EXPECT_FALSE(CDudozodDecisionFile::IsKeyName(";a"));
}

}  // namespace
