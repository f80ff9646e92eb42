/*
 * Feeds short argument lists to the parser and checks the words, options and error texts that come
 * out. Each case goes through ParseArgs(), which supplies the program name, so the lists hold only
 * what a user would type.
 */
#include "host/hotsync/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace hotsync {
namespace {

// Parse() starts at argv[1], so without the added first entry it would skip the first real
// argument. The array has no closing null; the count alone bounds it.
bool ParseArgs(CCommandLine* line, std::vector<const char*> args) {
  args.insert(args.begin(), "hotsync");
  return line->Parse(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, OptionsStandAnywhere) {
  CCommandLine line;
  ASSERT_TRUE(ParseArgs(&line, {"users", "--home", "/h", "add", "Ada Lovelace",
                                "-v", "--id=42"}));
  EXPECT_EQ((std::vector<std::string>{"users", "add", "Ada Lovelace"}),
            line.words());
  EXPECT_EQ("/h", line.Value("--home"));
  EXPECT_EQ("42", line.Value("--id"));
  EXPECT_TRUE(line.verbose());
  EXPECT_FALSE(line.Has("--mode"));
  EXPECT_EQ("x", line.Value("--mode", "x"));
  // Only three words were given, so index 7 lies beyond the end.
  EXPECT_EQ("", line.Word(7));
}

TEST(CommandLine, RepeatedOptionKeepsLastValueAndDashesEndOptions) {
  CCommandLine line;
  ASSERT_TRUE(ParseArgs(&line, {"--mode", "fast", "sync", "--mode=slow", "--",
                                "--help", "-v"}));
  EXPECT_EQ("slow", line.Value("--mode"));
  // Both "--help" and "-v" come after "--" and so end up among the words.
  EXPECT_FALSE(line.Has("--help"));
  EXPECT_FALSE(line.verbose());
  EXPECT_EQ((std::vector<std::string>{"sync", "--help", "-v"}), line.words());
}

// One case for each way Parse() can fail; the message names the option without its "=yes".
TEST(CommandLine, Errors) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"sync", "--bogus"}, "unknown option --bogus"},
      {{"sync", "--home"}, "option --home needs a value"},
      {{"sync", "--help=yes"}, "option --help takes no value"},
  };
  for (const Case& c : cases) {
    CCommandLine line;
    EXPECT_FALSE(ParseArgs(&line, c.args));
    EXPECT_EQ(c.error, line.error());
  }
}

TEST(CommandLine, SingleDashIsAWord) {
  CCommandLine line;
  ASSERT_TRUE(ParseArgs(&line, {"queue", "-", "-h"}));
  EXPECT_EQ((std::vector<std::string>{"queue", "-"}), line.words());
  EXPECT_TRUE(line.Has("--help"));
}

}  // namespace
}  // namespace hotsync
