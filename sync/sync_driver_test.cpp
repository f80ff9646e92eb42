// Whole HotSync operations of CSyncDriver over the real managers: the virtual handheld
// behind the sync library stand-in, generic desktop files in a scratch user
// directory, and the HotSync log stand-in.
#include "sync/sync_driver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fault_injection_env.h"
#include "host/sync/sync_host.h"
#include "records/category_table.h"
#include "support/result_codes.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/generic_file.h"
#include "tests/testing/fixture.h"

namespace {

using engine_test::Describe;
using engine_test::kDbName;
using engine_test::kLocalName;
using engine_test::LogLine;
using engine_test::Rec;
using engine_test::Split;
using engine_test::World;

constexpr int U = 0;
constexpr int kDeleted = 1;
constexpr int kArchived = 2;
constexpr int kModified = 4;

std::vector<std::string> HandheldOf(World* world, const char* db = kDbName) {
  std::vector<Rec> records;
  EXPECT_TRUE(world->ReadHandheld(db, &records)) << db;
  return Describe(records, true);
}

std::vector<std::string> DesktopOf(World* world, const char* file = kLocalName) {
  std::vector<Rec> records;
  EXPECT_TRUE(world->ReadDesktop(file, &records)) << file;
  return Describe(records, false);
}

std::vector<std::string> CategoryNames(const std::vector<uint8_t>& area) {
  std::vector<std::string> names;
  for (int i = 0; i < 16 && area.size() >= 276; ++i) {
    const char* name = reinterpret_cast<const char*>(&area[2 + 16 * i]);
    names.push_back(std::string(name, strnlen(name, 16)));
  }
  return names;
}

// The category names and unique IDs of a category area, index by index.
std::vector<std::string> CategoryTable(const std::vector<uint8_t>& area) {
  std::vector<std::string> out;
  std::vector<std::string> names = CategoryNames(area);
  for (size_t i = 0; i < names.size(); ++i) {
    if (!names[i].empty()) {
      out.push_back(std::to_string(i) + ":" + names[i] + "#" +
                    std::to_string(area[258 + i]));
    }
  }
  return out;
}

int32_t RunSession(const SyncSession& session) {
  CSyncDriver driver(&session, 3);
  return driver.Run();
}

TEST(SyncDriver, FastSyncCreatesAMissingHandheldDatabaseFromTheDesktop) {
  World world("missing_hh");
  world.WriteDesktop(kLocalName, {{0, kModified, "A"}, {5, U, "B"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("A,B"), HandheldOf(&world));
  EXPECT_EQ(Split("A,B"), DesktopOf(&world));
  // The desktop records took the IDs the handheld gave them.
  std::vector<Rec> hh, dt;
  ASSERT_TRUE(world.ReadHandheld(kDbName, &hh));
  ASSERT_TRUE(world.ReadDesktop(kLocalName, &dt));
  for (const Rec& d : dt) {
    bool found = false;
    for (const Rec& h : hh) found = found || (h.id == d.id && h.data == d.data);
    EXPECT_TRUE(found) << d.data;
  }
}

TEST(SyncDriver, FastSyncCreatesAMissingDesktopFileFromTheHandheld) {
  World world("missing_dt");
  world.WriteHandheld(kDbName, {{1, U, "A"}, {2, kModified, "B"}, {3, kDeleted, "X"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("A,B"), DesktopOf(&world));
  std::vector<uint8_t> app;
  std::vector<Rec> dt;
  ASSERT_TRUE(world.ReadDesktop(kLocalName, &dt, &app));
  EXPECT_EQ(CategoryTable(World::StandardCategories()), CategoryTable(app));
}

TEST(SyncDriver, ModeSixTouchesNothingAndLogsNothing) {
  World world("mode6");
  world.WriteHandheld(kDbName, {{1, kModified, "A"}});
  world.WriteDesktop(kLocalName, {{1, kModified, "B"}});
  std::vector<uint8_t> before;
  ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &before));
  std::vector<std::string> files = world.UserFiles();
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeDoNothing)));
  std::vector<uint8_t> after;
  ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &after));
  EXPECT_EQ(before, after);
  EXPECT_EQ(files, world.UserFiles());
  EXPECT_TRUE(world.AllLog().empty());
  EXPECT_EQ(Split("A"), HandheldOf(&world));
}

TEST(SyncDriver, ModeAboveSevenEndsAtOnce) {
  World world("mode8");
  for (int32_t mode : {8, -1}) {
    ASSERT_EQ(rc::kBadModeAtStart, RunSession(world.Session(mode)));
    EXPECT_TRUE(world.AllLog().empty());
  }
}

TEST(SyncDriver, NoDatabasesStillMarksStartAndEnd) {
  World world("no_dbs");
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast, {})));
  std::vector<LogLine> all = world.AllLog();
  ASSERT_EQ(4u, all.size());
  EXPECT_EQ(19, all[0].activity);
  EXPECT_EQ(20, all[1].activity);
  EXPECT_EQ(19, all[2].activity);
  EXPECT_EQ(20, all[3].activity);
  EXPECT_EQ("VavavadEdadure", all[3].text);
}

TEST(SyncDriver, ConflictKeepsBothVersionsOnBothSidesAndNamesTheHandheldRecord) {
  World world("conflict");
  world.WriteHandheld(kDbName, {{7, kModified, "handheld text"}, {8, U, "same"}});
  world.WriteDesktop(kLocalName, {{7, kModified, "desktop text"}, {8, U, "same"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("desktop text,handheld text,same"), HandheldOf(&world));
  EXPECT_EQ(Split("desktop text,handheld text,same"), DesktopOf(&world));
  std::vector<LogLine> log = world.Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0, log[0].activity);
  EXPECT_NE(std::string::npos, log[0].text.find("modified on both"));
  EXPECT_NE(std::string::npos, log[0].text.find("Record ID 7")) << log[0].text;
}

TEST(SyncDriver, SlowSyncWithoutBackupTakesEveryHandheldRecordAsChanged) {
  // No backup manager content: the handheld record counts as modified, so
  // it replaces a differing desktop record instead of being duplicated.
  World world("slow_nobackup");
  world.WriteHandheld(kDbName, {{1, U, "H"}});
  world.WriteDesktop(kLocalName, {{1, U, "D"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeSlow)));
  EXPECT_EQ(Split("H"), HandheldOf(&world));
  EXPECT_EQ(Split("H"), DesktopOf(&world));
  // The backup is now the saved desktop file.
  EXPECT_EQ(Split("H"), DesktopOf(&world, "Memo.BAK"));

  // With the previous copy in the backup the same records are a conflict.
  World again("slow_backup");
  again.WriteHandheld(kDbName, {{1, U, "H"}});
  again.WriteDesktop(kLocalName, {{1, U, "D"}});
  again.WriteDesktop("Memo.BAK", {{1, U, "H"}});
  ASSERT_EQ(rc::kOk, RunSession(again.Session(kModeSlow)));
  EXPECT_EQ(Split("D,H"), HandheldOf(&again));
  EXPECT_EQ(Split("D,H"), DesktopOf(&again));
}

TEST(SyncDriver, RecordSetsAreReconciledWhenTheCountsDiffer) {
  // The desktop holds a record with an ID the handheld lacks and that no
  // pass touches: after the passes the counts differ and it is added.
  World world("reconcile");
  std::vector<Rec> hh = {{1, U, "a"}, {2, U, "b"}, {3, U, "c"}, {4, U, "d"}, {5, U, "e"}};
  std::vector<Rec> dt = hh;
  dt.push_back({6, U, "f"});
  world.WriteHandheld(kDbName, hh);
  world.WriteDesktop(kLocalName, dt);
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("a,b,c,d,e,f"), HandheldOf(&world));
  EXPECT_EQ(Split("a,b,c,d,e,f"), DesktopOf(&world));
}

TEST(SyncDriver, AnIdFoundOnBothSidesIsNotWrittenBackFromTheDesktop) {
  // The counts differ, so the ID lists are compared. Record 1 is on both
  // sides, unchanged, but with different data: the handheld's stays, and
  // only the desktop-only record is added to the handheld.
  World world("reconcile_taken");
  world.WriteHandheld(kDbName, {{1, U, "handheld version"}});
  world.WriteDesktop(kLocalName, {{1, U, "desktop version"}, {2, U, "desktop only"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  std::vector<Rec> handheld;
  ASSERT_TRUE(world.ReadHandheld(kDbName, &handheld));
  EXPECT_EQ(Split("desktop only,handheld version"), Describe(handheld, false));
  for (const Rec& r : handheld) {
    if (r.data == "handheld version") EXPECT_EQ(1u, r.id);
  }
  EXPECT_EQ(Split("desktop only,desktop version"), DesktopOf(&world));
}

TEST(SyncDriver, SlowSyncWithoutADesktopFileBecomesHandheldOverwritesDesktop) {
  World world("slow_no_desktop");
  world.WriteHandheld(kDbName, {{1, U, "a"}, {2, kModified, "b"}, {3, kDeleted, "gone"}});
  SyncSession session = world.Session(kModeSlow);
  CSyncDriver driver(&session, 3);
  ASSERT_EQ(rc::kOk, driver.Run());
  EXPECT_EQ(kModeHandheldOverwrites, driver.GetMode());
  EXPECT_EQ(Split("a,b"), DesktopOf(&world));
  EXPECT_EQ(Split("a,b,gone(d)"), HandheldOf(&world));
}

// The same record at different indexes on the two sides, with other
// records around it: the replacement and the conflict copy land at the
// desktop record's own index, never over its neighbour.
TEST(SyncDriver, RecordsAtDifferentIndexesOnTheTwoSides) {
  struct Case {
    const char* label;
    std::vector<Rec> handheld;
    std::vector<Rec> desktop;
    const char* handheld_after;
    const char* desktop_after;
  } const cases[] = {
      // Handheld changed, desktop not: the desktop copy is replaced (PD).
      {"replace desktop",
       {{1, kModified, "new"}, {5, U, "neighbour"}},
       {{5, U, "neighbour"}, {7, U, "third"}, {1, U, "old"}},
       "neighbour,new,third", "neighbour,new,third"},
      // Both changed: the handheld version takes the desktop record's place
      // and the desktop version lives on as a new record.
      {"conflict",
       {{1, kModified, "handheld edit"}, {5, U, "neighbour"}},
       {{5, U, "neighbour"}, {1, kModified, "desktop edit"}},
       "desktop edit,handheld edit,neighbour", "desktop edit,handheld edit,neighbour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World world("indexes");
    world.WriteHandheld(kDbName, c.handheld);
    world.WriteDesktop(kLocalName, c.desktop);
    ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
    EXPECT_EQ(Split(c.handheld_after), HandheldOf(&world));
    EXPECT_EQ(Split(c.desktop_after), DesktopOf(&world));
    std::vector<Rec> desktop;
    ASSERT_TRUE(world.ReadDesktop(kLocalName, &desktop));
    for (const Rec& r : desktop) {
      if (r.data == "neighbour") EXPECT_EQ(5u, r.id);
    }
  }
}

TEST(SyncDriver, EqualCountsSkipTheIdComparison) {
  World world("equal_counts");
  world.WriteHandheld(kDbName, {{1, U, "a"}, {2, U, "b"}});
  world.WriteDesktop(kLocalName, {{1, U, "a"}, {3, U, "c"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("a,b"), HandheldOf(&world));
  EXPECT_EQ(Split("a,c"), DesktopOf(&world));
}

// ---- whole-database copies with an archived record in the middle ---------

TEST(SyncDriver, HandheldOverwritesDesktopArchivesTheArchivedRecord) {
  for (int32_t mode : {kModeHandheldOverwrites, kModeHandheldNewer}) {
    SCOPED_TRACE(mode);
    World world("hh_over_dt" + std::to_string(mode));
    world.WriteHandheld(kDbName, {{1, U, "first"}, {2, kArchived, "middle"},
                                  {3, kModified, "last"}});
    world.WriteDesktop(kLocalName, {{9, U, "old"}});
    ASSERT_EQ(rc::kOk, RunSession(world.Session(mode)));
    EXPECT_EQ(Split("first,last"), DesktopOf(&world));
    EXPECT_EQ(Split("middle"), DesktopOf(&world, "Unfiled.ARC"));
    EXPECT_EQ(Split("first,last,middle(a)"), HandheldOf(&world));
  }
}

TEST(SyncDriver, DesktopOverwritesHandheldArchivesTheArchivedRecord) {
  for (int32_t mode : {kModeDesktopOverwrites, kModeDesktopNewer, 7}) {
    SCOPED_TRACE(mode);
    World world("dt_over_hh" + std::to_string(mode));
    world.WriteHandheld(kDbName, {{9, U, "old"}});
    world.WriteDesktop(kLocalName, {{1, U, "first"}, {2, kArchived, "middle"},
                                    {3, U, "last"}});
    ASSERT_EQ(rc::kOk, RunSession(world.Session(mode)));
    EXPECT_EQ(Split("first,last"), HandheldOf(&world));
    EXPECT_EQ(Split("middle"), DesktopOf(&world, "Unfiled.ARC"));
    // Modes 4 and 7 do not write the desktop file back.
    EXPECT_EQ(mode == kModeDesktopOverwrites ? Split("first,last")
                                             : Split("first,last,middle"),
              DesktopOf(&world));
  }
}

TEST(SyncDriver, CopyArchivesByCategoryAndFallsBackToTheLocalName) {
  // Categories only at index 1: a record of category 1 goes to Work.ARC;
  // one of category 3, with no category there nor at index 0, to the
  // archive named after the local file.
  World world("archive_fallback");
  std::vector<uint8_t> area = engine_test::CategoryArea({"", "Work"}, {0, 1});
  std::vector<Rec> hh = {{1, kArchived, "work", 1}, {2, kArchived, "none", 3},
                         {3, U, "kept", 1}};
  world.WriteHandheld(kDbName, hh, area);
  world.WriteDesktop(kLocalName, {}, area);
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeHandheldOverwrites)));
  EXPECT_EQ(Split("work"), DesktopOf(&world, "Work.ARC"));
  EXPECT_EQ(Split("none"), DesktopOf(&world, "Memo.ARC"));
  EXPECT_EQ(Split("kept"), DesktopOf(&world));
}

TEST(SyncDriver, CategoriesWithTheSameArchiveNameShareOneArchive) {
  World world("archive_share");
  std::vector<uint8_t> area = engine_test::CategoryArea(
      {"Unfiled", "Work/Home", "work:home", "CON"}, {0, 1, 2, 3});
  world.WriteHandheld(kDbName, {{1, kArchived, "one", 1}, {2, kArchived, "two", 2},
                                {3, kArchived, "three", 3}}, area);
  world.WriteDesktop(kLocalName, {}, area);
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeHandheldOverwrites)));
  std::vector<Rec> shared;
  ASSERT_TRUE(world.ReadDesktop("Work_Home.ARC", &shared) ||
              world.ReadDesktop("work_home.ARC", &shared));
  EXPECT_EQ(Split("one,two"), Describe(shared, false));
#ifdef _WIN32
  // A device name is no file name: its archive gets an underscore.
  EXPECT_EQ(Split("three"), DesktopOf(&world, "CON_.ARC"));
#else
  EXPECT_EQ(Split("three"), DesktopOf(&world, "CON.ARC"));
#endif
}

TEST(SyncDriver, FailedHandheldToDesktopCopyKeepsThePreviousDesktopFile) {
  World world("hh_copy_fails");
  world.WriteHandheld(kDbName, {{1, U, "new"}, {2, kArchived, "to archive"}});
  world.WriteDesktop(kLocalName, {{9, U, "previous"}});
  std::vector<uint8_t> before;
  ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &before));
  // An archive that cannot be opened: a folder in its place.
  std::string blocker = world.UserFile("Unfiled.ARC");
  ASSERT_EQ(0, platform::Env::Current()->CreateDirectory(blocker));
  int32_t result = RunSession(world.Session(kModeHandheldOverwrites));
  // The folder is refused at open or at the first read, by platform.
  EXPECT_NE(rc::kOk, result);
  std::vector<uint8_t> after;
  ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &after));
  EXPECT_EQ(before, after);
  EXPECT_FALSE(engine_test::FileExists(world.UserFile("Memo.BAK")));
  std::vector<LogLine> all = world.AllLog();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(21, all.back().activity);
}

// ---- database names -----------------------------------------------------

TEST(SyncDriver, ADatabaseNameThatLeavesTheUserDirectoryIsSkippedAndTheWalkGoesOn) {
  // Names the handheld allows but no desktop file may carry. Each is left
  // out with its failed-open line; MemoDB after it is synchronized, and the
  // skip alone does not fail the HotSync.
  std::vector<std::string> refused = {"../x", "a\\b", "tab\tname", ""};
#ifdef _WIN32
  refused.push_back("CON");
  refused.push_back("lpt1.db");
#endif
  for (const std::string& name : refused) {
    SCOPED_TRACE("database \"" + name + "\"");
    World world("bad_name");
    world.WriteHandheld(kDbName, {{1, kModified, "handheld change"}});
    world.WriteDesktop(kLocalName, {{1, U, "A"}});
    SyncSession session = world.Session(kModeFast, {name, kDbName});
    EXPECT_EQ(rc::kOk, RunSession(session));
    EXPECT_EQ(Split("handheld change"), DesktopOf(&world));
    for (const std::string& file : world.UserFiles()) {
      EXPECT_TRUE(file == kLocalName || file == "Memo.BAK") << file;
    }
    EXPECT_FALSE(engine_test::FileExists(world.UserFile("../x.dat")));
    std::vector<LogLine> log = world.Log();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(22, log[0].activity);
    EXPECT_EQ(1, log[0].switch_value);
    EXPECT_EQ(0u, log[0].text.find("(" + world.UserFile("")))
        << log[0].text;
    EXPECT_EQ(20, world.AllLog().back().activity);
  }
}

TEST(SyncDriver, ALocalFileNameThatLeavesTheUserDirectoryFailsTheTurn) {
  World world("bad_local_name");
  world.WriteHandheld(kDbName, {{1, kModified, "A"}});
  std::vector<std::string> files = world.UserFiles();
  SyncSession session = world.Session(kModeFast, {kDbName}, "../x.dat");
  EXPECT_EQ(rc::kOpenFailed, RunSession(session));
  EXPECT_EQ(files, world.UserFiles());
  EXPECT_FALSE(engine_test::FileExists(world.UserFile("../x.dat")));
  std::vector<LogLine> log = world.Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(22, log[0].activity);
  EXPECT_EQ(0u, log[0].text.find("(" + world.UserFile("../x.dat") + ") "))
      << log[0].text;
  EXPECT_EQ(21, world.AllLog().back().activity);
}

TEST(SyncDriver, DeviceNamesAreReservedOnlyWhereTheSystemReservesThem) {
  World world("device_name");
  world.WriteHandheld("CON", {{1, kModified, "console"}});
  world.WriteDesktop("CON.dat", {});
  SyncSession session = world.Session(kModeFast, {"CON"}, "CON.dat");
  EXPECT_EQ(rc::kOk, RunSession(session));
#ifdef _WIN32
  EXPECT_TRUE(world.UserFiles().empty());
  ASSERT_EQ(1u, world.Log().size());
  EXPECT_EQ(22, world.Log()[0].activity);
#else
  // An ordinary name here: the database gets its desktop file.
  EXPECT_EQ(Split("console"), DesktopOf(&world, "CON.dat"));
  EXPECT_TRUE(world.Log().empty());
#endif
}

TEST(SyncDriver, AResourceDatabaseIsSkippedWithALine) {
  // The flash-card application itself: a real .prc given the conduit's
  // creator, listed before the card database.
  World world("resource_db");
  std::vector<uint8_t> prc = vvtest::ReadFixture(
      engine_test::SourcePath("tests/engine/testdata/OnBoard.prc"));
  ASSERT_GT(prc.size(), 78u);
  const uint32_t creator = engine_test::kCreator;
  for (int i = 0; i < 4; ++i) prc[64 + i] = static_cast<uint8_t>(creator >> (24 - 8 * i));
  world.InstallHandheldFile("OnBoard.prc", prc);
  world.WriteHandheld(kDbName, {{1, kModified, "card"}});
  world.WriteDesktop(kLocalName, {});
  size_t runs = 0;
  for (int32_t mode : {kModeFast, kModeSlow, kModeHandheldOverwrites}) {
    SCOPED_TRACE(mode);
    SyncSession session = world.Session(mode, {"OnBoard", kDbName});
    session.remote_list[0]->db_flags = 0x0001;
    session.remote_list[0]->db_type = 0x6170706C;  // 'appl'
    EXPECT_EQ(rc::kOk, RunSession(session));
    EXPECT_EQ(Split("card"), DesktopOf(&world));
    EXPECT_FALSE(engine_test::FileExists(world.UserFile("OnBoard.dat")));
    // The log holds every run so far: one line for each.
    std::vector<LogLine> log = world.Log();
    ASSERT_EQ(++runs, log.size());
    EXPECT_NE(std::string::npos, log.back().text.find("OnBoard")) << log.back().text;
    EXPECT_EQ(20, world.AllLog().back().activity);
  }
  // The application on the handheld is as it was.
  std::vector<uint8_t> after;
  ASSERT_TRUE(engine_test::ReadBytes(world.handheld_dir() + platform::PathSeparator() +
                                         "OnBoard.prc",
                                     &after));
  EXPECT_EQ(prc, after);
}

// A driver whose fast sync of the database "First" fails with a chosen code.
class FirstFailsDriver : public CSyncDriver {
 public:
  FirstFailsDriver(const SyncSession* session, int32_t code)
      : CSyncDriver(session, 3), code_(code) {}
  int32_t FastSync() override {
    if (std::strcmp(current_db()->name, "First") == 0) return code_;
    return CSyncDriver::FastSync();
  }

 private:
  int32_t code_;
};

TEST(SyncDriver, AFailedTurnEndsTheWalkOnlyWhenTheLinkIsLost) {
  struct Case {
    int32_t code;
    bool walk_goes_on;
  } cases[] = {
      {rc::kOpenFailed, true},
      {rc::kReadFailed, true},
      {rc::kBadFileHeader, true},
      {-2002, true},  // the engine's own codes are no lost link
      {0x2004, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    World world("turn_fails");
    world.WriteHandheld(kDbName, {{1, kModified, "handheld change"}});
    world.WriteDesktop(kLocalName, {{1, U, "A"}});
    SyncSession session = world.Session(kModeFast, {"First", kDbName});
    FirstFailsDriver driver(&session, c.code);
    EXPECT_EQ(c.code, driver.Run());
    EXPECT_EQ(Split(c.walk_goes_on ? "handheld change" : "A"), DesktopOf(&world));
    EXPECT_EQ(21, world.AllLog().back().activity);
  }
}

TEST(SyncDriver, WithoutARemoteListAtMostThirtyTwoNamesAreRead) {
  World world("names");
  world.WriteHandheld(kDbName, {{1, U, "A"}});
  world.WriteDesktop(kLocalName, {{1, U, "A"}});
  SyncSession session = world.Session(kModeFast, {});
  session.remote_list = nullptr;
  static char name[] = "MemoDB";
  for (int i = 0; i < 32; ++i) session.remote_names[i] = name;
  session.remote_count = 40;
  EXPECT_EQ(rc::kOk, RunSession(session));

  // A name of 40 bytes is cut to the 31 a database name holds.
  World longer("long_name");
  std::string full(40, 'N');
  longer.WriteHandheld(full.substr(0, 31), {{1, U, "A"}});
  longer.WriteDesktop(kLocalName, {{1, U, "A"}});
  SyncSession s2 = longer.Session(kModeFast, {});
  s2.remote_list = nullptr;
  s2.remote_names[0] = &full[0];
  s2.remote_count = 1;
  EXPECT_EQ(rc::kOk, RunSession(s2));
  EXPECT_EQ(Split("A"), HandheldOf(&longer, full.substr(0, 31).c_str()));
}

// ---- categories ------------------------------------------------------------

struct CategoryResult {
  std::vector<std::string> handheld_table;
  std::vector<std::string> desktop_table;
  std::vector<Rec> handheld;
  std::vector<Rec> desktop;
};

CategoryResult Categories(World* world) {
  CategoryResult r;
  std::vector<uint8_t> hh_area, dt_area;
  EXPECT_TRUE(world->ReadHandheld(kDbName, &r.handheld, &hh_area));
  EXPECT_TRUE(world->ReadDesktop(kLocalName, &r.desktop, &dt_area));
  r.handheld_table = CategoryTable(hh_area);
  r.desktop_table = CategoryTable(dt_area);
  return r;
}

int CategoryOf(const std::vector<Rec>& records, const std::string& data) {
  for (const Rec& r : records) {
    if (r.data == data) return r.category;
  }
  return -1;
}

TEST(SyncDriver, DesktopRenameWinsOverAnUnchangedHandheldCategory) {
  World world("cat_rename");
  world.WriteHandheld(kDbName, {{1, U, "trip", 3}},
                      engine_test::CategoryArea({"Unfiled", "Work", "Home", "Travel"},
                                                {0, 1, 2, 3}));
  world.WriteDesktop(kLocalName, {{1, U, "trip", 3}},
                     engine_test::CategoryArea({"Unfiled", "Work", "Home", "Trips"},
                                               {0, 1, 2, 3}, 0x0008));
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  CategoryResult r = Categories(&world);
  std::vector<std::string> expected = {"0:Unfiled#0", "1:Work#1", "2:Home#2",
                                       "3:Trips#3"};
  EXPECT_EQ(expected, r.handheld_table);
  EXPECT_EQ(expected, r.desktop_table);
  EXPECT_EQ(3, CategoryOf(r.handheld, "trip"));
  EXPECT_EQ(3, CategoryOf(r.desktop, "trip"));
}

TEST(SyncDriver, ARecordArchivedInTheSyncThatRenamedItsCategoryUsesTheNewName) {
  // The desktop renamed Home to Home2; in the same fast sync a handheld
  // record of that category is archived. Its archive is named after the
  // name both sides now hold.
  World world("cat_rename_archive");
  world.WriteHandheld(kDbName, {{1, kArchived | kModified, "old house", 2}},
                      engine_test::CategoryArea({"Unfiled", "Work", "Home"}, {0, 1, 2}));
  world.WriteDesktop(kLocalName, {{1, U, "old house", 2}},
                     engine_test::CategoryArea({"Unfiled", "Work", "Home2"}, {0, 1, 2},
                                               0x0004));
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("old house"), DesktopOf(&world, "Home2.ARC"));
  EXPECT_FALSE(engine_test::FileExists(world.UserFile("Home.ARC")));
  CategoryResult r = Categories(&world);
  std::vector<std::string> expected = {"0:Unfiled#0", "1:Work#1", "2:Home2#2"};
  EXPECT_EQ(expected, r.handheld_table);
  EXPECT_EQ(expected, r.desktop_table);
}

TEST(SyncDriver, SameCategoryAtAnotherIndexMovesTheDesktopRecords) {
  // Travel is at 4 on the desktop and at 6 on the handheld, same unique ID.
  World world("cat_moved");
  world.WriteHandheld(kDbName, {{1, U, "trip", 6}},
                      engine_test::CategoryArea(
                          {"Unfiled", "", "", "", "", "", "Travel"}, {0, 0, 0, 0, 0, 0, 4}));
  world.WriteDesktop(kLocalName, {{1, U, "trip", 4}, {2, U, "plan", 4}},
                     engine_test::CategoryArea({"Unfiled", "", "", "", "Travel"},
                                               {0, 0, 0, 0, 4}));
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  CategoryResult r = Categories(&world);
  std::vector<std::string> expected = {"0:Unfiled#0", "6:Travel#4"};
  EXPECT_EQ(expected, r.handheld_table);
  EXPECT_EQ(expected, r.desktop_table);
  EXPECT_EQ(6, CategoryOf(r.desktop, "trip"));
  EXPECT_EQ(6, CategoryOf(r.desktop, "plan"));
  // Flagged modified on the desktop, both reached the handheld in 6.
  EXPECT_EQ(6, CategoryOf(r.handheld, "trip"));
  EXPECT_EQ(6, CategoryOf(r.handheld, "plan"));
}

TEST(SyncDriver, DesktopOnlyCategoryWithAFullHandheldTableGoesToUnfiled) {
  World world("cat_full");
  std::vector<std::string> names = {"Unfiled"};
  std::vector<uint8_t> ids = {0};
  for (int i = 1; i < 16; ++i) {
    names.push_back("C" + std::to_string(i));
    ids.push_back(static_cast<uint8_t>(i));
  }
  world.WriteHandheld(kDbName, {{1, U, "a", 0}}, engine_test::CategoryArea(names, ids));
  world.WriteDesktop(kLocalName, {{1, U, "a", 0}, {2, kModified, "extra", 1}},
                     engine_test::CategoryArea({"Unfiled", "Extra"}, {0, 50}, 0x0002));
  SyncSession session = world.Session(kModeFast);
  session.category_keep_side = 1;  // every handheld category stays
  ASSERT_EQ(rc::kOk, RunSession(session));
  CategoryResult r = Categories(&world);
  EXPECT_EQ(16u, r.handheld_table.size());
  EXPECT_EQ(r.handheld_table, r.desktop_table);
  EXPECT_EQ(0, CategoryOf(r.desktop, "extra"));
  EXPECT_EQ(0, CategoryOf(r.handheld, "extra"));
  std::vector<int32_t> activities = world.LogActivities();
  EXPECT_EQ((std::vector<int32_t>{3, 4}), activities);
  std::vector<LogLine> log = world.Log();
  ASSERT_EQ(2u, log.size());
  EXPECT_NE(std::string::npos, log[0].text.find("local category Extra"));
  EXPECT_NE(std::string::npos, log[1].text.find("Local category Extra has been deleted"));
}

TEST(SyncDriver, CategoryDeletedOnTheDesktopIsDeletedOnTheHandheld) {
  World world("cat_deleted");
  world.WriteHandheld(kDbName, {{1, U, "chores", 2}, {2, U, "memo", 1}},
                      engine_test::CategoryArea({"Unfiled", "Work", "Home"}, {0, 1, 2}));
  world.WriteDesktop(kLocalName, {{1, U, "chores", 0}, {2, U, "memo", 1}},
                     engine_test::CategoryArea({"Unfiled", "Work"}, {0, 1}));
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  CategoryResult r = Categories(&world);
  std::vector<std::string> expected = {"0:Unfiled#0", "1:Work#1"};
  EXPECT_EQ(expected, r.handheld_table);
  EXPECT_EQ(expected, r.desktop_table);
  EXPECT_EQ(0, CategoryOf(r.handheld, "chores"));
  EXPECT_EQ(1, CategoryOf(r.handheld, "memo"));
  EXPECT_EQ(0, CategoryOf(r.desktop, "chores"));
  EXPECT_EQ((std::vector<int32_t>{4}), world.LogActivities());

  // With the desktop's categories kept the handheld category stays.
  World kept("cat_kept");
  kept.WriteHandheld(kDbName, {{1, U, "chores", 2}},
                     engine_test::CategoryArea({"Unfiled", "Work", "Home"}, {0, 1, 2}));
  kept.WriteDesktop(kLocalName, {{1, U, "chores", 2}},
                    engine_test::CategoryArea({"Unfiled", "Work"}, {0, 1}));
  SyncSession session = kept.Session(kModeFast);
  session.category_keep_side = 2;
  ASSERT_EQ(rc::kOk, RunSession(session));
  CategoryResult k = Categories(&kept);
  std::vector<std::string> all3 = {"0:Unfiled#0", "1:Work#1", "2:Home#2"};
  EXPECT_EQ(all3, k.handheld_table);
  EXPECT_EQ(all3, k.desktop_table);
  EXPECT_EQ(2, CategoryOf(k.handheld, "chores"));
}

TEST(SyncDriver, IdenticalCategoryTablesLeaveTheFilesAlone) {
  World world("cat_same");
  world.WriteHandheld(kDbName, {{1, U, "a", 1}});
  world.WriteDesktop(kLocalName, {{1, U, "a", 1}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  CategoryResult r = Categories(&world);
  EXPECT_EQ(CategoryTable(World::StandardCategories()), r.handheld_table);
  EXPECT_EQ(r.handheld_table, r.desktop_table);
  EXPECT_TRUE(world.Log().empty());
}

}  // namespace

// ---- interrupted HotSyncs ------------------------------------------------

namespace faults {

void Prepare(World* world) {
  world->WriteHandheld(kDbName, {{1, kModified, "changed on handheld"},
                                 {2, U, "kept"},
                                 {3, kDeleted, "gone"}});
  world->WriteDesktop(kLocalName, {{1, U, "old"},
                                   {2, U, "kept"},
                                   {3, U, "gone"},
                                   {0, kModified, "new on desktop"}});
}

}  // namespace faults

TEST(SyncDriver, ALostConnectionAtAnyCallLeavesBothSidesAsTheyWere) {
  // The HotSync without a fault, for the files a completed sync leaves.
  World clean("lost_clean");
  faults::Prepare(&clean);
  ASSERT_EQ(rc::kOk, RunSession(clean.Session(kModeFast)));
  std::vector<uint8_t> synced;
  ASSERT_TRUE(engine_test::ReadBytes(clean.UserFile(kLocalName), &synced));
  std::vector<std::string> handheld_synced = HandheldOf(&clean);

  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE("connection lost at call " + std::to_string(n));
    World world("lost_" + std::to_string(n));
    faults::Prepare(&world);
    std::vector<uint8_t> before;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &before));
    std::vector<std::string> handheld_before = HandheldOf(&world);
    SyncHostFailFrom(n, 0);
    int32_t result = RunSession(world.Session(kModeFast));
    bool fired = SyncHostCallCount() >= n;
    world.Reattach();
    std::vector<uint8_t> after;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &after));
    if (!fired) {
      EXPECT_EQ(rc::kOk, result);
      EXPECT_EQ(synced, after);
      EXPECT_GT(n, 10u);  // the countdown went through the whole HotSync
      break;
    }
    EXPECT_TRUE(rc::IsCommsError(result)) << result;
    // The unregistration is the last call: only then is the desktop saved.
    EXPECT_TRUE(after == before || after == synced);
    std::vector<LogLine> all = world.AllLog();
    if (after == before) {
      EXPECT_EQ(handheld_before, HandheldOf(&world));
      // Failed before the end entry: it says so (when registered at all).
      if (!all.empty()) {
        EXPECT_EQ(21, all.back().activity);
      }
    }
    ASSERT_LT(n, 500u);
  }
}

TEST(SyncDriver, AFailedDesktopFileOperationNeverLeavesAMixedFile) {
  World clean("io_clean");
  faults::Prepare(&clean);
  ASSERT_EQ(rc::kOk, RunSession(clean.Session(kModeFast)));
  std::vector<uint8_t> synced;
  ASSERT_TRUE(engine_test::ReadBytes(clean.UserFile(kLocalName), &synced));

  platform::FaultInjectionEnv env(platform::Env::Default());
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("file operation " + std::to_string(n) + " fails");
    World world("io_" + std::to_string(n));
    faults::Prepare(&world);
    std::vector<uint8_t> before;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &before));
    std::vector<std::string> files = world.UserFiles();
    env.Arm(n, 5);
    platform::Env::SetForTesting(&env);
    int32_t result = RunSession(world.Session(kModeFast));
    bool fired = env.faults() > 0;
    platform::Env::SetForTesting(nullptr);
    std::vector<uint8_t> after;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &after));
    EXPECT_TRUE(after == before || after == synced);
    if (result == rc::kOk) {
      EXPECT_EQ(synced, after);
    }
    // No temporary file stays behind; the backup may have been made.
    for (const std::string& name : world.UserFiles()) {
      EXPECT_TRUE(name == kLocalName || name == "Memo.BAK") << name;
    }
    if (!fired) {
      EXPECT_EQ(rc::kOk, result);
      EXPECT_GT(n, 10u);
      break;
    }
    // The handheld's own files go through the same seam: a fault there may
    // end the HotSync before the conduit registered.
    std::vector<LogLine> all = world.AllLog();
    if (result != rc::kOk && !all.empty()) {
      EXPECT_EQ(21, all.back().activity);
    }
    ASSERT_LT(n, 500u);
  }
}

// A driver whose handheld-to-desktop copy purges the handheld afterwards,
// as the product's does.
class PurgingCopyDriver : public CSyncDriver {
 public:
  using CSyncDriver::CSyncDriver;
  int32_t CopyHandheldToDesktop() override { return CopyHandheldRecords(true); }
};

TEST(SyncDriver, AnArchiveThatCannotBeWrittenKeepsItsRecordOnTheHandheld) {
  // In a fast sync and in a copy that purges the handheld: the record
  // leaves the handheld only once its archive is written.
  for (int32_t mode : {kModeFast, kModeHandheldNewer}) {
    SCOPED_TRACE(mode);
    const std::string name = "archive_" + std::to_string(mode);
    auto run = [mode](World& world) {
      const SyncSession session = world.Session(mode);
      PurgingCopyDriver driver(&session, 3);
      return driver.Run();
    };
    // A first run finds the file operations of the archive's save.
    std::vector<std::string> trace;
    {
      World world(name + "_trace");
      world.WriteHandheld(kDbName, {{1, kDeleted | kArchived | kModified, "old note"}, {2, U, "kept"}});
      world.WriteDesktop(kLocalName, {{2, U, "kept"}});
      platform::FaultInjectionEnv env(platform::Env::Default());
      env.Arm(0, 0);
      platform::Env::SetForTesting(&env);
      EXPECT_EQ(rc::kOk, run(world));
      platform::Env::SetForTesting(nullptr);
      trace = env.trace();
      EXPECT_EQ(Split("old note"), DesktopOf(&world, "Unfiled.ARC"));
      EXPECT_EQ(Split("kept"), HandheldOf(&world));
    }
    // The archive is opened for reading first (there is none yet); every
    // later opening of a file of its name writes it.
    uint64_t write_open = 0;
    int seen = 0;
    for (size_t i = 0; i < trace.size() && write_open == 0; ++i) {
      if (trace[i].find("OpenFile") == 0 && trace[i].find("Unfiled") != std::string::npos &&
          ++seen == 2) {
        write_open = i + 1;
      }
    }
    ASSERT_NE(0u, write_open);

    World world(name + "_unwritable");
    world.WriteHandheld(kDbName, {{1, kDeleted | kArchived | kModified, "old note"}, {2, U, "kept"}});
    world.WriteDesktop(kLocalName, {{2, U, "kept"}});
    std::vector<uint8_t> before;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &before));
    platform::FaultInjectionEnv env(platform::Env::Default());
    env.Arm(write_open, 5);
    platform::Env::SetForTesting(&env);
    int32_t result = run(world);
    platform::Env::SetForTesting(nullptr);
    EXPECT_NE(rc::kOk, result);
    EXPECT_EQ(1u, env.faults());
    world.Reattach();
    // Not purged: the next HotSync archives it again.
    EXPECT_EQ(Split("kept,old note(da)"), HandheldOf(&world));
    std::vector<uint8_t> after;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile(kLocalName), &after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(21, world.AllLog().back().activity);
  }
}

TEST(SyncDriver, CategoryMergeCases) {
  struct Case {
    const char* label;
    int32_t mode;
    std::vector<std::string> handheld_names;
    std::vector<uint8_t> handheld_ids;
    uint16_t handheld_changed;
    std::vector<std::string> desktop_names;
    std::vector<uint8_t> desktop_ids;
    uint16_t desktop_changed;
    std::vector<std::string> table_after;
    int handheld_category_after;  // of the record "r", first on the handheld
  } cases[] = {
      // Both renamed category 1: the handheld's name stays.
      {"both renamed", kModeFast, {"Unfiled", "Office"}, {0, 1}, 0x0002,
       {"Unfiled", "Job"}, {0, 1}, 0x0002, {"0:Unfiled#0", "1:Office#1"}, 1},
      // Two handheld categories named Home, neither known to the desktop:
      // the records of the later one join the first.
      {"duplicate names", kModeFast, {"Unfiled", "", "Home", "", "", "Home"},
       {0, 0, 7, 0, 0, 8}, 0x0024, {"Unfiled"}, {0}, 0,
       {"0:Unfiled#0", "2:Home#7"}, 2},
      // A slow sync protects every handheld category from deletion.
      {"slow keeps", kModeSlow, {"Unfiled", "Home"}, {0, 1}, 0, {"Unfiled"}, {0}, 0,
       {"0:Unfiled#0", "1:Home#1"}, 1},
      // A fast sync deletes the handheld category the desktop lacks.
      {"fast deletes", kModeFast, {"Unfiled", "Home"}, {0, 1}, 0, {"Unfiled"}, {0}, 0,
       {"0:Unfiled#0"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World world(std::string("cat_") + c.label);
    int record_category = c.handheld_names.size() > 5 ? 5 : 1;
    world.WriteHandheld(kDbName, {{1, U, "r", record_category}},
                        engine_test::CategoryArea(c.handheld_names, c.handheld_ids,
                                                  c.handheld_changed));
    world.WriteDesktop(kLocalName, {{1, U, "r", 0}},
                       engine_test::CategoryArea(c.desktop_names, c.desktop_ids,
                                                 c.desktop_changed));
    world.WriteDesktop("Memo.BAK", {{1, U, "r", record_category}});
    ASSERT_EQ(rc::kOk, RunSession(world.Session(c.mode)));
    CategoryResult r = Categories(&world);
    EXPECT_EQ(c.table_after, r.handheld_table);
    EXPECT_EQ(c.table_after, r.desktop_table);
    EXPECT_EQ(c.handheld_category_after, CategoryOf(r.handheld, "r"));
  }
}

TEST(SyncDriver, TheHandheldsOwnApplicationDataWinsAndFillsAnEmptySide) {
  std::vector<uint8_t> categories = World::StandardCategories();
  auto with = [&](const std::string& extra) {
    std::vector<uint8_t> block = categories;
    block.insert(block.end(), extra.begin(), extra.end());
    return block;
  };
  struct Case {
    std::string handheld;
    std::string desktop;
    std::string after;  // on both sides
  } cases[] = {
      {"handheld data", "desktop data", "handheld data"},
      {"handheld data", "", "handheld data"},
      {"", "desktop data", "desktop data"},
      {"same", "same", "same"},
      // Changed, but of the same size.
      {"new data", "old data", "new data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handheld + " / " + c.desktop);
    World world("extra_" + c.handheld + "_" + c.desktop);
    world.WriteHandheld(kDbName, {{1, U, "r"}}, with(c.handheld));
    world.WriteDesktop(kLocalName, {{1, U, "r"}}, with(c.desktop));
    ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
    std::vector<Rec> records;
    std::vector<uint8_t> hh_block, dt_block;
    ASSERT_TRUE(world.ReadHandheld(kDbName, &records, &hh_block));
    ASSERT_TRUE(world.ReadDesktop(kLocalName, &records, &dt_block));
    EXPECT_EQ(with(c.after), hh_block);
    EXPECT_EQ(with(c.after), dt_block);
  }
}

TEST(SyncDriver, ARealDateBookDatabaseTravelsBothWays) {
  // Written by a real Palm device: its records, categories and the Date
  // Book's own application data reach the desktop and come back intact.
  const std::vector<uint8_t> pdb = vvtest::ReadFixture(
      engine_test::SourcePath("tests/engine/testdata/DatebookDB.pdb"));
  ASSERT_FALSE(pdb.empty());
  World world("datebook");
  world.InstallHandheldFile("DatebookDB.pdb", pdb);
  std::vector<Rec> original;
  std::vector<uint8_t> original_block;
  ASSERT_TRUE(world.ReadHandheld("DatebookDB", &original, &original_block));
  ASSERT_FALSE(original.empty());
  ASSERT_GT(original_block.size(), 276u);

  auto session = [&](int32_t mode) {
    SyncSession s = world.Session(mode, {"DatebookDB"}, "DatebookDB.dat");
    s.creator_id = 0x64617465;  // 'date'
    return s;
  };
  // No desktop file yet: the fast sync becomes handheld overwrites desktop.
  ASSERT_EQ(rc::kOk, RunSession(session(kModeFast)));
  std::vector<Rec> desktop;
  std::vector<uint8_t> desktop_block;
  ASSERT_TRUE(world.ReadDesktop("DatebookDB.dat", &desktop, &desktop_block));
  EXPECT_EQ(original_block, desktop_block);
  ASSERT_EQ(original.size(), desktop.size());
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(original[i].id, desktop[i].id);
    EXPECT_EQ(original[i].data, desktop[i].data);
    EXPECT_EQ(original[i].category, desktop[i].category);
  }

  // And back: the desktop overwrites the handheld.
  ASSERT_EQ(rc::kOk, RunSession(session(kModeDesktopOverwrites)));
  std::vector<Rec> back;
  std::vector<uint8_t> back_block;
  ASSERT_TRUE(world.ReadHandheld("DatebookDB", &back, &back_block));
  EXPECT_EQ(original_block, back_block);
  EXPECT_EQ(Describe(original, false), Describe(back, false));
}

TEST(SyncDriver, ANewDesktopRecordTakesTheIdTheHandheldGivesIt) {
  World world("new_id");
  world.WriteHandheld(kDbName, {{1, U, "a"}});
  world.WriteDesktop(kLocalName, {{1, U, "a"}, {0, kModified, "new"}});
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  std::vector<Rec> hh, dt;
  ASSERT_TRUE(world.ReadHandheld(kDbName, &hh));
  ASSERT_TRUE(world.ReadDesktop(kLocalName, &dt));
  EXPECT_EQ(Split("a,new"), Describe(hh, false));
  EXPECT_EQ(Split("a,new"), Describe(dt, false));
  uint32_t handheld_id = 0;
  for (const Rec& r : hh) {
    if (r.data == "new") handheld_id = r.id;
  }
  EXPECT_NE(0u, handheld_id);
  for (const Rec& r : dt) {
    if (r.data == "new") {
      EXPECT_EQ(handheld_id, r.id);
    }
  }
}

TEST(SyncDriver, ARecordOfAMissingCategoryIsArchivedWithUnfiled) {
  World world("archive_unfiled");
  std::vector<uint8_t> area = engine_test::CategoryArea({"Unfiled", "Work"}, {0, 1});
  world.WriteHandheld(kDbName, {{1, kArchived | kModified, "filed", 0},
                                {2, kArchived | kModified, "lost category", 5}},
                      area);
  world.WriteDesktop(kLocalName, {}, area);
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("filed,lost category"), DesktopOf(&world, "Unfiled.ARC"));
  // Archived, they leave the handheld with its purge.
  EXPECT_EQ(Split(""), HandheldOf(&world));
}

TEST(SyncDriver, ARecordOfAMissingCategoryAloneGoesToUnfiledsArchive) {
  // No record of category 0 opened its archive first: the archive of
  // category 0 is still the one, not the local file's.
  World world("archive_missing_only");
  std::vector<uint8_t> area = engine_test::CategoryArea({"Unfiled", "Work"}, {0, 1});
  world.WriteHandheld(kDbName, {{2, kArchived | kModified, "lost category", 5},
                                {3, kArchived | kModified, "filed later", 0}},
                      area);
  world.WriteDesktop(kLocalName, {}, area);
  ASSERT_EQ(rc::kOk, RunSession(world.Session(kModeFast)));
  EXPECT_EQ(Split("filed later,lost category"), DesktopOf(&world, "Unfiled.ARC"));
  EXPECT_FALSE(engine_test::FileExists(world.UserFile("Memo.ARC")));
}

TEST(SyncDriver, AnUnusableDesktopFileNeverEmptiesTheHandheld) {
  // Desktop overwrites handheld makes the handheld database afresh; a
  // desktop file that cannot be read, or whose application block cannot be
  // handed over, must stop the copy before that. (A file without a block
  // makes a database without one.)
  engine_test::GenericFile no_block;
  no_block.db_name = kDbName;
  no_block.records.push_back({1, 0, 0, "replacement"});
  engine_test::GenericFile huge_block = no_block;
  huge_block.has_app_info = true;
  huge_block.app_info.assign(65530, 0);
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    int32_t result;
  } cases[] = {
      {"truncated header", {84, 0, 0, 0, 1, 0, 'M', 'e'}, rc::kBadFileHeader},
      {"block beyond 65,520 bytes", engine_test::Encode(huge_block),
       rc::kBufferTooSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World world("unusable_desktop");
    world.WriteHandheld(kDbName, {{1, U, "precious"}, {2, U, "data"}});
    ASSERT_TRUE(engine_test::WriteBytes(world.UserFile(kLocalName), c.bytes));
    EXPECT_EQ(c.result, RunSession(world.Session(kModeDesktopOverwrites)));
    world.Reattach();
    EXPECT_EQ(Split("data,precious"), HandheldOf(&world));
    EXPECT_EQ(21, world.AllLog().back().activity);
  }
}

// A database without an application-information block, as palm-pdb writes
// one (a block of no bytes) and as a program that made it without one
// leaves it (no block at all), synchronizes as one without categories in
// every mode, and no block appears on either side.
TEST(SyncDriver, ADatabaseWithoutAnApplicationBlockSynchronizesInEveryMode) {
  const char* kNoBlockDb = "NoBlockDB";
  struct Source {
    const char* label;
    bool palm_pdb;
  } const sources[] = {{"written by palm-pdb", true}, {"made without a block", false}};
  for (const Source& source : sources) {
    SCOPED_TRACE(source.label);
    World world("no_app_block");
    std::vector<std::string> expected;
    if (source.palm_pdb) {
      const std::vector<uint8_t> pdb = vvtest::ReadFixture(
          engine_test::SourcePath("tests/engine/testdata/NoAppInfo.pdb"));
      ASSERT_FALSE(pdb.empty());
      world.InstallHandheldFile("NoAppInfo.pdb", pdb);
      expected = Split("first card,second card,third card");
    } else {
      world.WriteHandheld(kNoBlockDb, {{7, kModified, "first card"}, {8, U, "second card"}},
                          {});
      expected = Split("first card,second card");
    }
    const int32_t modes[] = {kModeFast,  // no desktop file yet: made from the handheld
                             kModeFast, kModeSlow, kModeHandheldOverwrites,
                             kModeDesktopOverwrites, kModeFast};
    for (int32_t mode : modes) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(rc::kOk, RunSession(world.Session(mode, {kNoBlockDb})));
      std::vector<Rec> handheld;
      std::vector<uint8_t> handheld_block;
      ASSERT_TRUE(world.ReadHandheld(kNoBlockDb, &handheld, &handheld_block));
      EXPECT_EQ(expected, Describe(handheld, false));
      EXPECT_TRUE(handheld_block.empty()) << handheld_block.size();
      std::vector<Rec> desktop;
      std::vector<uint8_t> desktop_block;
      ASSERT_TRUE(world.ReadDesktop(kLocalName, &desktop, &desktop_block));
      EXPECT_EQ(expected, Describe(desktop, false));
      EXPECT_EQ(std::vector<std::string>(), CategoryTable(desktop_block));
    }
  }
}

// Desktop overwrites handheld writes no block that the desktop keeps only
// in its empty form: an all-zero category area, or the product's all-zero
// block, invents nothing on the handheld.
TEST(SyncDriver, ADesktopBlockWithoutCategoriesIsNotWrittenToTheHandheld) {
  struct Case {
    const char* label;
    std::vector<uint8_t> block;
    bool written;
  } const cases[] = {
      {"no block", {}, false},
      {"an all-zero category area", std::vector<uint8_t>(276, 0), false},
      {"an all-zero area and settings", std::vector<uint8_t>(292, 0), false},
      {"one named category", engine_test::CategoryArea({"Unfiled"}, {0}), true},
      {"no category, settings of the application's own",
       [] {
         std::vector<uint8_t> b(292, 0);
         b[280] = 0x2A;
         return b;
       }(),
       true},
      // A block a handheld database really held (the Date Book's is zeros).
      {"zeros of another length", std::vector<uint8_t>(280, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World world("desktop_block");
    engine_test::GenericFile file;
    file.db_name = kDbName;
    file.records.push_back({1, 0, 0, "desk"});
    file.has_app_info = !c.block.empty();
    file.app_info = c.block;
    ASSERT_TRUE(engine_test::WriteBytes(world.UserFile(kLocalName), engine_test::Encode(file)));
    world.WriteHandheld(kDbName, {{1, U, "old"}}, {});
    EXPECT_EQ(rc::kOk, RunSession(world.Session(kModeDesktopOverwrites)));
    std::vector<Rec> handheld;
    std::vector<uint8_t> block;
    ASSERT_TRUE(world.ReadHandheld(kDbName, &handheld, &block));
    EXPECT_EQ(Split("desk"), Describe(handheld, false));
    EXPECT_EQ(c.written ? c.block : std::vector<uint8_t>(), block);
  }
}

TEST(SyncDriver, AnArchiveThatCannotBeReadIsNeverWrittenOver) {
  // An archive file whose last record is cut off: the archive that failed
  // to open must not be written back at the end of the turn, neither after
  // a failed record synchronization nor by the saves of a copy.
  struct Case {
    const char* label;
    int32_t mode;
    std::vector<Rec> handheld;
    std::vector<Rec> desktop;
    bool succeeds;
  } cases[] = {
      {"fast sync", kModeFast, {{1, U, "a"}}, {{1, U, "a"}, {2, kArchived, "to archive"}},
       false},
      {"desktop overwrites handheld", kModeDesktopOverwrites, {{9, U, "old"}},
       {{1, U, "first"}, {2, kArchived, "to archive"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World world(std::string("archive_unreadable_") + std::to_string(c.mode));
    world.WriteHandheld(kDbName, c.handheld);
    world.WriteDesktop(kLocalName, c.desktop);
    world.WriteDesktop("Unfiled.ARC", {{5, U, "archived long ago"}, {6, U, "and later"}});
    std::vector<uint8_t> archive;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile("Unfiled.ARC"), &archive));
    archive.resize(archive.size() - 3);
    ASSERT_TRUE(engine_test::WriteBytes(world.UserFile("Unfiled.ARC"), archive));
    int32_t result = RunSession(world.Session(c.mode));
    if (c.succeeds) {
      EXPECT_EQ(rc::kOk, result);
    } else {
      EXPECT_NE(rc::kOk, result);
    }
    std::vector<uint8_t> after;
    ASSERT_TRUE(engine_test::ReadBytes(world.UserFile("Unfiled.ARC"), &after));
    EXPECT_EQ(archive, after);
    // The record that could not be archived stays on the desktop.
    std::vector<std::string> desktop = DesktopOf(&world);
    EXPECT_NE(desktop.end(), std::find(desktop.begin(), desktop.end(), "to archive"));
  }
}

TEST(SyncDriver, CategoryKeepSidesAndMatches) {
  // A desktop record "x" (new, ID 0) and, in some cases, a handheld record
  // "home"; the tables both sides end with and where the records end up.
  struct Case {
    const char* label;
    int32_t keep_side;
    std::vector<std::string> handheld_names;
    std::vector<uint8_t> handheld_ids;
    uint16_t handheld_changed;
    std::vector<std::string> desktop_names;
    std::vector<uint8_t> desktop_ids;
    uint16_t desktop_changed;
    int x_category;      // of "x" on the desktop before
    int home_category;   // of "home" on the handheld before, -1: none
    std::vector<std::string> table_after;
    int x_after;
    int home_after;
    std::vector<int32_t> log;
  } cases[] = {
      // Unchanged categories each side lacks are deleted on the side that has
      // them; the handheld's deletion is reported.
      {"keep side 0", 0, {"Unfiled", "Work", "Home"}, {0, 1, 2}, 0,
       {"Unfiled", "Work", "", "", "", "Play"}, {0, 1, 0, 0, 0, 9}, 0, 5, 2,
       {"0:Unfiled#0", "1:Work#1"}, 0, 0, {4}},
      // Keep side 1: the handheld's categories stay, the desktop's go.
      {"keep side 1", 1, {"Unfiled", "Work", "Home"}, {0, 1, 2}, 0,
       {"Unfiled", "Work", "", "", "", "Play"}, {0, 1, 0, 0, 0, 9}, 0, 5, 2,
       {"0:Unfiled#0", "1:Work#1", "2:Home#2"}, 0, 2, {}},
      // Keep side 2: nothing is deleted; the desktop's category takes the
      // handheld's first free index and its records follow.
      {"keep side 2", 2, {"Unfiled", "Work", "Home"}, {0, 1, 2}, 0,
       {"Unfiled", "Work", "", "", "", "Play"}, {0, 1, 0, 0, 0, 9}, 0, 5, 2,
       {"0:Unfiled#0", "1:Work#1", "2:Home#2", "3:Play#9"}, 3, 2, {}},
      // A new desktop category goes to the handheld's first free index.
      {"new on the desktop", 0, {"Unfiled", "Work"}, {0, 1}, 0,
       {"Unfiled", "Work", "", "", "", "", "", "Play"}, {0, 1, 0, 0, 0, 0, 0, 9},
       0x0080, 7, -1, {"0:Unfiled#0", "1:Work#1", "2:Play#9"}, 2, -1, {}},
      // Same name at the same index with another ID: the desktop category
      // carrying the handheld's ID gives its records to that index.
      {"same name, other ID", 0, {"Unfiled", "Work"}, {0, 1}, 0,
       {"Unfiled", "Work", "", "", "Job"}, {0, 7, 0, 0, 1}, 0, 4, -1,
       {"0:Unfiled#0", "1:Work#1"}, 1, -1, {}},
      // Same name at another index, and another desktop category with the
      // handheld's ID: both follow the handheld category.
      {"same name elsewhere and the ID elsewhere", 0, {"Unfiled", "", "Work"},
       {0, 0, 1}, 0, {"Unfiled", "", "", "Work", "", "", "Job"},
       {0, 0, 0, 5, 0, 0, 1}, 0, 6, -1, {"0:Unfiled#0", "2:Work#1"}, 2, -1, {}},
      // Found by ID at another index, both renamed: the handheld's name.
      {"both renamed elsewhere", 0, {"Unfiled", "", "Office"}, {0, 0, 1}, 0x0004,
       {"Unfiled", "", "", "", "Job"}, {0, 0, 0, 0, 1}, 0x0010, 4, -1,
       {"0:Unfiled#0", "2:Office#1"}, 2, -1, {}},
      // Found by ID at another index, renamed on the desktop only.
      {"desktop renamed elsewhere", 0, {"Unfiled", "", "Office"}, {0, 0, 1}, 0,
       {"Unfiled", "", "", "", "Job"}, {0, 0, 0, 0, 1}, 0x0010, 4, -1,
       {"0:Unfiled#0", "2:Job#1"}, 2, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World world(std::string("cat_keep_") + c.label);
    std::vector<Rec> handheld;
    if (c.home_category >= 0) handheld.push_back({3, U, "home", c.home_category});
    world.WriteHandheld(kDbName, handheld,
                        engine_test::CategoryArea(c.handheld_names, c.handheld_ids,
                                                  c.handheld_changed));
    world.WriteDesktop(kLocalName, {{0, kModified, "x", c.x_category}},
                       engine_test::CategoryArea(c.desktop_names, c.desktop_ids,
                                                 c.desktop_changed));
    SyncSession session = world.Session(kModeFast);
    session.category_keep_side = c.keep_side;
    ASSERT_EQ(rc::kOk, RunSession(session));
    CategoryResult r = Categories(&world);
    EXPECT_EQ(c.table_after, r.handheld_table);
    EXPECT_EQ(c.table_after, r.desktop_table);
    EXPECT_EQ(c.x_after, CategoryOf(r.desktop, "x"));
    EXPECT_EQ(c.x_after, CategoryOf(r.handheld, "x"));
    EXPECT_EQ(c.home_after, CategoryOf(r.handheld, "home"));
    EXPECT_EQ(c.home_after, CategoryOf(r.desktop, "home"));
    EXPECT_EQ(c.log, world.LogActivities());
  }
}

TEST(SyncDriver, AModeChangedByOneDatabaseHoldsForTheNext) {
  // The first database is missing on the handheld, so its turn continues
  // as desktop overwrites handheld; the base driver keeps that mode, and the
  // second database, which shares the session's local file name, is
  // overwritten from the desktop too instead of being synchronized.
  World world("mode_holds");
  world.WriteDesktop(kLocalName, {{1, U, "desktop"}});
  world.WriteHandheld("OtherDB", {{1, kModified, "handheld change"}});
  SyncSession session = world.Session(kModeFast, {kDbName, "OtherDB"});
  CSyncDriver driver(&session, 3);
  ASSERT_EQ(rc::kOk, driver.Run());
  EXPECT_EQ(kModeDesktopOverwrites, driver.GetMode());
  EXPECT_EQ(Split("desktop"), HandheldOf(&world));
  EXPECT_EQ(Split("desktop"), HandheldOf(&world, "OtherDB"));
  EXPECT_EQ(Split("desktop"), DesktopOf(&world));
}
