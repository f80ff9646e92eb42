/*
 * Runs whole HotSyncs in memory through CHotSyncOperation and checks what they leave behind. The
 * fakes replace the environment, home, handheld and log; a test sets their fields, calls Run, then
 * reads exit status, output text and fake state. FakeOpenConduit is a plain function, so its calls
 * and answers pass through globals that SetUp resets. The operation is rebuilt for each Run, so
 * anything one HotSync hands to the next, such as the last sync, the under-way mark or a next
 * action, lives in the fakes. The HotSyncSession tests call the static BuildSession and
 * CreatorText directly, without fakes.
 */
#include "host/hotsync/hotsync_operation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "host/hotsync/conduit_library.h"
#include "platform/env_wrapper.h"
#include "platform/exports.h"
#include "platform/interrupt_catcher.h"

namespace hotsync {
namespace {

constexpr uint32_t kMInd = 0x4D496E64;
// The ID FakeHome reports for this desktop. The operation compares it with the handheld's
// last_sync_pc: equal allows a fast sync, different leads to a slow one.
constexpr uint32_t kDesktop = 0x1234;

// What the fake conduit saw, and what it answers.
struct ConduitCall {
  int32_t mode;
  std::string user_directory;
  std::vector<std::string> names;
  uint32_t creator;
  uint32_t type;
  int32_t keep_side;
};
// Grows across the Run calls of one test, so g_calls[1] is the second conduit call of the test,
// not of the latest run.
std::vector<ConduitCall> g_calls;
int32_t g_result = 0;
int32_t g_raise = 0;  // a request to stop that comes while the conduit runs

// Copies what it needs out of the session, since the session belongs to the caller and tests look
// at the call after Run has returned.
int32_t VV_CDECL FakeOpenConduit(ConduitProgressFn progress,
                                 SyncSession* session) {
  // A call without a progress function is not recorded, so a test that counts calls fails as well
  // as seeing the -1 result.
  if (progress == nullptr) return -1;
  ConduitCall call{session->sync_mode, session->user_directory, {},
                   session->creator_id, session->database_type,
                   session->category_keep_side};
  // Checks that both views of the databases agree index by index. remote_names is read up to
  // remote_count here, so tests that reach this function should keep their database lists short.
  for (int i = 0; i < session->remote_count; ++i) {
    call.names.push_back(session->remote_list[i]->name);
    EXPECT_STREQ(session->remote_list[i]->name, session->remote_names[i]);
  }
  // Recorded before the raise below, so a conduit that gets interrupted still counts as one that
  // ran.
  g_calls.push_back(call);
  if (g_raise != 0) {
    platform::InterruptCatcher::Raise(g_raise);
    return 0x2004;  // the sync library's calls fail from then on
  }
  return g_result;
}
int32_t VV_CDECL FakeGetConduitName(char* buffer, int32_t capacity) {
  // strncpy fills the rest of the buffer with zeros; the text is terminated as long as capacity is
  // above 4.
  std::strncpy(buffer, "Fake", capacity);
  return 0;
}
uint32_t VV_CDECL FakeGetConduitVersion() { return 258; }

// Exports the three conduit entry points, except those listed in missing_, which look as if the
// library had never exported them.
class FakeLibrary : public platform::Library {
 public:
  explicit FakeLibrary(std::set<std::string> missing) : missing_(missing) {}
  void* Symbol(const char* name) override {
    // Asked first, so a listed name is hidden even though the code below knows it.
    if (missing_.count(name)) return nullptr;
    std::string n = name;
    if (n == "OpenConduit") return reinterpret_cast<void*>(&FakeOpenConduit);
    if (n == "GetConduitName")
      return reinterpret_cast<void*>(&FakeGetConduitName);
    if (n == "GetConduitVersion")
      return reinterpret_cast<void*>(&FakeGetConduitVersion);
    return nullptr;
  }

 private:
  std::set<std::string> missing_;
};

// Libraries by path: "good" loads, "noopen" lacks OpenConduit, anything
// else fails to load.
class LibraryEnv : public platform::EnvWrapper {
 public:
  // Wraps no other environment; the answers these tests depend on are the overrides below.
  LibraryEnv() : EnvWrapper(nullptr) {}
  int32_t LoadLibrary(const std::string& path,
                      platform::Library** result) override {
    *result = nullptr;
    if (path == "good") *result = new FakeLibrary({});
    if (path == "noopen") *result = new FakeLibrary({"OpenConduit"});
    // Any nonzero status means failure. The caller turns it into words through ErrorText, which
    // gives the same text for every number.
    return *result != nullptr ? 0 : 2;
  }
  std::string ErrorText(int32_t) override { return "No such file"; }
  // With the offset of 3600 seconds below, the local time a HotSync should record is 1798000000 +
  // 3600 = 1798003600.
  int64_t NowUnix() override { return 1798000000; }
  int32_t LocalOffset(int64_t) override { return 3600; }
  // A fixed text that ignores the time passed in. It ends in a newline as ctime's does.
  bool CTimeText(int64_t, std::string* text) override {
    *text = "Tue Dec 22 15:00:00 2026\n";
    return true;
  }
};

// The desktop side, with one known user, Ada. Its public fields are both the input a test sets and
// the state it checks. Methods ignore the user name except FindUser, and creator IDs are ignored
// throughout, so a single action serves all conduits.
class FakeHome : public CHomePort {
 public:
  bool FindUser(const std::string& name, std::string* dir) override {
    if (name != "Ada") return false;
    *dir = "/home/Ada";
    return true;
  }
  bool ListConduits(std::vector<ConduitEntry>* out, std::string*) override {
    *out = conduits;
    return true;
  }
  ConfiguredAction ReadAction(const std::string&, uint32_t) override {
    return action;
  }
  // Uses up the one-time action: -1 means none is set, so the next run falls back to the default.
  // A test sees whether this was called by looking at next_action.
  bool ClearNextAction(const std::string&, uint32_t) override {
    action.next_action = -1;
    return true;
  }
  int32_t KeepSide(const std::string&, uint32_t) override { return 0; }
  bool DesktopId(uint32_t* id, std::string*) override {
    *id = kDesktop;
    return true;
  }
  // Hands out a copy, so RemoveFromQueue can shrink the queue while the caller walks its own list.
  bool ListQueue(const std::string&, std::vector<std::string>* f) override {
    *f = queue;
    return true;
  }
  bool RemoveFromQueue(const std::string&, const std::string& file) override {
    for (size_t i = 0; i < queue.size(); ++i) {
      if (queue[i] == file) {
        // erase shifts the later elements and invalidates iterators, so the method returns at once
        // and removes only the first match.
        queue.erase(queue.begin() + i);
        return true;
      }
    }
    return false;
  }
  bool AppendLog(const std::string&, const std::string& text) override {
    log += text;
    return true;
  }
  // Writes an error only when it refuses. There is no state to release: user_held stays as the
  // test set it.
  bool LockUser(const std::string&, std::string* error) override {
    if (user_held) *error = "another HotSync is using the user";
    return !user_held;
  }
  // Reports the old mark before setting the new one. In the other order each HotSync would find
  // its own mark and take the previous one for unfinished.
  bool MarkHotSyncUnderWay(const std::string&, bool* unfinished,
                           std::string* since, std::string*) override {
    *unfinished = under_way;
    *since = "";
    under_way = true;
    return true;
  }
  bool ClearHotSyncUnderWay(const std::string&, std::string*) override {
    under_way = false;
    return true;
  }

  // One loadable conduit with an empty type list, so databases of any type match. Those made by Db
  // have type 0.
  std::vector<ConduitEntry> conduits{{kMInd, 0x44415441, "Cards", "good", {}}};
  ConfiguredAction action;
  std::vector<std::string> queue;
  std::string log;
  bool user_held = false;
  bool under_way = false;
};

// A record with only name and creator set. Clearing it first zeroes type and flags, which makes it
// a record database, and keeps the name terminated after strncpy copies at most size minus one
// characters.
RemoteDbInfo Db(const char* name, uint32_t creator) {
  RemoteDbInfo db;
  std::memset(&db, 0, sizeof(db));
  std::strncpy(db.name, name, sizeof(db.name) - 1);
  db.creator_id = creator;
  return db;
}

// The handheld side. Open, Detach and BeginConduit fill in their error text even when they
// succeed, so the text matters only together with a false return.
class FakeHandheld : public CHandheldPort {
 public:
  bool Open(std::string* error) override {
    *error = "no handheld folder";
    return exists;
  }
  bool ReadUser(HandheldUser* u, std::string*) override {
    *u = user;
    return true;
  }
  // The counter tells a HotSync that recorded itself from one that did not, even if the written
  // user equals the old one.
  bool WriteUser(const HandheldUser& u, std::string*) override {
    user = u;
    ++writes;
    return true;
  }
  bool ListDatabases(std::vector<RemoteDbInfo>* out,
                     std::vector<std::string>* bad, std::string*) override {
    *out = databases;
    *bad = unreadable;
    return true;
  }
  bool InstallFile(const std::string& path, std::string* error) override {
    // The path alone decides: any path containing "bad" is refused, the others are remembered in
    // order of installation.
    if (path.find("bad") != std::string::npos) {
      *error = "not a Palm database";
      return false;
    }
    installed.push_back(path);
    return true;
  }
  bool Attach(CSyncObserver*, std::string*) override {
    attached = true;
    return true;
  }
  bool Detach(std::string* error) override {
    attached = false;
    *error = "the handheld's databases cannot be written";
    return detach_ok;
  }

  bool BeginConduit(std::string* error) override {
    // Counted before the answer is known, so a refused turn shows in turns too.
    ++turns;
    *error = "the HotSync was cancelled on the handheld";
    return !cancelled;
  }

  bool exists = true;
  bool cancelled = false;
  int turns = 0;
  // None of these numbers equals kDesktop, so the first HotSync of a test is slow unless the test
  // sets last_sync_pc or a mode.
  HandheldUser user{"Ada", 7, 0, 0};
  std::vector<RemoteDbInfo> databases{Db("Vocab", kMInd), Db("Memo", 0x6D656D6F),
                                      Db("Phrases", kMInd)};
  std::vector<std::string> installed;
  std::vector<std::string> unreadable;
  bool attached = false;
  bool detach_ok = true;
  int writes = 0;
};

// Clear empties entries only; starts keeps growing over several runs.
class MemoryLog : public CLogPort {
 public:
  void Clear() override { entries.clear(); }
  void MarkConduitStart(const std::string& name) override { starts.push_back(name); }
  void Add(int32_t activity, const std::string& text) override {
    entries.push_back({activity, text});
  }
  std::vector<LogEntry> Entries() override { return entries; }
  std::vector<LogEntry> entries;
  std::vector<std::string> starts;
};

class HotSyncOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_result = 0;
    g_raise = 0;
  }
  // Performs one HotSync with a new operation. Both streams are emptied first, so searches in them
  // see the latest run only, while home_.log and g_calls keep what earlier runs added.
  int Run(int32_t override_mode = -1) {
    out_.str("");
    err_.str("");
    CProgressView progress(&out_, false);
    CHotSyncOperation op(&env_, &home_, &handheld_, &log_, &progress, &out_,
                         &err_);
    return op.Run(override_mode);
  }

  LibraryEnv env_;
  FakeHome home_;
  FakeHandheld handheld_;
  MemoryLog log_;
  std::ostringstream out_, err_;
};

TEST_F(HotSyncOperationTest, FirstSyncIsSlowThenFast) {
  ASSERT_EQ(kExitOk, Run());
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ(1, g_calls[0].mode);
  EXPECT_EQ("/home/Ada", g_calls[0].user_directory);
  // Memo has another creator and is filtered out; the two remaining names keep the handheld's
  // order.
  EXPECT_EQ((std::vector<std::string>{"Vocab", "Phrases"}), g_calls[0].names);
  EXPECT_EQ(kMInd, g_calls[0].creator);
  EXPECT_EQ(0x44415441u, g_calls[0].type);
  EXPECT_EQ(0, g_calls[0].keep_side);
  EXPECT_EQ(kDesktop, handheld_.user.last_sync_pc);
  EXPECT_EQ(1798003600u, handheld_.user.last_sync_time);  // local time
  EXPECT_FALSE(handheld_.attached);
  EXPECT_EQ((std::vector<std::string>{"Fake"}), log_.starts);
  EXPECT_NE(std::string::npos, out_.str().find("HotSync started Tue Dec 22"));
  // Holds only after the first run, because home_.log is appended to while out_ starts afresh.
  EXPECT_EQ(out_.str(), home_.log);

  ASSERT_EQ(kExitOk, Run());
  EXPECT_EQ(0, g_calls[1].mode);
}

TEST_F(HotSyncOperationTest, NextActionOnceThenDefaultAndOverride) {
  // Makes fast sync the mode that would be chosen by itself, so the modes 3, 2 and 6 seen below
  // can come only from the action or the override.
  handheld_.user.last_sync_pc = kDesktop;
  // Next action 3, default 2. The first success clears the 3 to -1, the second run takes the 2,
  // and the third run's override 6 beats the default.
  home_.action = {3, 2};
  ASSERT_EQ(kExitOk, Run());
  ASSERT_EQ(kExitOk, Run());
  ASSERT_EQ(kExitOk, Run(6));
  EXPECT_EQ(3, g_calls[0].mode);
  EXPECT_EQ(2, g_calls[1].mode);
  EXPECT_EQ(6, g_calls[2].mode);
}

TEST_F(HotSyncOperationTest, FailedConduitKeepsNextActionAndLastSync) {
  home_.action = {3, -1};
  g_result = 4373;
  EXPECT_EQ(kExitFailed, Run());
  // The one-time action is used up only by a conduit that succeeds, so a retry runs in mode 3
  // again.
  EXPECT_EQ(3, home_.action.next_action);
  EXPECT_EQ(0, handheld_.writes);
  EXPECT_NE(std::string::npos, err_.str().find("failed with result 4373"));
  EXPECT_NE(std::string::npos,
            out_.str().find("Warning: Fake (MInd) failed with result 4373 "
                            "(a desktop file could not be opened)"));
  EXPECT_NE(std::string::npos, out_.str().find("HotSync completed with errors"));
}

// The handheld hears of each conduit's turn before it runs; a turn it
// refuses (its user cancelled) does not run and the HotSync is not recorded.
TEST_F(HotSyncOperationTest, EachConduitTurnIsAnnouncedAndARefusedOneDoesNotRun) {
  EXPECT_EQ(kExitOk, Run());
  EXPECT_EQ(static_cast<int>(home_.conduits.size()), handheld_.turns);
  EXPECT_EQ(home_.conduits.size(), g_calls.size());
  g_calls.clear();
  handheld_.turns = 0;
  handheld_.writes = 0;
  handheld_.cancelled = true;
  EXPECT_EQ(kExitFailed, Run());
  // The same count as in the run that went well: the operation asked, was refused, and did not
  // call the conduit.
  EXPECT_EQ(static_cast<int>(home_.conduits.size()), handheld_.turns);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(0, handheld_.writes);
  EXPECT_NE(std::string::npos,
            err_.str().find("the HotSync was cancelled on the handheld"));
}

TEST_F(HotSyncOperationTest, LibraryProblemsAreReportedAndOthersStillRun) {
  home_.conduits = {{kMInd, 0, "Missing", "nowhere", {}},
                    {kMInd, 0, "NoOpen", "noopen", {}},
                    {kMInd, 0, "Unnamed", "", {}},
                    {kMInd, 0, "Cards", "good", {}}};
  EXPECT_EQ(kExitFailed, Run());
  EXPECT_EQ(1u, g_calls.size());
  EXPECT_NE(std::string::npos,
            err_.str().find("Missing: Cannot load conduit library nowhere: "
                            "No such file"));
  EXPECT_NE(std::string::npos,
            err_.str().find("NoOpen: Conduit library noopen does not export "
                            "OpenConduit"));
  EXPECT_NE(std::string::npos,
            err_.str().find("Unnamed: no conduit library is registered for "
                            "creator ID MInd"));
  // One good conduit does not make up for the others: if any fails, the last sync is not recorded.
  EXPECT_EQ(0, handheld_.writes);
}

TEST_F(HotSyncOperationTest, RefusesUnknownOrMissingUserAndMissingHandheld) {
  struct Case {
    const char* name;
    bool exists;
    const char* message;
  } cases[] = {
      {"", true, "the handheld has no user name"},
      {"Bob", true, "\"Bob\" is not a HotSync user"},
      {"Ada", false, "no handheld folder"},
  };
  // Each refusal comes before any effect, so the queue, the log and the handheld stay untouched.
  // The third case has a valid name and fails in Open alone.
  for (const Case& c : cases) {
    handheld_.user.user_name = c.name;
    handheld_.exists = c.exists;
    home_.queue = {"/q/a.prc"};
    EXPECT_EQ(kExitRefused, Run()) << c.name;
    EXPECT_NE(std::string::npos, err_.str().find(c.message)) << err_.str();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(0, handheld_.writes);
    EXPECT_TRUE(handheld_.installed.empty());
    EXPECT_EQ("", home_.log);
  }
}

// With no conduit nothing is synchronized: said so, and not counted as a
// HotSync that was done (the next one stays slow).
TEST_F(HotSyncOperationTest, NoConduitIsAWarningNotACompletedHotSync) {
  home_.conduits.clear();
  home_.queue = {"/q/a.prc"};
  EXPECT_EQ(kExitFailed, Run());
  EXPECT_TRUE(g_calls.empty());
  EXPECT_NE(std::string::npos,
            err_.str().find("No conduit is registered: no data was "
                            "synchronized (install one with setupkit)"));
  EXPECT_NE(std::string::npos, out_.str().find("Warning: No conduit is"));
  EXPECT_NE(std::string::npos, out_.str().find("HotSync completed with errors"));
  EXPECT_EQ(0, handheld_.writes);
  // Queued files are still installed; only the record of the HotSync is withheld.
  EXPECT_EQ((std::vector<std::string>{"/q/a.prc"}), handheld_.installed);
}

TEST_F(HotSyncOperationTest, QueueInstallsValidFilesEvenAfterAFailure) {
  home_.queue = {"/q/a.prc", "/q/bad.pdb", "/q/b.pdb"};
  g_result = 4384;
  EXPECT_EQ(kExitFailed, Run());
  EXPECT_EQ((std::vector<std::string>{"/q/a.prc", "/q/b.pdb"}),
            handheld_.installed);
  // Installed files leave the queue and a refused one stays, so the second run below meets only
  // bad.pdb.
  EXPECT_EQ((std::vector<std::string>{"/q/bad.pdb"}), home_.queue);
  EXPECT_NE(std::string::npos,
            out_.str().find("Install bad.pdb refused: not a Palm database"));
  EXPECT_EQ(0, handheld_.writes);  // the conduit failed

  // A refused file alone fails the run but not the record of the HotSync.
  g_result = 0;
  EXPECT_EQ(kExitFailed, Run());
  EXPECT_EQ(1, handheld_.writes);
  EXPECT_EQ(kDesktop, handheld_.user.last_sync_pc);
}

TEST_F(HotSyncOperationTest, UnreadableHandheldFilesAreReportedAndLeftAlone) {
  handheld_.unreadable = {"Broken.pdb: file shorter than a database header"};
  // A database that cannot be read gives a warning, not a failure, and the conduit still runs.
  EXPECT_EQ(kExitOk, Run());
  EXPECT_NE(std::string::npos,
            out_.str().find("Warning: Handheld file Broken.pdb: file shorter "
                            "than a database header; left alone"));
  EXPECT_EQ(1u, g_calls.size());
}

TEST_F(HotSyncOperationTest, FailedWriteBackIsAFailedHotSync) {
  handheld_.detach_ok = false;
  EXPECT_EQ(kExitFailed, Run());
  // Zero writes show that the user is written only after Detach has succeeded; otherwise the
  // handheld would claim a sync whose data never reached it.
  EXPECT_EQ(0, handheld_.writes);
  EXPECT_NE(std::string::npos,
            err_.str().find("the handheld's databases cannot be written"));
}

// A failed HotSync leaves its mark, so the next one asks for a slow sync
// although the handheld names this desktop as its last; an explicit mode
// or configured action still wins, and a HotSync whose conduits all
// succeeded takes the mark away.
TEST_F(HotSyncOperationTest, AnUnfinishedHotSyncIsFollowedByASlowOne) {
  ASSERT_EQ(kExitOk, Run());
  EXPECT_FALSE(home_.under_way);
  ASSERT_EQ(kExitOk, Run());
  EXPECT_EQ(0, g_calls[1].mode);

  g_result = 4378;
  EXPECT_EQ(kExitFailed, Run());
  EXPECT_TRUE(home_.under_way);
  // By this value alone the next sync would be fast; only the mark can make it slow.
  EXPECT_EQ(kDesktop, handheld_.user.last_sync_pc);  // from the last success
  g_result = 0;
  ASSERT_EQ(kExitOk, Run(kModeHandheldOverwrites));
  EXPECT_EQ(kModeHandheldOverwrites, g_calls[3].mode);
  g_result = 4378;
  EXPECT_EQ(kExitFailed, Run());
  g_result = 0;
  home_.action = {-1, kModeNothing};
  ASSERT_EQ(kExitOk, Run());
  EXPECT_EQ(kModeNothing, g_calls[5].mode);
  // Takes the configured default away again, so that the mark left by the coming failure decides
  // the mode.
  home_.action = {-1, -1};
  g_result = 4378;
  EXPECT_EQ(kExitFailed, Run());
  g_result = 0;
  ASSERT_EQ(kExitOk, Run());
  EXPECT_EQ(kModeSlow, g_calls[7].mode);
  EXPECT_NE(std::string::npos,
            out_.str().find("The last HotSync did not complete: slow sync in "
                            "place of fast sync"))
      << out_.str();
  EXPECT_FALSE(home_.under_way);
  ASSERT_EQ(kExitOk, Run());
  EXPECT_EQ(kModeFast, g_calls[8].mode);
  EXPECT_EQ(std::string::npos, out_.str().find("did not complete"));
}

TEST_F(HotSyncOperationTest, AUserThatAnotherHotSyncHoldsIsRefused) {
  home_.user_held = true;
  home_.queue = {"/q/a.prc"};
  EXPECT_EQ(kExitRefused, Run());
  EXPECT_NE(std::string::npos, err_.str().find("another HotSync is using"));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(handheld_.installed.empty());
  // The lock is taken before the mark is set. A refused run must not leave a mark, since it
  // synchronized nothing and the mark belongs to the HotSync that holds the user.
  EXPECT_FALSE(home_.under_way);
  EXPECT_EQ("", home_.log);
}

// The remote list names the record databases of the conduit's creator and
// of one of its types; an application (a resource database) of the
// creator is never among them.
TEST(HotSyncSession, RemoteListTakesTheRegisteredTypesAndNoResources) {
  constexpr uint32_t kData = 0x44415441, kCard = 0x43617264,
                     kAppl = 0x6170706C;
  std::vector<RemoteDbInfo> dbs = {Db("Vocab", kMInd), Db("Deck", kMInd),
                                   Db("Notes", kMInd), Db("App", kMInd),
                                   Db("Memo", 0x6D656D6F)};
  dbs[0].db_type = kData;
  dbs[1].db_type = kCard;
  dbs[2].db_type = 0x54455854;  // TEXT
  dbs[3].db_type = kAppl;
  // The resource flag, not the type, excludes App: the last case asks for exactly its type and
  // still gets nothing.
  dbs[3].db_flags = 0x0001;
  // Has a registered type but another creator, so it must not appear in any case.
  dbs[4].db_type = kData;
  struct Case {
    std::vector<uint32_t> types;
    std::vector<std::string> names;
  } cases[] = {
      {{kData}, {"Vocab"}},
      {{kCard, kData}, {"Vocab", "Deck"}},
      {{}, {"Vocab", "Deck", "Notes"}},
      {{kAppl}, {}},
  };
  for (const Case& c : cases) {
    // The single type field holds the first type, or 0 when the list is empty; the list is what
    // selects the databases.
    ConduitEntry conduit{kMInd, c.types.empty() ? 0 : c.types[0], "t", "p",
                         c.types};
    // The session will point into remote and list, so they are declared before it and live until
    // the names have been read.
    std::vector<RemoteDbInfo> remote;
    std::vector<RemoteDbInfo*> list;
    SyncSession session;
    ASSERT_TRUE(CHotSyncOperation::BuildSession("/d", 0, conduit, 0, dbs,
                                                &remote, &list, &session));
    std::vector<std::string> names;
    for (int i = 0; i < session.remote_count; ++i) {
      names.push_back(session.remote_list[i]->name);
    }
    EXPECT_EQ(c.names, names) << c.names.size();
  }
}

// SIGINT or SIGTERM while a conduit runs: the conduits after it do not
// run, nothing is installed, the last sync stays unrecorded (the next
// HotSync is slow), the log says so and reaches HotSync.log, and the exit
// status is the shell's for the signal.
TEST_F(HotSyncOperationTest, AnInterruptedHotSyncStopsAndSaysSo) {
  for (int32_t number : {platform::kSignalInterrupt,
                         platform::kSignalTerminate}) {
    SCOPED_TRACE(number);
    g_calls.clear();
    // Emptied in each round, so that the log can be compared with the output of that run alone.
    home_.log.clear();
    home_.conduits = {{kMInd, 0, "Cards", "good", {}},
                      {kMInd, 0, "More", "good", {}}};
    home_.queue = {"/q/a.prc"};
    // Created in each round, so the request raised in the previous round does not stop this run
    // before its conduit starts.
    platform::InterruptCatcher catcher(nullptr);
    g_raise = number;
    // The fake conduit raises the signal itself while it runs, giving 128 + 2 = 130 for SIGINT and
    // 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(128 + number, Run());
    g_raise = 0;
    // Cards ran and was interrupted; More was never called.
    EXPECT_EQ(1u, g_calls.size());
    EXPECT_TRUE(handheld_.installed.empty());
    EXPECT_EQ((std::vector<std::string>{"/q/a.prc"}), home_.queue);
    EXPECT_EQ(0, handheld_.writes);
    EXPECT_TRUE(home_.under_way);
    EXPECT_FALSE(handheld_.attached);
    EXPECT_NE(std::string::npos, out_.str().find("HotSync interrupted"));
    EXPECT_EQ(std::string::npos, out_.str().find("HotSync completed"));
    EXPECT_EQ(out_.str(), home_.log);
  }
  // A new catcher again, so this run starts without a pending request and can complete.
  platform::InterruptCatcher fresh(nullptr);
  EXPECT_EQ(kExitOk, Run());
  // Both the mark and the unrecorded last sync lead to a slow sync here.
  EXPECT_EQ(kModeSlow, g_calls.back().mode);
  EXPECT_EQ(1, handheld_.writes);
}

TEST(HotSyncSession, BuildRefusesLongDirectoryAndCapsNames) {
  std::vector<RemoteDbInfo> dbs;
  // More databases than the highest remote_names entry checked below; remote_count must still
  // report all 40.
  for (int i = 0; i < 40; ++i) dbs.push_back(Db("X", kMInd));
  std::vector<RemoteDbInfo> remote;
  std::vector<RemoteDbInfo*> list;
  SyncSession session;
  ConduitEntry conduit{kMInd, 0, "t", "p", {}};
  ASSERT_TRUE(CHotSyncOperation::BuildSession("/d", 0, conduit, 2, dbs,
                                              &remote, &list, &session));
  EXPECT_EQ(40, session.remote_count);
  // The unary plus makes a temporary value, so EXPECT_EQ binds its reference to that and not to
  // the session's field.
  EXPECT_EQ(2, +session.category_keep_side);
  // Compares addresses, not text: the name entry must point into the copied record itself, which
  // is why remote has to outlive the session.
  EXPECT_EQ(remote[31].name, +session.remote_names[31]);
  // 256 characters do not fit the session's directory field, so the call returns false instead of
  // shortening the path.
  EXPECT_FALSE(CHotSyncOperation::BuildSession(std::string(256, 'd'), 0,
                                               conduit, 0, dbs, &remote, &list,
                                               &session));
  EXPECT_EQ("MInd", CHotSyncOperation::CreatorText(kMInd));
  // Bytes from the highest down: 0x61 is a, 0x01 is unprintable, 0x63 is c, and 0x00 becomes a
  // question mark too instead of ending the text, so the result has four characters.
  EXPECT_EQ("a?c?", CHotSyncOperation::CreatorText(0x61016300));
}

}  // namespace
}  // namespace hotsync
