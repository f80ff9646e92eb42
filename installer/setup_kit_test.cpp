// setupkit run as a program, each case with a HotSync home of its own, the
// stand-in HotSync libraries answering from that home.
#include "installer/setup_kit.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "host/home/conduit_registry.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/install_queue.h"
#include "host/home/test_folder.h"
#include "host/home/user_list.h"
#include "platform/module.h"

namespace installer {
namespace {

// Gives a test its own folder with a HotSync home and a work folder, where setup.cfg and the files
// to install are put. A test prepares the home through the helpers, starts setupkit as a separate
// process with Install, Remove or Run, and compares the printed text, exit_status_ and what the
// home then holds. home_ works on the same files as that process, so changes on either side show
// on the other.
class SetupKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = platform::Env::Default();
    folder_ = hs::MakeTestFolder("setupkit");
    home_root_ = Path(folder_, "home");
    work_ = Path(folder_, "work");
    ASSERT_EQ(0, env_->CreateDirectory(work_));
    // Set in this process so that the setupkit started by Run inherits it and works on this test's
    // home.
    ASSERT_EQ(0, env_->SetVariable("HOTSYNC_HOME", home_root_));
    home_.reset(new hs::CHotSyncHome(env_, home_root_));
    // setupkit is built beside this test program.
    std::string self;
    ASSERT_TRUE(platform::ModuleFileName(platform::ThisModule(), &self));
    // SETUPKIT_FILE comes from the build and is the program's file name; the folder is that of
    // this test program.
    program_ = Path(hs::FolderOf(self), SETUPKIT_FILE);
  }

  static std::string Path(const std::string& folder, const std::string& name) {
    return folder + platform::PathSeparator() + name;
  }
  static bool OnWindows() { return platform::PathSeparator() == '\\'; }

  // Runs setupkit in the work folder and returns what it printed, with
  // Windows line ends read as plain line feeds.
  std::string Run(const std::string& arguments) {
    const std::string out = Path(folder_, "out.txt");
    // The && keeps setupkit from starting when the change of folder fails. The folder matters
    // because setupkit looks for setup.cfg and the items in its current directory. On Windows "/d"
    // lets cd change the drive as well.
    const std::string command = std::string(OnWindows() ? "cd /d " : "cd ") +
                                work_ + " && " + program_ + " " + arguments +
                                " > " + out;
    // Exit status 2, for example, arrives on POSIX as 512, and 512 >> 8 is 2.
    const int status = std::system(command.c_str());
    // Windows hands back the exit status itself, POSIX a wait status that
    // holds it in its second byte.
    exit_status_ = OnWindows() ? status : (status >> 8) & 0xFF;
    std::string text;
    for (char c : hs::ReadTestFile(out)) {
      if (c != '\r') text += c;
    }
    (void)env_->RemoveFile(out);
    return text;
  }
  std::string Install(const std::string& config) {
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion needs a function that
    // returns void.
    EXPECT_TRUE(hs::WriteTestFile(Path(work_, "setup.cfg"), config));
    return Run("install setup.cfg");
  }
  std::string Remove(const std::string& config) {
    EXPECT_TRUE(hs::WriteTestFile(Path(work_, "setup.cfg"), config));
    return Run("remove setup.cfg");
  }
  // A failed ASSERT leaves this helper alone; the test that called it goes on, already marked as
  // failed.
  void WorkFile(const std::string& name, const std::string& text = "data") {
    ASSERT_TRUE(hs::WriteTestFile(Path(work_, name), text));
  }
  // The user returned carries the path of its folder, where tests look for copied files.
  hs::HotSyncUser AddUser(const std::string& name) {
    hs::CUserList users(*home_);
    hs::HotSyncUser user;
    EXPECT_EQ(hs::kOk, users.Create(name, 0, &user));
    return user;
  }
  // Writes a complete registration straight through the registry class, without setupkit, with a
  // title and an information text that the conflict messages can be checked against.
  void RegisterOther(const std::string& creator, const std::string& library) {
    hs::CConduitRegistry registry(*home_);
    ASSERT_EQ(hs::kOk, home_->Create());
    ASSERT_EQ(hs::kOk, registry.Create(creator, 1));
    ASSERT_EQ(hs::kOk, registry.SetField(creator, hs::ConduitField::kLibrary,
                                         library));
    ASSERT_EQ(hs::kOk, registry.SetField(creator, hs::ConduitField::kTitle,
                                         "Other title"));
    ASSERT_EQ(hs::kOk, registry.SetField(
                           creator, hs::ConduitField::kInformation,
                           "Other information"));
  }
  // The whole registry file as text, so that a comparison also covers the order of the fields and
  // any registration that should not be there.
  std::string Registry() {
    return hs::ReadTestFile(home_->Path("conduits.ini"));
  }
  std::vector<std::string> Queue(const hs::HotSyncUser& user) {
    std::vector<std::string> files;
    EXPECT_EQ(hs::kOk, hs::CInstallQueue(*home_, user).List(&files));
    return files;
  }
  std::string CopyLine(const std::string& source,
                       const std::string& destination) {
    return "copy '" + source + "' to '" + destination + "'\n";
  }
  std::string LibraryCopyLine(const std::string& library = "Zozeziv.dll") {
    return CopyLine(Path(work_, library),
                    Path(home_->ProgramFolder(), library));
  }
  // Provokes the same failure, a copy from a file that is not there, to get the system's own
  // wording, which differs between platforms.
  std::string MissingFileText() {
    const int32_t error = env_->CopyFileOver(
        Path(work_, "absent"), Path(work_, "absent2"), false);
    EXPECT_NE(0, error);
    return env_->ErrorText(error);
  }

  platform::Env* env_ = nullptr;
  std::string folder_, home_root_, work_, program_;
  int exit_status_ = -1;
  std::unique_ptr<hs::CHotSyncHome> home_;
};

// Names no library and no user, so the default library applies and the user steps are skipped. It
// ends with a line feed because tests append further tags to it.
const char kConfig[] =
    "; the conduit\n"
    "CREATORID=MInd\n"
    "TYPEID=DATA\n"
    "DIRECTORY=Dudozod\n"
    "TITLE=VavavadEdadure\n"
    "INFORMATION=Flash cards\n";

// What kConfig leaves in a new registry. The fields stand in the order in which Register sets
// them, after the kind given at creation.
const char kRegistered[] =
    "[MInd]\nKind=1\nDirectory=Dudozod\nLibrary=Zozeziv.dll\n"
    "Information=Flash cards\nTitle=VavavadEdadure\nValue.TypeID=DATA\n";

TEST_F(SetupKitTest, CommandLine) {
  // The usage line as it always was, then the exit statuses.
  const std::string usage =
      "Usage: setupkit.exe [install|remove] configuration.dat\n"
      "       setupkit.exe --version\n"
      "Exit status: 0 done; 1 a step failed, the configuration file could not\n"
      "be read or has a malformed line or an unknown tag; 2 a wrong command "
      "line.\n";
  // These three runs give argc 1, 2 and 4, while a mode and a file make argc 3.
  EXPECT_EQ(usage, Run(""));
  EXPECT_EQ(usage, Run("install"));
  EXPECT_EQ(usage, Run("install a.cfg b.cfg"));
  // The mode is judged before the users are listed, so no "users" line precedes the message.
  EXPECT_EQ("Use install or remove as first argument\n", Run("setup a.cfg"));
  // The configuration file is read after the user list; unreadable, it
  // ends the run silently.
  EXPECT_EQ("0 users\n", Run("install missing.cfg"));
  AddUser("Ada");
  AddUser("Bob");
  EXPECT_EQ("2 users\nUser 0 Ada\nUser 1 Bob\n", Run("remove missing.cfg"));
  // Modes are compared without case.
  WorkFile("setup.cfg", "CREATORID=MInd\n");
  EXPECT_EQ("2 users\nUser 0 Ada\nUser 1 Bob\nCreatorID: 'MInd'\n"
            "Installation succeed\n",
            Run("Remove setup.cfg"));
  WorkFile("Zozeziv.dll");
  EXPECT_EQ("2 users\nUser 0 Ada\nUser 1 Bob\nCreatorID: 'MInd'\n" +
                LibraryCopyLine() + "Installation succeed\n",
            Run("INSTALL setup.cfg"));
}

// Scripts rely on the exit status: a failure is never reported as success.
TEST_F(SetupKitTest, ExitStatusTellsTheOutcome) {
  AddUser("Ada");
  AddUser("Bob");
  WorkFile("Zozeziv.dll");
  struct Case {
    const char* name;
    const char* arguments;
    std::string config;  // written to setup.cfg when not empty
    const char* shows;
    int status;
  };
  // The order counts, as the cases share one home: "installed" makes the registration that
  // "installed again" finds, and "removed" takes it away before "nothing to remove".
  const Case cases[] = {
      {"no arguments", "", "", "Usage:", 2},
      {"one argument", "install", "", "Usage:", 2},
      {"three arguments", "install a.cfg b.cfg", "", "Usage:", 2},
      {"wrong mode", "setup setup.cfg", "", "Use install or remove", 2},
      {"unreadable file", "install missing.cfg", "", "User 1 Bob", 1},
      {"installed", "install setup.cfg", kConfig, "Installation succeed", 0},
      {"installed again", "install setup.cfg", kConfig,
       "Installation succeed", 0},
      {"unknown tag after what counts", "install setup.cfg",
       std::string(kConfig) + "Title=x\n", "Installation succeed", 1},
      {"line without =", "install setup.cfg",
       std::string(kConfig) + "TITLE\n", "Installation succeed", 1},
      {"user not found", "install setup.cfg",
       std::string(kConfig) + "USERNAME=Carol\n", "Installation succeed", 1},
      {"library missing", "install setup.cfg",
       std::string(kConfig) + "DLL_INSTALL=Absent.dll\n",
       "Installation failed", 1},
      {"removed", "remove setup.cfg", kConfig, "Installation succeed", 0},
      {"nothing to remove", "remove setup.cfg", kConfig,
       "Installation succeed", 0},
  };
  for (const Case& c : cases) {
    // A case without a configuration ends before setup.cfg matters: its arguments are refused or
    // name a file that is not there.
    if (!c.config.empty()) WorkFile("setup.cfg", c.config);
    const std::string output = Run(c.arguments);
    EXPECT_EQ(c.status, exit_status_) << c.name << ":\n" << output;
    EXPECT_NE(std::string::npos, output.find(c.shows))
        << c.name << ":\n" << output;
  }
  // Checked apart from the table, since the version number changes: the text must begin with the
  // program's name and hold a digit.
  const std::string version = Run("--version");
  EXPECT_EQ(0, exit_status_);
  EXPECT_EQ(0u, version.find("setupkit ")) << version;
  EXPECT_NE(std::string::npos, version.find_first_of("0123456789")) << version;
}

// The values read show in the conflict lines, which echo the configured
// title and information text.
TEST_F(SetupKitTest, ConfigurationLines) {
  // Another library holding the creator ID sends both modes to the conflict message, which is how
  // the parsed title and information come into the output.
  RegisterOther("Abcd", "Other.dll");
  const std::string conflict =
      "There is already a conduit registered with CreatorID 'Abcd'.\n"
      "This conduit is 'Other title', 'Other information'\n";
  struct Case {
    std::string config;
    std::string echo;
    std::string installing;
  } cases[] = {
      {"CREATORID=Abcdefg\nTITLE= My conduit \n;comment\n",
       "CreatorID: 'Abcd'\n", "'My conduit', ''"},
      {"CREATORID=Abcd\n\nTITLE=one\n\nTITLE=two\nINFORMATION=i\n",
       "CreatorID: 'Abcd'\n", "'two', 'i'"},
      {"CREATORID=Abcd\nTITLE=t\nTITLE =x\nINFORMATION=i\n",
       "CreatorID: 'Abcd'\nUnknown tag (TITLE ) in line 3\n", "'t', ''"},
      {"CREATORID=Abcd\nTITLE=t\nTitle=x\n",
       "CreatorID: 'Abcd'\nUnknown tag (Title) in line 3\n", "'t', ''"},
      {"CREATORID=Abcd\n;c\n\nTITLE=t\n  \nTITLE=x\n",
       "CreatorID: 'Abcd'\nError in line 5\n", "'t', ''"},
      {"TYPEID= DATA,Card \nCREATORID=Ab\nCREATORID=Abcd\n",
       "TypeIDs: 'DATA,Card'\nCreatorID: 'Ab'\nCreatorID: 'Abcd'\n", "'', ''"},
  };
  for (const Case& c : cases) {
    const std::string expected =
        "0 users\n" + c.echo + conflict +
        "Please uninstall it before trying to install " + c.installing +
        "\nInstallation failed\n";
    EXPECT_EQ(expected, Install(c.config)) << c.config;
    // The text is the same for a removal, because the library names are compared before the mode
    // is looked at.
    EXPECT_EQ(expected, Remove(c.config)) << c.config;
  }
}

TEST_F(SetupKitTest, InstallRegistersAndCopiesTheLibrary) {
  // A content of its own, so the check below can tell that this very file was copied.
  WorkFile("Zozeziv.dll", "conduit code");
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Installation succeed\n",
            Install(kConfig));
  EXPECT_EQ(kRegistered, Registry());
  EXPECT_EQ("conduit code", hs::ReadTestFile(Path(home_->ProgramFolder(),
                                                  "Zozeziv.dll")));
  // The HotSync Manager has been told.
  EXPECT_EQ("[Manager]\nRequest=2,0\n",
            hs::ReadTestFile(home_->Path("manager.ini")));
}

TEST_F(SetupKitTest, InstallAgainSkipsCreationAndRegistersEverything) {
  // Registered before with this library, another kind and older values.
  ASSERT_EQ(hs::kOk, home_->Create());
  // Kind 7 differs from the 1 that setupkit creates with, so its survival shows that creation was
  // skipped.
  ASSERT_TRUE(hs::WriteTestFile(
      home_->Path("conduits.ini"),
      "[MInd]\nKind=7\nLibrary=Zozeziv.dll\nTitle=Old\nUserName=Ada\n"));
  WorkFile("Zozeziv.dll", "new code");
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Installation succeed\n",
            Install(kConfig));
  // UserName stays because kConfig has no USERNAME, Title is replaced where it stood, and the
  // fields new to the registration follow behind.
  EXPECT_EQ("[MInd]\nKind=7\nLibrary=Zozeziv.dll\nTitle=VavavadEdadure\n"
            "UserName=Ada\nDirectory=Dudozod\nInformation=Flash cards\n"
            "Value.TypeID=DATA\n",
            Registry());
  EXPECT_EQ("new code", hs::ReadTestFile(Path(home_->ProgramFolder(),
                                              "Zozeziv.dll")));
  // And once more over its own registration: nothing changes.
  const std::string before = Registry();
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Installation succeed\n",
            Install(kConfig));
  EXPECT_EQ(before, Registry());
}

TEST_F(SetupKitTest, RemoveTakesTheRegistrationAndLeavesTheLibrary) {
  WorkFile("Zozeziv.dll");
  (void)Install(kConfig);
  // A second registration, to show that the removal takes the section of MInd and leaves this one.
  RegisterOther("memo", "Memo.dll");
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n"
            "Uninstalling of MInd succeed.\nInstallation succeed\n",
            Remove(kConfig));
  EXPECT_EQ("[memo]\nKind=1\nLibrary=Memo.dll\nTitle=Other title\n"
            "Information=Other information\n",
            Registry());
  EXPECT_TRUE(hs::TestFileExists(Path(home_->ProgramFolder(), "Zozeziv.dll")));
  // Nothing registered any more: nothing to do, and that is a success.
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n"
            "Installation succeed\n",
            Remove(kConfig));
}

TEST_F(SetupKitTest, AnotherLibraryHoldingTheCreatorIdIsLeftAlone) {
  RegisterOther("MInd", "Other.dll");
  const std::string before = Registry();
  WorkFile("Zozeziv.dll");
  const std::string expected =
      "0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n"
      "There is already a conduit registered with CreatorID 'MInd'.\n"
      "This conduit is 'Other title', 'Other information'\n"
      "Please uninstall it before trying to install 'VavavadEdadure', "
      "'Flash cards'\n"
      "Installation failed\n";
  EXPECT_EQ(expected, Remove(kConfig));
  EXPECT_EQ(before, Registry());
  EXPECT_EQ(expected, Install(kConfig));
  EXPECT_EQ(before, Registry());
  // The lookup ends the run before the copying step, so the library does not reach the manager's
  // folder.
  EXPECT_FALSE(hs::TestFileExists(Path(home_->ProgramFolder(), "Zozeziv.dll")));
}

TEST_F(SetupKitTest, UnknownUserAmongSeveralSkipsTheUserSteps) {
  const hs::HotSyncUser ada = AddUser("Ada");
  AddUser("Bob");
  WorkFile("Zozeziv.dll");
  WorkFile("a.prc");
  // Zed is not in the list, so the user name is cleared: the library is still copied and
  // registered, and the closing line tells success.
  EXPECT_EQ("2 users\nUser 0 Ada\nUser 1 Bob\nCreatorID: 'MInd'\n"
            "TypeIDs: 'DATA'\nCouldn't found user: Zed.\n" +
                LibraryCopyLine() + "Installation succeed\n",
            Install(std::string(kConfig) +
                    "USERNAME=Zed\nINSTALL=a.prc\nLOCAL_INSTALL=a.prc\n"));
  EXPECT_EQ(kRegistered, Registry());  // no user name
  EXPECT_TRUE(Queue(ada).empty());
  // a.prc exists in the work folder, so its absence here comes from the unknown user and not from
  // a missing file.
  EXPECT_FALSE(hs::TestFileExists(Path(ada.path, "a.prc")));
}

TEST_F(SetupKitTest, UserAmongSeveralGetsTheFiles) {
  AddUser("Ada");
  const hs::HotSyncUser bob = AddUser("Bob");
  WorkFile("Zozeziv.dll");
  WorkFile("a.prc", "A");
  WorkFile("b.prc", "B");
  WorkFile("notes.txt", "N");
  WorkFile("cards.kkt", "K");
  // Bob is at index 1. A queued file prints nothing, while a copied one prints its line, and the
  // blanks around the items are gone from the paths.
  EXPECT_EQ("2 users\nUser 0 Ada\nUser 1 Bob\nCreatorID: 'MInd'\n"
            "TypeIDs: 'DATA'\n" +
                LibraryCopyLine() +
                CopyLine(Path(work_, "notes.txt"), Path(bob.path, "notes.txt")) +
                CopyLine(Path(work_, "cards.kkt"), Path(bob.path, "cards.kkt")) +
                "Installation succeed\n",
            Install(std::string(kConfig) +
                    "USERNAME=Bob\nINSTALL=a.prc, b.prc\n"
                    "LOCAL_INSTALL= notes.txt ,cards.kkt\n"));
  EXPECT_EQ(
      "[MInd]\nKind=1\nDirectory=Dudozod\nLibrary=Zozeziv.dll\n"
      "Information=Flash cards\nTitle=VavavadEdadure\nUserName=Bob\n"
      "Value.TypeID=DATA\n",
      Registry());
  const std::vector<std::string> queue = Queue(bob);
  ASSERT_EQ(2u, queue.size());
  EXPECT_EQ("a.prc", hs::BaseName(queue[0]));
  EXPECT_EQ("b.prc", hs::BaseName(queue[1]));
  EXPECT_EQ("B", hs::ReadTestFile(queue[1]));
  EXPECT_EQ("N", hs::ReadTestFile(Path(bob.path, "notes.txt")));
  EXPECT_EQ("K", hs::ReadTestFile(Path(bob.path, "cards.kkt")));
}

// Of two users with the configured name, the last one listed gets the
// desktop files.
TEST_F(SetupKitTest, LastUserOfTheNameGetsTheFiles) {
  const hs::HotSyncUser first = AddUser("Ada");
  AddUser("Bob");
  // The second Ada is added to the file directly, with an ID and a directory of its own, so the
  // two users share a name but not a folder.
  ASSERT_TRUE(hs::WriteTestFile(
      home_->Path("users.ini"),
      hs::ReadTestFile(home_->Path("users.ini")) +
          "\n[Ada]\nID=9\nDirectory=Ada9\n"));
  const std::string last = home_->UsersRoot() + "Ada9";
  ASSERT_EQ(hs::kOk, home_->MakeFolders(last));
  WorkFile("Zozeziv.dll");
  WorkFile("notes.txt", "N");
  // USERNAME=Ada matches the indices 0 and 2; the search goes on after the first match and ends
  // with 2.
  EXPECT_EQ("3 users\nUser 0 Ada\nUser 1 Bob\nUser 2 Ada\nCreatorID: 'MInd'\n"
            "TypeIDs: 'DATA'\n" +
                LibraryCopyLine() +
                CopyLine(Path(work_, "notes.txt"), Path(last, "notes.txt")) +
                "Installation succeed\n",
            Install(std::string(kConfig) +
                    "USERNAME=Ada\nLOCAL_INSTALL=notes.txt\n"));
  EXPECT_EQ(0, exit_status_);
  EXPECT_EQ("N", hs::ReadTestFile(Path(last, "notes.txt")));
  EXPECT_FALSE(hs::TestFileExists(Path(first.path, "notes.txt")));
}

TEST_F(SetupKitTest, DefaultNamesTheOnlyUser) {
  const hs::HotSyncUser ada = AddUser("Ada");
  WorkFile("Zozeziv.dll");
  WorkFile("a.prc");
  EXPECT_EQ("1 users\nUser 0 Ada\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Installation succeed\n",
            Install(std::string(kConfig) + "USERNAME=DEFAULT\nINSTALL=a.prc\n"));
  // The registry gets the user's real name, not the word DEFAULT.
  EXPECT_NE(std::string::npos, Registry().find("\nUserName=Ada\n"));
  EXPECT_EQ(1u, Queue(ada).size());
}

TEST_F(SetupKitTest, FailedQueueStopsBeforeTheNextItem) {
  const hs::HotSyncUser ada = AddUser("Ada");
  WorkFile("Zozeziv.dll");
  WorkFile("b.prc");
  WorkFile("notes.txt");
  // a.prc was not made, so queueing it fails. b.prc and notes.txt do exist, and the checks below
  // show that the run stopped before them.
  EXPECT_EQ("1 users\nUser 0 Ada\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Couldn't install " +
                Path(work_, "a.prc") + " for user Ada.\nInstallation failed\n",
            Install(std::string(kConfig) +
                    "USERNAME=Ada\nINSTALL=a.prc,b.prc\n"
                    "LOCAL_INSTALL=notes.txt\n"));
  EXPECT_TRUE(Queue(ada).empty());
  EXPECT_FALSE(hs::TestFileExists(Path(ada.path, "notes.txt")));
}

TEST_F(SetupKitTest, FailedLocalCopyNamesTheItem) {
  const hs::HotSyncUser ada = AddUser("Ada");
  WorkFile("Zozeziv.dll");
  WorkFile("b.txt");
  // The copy line is printed before the copy is tried, so it appears for a.txt although that file
  // does not exist.
  EXPECT_EQ("1 users\nUser 0 Ada\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() +
                CopyLine(Path(work_, "a.txt"), Path(ada.path, "a.txt")) +
                "Couldn't copy a.txt: " + MissingFileText() +
                "\nInstallation failed\n",
            Install(std::string(kConfig) +
                    "USERNAME=Ada\nLOCAL_INSTALL=a.txt,b.txt\n"));
  EXPECT_FALSE(hs::TestFileExists(Path(ada.path, "b.txt")));
}

TEST_F(SetupKitTest, MissingLibraryRegistersNothing) {
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Couldn't copy Zozeziv.dll: " +
                MissingFileText() +
                "\nCouldn't copy Zozeziv.dll.\nInstallation failed\n",
            Install(kConfig));
  // Copying comes before registering, so a library that cannot be copied leaves no registration
  // behind.
  EXPECT_EQ("", Registry());
}

TEST_F(SetupKitTest, UnreadableRegistryFailsTheRegistration) {
  ASSERT_EQ(hs::kOk, home_->Create());
  // The lookup fails on this text, which counts as nothing registered, so the run gets as far as
  // CondCreate and fails there.
  ASSERT_TRUE(hs::WriteTestFile(home_->Path("conduits.ini"), "broken\n"));
  WorkFile("Zozeziv.dll");
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() +
                "Couldn't register creatorID.\nInstallation failed\n",
            Install(kConfig));
  EXPECT_EQ("broken\n", Registry());  // kept for repair, not overwritten
}

// Items must name files in the working directory: nothing is queued or
// copied for one that reaches elsewhere.
TEST_F(SetupKitTest, ItemsOutsideTheWorkingDirectoryAreRefused) {
  const hs::HotSyncUser ada = AddUser("Ada");
  WorkFile("Zozeziv.dll");
  WorkFile("a.prc");
  // The items climb out at once or after going down, start at the root, or name a drive with and
  // without a slash; both kinds of slash are tried on each platform.
  const char* items[] = {"../a.prc", "..\\a.prc", "sub/../../a.prc",
                         "/etc/passwd", "\\a.prc", "C:a.prc", "C:\\a.prc",
                         ".."};
  for (const char* item : items) {
    for (const std::string tag : {"INSTALL", "LOCAL_INSTALL"}) {
      // a.prc precedes the refused item in the list. Queueing it prints nothing and copying it
      // prints a line, so the expected output differs by tag.
      const std::string first =
          tag == "INSTALL"
              ? ""
              : CopyLine(Path(work_, "a.prc"), Path(ada.path, "a.prc"));
      EXPECT_EQ("1 users\nUser 0 Ada\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                    LibraryCopyLine() + first + "Couldn't install " + item +
                    ": not a file in the current directory.\n"
                    "Installation failed\n",
                Install(std::string(kConfig) + "USERNAME=Ada\n" + tag +
                        "=a.prc, " + item + "\n"))
          << tag << " " << item;
    }
  }
  // The first, good item of INSTALL went; nothing else did.
  EXPECT_EQ(1u, Queue(ada).size());
  EXPECT_TRUE(hs::TestFileExists(Path(ada.path, "a.prc")));
  // This is the place that "../a.prc" names when seen from the work folder.
  EXPECT_FALSE(hs::TestFileExists(Path(folder_, "a.prc")));
}

TEST_F(SetupKitTest, LibraryNameMustBeAFileHere) {
  // The first name leaves the work folder. The second would pass as a local item, but the library
  // must go directly beside the manager, so a slash in its name is refused too. No copy line is
  // printed for either.
  for (const char* library : {"../Zozeziv.dll", "sub/Zozeziv.dll"}) {
    EXPECT_EQ(std::string("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n") +
                  "Couldn't copy " + library +
                  ": not a file in the current directory\n"
                  "Couldn't copy " + library + ".\nInstallation failed\n",
              Install(std::string(kConfig) + "DLL_INSTALL=" + library + "\n"))
        << library;
  }
  EXPECT_EQ("", Registry());
}

// Paths that would not fit the 256-byte buffers are refused, not cut.
TEST_F(SetupKitTest, PathsTooLongForTheirBuffersAreRefused) {
  const hs::HotSyncUser ada = AddUser("Ada");
  WorkFile("Zozeziv.dll");
  // The longest name whose path in the work folder still fits: with a work_ of 40 characters, 255
  // - 40 - 1 for the separator = 214.
  const size_t room = CSetupKit::kMaxPath - work_.size() - 1;
  // Fits the source but not the user's directory.
  const size_t fits_here = std::min<size_t>(room, 200);
  const std::string local(fits_here - 4, 'n');
  const std::string item = local + ".txt";
  // Runs when the user's folder is deep enough for the path to pass 255; with a shorter one there
  // is nothing to refuse.
  if (Path(ada.path, item).size() > CSetupKit::kMaxPath) {
    WorkFile(item);
    EXPECT_EQ("1 users\nUser 0 Ada\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                  LibraryCopyLine() + "Couldn't copy " + item +
                  ": the path is too long\nInstallation failed\n",
              Install(std::string(kConfig) + "USERNAME=Ada\nLOCAL_INSTALL=" +
                      item + "\n"));
  }
  // Does not fit beside the working directory.
  const std::string queued(room + 1, 'q');
  // One character more than room makes a path of 256. The message is that of a failed queueing and
  // names the whole path.
  EXPECT_EQ("1 users\nUser 0 Ada\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine() + "Couldn't install " + Path(work_, queued) +
                " for user Ada.\nInstallation failed\n",
            Install(std::string(kConfig) + "USERNAME=Ada\nINSTALL=" + queued +
                    "\n"));
  EXPECT_TRUE(Queue(ada).empty());
}

TEST_F(SetupKitTest, ManagerFolderTooLongForTheLibraryPath) {
  // A home whose program path just fits in 255 bytes, but not the library
  // beside it, whose name is longer than the program's.
  const std::string program_tail = Path(Path("", "bin"), "hotsync");
  // On POSIX "/bin/hotsync" has 12 characters, so the home's path must have 255 - 12 = 243; on
  // Windows it is 4 shorter.
  const size_t length = CSetupKit::kMaxPath - program_tail.size() -
                        (OnWindows() ? 4 : 0);
  std::string deep = folder_;
  while (deep.size() + 60 < length) deep = Path(deep, std::string(50, 'd'));
  // The loop adds 51 characters a turn and stops within 60 of the goal, so at most 59 are left for
  // this last name after its separator.
  deep = Path(deep, std::string(length - deep.size() - 1, 'h'));
  ASSERT_EQ(length, deep.size());
  // Replaces the home set by SetUp for the run below. home_ still stands for the old one, so
  // another CHotSyncHome is made further down to look into this one.
  ASSERT_EQ(0, env_->SetVariable("HOTSYNC_HOME", deep));
  WorkFile("Zozeziv-conduit.dll");
  // On POSIX the library's path would be 243 + 5 for "/bin/" + 19 = 267 characters, so CopyLibrary
  // reports no manager and nothing is copied or registered.
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n"
            "No hotsync manager found.\nInstallation failed\n",
            Install(std::string(kConfig) + "DLL_INSTALL=Zozeziv-conduit.dll\n"));
  hs::CHotSyncHome home(env_, deep);
  // Shows that the manager's own path did fit, so the refusal came from the library's longer name.
  EXPECT_EQ(CSetupKit::kMaxPath, home.ProgramPath().size());
  EXPECT_EQ("", hs::ReadTestFile(home.Path("conduits.ini")));
}

TEST_F(SetupKitTest, ShippedConfigurationInstallsTheConduit) {
  std::string config = hs::ReadTestFile(CONDUIT_CONFIG);
  ASSERT_FALSE(config.empty());
  // Parsed here to learn the library name, which differs between platforms, so that a file of that
  // name can be put in the work folder.
  CSetupConfig parsed;
  std::string echo;
  parsed.Read(config, &echo);
  WorkFile(parsed.library(), "conduit");
  WorkFile("setup.cfg", config);
  EXPECT_EQ("0 users\nCreatorID: 'MInd'\nTypeIDs: 'DATA'\n" +
                LibraryCopyLine(parsed.library()) + "Installation succeed\n",
            Run("install setup.cfg"));
  hs::CConduitRegistry registry(*home_);
  hs::ConduitRegistration r;
  ASSERT_EQ(hs::kOk, registry.Find("MInd", &r));
  EXPECT_EQ(OnWindows() ? "Zozeziv.dll" : "Zozeziv.so", r.library);
  EXPECT_EQ("VavavadEdadure", r.title);
  EXPECT_EQ("conduit", hs::ReadTestFile(registry.LibraryPath(r)));
}

// Needs no home, as IsLocalItem works on the text alone. Two dots are refused as a whole part of
// the path, so "..a.prc" and "a..prc" pass while "a/.." does not.
TEST(SetupKit, LocalItems) {
  EXPECT_TRUE(CSetupKit::IsLocalItem("a.prc"));
  EXPECT_TRUE(CSetupKit::IsLocalItem("sub/a.prc"));
  EXPECT_TRUE(CSetupKit::IsLocalItem("..a.prc"));
  EXPECT_TRUE(CSetupKit::IsLocalItem("a..prc"));
  EXPECT_FALSE(CSetupKit::IsLocalItem(""));
  EXPECT_FALSE(CSetupKit::IsLocalItem("a/.."));
  EXPECT_FALSE(CSetupKit::IsLocalItem("a.prc:stream"));
  EXPECT_FALSE(CSetupKit::IsLocalItem("\\\\server\\share\\a.prc"));
}

}  // namespace
}  // namespace installer
