/*
 * Checks how configuration text becomes values, messages and a stop. The main test runs a table of
 * texts through a fresh CSetupConfig and compares the messages, the return value and three of the
 * stored values. The other tests cover the remaining values, the default library, the cut at 255
 * characters and the splitting of lists, all through the public methods.
 */
#include "installer/setup_config.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

// A value field left "" asserts that the value stayed empty. Texts that stop early use this to
// show that the lines after the stop were not read.
struct Case {
  const char* name;
  std::string text;
  std::string output;
  std::string creator_id;
  std::string title;
  std::string user_name;
};

TEST(SetupConfig, ReadsTaggedLines) {
  const Case cases[] = {
      {"creator cut, title trimmed, comment",
       "CREATORID=Abcdefg\nTITLE= My conduit \n;comment\n",
       "CreatorID: 'Abcd'\n", "Abcd", "My conduit", ""},
      {"short creator", "CREATORID=Ab\n", "CreatorID: 'Ab'\n", "Ab", "", ""},
      {"wrong case tag stops", "TITLE=a\nTitle=x\nUSERNAME=u\n",
       "Unknown tag (Title) in line 2\n", "", "a", ""},
      {"blank in tag stops", "TITLE =x\n", "Unknown tag (TITLE ) in line 1\n",
       "", "", ""},
      {"blank line skipped and counted", "TITLE=a\n\nUSERNAME=u\nbad\n",
       "Error in line 4\n", "", "a", "u"},
      {"line of blanks has no equals", "TITLE=a\n   \nUSERNAME=u\n",
       "Error in line 2\n", "", "a", ""},
      {"blank before ; is no comment", " ;x\n", "Error in line 1\n", "", "", ""},
      {"comment with equals", ";TITLE=x\n", "", "", "", ""},
      {"repeated tag keeps the last", "TITLE=first\nTITLE=second\n", "", "",
       "second", ""},
      {"empty values", "USERNAME=\nTITLE= \t \r\n", "", "", "", ""},
      {"value keeps inner blanks and '='", "TITLE=\t a = b\t\r\n", "", "",
       "a = b", ""},
      {"CR LF lines", "CREATORID=MInd\r\n\r\nUSERNAME=Ada\r\n",
       "CreatorID: 'MInd'\n", "MInd", "", "Ada"},
      {"no final line feed", "USERNAME=Ada", "", "", "", "Ada"},
      {"unknown tag names the line", ";c\n\nFOO=1\n",
       "Unknown tag (FOO) in line 3\n", "", "", ""},
  };
  for (const Case& c : cases) {
    CSetupConfig config;
    std::string output;
    // The expected result is worked out from the expected text: " line " stands in both error
    // messages and in neither echo, so a new case should not echo a value that contains it.
    const bool read_to_the_end = config.Read(c.text, &output);
    EXPECT_EQ(c.output, output) << c.name;
    // Only the error lines (not the echoes) stop the reading.
    EXPECT_EQ(c.output.find(" line ") == std::string::npos, read_to_the_end)
        << c.name;
    EXPECT_EQ(c.creator_id, config.creator_id()) << c.name;
    EXPECT_EQ(c.title, config.title()) << c.name;
    EXPECT_EQ(c.user_name, config.user_name()) << c.name;
  }
}

TEST(SetupConfig, EveryTagIsStored) {
  CSetupConfig config;
  std::string output;
  config.Read(
      "CREATORID=MInd\nTYPEID=DATA,Card\nDIRECTORY=Dudozod\nTITLE=T\n"
      "USERNAME=DEFAULT\nINFORMATION=Info text\nINSTALL=a.prc, b.prc\n"
      "LOCAL_INSTALL=x.txt\nDLL_INSTALL=Zozeziv.so\n",
      &output);
  // The tags kept without an echo add nothing here. Lists are stored as one text, inner blanks
  // included, and splitting them is left to SplitList.
  EXPECT_EQ("CreatorID: 'MInd'\nTypeIDs: 'DATA,Card'\n", output);
  EXPECT_EQ("DATA,Card", config.type_id());
  EXPECT_EQ("Dudozod", config.directory());
  EXPECT_EQ("DEFAULT", config.user_name());
  EXPECT_EQ("Info text", config.information());
  EXPECT_EQ("a.prc, b.prc", config.install());
  EXPECT_EQ("x.txt", config.local_install());
  EXPECT_EQ("Zozeziv.so", config.library());
}

TEST(SetupConfig, LibraryDefaultsToTheConduitDll) {
  CSetupConfig config;
  std::string output;
  config.Read("TITLE=x\n", &output);
  EXPECT_EQ("Zozeziv.dll", config.library());
}

// A line longer than 255 characters goes on as a line of its own.
TEST(SetupConfig, LongLineContinuesAsTheNextLine) {
  const std::string title(250, 't');
  CSetupConfig config;
  std::string output;
  // "TITLE=" and 249 characters fill the first read; the rest is line 2.
  config.Read("TITLE=" + title + "USERNAME=u\n", &output);
  EXPECT_EQ(std::string(249, 't'), config.title());
  // The 250th 't' opens the second read and so becomes part of the tag.
  EXPECT_EQ("Unknown tag (tUSERNAME) in line 2\n", output);

  CSetupConfig exact;
  output.clear();
  // 255 characters and the line feed: the line feed reads as an empty line.
  exact.Read("TITLE=" + std::string(249, 'x') + "\nUSERNAME=u\n", &output);
  EXPECT_EQ("", output);
  EXPECT_EQ(std::string(249, 'x'), exact.title());
  // USERNAME is the third line read here: first the 255 characters, then the lone line feed, then
  // this one.
  EXPECT_EQ("u", exact.user_name());
}

TEST(SetupConfig, ListsSplitAtCommasAndTrim) {
  using List = std::vector<std::string>;
  EXPECT_EQ((List{"a.prc", "b.prc"}), CSetupConfig::SplitList("a.prc, b.prc"));
  EXPECT_EQ((List{"a b.prc"}), CSetupConfig::SplitList(" a b.prc\t"));
  // The item between two commas is kept as an empty one, so the caller can see it.
  EXPECT_EQ((List{"a", "", "b"}), CSetupConfig::SplitList("a,,b"));
}

}  // namespace
}  // namespace installer
