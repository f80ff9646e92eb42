// The hotsync commands against a real HotSync home in a fresh folder.
#include "host/hotsync/hotsync_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/palm_database.h"
#include "host/home/conduit_registry.h"
#include "host/home/conduit_settings.h"
#include "host/home/folder_lock.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/user_list.h"
#include "host/hotsync/handheld_adapter.h"
#include "host/hotsync/home_adapter.h"
#include "host/home/install_queue.h"
#include "host/home/test_folder.h"
#include "platform/env.h"
#include "platform/env_wrapper.h"
#include "platform/fault_injection_env.h"
#include "platform/registry_view.h"

namespace hotsync {
namespace {

// Gives a test an empty folder of its own and drives the program in-process. Run calls
// CHotsyncApp::Main with the fixture's home and keeps what it printed in out_ and err_; the tests
// then check that text, or open the same home and handheld folders through the library classes to
// see what was really stored.
class HotsyncAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = platform::Env::Default();
    std::string base;
    ASSERT_TRUE(env_->GetVariable("VV_BINARY_DIR", &base));
    const char sep = platform::PathSeparator();
    // NowUnix counts whole seconds, so two tests of one process may start at the same value; the
    // static counter keeps their folders apart. A name comes out like 1000_2_HelpAndUsage, with
    // the test's name last.
    static int counter = 0;
    root_ = base + sep + "hotsync_app_test";
    (void)env_->CreateDirectory(root_);  // may exist from an earlier run
    root_ += sep + std::to_string(env_->NowUnix()) + "_" +
             std::to_string(++counter) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Unlike the shared parent folder above, this one has to be new: files left in it by an
    // earlier run would change what the commands find.
    ASSERT_EQ(0, env_->CreateDirectory(root_));
    // The home is only named here. No test creates it before the first command, so the program has
    // to make it when a command such as "users add" needs it.
    home_ = root_ + sep + "home";
  }

  // Runs one command against the fixture's home and returns the exit status. Giving --home each
  // time keeps a HOTSYNC_HOME left in the environment by an earlier test out of play. The streams
  // are emptied first, so a test that needs the text of one command after running another must
  // copy it. A wrapper passed as env sees the file work of this one command.
  int Run(std::vector<std::string> args, platform::Env* env = nullptr) {
    std::vector<const char*> argv = {"hotsync", "--home", home_.c_str()};
    // The loop variable has to be a reference: argv stores pointers into the strings of args,
    // which live until Main returns, while a copy would be gone after its turn of the loop.
    for (const std::string& a : args) argv.push_back(a.c_str());
    out_.str("");
    err_.str("");
    CHotsyncApp app(env != nullptr ? env : env_, &out_, &err_);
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
  // A line of the list is the name, the user's directory and the ID, separated by tabs. Finding
  // Ada at position 0 and Bob after a line break checks the order too, and "\t77\n" shows that the
  // given ID was taken and stands last.
  EXPECT_EQ(0u, list.find("Ada Lovelace\t"));
  EXPECT_NE(std::string::npos, list.find("\nBob\t"));
  EXPECT_NE(std::string::npos, list.find("\t77\n"));
  // The program names the home it uses in its environment.
  std::string variable;
  // The variable is set in the environment of the process itself, so it is still there after Run
  // returned and is seen by the tests that follow.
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
  // Zero means that the handheld has not had a HotSync with a desktop yet; the first good HotSync
  // puts this desktop's ID here, and until then the HotSync is a slow one.
  EXPECT_EQ(0u, info.last_sync_pc);
  // Bob is not a user of this home, but init does not ask for that
  // (SyncRefusesMissingHandheldAndStrangers relies on it), so the refusal comes from the handheld
  // that is there already.
  EXPECT_NE(0, Run({"handheld", "init", dir, "--user", "Bob"}));
  EXPECT_NE(std::string::npos, err_.str().find("is a handheld already"));
}

TEST_F(HotsyncAppTest, ConfigureKeepsNextAndDefaultActions) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  // An action can be kept for a registered conduit only. Nothing is registered in this home yet,
  // so a valid action number is refused as well, for the conduit's sake.
  EXPECT_NE(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "3"}));
  EXPECT_NE(std::string::npos, err_.str().find("no conduit registered"));
  hs::CHotSyncHome home(env_, home_);
  // The conduit is registered directly through the library class. A creator ID and a number are
  // enough for configure; no conduit library has to exist, because nothing is loaded here.
  ASSERT_EQ(hs::kOk, hs::CConduitRegistry(home).Create("MInd", 1));

  CHomeAdapter adapter(home);
  uint32_t mind = 0;
  ASSERT_TRUE(CHomeAdapter::CreatorFromText("MInd", &mind));
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "desktop"})) << err_.str();
  EXPECT_EQ("Next HotSync action of MInd for Ada: Desktop overwrites "
            "handheld (3)\n",
            out_.str());
  // The word "desktop" is stored as action 3. Only the one-time action changed; -1 in the other
  // field means that none is set.
  EXPECT_EQ(3, adapter.ReadAction("Ada", mind).next_action);
  EXPECT_EQ(-1, adapter.ReadAction("Ada", mind).default_action);
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "6", "--default"}));
  // With --default the same --next option sets the lasting action instead. The one-time action 3
  // from before is gone afterwards, so it cannot override the new default at the next HotSync.
  EXPECT_EQ(-1, adapter.ReadAction("Ada", mind).next_action);
  EXPECT_EQ(6, adapter.ReadAction("Ada", mind).default_action);
  // Clearing when no one-time action is set counts as success, so a caller need not look first.
  EXPECT_TRUE(adapter.ClearNextAction("Ada", mind));
  // Actions run from 0 to 7, so 9 is refused although it is a number.
  EXPECT_NE(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "9"}));
}

TEST_F(HotsyncAppTest, RegistryNamesTheCardFile) {
  ASSERT_EQ(0, Run({"registry"}));
  // On Windows the value lives in the system registry, which other tests
  // of the same Wine prefix may have set; natively it is this home's.
  if (platform::PathSeparator() != '\\') {
    EXPECT_EQ("No card file named\n", out_.str());
  }
  std::string card = Path("Vocab.kkt");
  // The status is kept and not checked at once, because the right answer depends on the platform:
  // a refusal with instructions on Windows, success elsewhere.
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

// An Env whose current directory is a folder of the test's own.
class CurrentDirectoryEnv : public platform::EnvWrapper {
 public:
  CurrentDirectoryEnv(platform::Env* target, const std::string& cwd)
      : platform::EnvWrapper(target), cwd_(cwd) {}
  // Replaces just the answer to where the program is; the other calls reach the real Env, whose
  // current directory is still that of the test process. A relative path the program passed on
  // without joining it to cwd_ would therefore miss the test's folder, and the test would notice.
  int32_t GetCurrentDirectory(std::string* path) override {
    *path = cwd_;
    return 0;
  }

 private:
  std::string cwd_;
};

TEST_F(HotsyncAppTest, RelativePathsMeanTheSameFilesFromAnyFolder) {
  CurrentDirectoryEnv here(env_, root_);
  // Like Run, but without a --home of its own and with the wrapped Env, so that a test line can
  // give a relative home or leave the choice to HOTSYNC_HOME.
  auto run = [&](std::vector<std::string> args) {
    std::vector<const char*> argv = {"hotsync"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    out_.str("");
    err_.str("");
    CHotsyncApp app(&here, &out_, &err_);
    return app.Main(static_cast<int>(argv.size()), argv.data());
  };
  const char sep = platform::PathSeparator();
  ASSERT_EQ(0, run({"--home", "rel-home", "users", "add", "Ada"}))
      << err_.str();
  platform::FileInfo info;
  EXPECT_EQ(0, env_->GetFileInfo(Path("rel-home"), &info));
  // The libraries and programs the program starts get the absolute home.
  std::string variable;
  ASSERT_TRUE(env_->GetVariable("HOTSYNC_HOME", &variable));
  EXPECT_EQ(Path("rel-home"), variable);

  // HOTSYNC_HOME is taken the same way.
  ASSERT_EQ(0, env_->SetVariable("HOTSYNC_HOME", std::string(".") + sep +
                                                     "rel-home"));
  // There is no --home this time, so the home comes from the variable, which holds "./rel-home" in
  // the platform's spelling. The list must show the joined path without the "./", the same text
  // that --home rel-home led to.
  ASSERT_EQ(0, run({"users", "list"})) << err_.str();
  EXPECT_EQ(0u, out_.str().find("Ada\t" + Path("rel-home")));

  ASSERT_EQ(0, run({"handheld", "init", "hh", "--user", "Ada"}))
      << err_.str();
  EXPECT_EQ("Handheld " + Path("hh") + " belongs to Ada\n", out_.str());
  EXPECT_EQ(0, env_->GetFileInfo(
                   Path("hh") + sep + hh::kInfoFileName, &info));
  // The handheld is found from here; no conduit is the only complaint.
  EXPECT_NE(2, run({"sync", "--handheld", "hh"})) << err_.str();
  EXPECT_EQ(std::string::npos, err_.str().find("hh does not"));

  const bool system_registry = platform::PathSeparator() == '\\';
  // One card file named by a relative path: whether it is created first, and the warning expected
  // for it. The second case lies in a folder that does not exist either, so the path has to be
  // made absolute without help from the file system.
  struct Case {
    const char* given;
    bool create;
    const char* warning;  // "" for none
  } cases[] = {
      {"Vocab.kkt", true, ""},
      {"Dudozod/Later.kkt", false, " does not exist"},
      {"notes.txt", true, " is not a Dudozod card file (.kkt)"},
  };
  for (const Case& c : cases) {
    // The table is written with '/', so a copy is changed to the platform's separator before it is
    // used both as the argument and in the expected absolute path.
    std::string given = c.given;
    for (char& ch : given) {
      if (ch == '/') ch = sep;
    }
    const std::string absolute = Path(given);
    if (c.create) {
      ASSERT_TRUE(hs::WriteTestFile(absolute, "x"));
    }
    const int rc = run({"registry", "--card-file", given});
    if (system_registry) {
      // There the program says how to set it, with the absolute path.
      EXPECT_NE(std::string::npos, err_.str().find("/d \"" + absolute + "\""))
          << err_.str();
      continue;
    }
    // A missing file or an unexpected ending is a warning and no failure: the status is 0 and the
    // value is stored all the same, as the read at the end of the loop shows for the three cases.
    EXPECT_EQ(0, rc) << c.given << ": " << err_.str();
    EXPECT_EQ("Card file: " + absolute + "\n", out_.str());
    if (*c.warning == '\0') {
      EXPECT_EQ("", err_.str()) << c.given;
    } else {
      EXPECT_EQ("hotsync: warning: " + absolute + c.warning + "\n",
                err_.str());
    }
    hs::CHotSyncHome home(env_, Path("rel-home"));
    std::string value;
    ASSERT_EQ(hs::kOk, home.ReadRegistryValue("Software\\Rorizuviz\\Dudozod",
                                              "Rudoze-DB", &value));
    EXPECT_EQ(absolute, value);
  }
}

TEST_F(HotsyncAppTest, QueueListsWhatWasQueued) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  // Neither a missing file nor an unknown user may leave anything behind: the listing below, which
  // is what the command does when it gets no files, has to be empty.
  EXPECT_NE(0, Run({"queue", "--user", "Ada", Path("missing.prc")}));
  EXPECT_NE(0, Run({"queue", "--user", "Nobody"}));
  ASSERT_EQ(0, Run({"queue", "--user", "Ada"}));
  EXPECT_EQ("", out_.str());
}

// What the next HotSync would refuse is refused when it is queued, with
// the reason; the queue is listed and emptied one file at a time.
TEST_F(HotsyncAppTest, QueueRefusesWhatAHotSyncWouldNotInstall) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  hh::CPalmDatabase db;
  db.name = "Notes";
  std::string error;
  // A database with a name and no records is enough for a valid file. The upper-case ending of
  // Notes.PDB and the lower-case one of Tools.prc are both to be accepted, so the ending is
  // compared without regard to case.
  ASSERT_EQ(0, hh::CHandheldFolder(env_, root_).Store(db, "Notes.PDB", &error));
  ASSERT_EQ(0, hh::CHandheldFolder(env_, root_).Store(db, "Tools.prc", &error));
  ASSERT_TRUE(hs::WriteTestFile(Path("Phrases.dat"), "record file"));
  ASSERT_TRUE(hs::WriteTestFile(Path("Vocab.kkt"), "card file"));
  ASSERT_TRUE(hs::WriteTestFile(Path("broken.pdb"), "not a database"));
  ASSERT_TRUE(hs::WriteTestFile(Path("notes.txt"), "text"));
  struct Case {
    const char* file;
    const char* reason;  // "" when queued
  } cases[] = {
      {"Notes.PDB", ""},
      {"Phrases.dat", "a Dudozod record file (.dat), not a handheld database"},
      {"Vocab.kkt", "a Dudozod card file (.kkt), not a handheld database"},
      {"broken.pdb", "not a valid Palm database"},
      {"notes.txt", "not a .pdb or .prc file"},
      {"absent.prc", "no such file"},
      {"Tools.prc", ""},
  };
  // The files go in one by one, since a refusal makes the whole command return 1. The queue fills
  // up across the turns, and the listing after the loop must hold the accepted files alone.
  for (const Case& c : cases) {
    const int rc = Run({"queue", "--user", "Ada", Path(c.file)});
    if (*c.reason == '\0') {
      EXPECT_EQ(0, rc) << c.file << ": " << err_.str();
      EXPECT_EQ(std::string("Queued ") + c.file + " for Ada\n", out_.str());
    } else {
      EXPECT_EQ(1, rc) << c.file;
      // Compares the message up to the end of the reason and ignores what follows it. If the
      // reason is missing, find returns npos and the sum wraps round: for the 12 characters of "no
      // such file" just 11 characters are compared, which cannot equal the longer expected text,
      // so the check still fails.
      EXPECT_EQ("hotsync: " + Path(c.file) + " is not queued: " + c.reason,
                err_.str().substr(0, err_.str().find(c.reason) +
                                         std::strlen(c.reason)));
    }
  }
  ASSERT_EQ(0, Run({"queue", "--user", "Ada", "--list"}));
  EXPECT_EQ("Notes.PDB\nTools.prc\n", out_.str());
  // A queued file is taken off by its file name alone, without the folder it was queued from.
  // Doing it twice gives status 1, because the request is well formed but there is nothing to
  // remove.
  ASSERT_EQ(0, Run({"queue", "--user", "Ada", "--remove", "Notes.PDB"}));
  EXPECT_EQ("Took Notes.PDB off the queue of Ada\n", out_.str());
  EXPECT_EQ(1, Run({"queue", "--user", "Ada", "--remove", "Notes.PDB"}));
  EXPECT_NE(std::string::npos, err_.str().find("Notes.PDB is not queued for Ada"));
  ASSERT_EQ(0, Run({"queue", "--user", "Ada"}));
  EXPECT_EQ("Tools.prc\n", out_.str());
  // Status 2 marks a command line that contradicts itself: --list goes neither with files to queue
  // nor with --remove.
  EXPECT_EQ(2, Run({"queue", "--user", "Ada", "--list", Path("Tools.prc")}));
  EXPECT_EQ(2, Run({"queue", "--user", "Ada", "--list", "--remove", "x"}));
}

TEST_F(HotsyncAppTest, SyncRefusesMissingHandheldAndStrangers) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  // Status 2 stands for a HotSync that was not started; one that ran with a failing conduit
  // returns 1. The tests below keep the two apart.
  EXPECT_EQ(2, Run({"sync", "--handheld", Path("nowhere")}));
  EXPECT_NE(std::string::npos, err_.str().find("nowhere"));
  // A handheld can be made for a name this home does not know. The user is looked up when the
  // handheld is synchronized, and the refusal comes there.
  ASSERT_EQ(0, Run({"handheld", "init", Path("hh"), "--user", "Bob"}));
  EXPECT_EQ(2, Run({"sync", "--handheld", Path("hh")}));
  EXPECT_NE(std::string::npos, err_.str().find("\"Bob\" is not a HotSync user"));
  EXPECT_EQ(2, Run({"sync", "--handheld", Path("hh"), "--mode", "fastest"}));
}

// A HotSync home with a user, a handheld holding two databases of the
// test conduit's creator and one of another, and the test conduit
// registered as setupkit would leave it.
class HotsyncSyncTest : public HotsyncAppTest {
 protected:
  void SetUp() override {
    HotsyncAppTest::SetUp();
    // A failed ASSERT in the base class returns from that function only. Without this check the
    // set-up would go on with an empty root_ or home_.
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, Run({"users", "add", "Ada"}));
    handheld_ = Path("hh");
    ASSERT_EQ(0, Run({"handheld", "init", handheld_, "--user", "Ada"}));
    hh::CHandheldFolder folder(env_, handheld_);
    std::string error;
    // The creator decides which databases the conduit gets: Vocab and Verbs are its own, Memos has
    // to stay out of its view. Verbs has no records, so an empty database goes through every
    // HotSync as well.
    struct Db {
      const char* name;
      const char* creator;
      int records;
    } dbs[] = {{"Vocab", "MInd", 3}, {"Memos", "memo", 1}, {"Verbs", "MInd", 0}};
    for (const Db& d : dbs) {
      hh::CPalmDatabase db;
      db.name = d.name;
      ASSERT_TRUE(hh::FourCcFromText("DATA", &db.type));
      ASSERT_TRUE(hh::FourCcFromText(d.creator, &db.creator));
      // A fixed date in seconds since 1904, so that the listing of the folder can be compared as
      // exact text.
      db.modification_date = 3880000000u;
      for (int i = 0; i < d.records; ++i) {
        hh::PalmRecord r;
        r.id = db.NewUniqueId();
        r.data = {1, 2, 3};
        db.records.push_back(r);
      }
      ASSERT_EQ(0, folder.Store(db, std::string(d.name) + ".pdb", &error))
          << error;
    }
    // The library has to be in place before any test runs a HotSync. A test may call Register
    // again for the same creator ID to put another library in its place.
    Register("MInd", "TestConduit" + LibrarySuffix());
    hs::HotSyncUser user;
    ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &user));
    // The test conduit writes its lines into the user's directory, so each user has a file of
    // their own. The result variable is set back to "0" after this because the environment belongs
    // to the process, and some tests end with a failure code such as 4373 still in it.
    session_file_ = user.path + platform::PathSeparator() + "session.txt";
    (void)env_->SetVariable("TEST_CONDUIT_RESULT", "0");
  }

  static std::string LibrarySuffix() {
    return platform::PathSeparator() == '\\' ? ".dll" : ".so";
  }

  hs::CHotSyncHome home() const { return hs::CHotSyncHome(env_, home_); }

  // Names the card file where the conduit reads it. Where that is the
  // system registry, machine stands in for the machine's registry (Wine's
  // is shared by every test) and must stay open while it is used.
  void NameCardFile(platform::RegistryView* machine, const std::string& card) {
    if (!platform::RegistryView::Supported()) {
      ASSERT_EQ(0, Run({"registry", "--card-file", card})) << err_.str();
      return;
    }
    std::string error;
    ASSERT_TRUE(machine->Open(&error)) << error;
    ASSERT_EQ(0, machine->SetString("Software\\Rorizuviz\\Dudozod",
                                    "Rudoze-DB", card));
  }

  // Registers a library under the creator ID, copying file from the
  // build's bin folder into the HotSync Manager's folder (when it exists).
  void Register(const std::string& creator, const std::string& file) {
    hs::CHotSyncHome h = home();
    // Creating has to succeed on a home that exists already, since the set-up has added a user by
    // then. It comes first because the registry and the program folder used below are part of the
    // home.
    ASSERT_EQ(hs::kOk, h.Create());
    hs::CConduitRegistry registry(h);
    (void)registry.Remove(creator);
    // The Remove above may find nothing, so its result is ignored. It is there for repeated calls:
    // LibrariesThatCannotServeAreReported registers MInd three times in one home, the set-up
    // included, and the latest library has to win.
    ASSERT_EQ(hs::kOk, registry.Create(creator, 1));
    ASSERT_EQ(hs::kOk, registry.SetField(creator, hs::ConduitField::kLibrary, file));
    ASSERT_EQ(hs::kOk, registry.SetField(creator, hs::ConduitField::kTitle, "Test"));
    // The type comes back in the conduit's session line as type=44415441, the character codes of
    // "DATA".
    ASSERT_EQ(hs::kOk, registry.SetValue(creator, "TypeID", "DATA"));
    std::string bin;
    ASSERT_TRUE(env_->GetVariable("VV_BINARY_DIR", &bin));
    std::string from = bin + platform::PathSeparator() + "bin" +
                       platform::PathSeparator() + file;
    platform::FileInfo info;
    // A library that was not built is skipped without an error, which leaves the registry naming a
    // file that is not there. The "Missing" case depends on exactly that.
    if (env_->GetFileInfo(from, &info) == 0) {
      // The last argument lets the copy replace an existing file, so the same library can be
      // registered again.
      ASSERT_EQ(0, env_->CopyFileOver(from, h.ProgramFolder() +
                                                platform::PathSeparator() + file,
                                      false));
    }
  }

  // The lines the test conduit wrote, one per OpenConduit.
  std::vector<std::string> Sessions() {
    std::vector<std::string> lines;
    platform::File* file = nullptr;
    // No file means that no conduit session has been written, and the empty list says so; tests of
    // refused HotSyncs and dry runs check for it.
    if (env_->OpenFile(session_file_, platform::FileAccess::kRead,
                       platform::FileDisposition::kOpenExisting, &file) != 0) {
      return lines;
    }
    std::string text;
    char buffer[1024];
    uint32_t got = 0;
    // A successful read of 0 bytes is the end of the file, so both conditions are needed to stop
    // at the end as well as at an error.
    while (file->Read(buffer, sizeof(buffer), &got) == 0 && got > 0) {
      text.append(buffer, got);
    }
    delete file;
    size_t start = 0;
    // Takes the text between line breaks. Anything after the last break is not a finished line and
    // is dropped: "a\nb\nc" gives a and b.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  hh::CHandheldInfo Info() {
    hh::CHandheldInfo info;
    std::string error;
    // EXPECT and not ASSERT, which can be used only in functions that return nothing. The file is
    // read anew on each call, so a test can compare the state before and after a command.
    EXPECT_EQ(0, info.Load(env_, handheld_ + platform::PathSeparator() +
                                     hh::kInfoFileName, &error));
    return info;
  }

  std::string handheld_;
  // The file Sessions reads, in Ada's directory; the sessions of other users do not appear in it.
  std::string session_file_;
};

TEST_F(HotsyncSyncTest, FirstHotSyncIsSlowTheNextFast) {
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  EXPECT_NE(std::string::npos, out_.str().find("Start TestConduit\nOK TestConduit\n"))
      << out_.str();
  // The first HotSync found 0 here and was slow (mode=1). A good end records this desktop and the
  // time, and that is what lets the second one be fast (mode=0).
  EXPECT_NE(0u, Info().last_sync_pc);
  EXPECT_NE(0u, Info().last_sync_time);
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  std::vector<std::string> sessions = Sessions();
  // The line compared below holds the databases as name:records pairs, sorted by name. Memos is
  // missing because its creator is another, and Verbs is there in spite of its 0 records.
  ASSERT_EQ(2u, sessions.size());
  // The databases of the conduit's creator, as the sync library sees them.
  EXPECT_EQ("mode=1 creator=4d496e64 type=44415441 keep=0 "
            "names=Verbs:0/0,Vocab:3/3 user=Ada home=set",
            sessions[0]);
  EXPECT_EQ(0u, sessions[1].find("mode=0 "));
  // The log went to the user's HotSync.log too.
  ASSERT_EQ(0, Run({"log", "--user", "Ada"}));
  EXPECT_EQ(0u, out_.str().find("HotSync started"));
  EXPECT_NE(std::string::npos, out_.str().find("OK TestConduit"));
}

// The last HotSync as JSON: in the user's directory and through "log".
TEST_F(HotsyncSyncTest, TheLastHotSyncIsKeptAsJson) {
  // Asking before there was a HotSync is a failure of its own with status 1, not an empty
  // document.
  EXPECT_EQ(1, Run({"log", "--user", "Ada", "--json"}));
  EXPECT_NE(std::string::npos, err_.str().find("no HotSync yet for Ada"));
  // A conduit result other than 0 makes the HotSync end with 1. The document keeps both numbers,
  // the exit status and 4384 with its text, so neither replaces the other.
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "4384"));
  EXPECT_EQ(1, Run({"sync", "--handheld", handheld_, "--mode", "slow"}));
  ASSERT_EQ(0, Run({"log", "--user", "Ada", "--json"})) << err_.str();
  const std::string json = out_.str();
  for (const char* part : {
           "\"exit_status\": 1,",
           "\"creator\": \"MInd\", \"mode\": 1, \"mode_name\": "
           "\"Synchronize the files (slow sync)\", \"result\": 4384, "
           "\"result_text\": \"a desktop file could not be written\"}",
           "{\"activity\": -1, \"text\": \"HotSync started ",
           "{\"activity\": 22, \"text\": \"TestConduit (MInd) failed with "
           "result 4384 (a desktop file could not be written)\"}",
       }) {
    // The parts are looked for anywhere in the text; their order is not checked, except that the
    // start time has to open the document.
    EXPECT_NE(std::string::npos, json.find(part)) << part << "\nin\n" << json;
  }
  EXPECT_EQ(0u, json.find("{\n  \"start\": \""));
  hs::HotSyncUser user;
  ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &user));
  // The command prints the stored file byte for byte, so what a program reads from the user's
  // directory is the same as what "log --json" shows.
  EXPECT_EQ(json, hs::ReadTestFile(user.path + platform::PathSeparator() +
                                   "LastHotSync.json"));
  // HotSync.log stays text.
  ASSERT_EQ(0, Run({"log", "--user", "Ada"}));
  EXPECT_EQ(0u, out_.str().find("HotSync started"));
}

// A database file the HotSync replaces keeps its previous file, and
// restore puts it back and has the next HotSync copy it to the desktop.
TEST_F(HotsyncSyncTest, ReplacedDatabasesAreBackedUpAndRestored) {
  hh::CHandheldFolder folder(env_, handheld_);
  hh::CPalmDatabase memos;
  std::string error;
  // The name inside the database decides what it replaces, not the file name: queued as
  // NewVocab.pdb, it takes the place of Vocab.pdb on the handheld. Its single record makes its
  // bytes differ from the original's.
  memos.name = "Vocab";
  ASSERT_TRUE(hh::FourCcFromText("DATA", &memos.type));
  ASSERT_TRUE(hh::FourCcFromText("MInd", &memos.creator));
  hh::PalmRecord record;
  record.id = 9;
  record.data = {9, 9};
  memos.records.push_back(record);
  ASSERT_EQ(0, hh::CHandheldFolder(env_, root_).Store(memos, "NewVocab.pdb",
                                                      &error)) << error;
  // The bytes are read before the HotSync, because afterwards the backup is the only place that
  // still holds them.
  const std::string original = hs::ReadTestFile(
      handheld_ + platform::PathSeparator() + "Vocab.pdb");
  ASSERT_FALSE(original.empty());
  ASSERT_EQ(0, Run({"queue", "--user", "Ada", Path("NewVocab.pdb")}));
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  hs::HotSyncUser user;
  ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &user));
  const char sep = platform::PathSeparator();
  // Generation 1 is the newest backup. When another is made, the older one moves up to 2.
  const std::string backup = user.path + sep + "Backup" + sep + "Vocab.pdb.1";
  EXPECT_NE(std::string::npos,
            out_.str().find("Kept the handheld's previous Vocab.pdb as " + backup))
      << out_.str();
  EXPECT_EQ(original, hs::ReadTestFile(backup));
  const std::string installed = hs::ReadTestFile(handheld_ + sep + "Vocab.pdb");
  EXPECT_NE(original, installed);

  // Status 1 is for a proper request with no such backup, 2 for a wrong command line or an unknown
  // user. Generations run from 1 to 3, so 2 is merely absent while 4 is out of range. A name with
  // "../" in it is looked up as a backup name and finds none.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* text;
  } refusals[] = {
      {{"restore", "--user", "Ada", "Vocab", "--generation", "2",
        "--handheld", handheld_}, 1, "no backup 2 of Vocab"},
      {{"restore", "--user", "Ada", "Vocab", "--generation", "4"}, 2,
       "--generation takes 1 to 3"},
      {{"restore", "--user", "Ada", "../Vocab.pdb", "--handheld", handheld_},
       1, "no backup 1 of ../Vocab.pdb"},
      {{"restore", "--user", "Nobody", "Vocab"}, 2, "no HotSync user"},
  };
  // These run before the real restore and must change nothing: the restore after them still finds
  // the original as generation 1.
  for (const Case& c : refusals) {
    EXPECT_EQ(c.status, Run(c.args)) << c.text;
    EXPECT_NE(std::string::npos, err_.str().find(c.text)) << err_.str();
  }
  // Without --generation the newest backup is taken. Before, the handheld holds the installed file
  // and generation 1 the original. The restore puts the original back, keeps the installed file as
  // generation 1 and moves the original's backup to 2, so restoring again would undo it.
  ASSERT_EQ(0, Run({"restore", "--user", "Ada", "Vocab", "--handheld",
                    handheld_})) << err_.str();
  EXPECT_EQ(original, hs::ReadTestFile(handheld_ + sep + "Vocab.pdb"));
  // What the handheld held before the restore is not lost either.
  EXPECT_EQ(installed, hs::ReadTestFile(backup));
  EXPECT_EQ(original, hs::ReadTestFile(user.path + sep + "Backup" + sep +
                                       "Vocab.pdb.2"));
  EXPECT_NE(std::string::npos,
            out_.str().find("Next HotSync action of MInd for Ada: Handheld "
                            "overwrites Desktop (2), for one HotSync"))
      << out_.str();
  const hs::CHotSyncHome h = home();
  CHomeAdapter adapter(h);
  uint32_t mind = 0;
  ASSERT_TRUE(CHomeAdapter::CreatorFromText("MInd", &mind));
  // Action 2 has to be set, or the next fast HotSync could leave the desktop with the data of the
  // replaced database.
  EXPECT_EQ(2, adapter.ReadAction("Ada", mind).next_action);
  // The next HotSync copies the handheld to the desktop, once.
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  std::vector<std::string> sessions = Sessions();
  // The first session is the HotSync that installed the file, the next carries out action 2, and
  // the last is back to mode 0 because the action was used up.
  ASSERT_EQ(3u, sessions.size());
  EXPECT_EQ(0u, sessions[1].find("mode=2 ")) << sessions[1];
  EXPECT_EQ(0u, sessions[2].find("mode=0 ")) << sessions[2];
}

// Every file below a folder: its path, bytes and modification time.
std::map<std::string, std::string> Snapshot(platform::Env* env,
                                            const std::string& dir) {
  // Maps each full path to its time and bytes, as in "1000:abc". With the time in it, a file
  // rewritten with the same bytes shows up too when its time moved. Folders without files leave no
  // entry, and a folder that cannot be listed gives an empty map.
  std::map<std::string, std::string> files;
  std::vector<std::string> names;
  if (env->ListDirectory(dir, "*", &names) != 0) return files;
  for (const std::string& name : names) {
    // Following these two entries would lead back into the same folder and up out of it, and the
    // recursion would not end.
    if (name == "." || name == "..") continue;
    const std::string path = dir + platform::PathSeparator() + name;
    platform::FileInfo info;
    if (env->GetFileInfo(path, &info) != 0) continue;
    if (info.is_directory) {
      for (const auto& f : Snapshot(env, path)) files.insert(f);
    } else {
      files[path] = std::to_string(info.last_write) + ":" + hs::ReadTestFile(path);
    }
  }
  return files;
}

TEST_F(HotsyncSyncTest, ADryRunTellsThePlanAndChangesNothing) {
  hh::CPalmDatabase db;
  db.name = "Vocab";
  ASSERT_TRUE(hh::FourCcFromText("DATA", &db.type));
  ASSERT_TRUE(hh::FourCcFromText("MInd", &db.creator));
  // Neither ID occurs in the handheld's Vocab. The plan therefore counts 2 records added and all 3
  // old ones deleted, and none as changed, although the first record has the same data as before.
  for (uint32_t id : {0x100001u, 0x200000u}) {
    hh::PalmRecord record;
    record.id = id;
    record.data = {1, 2, 3};
    db.records.push_back(record);
  }
  db.records[1].data = {4};
  std::string error;
  ASSERT_EQ(0, hh::CHandheldFolder(env_, root_).Store(db, "NewVocab.pdb", &error))
      << error;
  ASSERT_EQ(0, Run({"queue", "--user", "Ada", Path("NewVocab.pdb")}));
  ASSERT_TRUE(hs::WriteTestFile(Path("Vocab.kkt"), "cards\n"));
  platform::RegistryView machine;
  NameCardFile(&machine, Path("Vocab.kkt"));
  // The conduit writes to the card file the registry names.
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_CARD_LINE", "one more card"));
  // Taken after the last step of the preparation, so any difference comes from the dry run. The
  // folder holds the home, the handheld, the queued file and the card file together.
  const std::map<std::string, std::string> before = Snapshot(env_, root_);
  ASSERT_EQ(0, Run({"sync", "--dry-run", "--handheld", handheld_}))
      << err_.str();
  // Kept as a copy because the later commands empty out_.
  const std::string plan = out_.str();
  EXPECT_EQ(before, Snapshot(env_, root_));
  EXPECT_TRUE(Sessions().empty());  // the conduit wrote into the copy
  // The HotSync runs on copies in a scratch folder, but the report has to speak of the real files,
  // so the scratch folder's name must not show through.
  EXPECT_EQ(std::string::npos, plan.find("hotsync-dry-run")) << plan;
  EXPECT_EQ(std::string::npos, plan.find("registry.ini")) << plan;
  hs::HotSyncUser user;
  ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &user));
  const char sep = platform::PathSeparator();
  // The files listed are those the real HotSync would write, backups and logs included. Each part
  // is looked for on its own, so the order of the sections is free.
  const std::vector<std::string> parts = {
           std::string("Dry run: nothing is changed."),
           std::string("Installed NewVocab.pdb\n"),
           std::string("Conflicts: none\n"),
           // The installed database has records of other IDs.
           "  Vocab.pdb (Vocab): 2 records added, 0 changed, 3 deleted on the "
           "handheld\n",
           // Too short for a card, the card file holds none.
           "Records on the desktop: \n  " + Path("Vocab.kkt") +
               ": 0 cards added, 0 changed, 0 deleted (0 cards before, 0 "
               "after)\n",
           "Files it would write: \n",
           "  " + handheld_ + sep + "Vocab.pdb\n",
           "  " + user.path + sep + "HotSync.log\n",
           "  " + user.path + sep + "LastHotSync.json\n",
           "  " + user.path + sep + "Backup" + sep + "Vocab.pdb.1\n",
           "  " + user.path + sep + "session.txt\n",
           "  " + Path("Vocab.kkt") + "\n",
           std::string("Exit status of the HotSync: 0\n"),
  };
  for (const std::string& part : parts) {
    EXPECT_NE(std::string::npos, plan.find(part)) << part << "\nin\n" << plan;
  }
  // The registry still names the real card file.
  std::string named;
  EXPECT_EQ(0, env_->ReadRegistryString("Software\\Rorizuviz\\Dudozod",
                                        "Rudoze-DB", 512, &named));
  EXPECT_EQ(Path("Vocab.kkt"), named);
  // The real HotSync then ends as the dry run said.
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  // One session in all: the dry run's went into the scratch copy of the user's directory. In the
  // same way the card line below is there once and not twice.
  EXPECT_EQ(1u, Sessions().size());
  EXPECT_EQ("cards\none more card\n", hs::ReadTestFile(Path("Vocab.kkt")));
  // Cleared so that the next conduit runs, here and in later tests of the process, write no card
  // line.
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_CARD_LINE", ""));
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "4373"));
  // The dry run returns the status the real HotSync would end with, so a failing conduit gives 1
  // here too.
  EXPECT_EQ(1, Run({"sync", "--dry-run", "--handheld", handheld_}));
  EXPECT_NE(std::string::npos, out_.str().find("Exit status of the HotSync: 1"));
  std::string home_variable;
  ASSERT_TRUE(env_->GetVariable("HOTSYNC_HOME", &home_variable));
  // While it works on copies, a dry run needs its programs to find the scratch home. Afterwards
  // the variable has to name the real one again, or later libraries would look in a folder that is
  // gone.
  EXPECT_EQ(home_, home_variable);
}

// Fails the copy of the handheld's databases into the scratch folder.
class FailingScratchCopyEnv : public platform::EnvWrapper {
 public:
  explicit FailingScratchCopyEnv(platform::Env* target) : EnvWrapper(target) {}
  int32_t CopyFileOver(const std::string& source, const std::string& target,
                       bool fail_if_exists) override {
    const char sep = platform::PathSeparator();
    // Matches a folder called exactly "handheld" in the target path. The test's own handheld
    // folder is "hh", so copies into it pass, while a scratch target ending in /handheld/Vocab.pdb
    // gets the error before anything is written.
    if (target.find(std::string(1, sep) + "handheld" + sep) !=
        std::string::npos) {
      return copy_error_;
    }
    return EnvWrapper::CopyFileOver(source, target, fail_if_exists);
  }
  // ENOSPC natively, ERROR_DISK_FULL on Windows.
  int32_t copy_error_ = platform::PathSeparator() == '\\' ? 112 : 28;
};

TEST_F(HotsyncSyncTest, ADryRunLeavesNothingInTheTemporaryFolder) {
  std::string old_tmpdir;
  const bool had_tmpdir = env_->GetVariable("TMPDIR", &old_tmpdir);
  const std::string temp = Path("temp");
  ASSERT_EQ(0, env_->CreateDirectory(temp));
  // With a temporary folder of the test's own, whatever a dry run leaves behind can be found by
  // listing it.
  ASSERT_EQ(0, env_->SetVariable("TMPDIR", temp));
  ASSERT_TRUE(hs::WriteTestFile(Path("Vocab.kkt"), "cards"));
  platform::RegistryView machine;
  NameCardFile(&machine, Path("Vocab.kkt"));
  // Returns the names and not a count, so that a failed comparison shows which files were left.
  const auto left = [&]() {
    std::vector<std::string> names;
    EXPECT_EQ(0, env_->ListDirectory(temp, "*", &names));
    return names;
  };
  // A dry run that ends well, one whose HotSync fails, and one that fails
  // half way through making its copies.
  EXPECT_EQ(0, Run({"sync", "--dry-run", "--handheld", handheld_}))
      << err_.str();
  EXPECT_EQ(std::vector<std::string>(), left());
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "4373"));
  EXPECT_EQ(1, Run({"sync", "--dry-run", "--handheld", handheld_}));
  EXPECT_EQ(std::vector<std::string>(), left());
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "0"));
  FailingScratchCopyEnv failing(env_);
  // Status 2, because the HotSync was not started: the scratch copies could not be finished. The
  // copies made up to that point have to be removed as well.
  EXPECT_EQ(2, Run({"sync", "--dry-run", "--handheld", handheld_}, &failing));
  EXPECT_NE(std::string::npos,
            err_.str().find("cannot make the scratch copies for the dry run"))
      << err_.str();
  EXPECT_EQ(std::vector<std::string>(), left());
  EXPECT_TRUE(Sessions().empty());
  // The environment is shared by the whole process, so a former value goes back for the tests that
  // follow.
  ASSERT_EQ(0, env_->SetVariable("TMPDIR", had_tmpdir ? old_tmpdir : ""));
}

TEST_F(HotsyncSyncTest, ListShowsTheDatabasesOfAFolder) {
  ASSERT_TRUE(hs::WriteTestFile(handheld_ + platform::PathSeparator() +
                                    "broken.pdb", "short"));
  // One unreadable file gives status 1 and a message, but the good databases are still listed,
  // sorted by file name and not in the order they were stored.
  EXPECT_EQ(1, Run({"list", "--handheld", handheld_}));
  // 3880000000 seconds since 1904 is 2026-12-13 09:46:40 on the handheld.
  EXPECT_EQ(
      "NAME                            TYPE CREA RECORDS MODIFIED            FILE\n"
      "Memos                           DATA memo       1 2026-12-13 09:46:40 Memos.pdb\n"
      "Verbs                           DATA MInd       0 2026-12-13 09:46:40 Verbs.pdb\n"
      "Vocab                           DATA MInd       3 2026-12-13 09:46:40 Vocab.pdb\n",
      out_.str());
  EXPECT_NE(std::string::npos, err_.str().find("not a database: broken.pdb"))
      << err_.str();
  EXPECT_EQ(2, Run({"list"}));
}

TEST_F(HotsyncSyncTest, ConfiguredActionsAndTheCommandLineMode) {
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "desktop"}));
  // This HotSync carries out the one-time action "desktop" (mode=3) and uses it up. In the next
  // one --mode handheld decides for that run alone (mode=2).
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_}));
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_, "--mode", "handheld"}));
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "fast", "--default"}));
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--keep-side", "desktop"}));
  // A refused value must leave the setting from the line before as it was; the third session still
  // shows keep=2.
  EXPECT_NE(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--keep-side", "both"}));
  // The third session has neither a one-time action nor --mode, so the default "fast" and the kept
  // side apply: mode=0 and keep=2, where the first session had keep=0.
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_}));
  std::vector<std::string> sessions = Sessions();
  ASSERT_EQ(3u, sessions.size());
  EXPECT_EQ(0u, sessions[0].find("mode=3 "));
  EXPECT_NE(std::string::npos, sessions[0].find(" keep=0 "));
  EXPECT_NE(std::string::npos, sessions[2].find(" keep=2 "));
  EXPECT_EQ(0u, sessions[1].find("mode=2 "));
  // A configured "synchronize" leaves fast or slow to the host.
  EXPECT_EQ(0u, sessions[2].find("mode=0 "));
}

TEST_F(HotsyncSyncTest, AFailedConduitIsReportedAndTheNextHotSyncIsSlow) {
  ASSERT_EQ(0, Run({"configure", "--user", "Ada", "--conduit", "MInd",
                    "--next", "desktop"}));
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "4373"));
  EXPECT_EQ(1, Run({"sync", "--handheld", handheld_}));
  EXPECT_NE(std::string::npos, err_.str().find("failed with result 4373"));
  EXPECT_NE(std::string::npos, out_.str().find("Failed TestConduit"));
  // The failed HotSync does not record this desktop on the handheld, which therefore looks as if
  // it had not had a HotSync.
  EXPECT_EQ(0u, Info().last_sync_pc);
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "0"));
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_}));
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_}));
  std::vector<std::string> sessions = Sessions();
  // The failed HotSync, its repetition and the one after: modes 3, 3 and 0. Had the action been
  // cleared at the failure, the second would have been an ordinary slow one.
  ASSERT_EQ(3u, sessions.size());
  // The next action stays until a HotSync carried it out.
  EXPECT_EQ(0u, sessions[1].find("mode=3 "));
  EXPECT_EQ(0u, sessions[2].find("mode=0 "));
}

// A HotSync that fails after a good one leaves the user's mark of a
// HotSync under way although the handheld names this desktop; the next
// HotSync is slow and says why, and takes the mark away.
TEST_F(HotsyncSyncTest, AFailedHotSyncAfterAGoodOneIsFollowedByASlowOne) {
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  hs::HotSyncUser user;
  ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &user));
  const std::string mark =
      user.path + platform::PathSeparator() + "HotSync.underway";
  platform::FileInfo info;
  // A good HotSync has removed its mark; a result other than 0 from GetFileInfo shows that the
  // file is not there.
  EXPECT_NE(0, env_->GetFileInfo(mark, &info));
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "4378"));
  EXPECT_EQ(1, Run({"sync", "--handheld", handheld_}));
  EXPECT_EQ(0, env_->GetFileInfo(mark, &info));
  ASSERT_EQ(0, env_->SetVariable("TEST_CONDUIT_RESULT", "0"));
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  EXPECT_NE(std::string::npos, out_.str().find("did not complete: slow sync"))
      << out_.str();
  EXPECT_NE(0, env_->GetFileInfo(mark, &info));
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  std::vector<std::string> sessions = Sessions();
  // Traced through the four: the first is slow as a first HotSync, the second fast but failing,
  // the third slow because of the mark alone, since the handheld names this desktop, and the
  // fourth fast again once the mark is gone.
  ASSERT_EQ(4u, sessions.size());
  EXPECT_EQ(0u, sessions[1].find("mode=0 "));
  EXPECT_EQ(0u, sessions[2].find("mode=1 ")) << sessions[2];
  EXPECT_EQ(0u, sessions[3].find("mode=0 "));
}

// Runs a callback the first time a file is copied into the backups'
// pending folder: another HotSync starting while one sets its backups aside.
class OnFirstPendingCopy : public platform::EnvWrapper {
 public:
  OnFirstPendingCopy(platform::Env* target, std::function<void()> callback)
      : EnvWrapper(target), callback_(std::move(callback)) {}
  int32_t CopyFileOver(const std::string& source, const std::string& target,
                       bool fail_if_exists) override {
    // The real copy comes first, so a pending file is already in place when the callback starts
    // the other HotSync.
    const int32_t rc = EnvWrapper::CopyFileOver(source, target, fail_if_exists);
    if (!fired_ && target.find("Pending") != std::string::npos) {
      // Set before the call, so that a callback which copies files through this same Env would not
      // start itself again.
      fired_ = true;
      callback_();
    }
    return rc;
  }
  bool fired() const { return fired_; }

 private:
  std::function<void()> callback_;
  bool fired_ = false;
};

// The handheld is locked before its databases are set aside: a second
// HotSync started meanwhile is turned away before it can touch the first
// one's pending copies (it would keep or drop them as an interrupted
// HotSync's), and the first one keeps its backups.
TEST_F(HotsyncSyncTest, AHotSyncStartedWhileOneBacksUpIsRefused) {
  // Neither 0 nor 2, so a callback that did not run cannot pass for a HotSync that succeeded or
  // was refused.
  int second = -1;
  std::string second_err;
  OnFirstPendingCopy env(env_, [&] {
    // The outer Run is still writing to out_ and err_, and calling Run again would empty them. The
    // second HotSync therefore gets streams of its own, and the plain Env.
    std::ostringstream out, err;
    std::vector<const char*> argv = {"hotsync", "--home", home_.c_str(),
                                     "sync", "--handheld", handheld_.c_str()};
    CHotsyncApp app(env_, &out, &err);
    second = app.Main(static_cast<int>(argv.size()), argv.data());
    second_err = err.str();
  });
  EXPECT_EQ(0, Run({"sync", "--handheld", handheld_}, &env)) << err_.str();
  ASSERT_TRUE(env.fired());
  EXPECT_EQ(2, second) << second_err;
  EXPECT_NE(std::string::npos,
            second_err.find("another HotSync is using the handheld"))
      << second_err;
  EXPECT_EQ(1u, Sessions().size());
}

// One HotSync at a time for a handheld and for a user; another user with
// a handheld of its own is not held up.
TEST_F(HotsyncSyncTest, ASecondHotSyncOfTheSameHandheldOrUserIsRefused) {
  ASSERT_EQ(0, Run({"sync", "--handheld", handheld_})) << err_.str();
  const hh::CHandheldInfo before = Info();
  hs::HotSyncUser ada;
  ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &ada));
  {
    // Open takes the handheld's lock, and the block holds it through the HotSync below: the object
    // releases it when it goes out of scope.
    CHandheldAdapter running(env_, handheld_);
    std::string error;
    ASSERT_TRUE(running.Open(&error)) << error;
    EXPECT_EQ(2, Run({"sync", "--handheld", handheld_}));
    EXPECT_NE(std::string::npos, err_.str().find("another HotSync is using "
                                                 "the handheld"))
        << err_.str();
  }
  // Another handheld of the same user. Its own lock is free, so a refusal can come only from the
  // lock on the user's directory.
  const std::string second = Path("hh2");
  ASSERT_EQ(0, Run({"handheld", "init", second, "--user", "Ada"}));
  ASSERT_EQ(0, Run({"users", "add", "Bob"}));
  const std::string bobs = Path("hh3");
  ASSERT_EQ(0, Run({"handheld", "init", bobs, "--user", "Bob"}));
  {
    hs::CHotSyncHome h = home();
    CHomeAdapter running(h);
    std::string error;
    // Holds Ada's directory as a running HotSync would. The refused one must not leave the mark of
    // a HotSync under way, or Ada's next one would be slow for no reason, while Bob's goes through
    // because his directory and handheld are both free.
    ASSERT_TRUE(running.LockUser("Ada", &error)) << error;
    EXPECT_EQ(2, Run({"sync", "--handheld", second}));
    EXPECT_NE(std::string::npos,
              err_.str().find("another HotSync is using the desktop directory "
                              "of Ada"))
        << err_.str();
    platform::FileInfo info;
    EXPECT_NE(0, env_->GetFileInfo(ada.path + platform::PathSeparator() +
                                       "HotSync.underway",
                                   &info));
    EXPECT_EQ(0, Run({"sync", "--handheld", bobs})) << err_.str();
  }
  EXPECT_EQ(1u, Sessions().size());  // Ada's first HotSync alone
  // The refused attempts did not touch the handheld's information file either.
  EXPECT_EQ(before.last_sync_time, Info().last_sync_time);
  // Nothing of the locks stays behind.
  platform::FileInfo info;
  EXPECT_NE(0, env_->GetFileInfo(handheld_ + platform::PathSeparator() +
                                     hs::kLockFileName,
                                 &info));
  EXPECT_NE(0, env_->GetFileInfo(ada.path + platform::PathSeparator() +
                                     hs::kLockFileName,
                                 &info));
  // With the lock released, the command that was refused before now succeeds.
  ASSERT_EQ(0, Run({"sync", "--handheld", second})) << err_.str();
}

// Two files of the handheld folder that hold one database name: the
// folder is refused as it is, both files named, nothing changed.
TEST_F(HotsyncSyncTest, TwoFilesOfOneDatabaseNameRefuseTheHandheld) {
  hh::CHandheldFolder folder(env_, handheld_);
  hh::CPalmDatabase copy;
  std::string error;
  ASSERT_EQ(0, folder.Load("Vocab.pdb", &copy, &error)) << error;
  // The same database under a second file name: the name inside stays "Vocab", so the program
  // could not tell which file to update.
  ASSERT_EQ(0, folder.Store(copy, "Vocab copy.pdb", &error)) << error;
  std::vector<hh::FolderEntry> before;
  // The state to compare with. The file names and modification numbers must be the same after the
  // refusal, which shows that neither file was replaced or written again.
  ASSERT_EQ(0, folder.List(&before, nullptr, &error));
  EXPECT_EQ(2, Run({"sync", "--handheld", handheld_}));
  EXPECT_NE(std::string::npos,
            err_.str().find("two databases named \"Vocab\": Vocab copy.pdb "
                            "and Vocab.pdb"))
      << err_.str();
  std::vector<hh::FolderEntry> after;
  ASSERT_EQ(0, folder.List(&after, nullptr, &error));
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].file_name, after[i].file_name);
    EXPECT_EQ(before[i].header.modification_number,
              after[i].header.modification_number);
  }
  EXPECT_TRUE(Sessions().empty());
  EXPECT_EQ(0u, Info().last_sync_pc);
  hs::HotSyncUser user;
  ASSERT_EQ(hs::kOk, hs::CUserList(home()).FindByName("Ada", &user));
  platform::FileInfo info;
  // The refusal comes before the HotSync begins, so no mark is left to make the next one slow.
  EXPECT_NE(0, env_->GetFileInfo(user.path + platform::PathSeparator() +
                                     "HotSync.underway",
                                 &info));
}

TEST_F(HotsyncSyncTest, LibrariesThatCannotServeAreReported) {
  struct Case {
    const char* library;
    const char* message;
  } cases[] = {
      {"Missing", "Cannot load conduit library"},
      // The HotSync log library exports none of a conduit's entries.
      {"HSLOG20", "does not export OpenConduit"},
  };
  for (const Case& c : cases) {
    // Outside Windows these names carry a "lib" in front, as in libHSLOG20.so, unlike the test
    // conduit's TestConduit.so.
    std::string file = platform::PathSeparator() == '\\'
                           ? std::string(c.library) + ".dll"
                           : "lib" + std::string(c.library) + ".so";
    Register("MInd", file);
    // Status 1 and not 2: the HotSync itself runs, and the conduit counts as failed. The reason
    // goes both to the error output and into the log, and the handheld does not record this
    // desktop.
    EXPECT_EQ(1, Run({"sync", "--handheld", handheld_})) << c.library;
    EXPECT_NE(std::string::npos, err_.str().find(c.message)) << err_.str();
    EXPECT_NE(std::string::npos, out_.str().find(c.message)) << out_.str();
    EXPECT_EQ(0u, Info().last_sync_pc);
  }
  EXPECT_TRUE(Sessions().empty());
}

// The host's own file work failing at every step in turn: a HotSync that
// reports success did all of its work, and whatever failed, the queued file
// is either on the handheld or still queued, and every database file of the
// handheld is whole.
TEST_F(HotsyncSyncTest, FaultsInTheHostsFileWorkLoseNothing) {
  hh::CPalmDatabase queued;
  queued.name = "Queued";
  ASSERT_TRUE(hh::FourCcFromText("DATA", &queued.type));
  // No conduit is registered for this creator, so installing the file is the host's work alone.
  ASSERT_TRUE(hh::FourCcFromText("test", &queued.creator));
  hh::PalmRecord record;
  record.id = 1;
  record.data = {7, 7, 7};
  queued.records.push_back(record);
  std::string error;
  const std::string base = root_;
  platform::FaultInjectionEnv faults(env_);
  uint64_t n = 1;
  // In turn n the nth file operation of the HotSync fails. The loop ends at the first n the
  // HotSync does not reach: if it makes 50 operations, turns 1 to 50 have a fault, turn 51 has
  // none and breaks off, and n - 1 is the number reported.
  for (; n < 2000; ++n) {
    // Each turn gets its own folder, as a fault may leave a half-finished home or handheld. Path
    // and Run work from root_ and home_, so changing these two moves the whole fixture.
    root_ = base + platform::PathSeparator() + "run" + std::to_string(n);
    ASSERT_EQ(0, env_->CreateDirectory(root_));
    home_ = Path("home");
    ASSERT_EQ(0, Run({"users", "add", "Ada"}));
    Register("MInd", "TestConduit" + LibrarySuffix());
    std::string handheld = Path("hh");
    ASSERT_EQ(0, Run({"handheld", "init", handheld, "--user", "Ada"}));
    hh::CHandheldFolder source(env_, root_);
    ASSERT_EQ(0, source.Store(queued, "Queued.pdb", &error)) << error;
    ASSERT_EQ(0, Run({"queue", "--user", "Ada", Path("Queued.pdb")}));

    faults.Arm(n, 5);  // EIO natively; any nonzero code is a failure
    // The preparation above uses the plain Env; only this command goes through the failing one, so
    // n counts steps of the HotSync and nothing else.
    int rc = Run({"sync", "--handheld", handheld}, &faults);
    bool fired = faults.faults() > 0;
    faults.Disarm();

    hh::CHandheldFolder folder(env_, handheld);
    std::vector<hh::FolderEntry> entries;
    std::vector<std::string> unreadable;
    ASSERT_EQ(0, folder.List(&entries, &unreadable, &error)) << n;
    // The text after << is evaluated only when the check fails, and then the list has at least one
    // entry, so the index is valid.
    EXPECT_TRUE(unreadable.empty()) << n << ": " << unreadable[0];
    bool on_handheld = false;
    for (const hh::FolderEntry& e : entries) {
      on_handheld = on_handheld || e.header.name == "Queued";
    }
    hs::CHotSyncHome h(env_, home_);
    hs::HotSyncUser user;
    ASSERT_EQ(hs::kOk, hs::CUserList(h).FindByName("Ada", &user));
    std::vector<std::string> still_queued;
    ASSERT_EQ(hs::kOk, hs::CInstallQueue(h, user).List(&still_queued));
    // Both may be true: the file was installed but the shortened queue could not be saved. That
    // loses nothing, as the next HotSync installs it again over itself.
    EXPECT_TRUE(on_handheld || still_queued.size() == 1) << n;
    // A fault is allowed to end in success, for instance when the failed step was not needed. But
    // then the work has to be complete: installed, off the queue and the desktop recorded.
    if (rc == 0) {
      EXPECT_TRUE(on_handheld) << n;
      EXPECT_TRUE(still_queued.empty()) << n;
      hh::CHandheldInfo info;
      ASSERT_EQ(0, info.Load(env_, handheld + platform::PathSeparator() +
                                       hh::kInfoFileName, &error));
      EXPECT_NE(0u, info.last_sync_pc) << n;
    } else {
      // The other way round, a failure has to be explained by a fault; otherwise the set-up itself
      // is broken and the test would prove nothing.
      EXPECT_TRUE(fired) << n << ": failed without a fault: " << err_.str();
    }
    // Without a fault there are no more steps to reach, and this last turn has shown that the
    // undisturbed HotSync succeeds.
    if (!fired) break;
  }
  // Separates a loop that ended by itself from one that ran into its limit.
  EXPECT_LT(n, 2000u) << "the faults never ran out";
  // The sync reads and writes the home and the handheld many times over.
  EXPECT_GT(n, 20u);
  std::cout << "faults injected at " << n - 1 << " steps\n";
}

TEST_F(HotsyncAppTest, DesktopIdIsKeptAndLogsAreAppended) {
  ASSERT_EQ(0, Run({"users", "add", "Ada"}));
  hs::CHotSyncHome home(env_, home_);
  uint32_t id = 0, again = 0;
  std::string error;
  // Two separate adapters are used, so the second ID has to come from the home and not from the
  // first object's memory. It must not be 0, because 0 on a handheld means no desktop.
  ASSERT_TRUE(CHomeAdapter(home).DesktopId(&id, &error)) << error;
  EXPECT_NE(0u, id);
  ASSERT_TRUE(CHomeAdapter(home).DesktopId(&again, &error)) << error;
  EXPECT_EQ(id, again);
  CHomeAdapter adapter(home);
  ASSERT_TRUE(adapter.AppendLog("Ada", "HotSync started one\n"));
  ASSERT_TRUE(adapter.AppendLog("Ada", "HotSync started two\n"));
  EXPECT_FALSE(adapter.AppendLog("Nobody", "x"));
  ASSERT_EQ(0, Run({"log", "--user", "Ada"}));
  // Both entries are in the file, but the command shows the text from the last "HotSync started"
  // on. An unknown user has no log to append to, and nothing is written for one.
  EXPECT_EQ("HotSync started two\n", out_.str());
}

TEST_F(HotsyncAppTest, OnlyPalmDatabaseFilesAreInstalled) {
  hh::CPalmDatabase db;
  db.name = "Notes";
  hh::CHandheldFolder here(env_, root_);
  std::string error;
  // The same database is stored twice under different file names, so the refusal of notes.txt can
  // come only from its ending and not from its content.
  ASSERT_EQ(0, here.Store(db, "notes.txt", &error));
  ASSERT_EQ(0, here.Store(db, "NOTES.PDB", &error));
  ASSERT_EQ(0, env_->CreateDirectory(Path("hh")));
  CHandheldAdapter handheld(env_, Path("hh"));
  EXPECT_FALSE(handheld.InstallFile(Path("notes.txt"), &error));
  EXPECT_EQ("not a .pdb or .prc file", error);
  EXPECT_TRUE(handheld.InstallFile(Path("NOTES.PDB"), &error)) << error;
  // Installed again (its queue could not be saved): it replaces itself.
  EXPECT_TRUE(handheld.InstallFile(Path("NOTES.PDB"), &error)) << error;
  std::vector<RemoteDbInfo> dbs;
  std::vector<std::string> unreadable;
  ASSERT_TRUE(handheld.ListDatabases(&dbs, &unreadable, &error)) << error;
  // Two installs leave one database, since the second replaced the first of the same name.
  ASSERT_EQ(1u, dbs.size());
  EXPECT_STREQ("Notes", dbs[0].name);
}

TEST(HandheldAdapter, DescribesDatabasesInSecondsSince1970) {
  hh::CPalmDatabase db;
  db.name = "Vocab";
  db.attributes = 0x0008;
  db.version = 3;
  // Palm dates count from 1904 and the described ones from 1970, which is 2082844800 seconds
  // later. This date becomes 100, and the modification date 3880000000 becomes 1797155200.
  db.creation_date = 2082844800u + 100;  // 1970-01-01 00:01:40
  db.modification_date = 3880000000u;
  // Subtracting would wrap an unsigned value round to a date far in the future; a date before 1970
  // is given as 0 instead.
  db.backup_date = 5;                      // before 1970
  db.modification_number = 9;
  ASSERT_TRUE(hh::FourCcFromText("MInd", &db.creator));
  // The last two arguments are passed through as the record count and the index, since the
  // database here has no records from which 36 could come.
  RemoteDbInfo info = CHandheldAdapter::Describe(db, 36, 4);
  EXPECT_STREQ("Vocab", info.name);
  // The unary plus makes a plain value of the field, so the check does not bind a reference to the
  // field itself. The number is "MInd" as character codes, the first one in the highest byte.
  EXPECT_EQ(0x4D496E64u, +info.creator_id);
  EXPECT_EQ(0x0008, info.db_flags);
  EXPECT_EQ(3, info.version);
  EXPECT_EQ(100u, +info.creation_time);
  EXPECT_EQ(3880000000u - 2082844800u, +info.modification_time);
  EXPECT_EQ(0u, +info.backup_time);
  EXPECT_EQ(9u, info.modification_number);
  EXPECT_EQ(36u, +info.record_count);
  EXPECT_EQ(4, info.index);
}

TEST_F(HotsyncAppTest, HelpAndUsage) {
  // Run puts --home in front, so the empty case is a command line with an option and no command.
  // Where the expected text goes on after a line break, it also checks that the usage follows
  // straight after the error.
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
      {{"--version"}, 0, "hotsync 1."},
      {{"sync", "--version"}, 2, "usage: hotsync sync"},
      // Each command takes its own options only, with its usage as the
      // answer; --home, --help and -v go with every command.
      {{"sync", "--user", "Bob", "--card-file", "/x"}, 2,
       "option --card-file does not go with \"hotsync sync\"\n"
       "usage: hotsync sync"},
      {{"log", "--user", "Ada", "--handheld", "h"}, 2,
       "option --handheld does not go with \"hotsync log\"\n"
       "usage: hotsync log"},
      {{"users", "list", "--card-file", "x"}, 2, "usage: hotsync users"},
      {{"registry", "--user", "Ada"}, 2, "usage: hotsync registry"},
      {{"handheld", "init", "h", "--user", "Ada", "--mode", "slow"}, 2,
       "usage: hotsync handheld"},
      {{"--user", "Ada"}, 2, "does not go with no command"},
      {{"users", "--bogus", "list"}, 2,
       "unknown option --bogus\nusage: hotsync users"},
      {{"users", "list", "-v", "--help"}, 0, "usage: hotsync users"},
      {{"sync", "--mode", "quick"}, 2,
       "unknown sync mode \"quick\"; the modes are fast, slow, handheld"},
      {{"configure", "--user", "A", "--conduit", "MInd", "--next", "9"}, 2,
       "nothing, or a number 0-7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, Run(c.args)) << c.text;
    // Help that was asked for and usage after an error may go to different streams, so the text is
    // looked for in both together. The status tells the two apart, 0 for the first and 2 for the
    // second.
    EXPECT_NE(std::string::npos, (out_.str() + err_.str()).find(c.text))
        << out_.str() << err_.str();
  }
}

}  // namespace
}  // namespace hotsync
