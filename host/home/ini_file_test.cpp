/*
 * Exercises the text format in memory first, then loading and saving with real files and injected
 * faults. The parsing tests fix what is kept, what is dropped and which line an error names; the
 * writing tests check that accepted contents read back equal. A seeded random test widens that
 * round trip to odd mixes of special characters. The fault tests wrap the default environment and
 * arm one operation by its position, so they depend on the order in which Load and Save make their
 * calls.
 */
#include "host/home/ini_file.h"

#include <gtest/gtest.h>

#include <random>

#include "host/home/home_result.h"
#include "host/home/test_folder.h"
#include "platform/fault_injection_env.h"

namespace hs {
namespace {

TEST(IniFile, ParsesSectionsAndEntriesInOrder) {
  CIniFile file;
  // The text mixes CR LF with plain LF and ends without a newline, so the last entry also tests
  // the end of the text. The space before the first "\r\n" belongs to the value.
  ASSERT_EQ(kOk, file.Parse("; a comment\r\n"
                            "[Software\\Rorizuviz\\Dudozod]\r\n"
                            "Rudoze-DB=C:\\Cards\\my cards.kkt \r\n"
                            "\n"
                            "[b]\n"
                            "File=x\n"
                            "File=y\n"
                            "eq= a=b \n"
                            "empty="));
  ASSERT_EQ(2u, file.sections().size());
  std::string value;
  ASSERT_TRUE(file.Get("Software\\Rorizuviz\\Dudozod", "Rudoze-DB", &value));
  EXPECT_EQ("C:\\Cards\\my cards.kkt ", value);  // value to the line end
  const auto* entries = file.Entries("b");
  ASSERT_NE(nullptr, entries);
  // Both File entries count, and so does the one with an empty value.
  ASSERT_EQ(4u, entries->size());
  EXPECT_EQ("y", (*entries)[1].second);
  EXPECT_EQ(" a=b ", (*entries)[2].second);
  EXPECT_EQ("", (*entries)[3].second);
  ASSERT_TRUE(file.Get("b", "File", &value));
  EXPECT_EQ("x", value);  // the first of a repeated name
}

// Lines count from 1, and the number is that of the line Parse stopped at. The lone "[" fails
// because it neither ends in ']' nor holds an '='.
TEST(IniFile, MalformedLinesAreReportedWithTheirNumber) {
  struct Case {
    const char* text;
    uint32_t line;
  } cases[] = {
      {"name=value\n", 1},          // entry before any section
      {"[a]\nx=1\nno equals\n", 3},
      {"[a]\n=value\n", 2},         // empty name
      {"[a]\n[\n", 2},              // neither a section nor an entry
  };
  for (const Case& c : cases) {
    CIniFile file;
    // Zero is no valid line number, so a Parse that forgot to report would show up.
    uint32_t line = 0;
    EXPECT_EQ(kCorrupt, file.Parse(c.text, &line)) << c.text;
    EXPECT_EQ(c.line, line) << c.text;
    EXPECT_TRUE(file.sections().empty());
  }
}

TEST(IniFile, RefusesWhatWouldNotReadBack) {
  CIniFile file;
  EXPECT_EQ(kBadArgument, file.Set("", "a", "b"));
  EXPECT_EQ(kBadArgument, file.Set("s\n", "a", "b"));
  EXPECT_EQ(kBadArgument, file.Set("s", "a=b", "c"));
  EXPECT_EQ(kBadArgument, file.Set("s", "[a]", "c"));
  EXPECT_EQ(kBadArgument, file.Set("s", ";a", "c"));
  EXPECT_EQ(kBadArgument, file.Set("s", "a", "two\nlines"));
  EXPECT_EQ(kBadArgument, file.Set("s", "a", "cr\r"));
  // Most of the calls name the usable section "s", so this also shows that a refused entry does
  // not create its section.
  EXPECT_TRUE(file.sections().empty());
}

TEST(IniFile, SerializedTextReadsBackTheSame) {
  CIniFile file;
  ASSERT_EQ(kOk, file.Set("MInd", "Kind", "1"));
  ASSERT_EQ(kOk, file.Set("MInd", "Title", " spaced = title "));
  ASSERT_EQ(kOk, file.Append("Q", "File", "a"));
  ASSERT_EQ(kOk, file.Append("Q", "File", "a"));
  ASSERT_EQ(kOk, file.Set("[odd] name]", "x", ""));
  // Set again after "Q" was added: Kind must stay the first entry of the first section, with no
  // second copy at the end.
  ASSERT_EQ(kOk, file.Set("MInd", "Kind", "2"));  // replaced in place
  const std::string text = file.Serialize();
  EXPECT_EQ(
      "[MInd]\nKind=2\nTitle= spaced = title \n\n[Q]\nFile=a\nFile=a\n\n"
      "[[odd] name]]\nx=\n",
      text);
  CIniFile again;
  ASSERT_EQ(kOk, again.Parse(text));
  EXPECT_EQ(text, again.Serialize());
}

// Texts made of the characters that matter to the format, in every mix a
// fixed-seed generator gives: whatever parses writes out as text that parses
// to the same sections, and that text is written out again unchanged.
TEST(IniFile, ParsedTextSurvivesARoundTrip) {
  // A braced list has no terminating zero, so sizeof gives exactly the nine characters to draw
  // from.
  const char kAlphabet[] = {'[', ']', '=', ';', '\r', '\n', ' ', 'a', 'b'};
  // The C++ standard fixes the output of mt19937, so one seed gives the same texts on each
  // platform and a failure can be repeated.
  std::mt19937 random(20261226);
  uint32_t parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    // The opening section gives early entries somewhere to go; without it such texts would be
    // corrupt from the start. Up to 23 random characters follow.
    std::string text = "[s]\n";
    const size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) {
      text += kAlphabet[random() % sizeof(kAlphabet)];
    }
    CIniFile first;
    if (first.Parse(text) != kOk) continue;
    ++parsed;
    // This may differ from text, as comments, blank lines and trailing carriage returns are gone.
    // The comparison is therefore between parsed sections, and between the first and second
    // written text.
    const std::string written = first.Serialize();
    CIniFile second;
    ASSERT_EQ(kOk, second.Parse(written)) << ::testing::PrintToString(text);
    // Stops here on a difference, because the loop below uses the first file's indexes on the
    // second.
    ASSERT_EQ(first.sections().size(), second.sections().size())
        << ::testing::PrintToString(text);
    for (size_t i = 0; i < first.sections().size(); ++i) {
      EXPECT_EQ(first.sections()[i].name, second.sections()[i].name);
      EXPECT_EQ(first.sections()[i].entries, second.sections()[i].entries)
          << ::testing::PrintToString(text);
    }
    EXPECT_EQ(written, second.Serialize()) << ::testing::PrintToString(text);
  }
  // Corrupt texts are skipped above, so without this count the test could pass having compared
  // next to nothing.
  EXPECT_GT(parsed, 1000u);  // the generator reaches the parser's cases
}

TEST(IniFile, CarriageReturnsEndingALineAreNotPartOfTheValue) {
  CIniFile file;
  // The doubled carriage return also follows the header, which would otherwise not end in ']' and
  // would be corrupt.
  ASSERT_EQ(kOk, file.Parse("[s]\r\r\nk=x\r\r\nm=a\rb\r\n"));
  std::string value;
  ASSERT_TRUE(file.Get("s", "k", &value));
  EXPECT_EQ("x", value);
  ASSERT_TRUE(file.Get("s", "m", &value));
  EXPECT_EQ("a\rb", value);  // one inside the line stays
}

TEST(IniFile, MissingFileLoadsEmpty) {
  const std::string folder = MakeTestFolder("ini-missing");
  CIniFile file;
  EXPECT_EQ(kOk, file.Load(platform::Env::Default(),
                           folder + platform::PathSeparator() + "none.ini"));
  EXPECT_TRUE(file.sections().empty());
}

TEST(IniFile, CorruptFileIsNotOverwrittenByALoadSaveCycle) {
  const std::string folder = MakeTestFolder("ini-corrupt");
  const std::string path = folder + platform::PathSeparator() + "c.ini";
  ASSERT_TRUE(WriteTestFile(path, "garbage\n"));
  CIniFile file;
  // The line has no '=' and no section above it, so Load fails, and it must leave the bytes on
  // disk as they were.
  EXPECT_EQ(kCorrupt, file.Load(platform::Env::Default(), path));
  EXPECT_EQ("garbage\n", ReadTestFile(path));
}

// Every file operation of a save, failed in turn: the file holds the old or
// the new text, never anything else, and no temporary file stays behind.
TEST(IniFile, SaveIsAtomicUnderEveryFault) {
  const std::string folder = MakeTestFolder("ini-atomic");
  const std::string path = folder + platform::PathSeparator() + "a.ini";
  const std::string old_text = "[old]\nv=1\n";
  CIniFile updated;
  ASSERT_EQ(kOk, updated.Set("new", "v", "2"));
  platform::FaultInjectionEnv env(platform::Env::Default());
  // n is the position of the operation that fails, so each round moves the fault one call further
  // into Save.
  for (uint64_t n = 1;; ++n) {
    // Written by the test helper rather than through env, so the counted operations are those of
    // Save alone.
    ASSERT_TRUE(WriteTestFile(path, old_text));
    for (bool short_write : {false, true}) {
      // The fault strikes once, which leaves Save's own removal of the temporary file able to work
      // afterwards.
      env.Arm(n, 5, platform::FaultInjectionEnv::Mode::kOnce, short_write);
      const int32_t result = updated.Save(&env, path);
      const std::string now = ReadTestFile(path);
      if (result == kOk) {
        EXPECT_EQ(updated.Serialize(), now) << n;
      } else {
        EXPECT_EQ(kIoError, result);
        EXPECT_EQ(old_text, now) << n;
        EXPECT_FALSE(TestFileExists(path + ".tmp")) << n;
      }
    }
    // No fault was hit, so n has passed the last operation of a save and the rest have had their
    // turn. The limit below ends the test if that point is not reached.
    if (env.faults() == 0) break;
    ASSERT_LT(n, 50u);
  }
}

TEST(IniFile, ReadErrorIsReported) {
  const std::string folder = MakeTestFolder("ini-read");
  const std::string path = folder + platform::PathSeparator() + "r.ini";
  ASSERT_TRUE(WriteTestFile(path, "[a]\nb=c\n"));
  platform::FaultInjectionEnv env(platform::Env::Default());
  // Load opens the file as operation 1 and reads as operation 2, so the open succeeds and the read
  // fails.
  env.Arm(2, 5);  // the first read
  CIniFile file;
  EXPECT_EQ(kIoError, file.Load(&env, path));
  EXPECT_TRUE(file.sections().empty());
}

}  // namespace
}  // namespace hs
