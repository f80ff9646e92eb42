// The hotsync commands against a real HotSync home in a fresh folder.
#include "host/hotsync/hotsync_app.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/handheld/handheld_info.h"
#include "host/home/conduit_registry.h"
#include "host/home/conduit_settings.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/user_list.h"
#include "host/hotsync/home_adapter.h"
#include "platform/env.h"

namespace hotsync {
namespace {

class HotsyncAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = platform::Env::Default();
    std::string base;
    ASSERT_TRUE(env_->GetVariable("VV_BINARY_DIR", &base));
    const char sep = platform::PathSeparator();
    static int counter = 0;
    root_ = base + sep + "hotsync_app_test";
    (void)env_->CreateDirectory(root_);  // may exist from an earlier run
    root_ += sep + std::to_string(env_->NowUnix()) + "_" +
             std::to_string(++counter) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(0, env_->CreateDirectory(root_));
    home_ = root_ + sep + "home";
  }

  int Run(std::vector<std::string> args) {
    std::vector<const char*> argv = {"hotsync", "--home", home_.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    out_.str("");
    err_.str("");
    CHotsyncApp app(env_, &out_, &err_);
    return app.Main(static_cast<int>(argv.size()), argv.data());
  }

  std::string Path(const std::string& name) const {
    return root_ + platform::PathSeparator() + name;
  }

  platform::Env* env_ = nullptr;
  std::string root_;
  std::string home_;
  std::ostringstream out_, err_;
};

TEST_F(HotsyncAppTest, UsersAreAddedOnceAndListed) {
  ASSERT_EQ(0, Run({"users", "add", "Ada Lovelace"})) << err_.str();
  ASSERT_EQ(0, Run({"users", "add", "Bob", "--id", "77"})) << err_.str();
  EXPECT_NE(0, Run({"users", "add", "Ada Lovelace"}));
  EXPECT_NE(std::string::npos, err_.str().find("already exists"));
  ASSERT_EQ(0, Run({"users", "list"}));
  std::string list = out_.str();
  EXPECT_EQ(0u, list.find("Ada Lovelace\t"));
  EXPECT_NE(std::string::npos, list.find("\nBob\t"));
  EXPECT_NE(std::string::npos, list.find("\t77\n"));
  // The program names the home it uses in its environment.
  std::string variable;
  ASSERT_TRUE(env_->GetVariable("HOTSYNC_HOME", &variable));
  EXPECT_EQ(home_, variable);
}

TEST_F(HotsyncAppTest, HandheldInitTakesTheUsersIdAndRefusesASecondInit) {
  ASSERT_EQ(0, Run({"users", "add", "Ada", "--id", "42"}));
  std::string dir = Path("handheld");
  ASSERT_EQ(0, Run({"handheld", "init", dir, "--user", "Ada"})) << err_.str();
  hh::CHandheldInfo info;
  std::string error;
  ASSERT_EQ(0, info.Load(env_, dir + platform::PathSeparator() +
                                   hh::kInfoFileName, &error));
  EXPECT_EQ("Ada", info.user_name);
  EXPECT_EQ(42u, info.user_id);
  EXPECT_EQ(0u, info.last_sync_pc);
  EXPECT_NE(0, Run({"handheld", "init", dir, "--user", "Bob"}));
  EXPECT_NE(std::string::npos, err_.str().find("is a handheld already"));
}

TEST_F(HotsyncAppTest, ConfigureKeepsNextAndDefaultActions) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  EXPECT_NE(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "3"}));
  EXPECT_NE(std::string::npos, err_.str().find("no conduit registered"));
  hs::CHotSyncHome home(env_, home_);
  ASSERT_EQ(hs::kOk, hs::CConduitRegistry(home).Create("MInd", 1));

  CHomeAdapter adapter(home);
  uint32_t mind = 0;
  ASSERT_TRUE(CHomeAdapter::CreatorFromText("MInd", &mind));
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "desktop"})) << err_.str();
  EXPECT_EQ(3, adapter.ReadAction("Ada", mind).next_action);
  EXPECT_EQ(-1, adapter.ReadAction("Ada", mind).default_action);
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "6", "--default"}));
  EXPECT_EQ(-1, adapter.ReadAction("Ada", mind).next_action);
  EXPECT_EQ(6, adapter.ReadAction("Ada", mind).default_action);
  EXPECT_TRUE(adapter.ClearNextAction("Ada", mind));
  EXPECT_NE(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "9"}));
}

TEST_F(HotsyncAppTest, RegistryNamesTheCardFile) {
  ASSERT_EQ(0, Run({"registry"}));
  EXPECT_EQ("No card file named\n", out_.str());
  std::string card = Path("Vocab.kkt");
  int rc = Run({"registry", "--card-file", card});
  if (platform::PathSeparator() == '\\') {
    // The system registry holds the value there; the program says how.
    EXPECT_NE(0, rc);
    EXPECT_NE(std::string::npos, err_.str().find("reg add"));
    return;
  }
  ASSERT_EQ(0, rc) << err_.str();
  hs::CHotSyncHome home(env_, home_);
  std::string value;
  ASSERT_EQ(hs::kOk, home.ReadRegistryValue("Software\\Rorizuviz\\Dudozod",
                                            "Rudoze-DB", &value));
  EXPECT_EQ(card, value);
  ASSERT_EQ(0, Run({"registry"}));
  EXPECT_EQ(card + "\n", out_.str());
}

TEST_F(HotsyncAppTest, QueueListsWhatWasQueued) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  EXPECT_NE(0, Run({"queue", "--user", "Ada", Path("missing.prc")}));
  EXPECT_NE(0, Run({"queue", "--user", "Nobody"}));
  ASSERT_EQ(0, Run({"queue", "--user", "Ada"}));
  EXPECT_EQ("", out_.str());
}

TEST_F(HotsyncAppTest, SyncRefusesMissingHandheldAndStrangers) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  EXPECT_EQ(2, Run({"sync", "--handheld", Path("nowhere")}));
  EXPECT_NE(std::string::npos, err_.str().find("nowhere"));
  ASSERT_EQ(0, Run({"handheld", "init", Path("hh"), "--user", "Bob"}));
  EXPECT_EQ(2, Run({"sync", "--handheld", Path("hh")}));
  EXPECT_NE(std::string::npos, err_.str().find("\"Bob\" is not a HotSync user"));
  EXPECT_EQ(2, Run({"sync", "--handheld", Path("hh"), "--mode", "fastest"}));
}

TEST_F(HotsyncAppTest, HelpAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {{"--help"}, 0, "usage: hotsync [--home DIR]"},
      {{"sync", "--help"}, 0, "usage: hotsync sync"},
      {{"help", "registry"}, 0, "reg add"},
      {{}, 2, "usage: hotsync"},
      {{"dance"}, 2, "unknown command \"dance\""},
      {{"sync", "--bogus"}, 2, "unknown option --bogus"},
      {{"users", "remove", "Ada"}, 2, "usage: hotsync users"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, Run(c.args)) << c.text;
    EXPECT_NE(std::string::npos, (out_.str() + err_.str()).find(c.text))
        << out_.str() << err_.str();
  }
}

}  // namespace
}  // namespace hotsync
