/*
 * Checks how a home folder is chosen, laid out, created and used as a small registry. Locate runs
 * against a table of environment variables, so the machine's own settings cannot change the
 * outcome; tests of a home object build it on the default environment over a folder from
 * MakeTestFolder. Registry tests write through that object, then compare the raw text of
 * registry.ini or read the value back through the platform's own reader. Expected paths are put
 * together with PathSeparator(), so the same cases serve Windows and other systems.
 */
#include "host/home/hotsync_home.h"

#include <map>

#include <gtest/gtest.h>

#include "host/home/home_result.h"
#include "host/home/test_folder.h"
#include "platform/env_wrapper.h"

namespace hs {
namespace {

// Answers environment variables from a table and nothing else.
class VariablesEnv : public platform::EnvWrapper {
 public:
  // Calls other than GetVariable go to the default environment through the wrapper.
  explicit VariablesEnv(std::map<std::string, std::string> variables)
      : EnvWrapper(platform::Env::Default()), variables_(variables) {}
  // A variable set to "" is found and gives true, unlike an absent one, which leaves *value alone;
  // the cases below need both.
  bool GetVariable(const std::string& name, std::string* value) override {
    auto it = variables_.find(name);
    if (it == variables_.end()) return false;
    *value = it->second;
    return true;
  }

 private:
  std::map<std::string, std::string> variables_;
};

// Gives the name of the variable that holds the base directory, not the directory itself.
std::string DefaultBase() {
  std::string name = platform::PathSeparator() == '\\' ? "APPDATA" : "HOME";
  return name;
}

TEST(HotSyncHome, LocateTakesOptionThenVariableThenDefault) {
  const char sep = platform::PathSeparator();
  const std::string base = std::string(1, sep) + "base";
  const std::string fallback =
      sep == '\\' ? base + "\\HotSync"
                  : base + "/.local/share/hotsync";
  // The rows go down the order of precedence. An empty option or an empty HOTSYNC_HOME counts as
  // not given, and with no variable at all the result is kNoHome. A base that already ends in a
  // separator must not double it: "/base/" gives "/base/.local/share/hotsync".
  struct Case {
    std::string option;
    std::map<std::string, std::string> variables;
    int32_t result;
    std::string root;
  } cases[] = {
      {"opt", {{"HOTSYNC_HOME", "var"}, {DefaultBase(), base}}, kOk, "opt"},
      {"", {{"HOTSYNC_HOME", "var"}, {DefaultBase(), base}}, kOk, "var"},
      {"", {{"HOTSYNC_HOME", ""}, {DefaultBase(), base}}, kOk, fallback},
      {"", {{DefaultBase(), base + sep}}, kOk, fallback},
      {"", {}, kNoHome, ""},
      {std::string("h") + sep + sep, {}, kOk, "h"},  // trailing separators go
  };
  for (const Case& c : cases) {
    VariablesEnv env(c.variables);
    std::string root;
    EXPECT_EQ(c.result, CHotSyncHome::Locate(&env, c.option, &root))
        << c.option;
    EXPECT_EQ(c.root, root) << c.option;
  }
}

TEST(HotSyncHome, ProgramPathIsInTheBinFolder) {
  const std::string folder = MakeTestFolder("home-program");
  CHotSyncHome home(platform::Env::Default(), folder);
  const char sep = platform::PathSeparator();
  EXPECT_EQ(folder + sep + "bin", home.ProgramFolder());
  const std::string program = home.ProgramPath();
  // The 5 is a separator, the three letters of "bin" and one more separator, so the prefix
  // compared ends where the file name starts.
  EXPECT_EQ(home.ProgramFolder() + sep, program.substr(0, folder.size() + 5));
  EXPECT_EQ(sep == '\\' ? "hotsync.exe" : "hotsync", BaseName(program));
  EXPECT_EQ(folder + sep + "users" + sep, home.UsersRoot());
  EXPECT_EQ(kOk, home.Create());
  platform::FileInfo info;
  // Create has to make the bin folder as well as the home itself.
  ASSERT_EQ(0, platform::Env::Default()->GetFileInfo(home.ProgramFolder(),
                                                     &info));
  EXPECT_TRUE(info.is_directory);
}

TEST(HotSyncHome, CreateMakesMissingParents) {
  const char sep = platform::PathSeparator();
  // Two levels below the test folder are missing, so making just the last one would fail.
  const std::string folder =
      MakeTestFolder("home-parents") + sep + "a" + sep + "b";
  CHotSyncHome home(platform::Env::Default(), folder);
  EXPECT_FALSE(home.Exists());
  EXPECT_EQ(kOk, home.Create());
  EXPECT_TRUE(home.Exists());
}

TEST(HotSyncHome, RegistryValuesUseTheRegistryFileFormat) {
  const std::string folder = MakeTestFolder("home-registry");
  CHotSyncHome home(platform::Env::Default(), folder);
  const std::string key = "Software\\Rorizuviz\\Dudozod";
  std::string value;
  // Reading before any write must report a missing value, not an I/O error.
  EXPECT_EQ(kNotFound, home.ReadRegistryValue(key, "Rudoze-DB", &value));
  ASSERT_EQ(kOk, home.WriteRegistryValue(key, "Rudoze-DB", "/c/my cards.kkt"));
  ASSERT_EQ(kOk, home.WriteRegistryValue("Software\\Other", "x", "1"));
  // This second write comes after another section was added, so the text below shows replacement
  // in place: the first section stays first and keeps a single entry.
  ASSERT_EQ(kOk, home.WriteRegistryValue(key, "Rudoze-DB", "/c/cards.kkt"));
  EXPECT_EQ("[Software\\Rorizuviz\\Dudozod]\nRudoze-DB=/c/cards.kkt\n\n"
            "[Software\\Other]\nx=1\n",
            ReadTestFile(home.Path("registry.ini")));
  ASSERT_EQ(kOk, home.ReadRegistryValue(key, "Rudoze-DB", &value));
  EXPECT_EQ("/c/cards.kkt", value);
  EXPECT_EQ(kNotFound, home.ReadRegistryValue(key, "Other", &value));
  // Keys and value names ignore case, as in the system's registry: the
  // value is replaced under its stored spelling, not written twice.
  ASSERT_EQ(kOk, home.WriteRegistryValue("SOFTWARE\\rorizuviz\\dudozod",
                                         "rudoze-db", "/d/cards.kkt"));
  // A third spelling finds the value too, so reads ignore case just as writes do.
  ASSERT_EQ(kOk, home.ReadRegistryValue(key, "RUDOZE-DB", &value));
  EXPECT_EQ("/d/cards.kkt", value);
  EXPECT_EQ("[Software\\Rorizuviz\\Dudozod]\nRudoze-DB=/d/cards.kkt\n\n"
            "[Software\\Other]\nx=1\n",
            ReadTestFile(home.Path("registry.ini")));
  // A line break would spread the value over two lines of registry.ini, so it is refused.
  EXPECT_EQ(kBadArgument, home.WriteRegistryValue(key, "a", "two\nlines"));
}

TEST(HotSyncHome, PathParts) {
  const char sep = platform::PathSeparator();
  const std::string path = std::string("a") + sep + "b" + sep + "c.prc";
  EXPECT_EQ("c.prc", BaseName(path));
  EXPECT_EQ(std::string("a") + sep + "b", FolderOf(path));
  EXPECT_EQ("c.prc", BaseName("c.prc"));
  // Without a separator the whole path is the name and the folder is empty.
  EXPECT_EQ("", FolderOf("c.prc"));
  EXPECT_EQ("x", BaseName("a/x"));  // '/' separates on every build
}

// What the hotsync program writes is what the conduit reads: natively the
// platform's registry reader answers from the same registry.ini.
TEST(HotSyncHome, PlatformRegistryReaderSeesWrittenValues) {
  if (platform::PathSeparator() == '\\') {
    GTEST_SKIP() << "the Windows build reads the system's registry";
  }
  const std::string folder = MakeTestFolder("home-reader");
  platform::Env* env = platform::Env::Default();
  // The reader is called with a key and a name but no folder; this variable ties it to the home
  // written below.
  ASSERT_EQ(0, env->SetVariable("HOTSYNC_HOME", folder));
  CHotSyncHome home(env, folder);
  const std::string key = "Software\\Rorizuviz\\Dudozod";
  ASSERT_EQ(kOk, home.WriteRegistryValue(key, "Rudoze-DB",
                                         "/home/ada/Vocab cards.kkt"));
  std::string text;
  ASSERT_EQ(0, env->ReadRegistryString(key, "Rudoze-DB", 256, &text));
  EXPECT_EQ("/home/ada/Vocab cards.kkt", text);
  // Written under another spelling and read under the first, the value must still be the new one.
  ASSERT_EQ(kOk, home.WriteRegistryValue(key, "RUDOZE-DB", "/x.kkt"));
  ASSERT_EQ(0, env->ReadRegistryString(key, "Rudoze-DB", 256, &text));
  EXPECT_EQ("/x.kkt", text);
}

}  // namespace
}  // namespace hs
