// Every key of every rule table, driven through the real managers: a
// CHandheldDb over the virtual handheld and a CDesktopDb over a scratch user
// directory. Each row is one cell: the record with ID 1 on each side before
// (H on the handheld, D on the desktop, S on both when their contents are
// equal), and what each side, the archive and the log hold afterwards.
//
// The record synchronization tables are shown cell by cell: a driver whose
// synchronization runs one record through one pass and then saves, so the
// result is the cell's actions and nothing else. The copy tables are shown
// through whole copies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/sync_record.h"
#include "handheld/handheld_db.h"
#include "store/desktop_db.h"
#include "support/result_codes.h"
#include "sync/sync_driver.h"
#include "tests/engine/engine_fixture.h"

namespace {

using engine_test::Describe;
using engine_test::Rec;
using engine_test::Split;
using engine_test::World;

constexpr int kAbsent = -1;
constexpr int U = 0;  // no status flag: sync state 32

// Runs one record through one pass of a fast or slow sync, then saves.
class CellDriver : public CSyncDriver {
 public:
  CellDriver(const SyncSession* session, bool desktop_pass)
      : CSyncDriver(session, 3), desktop_pass_(desktop_pass) {}
  int32_t FastSync() override { return Cell(); }
  int32_t SlowSync() override { return Cell(); }

 private:
  int32_t Cell() {
    int32_t result = OpenBothDbs();
    if (result == rc::kOk) result = SyncAppInfo();
    if (result == rc::kOk) result = handheld_->Load();
    if (result == rc::kOk) result = desktop_->Load();
    if (result != rc::kOk) return result;
    CSyncRecord record;
    if (desktop_pass_) {
      result = desktop_->ReadById(1, &record, 0);
      if (result == rc::kOk) result = ProcessDesktopRecord(&record);
    } else {
      result = handheld_->ReadById(1, &record, 0);
      if (result == rc::kOk) result = ProcessHandheldRecord(&record);
    }
    if (result != rc::kOk) return result;
    return SaveAll();
  }

  bool desktop_pass_;
};

struct Cell {
  int handheld;       // flags of the handheld record, kAbsent: none
  int desktop;        // flags of the desktop record, kAbsent: none
  bool equal;         // contents equal (S) or different (H, D)
  std::string handheld_after;
  std::string desktop_after;
  std::string archive_after;
  std::vector<int32_t> log;  // activities of the messages
};

std::string Label(const Cell& c) {
  return "handheld " + std::to_string(c.handheld) + " desktop " +
         std::to_string(c.desktop) + (c.equal ? " equal" : " differ");
}

void CheckSides(World* world, const Cell& c) {
  std::vector<Rec> handheld;
  ASSERT_TRUE(world->ReadHandheld(engine_test::kDbName, &handheld));
  EXPECT_EQ(Split(c.handheld_after), Describe(handheld, true)) << "handheld";
  std::vector<Rec> desktop;
  ASSERT_TRUE(world->ReadDesktop(engine_test::kLocalName, &desktop));
  EXPECT_EQ(Split(c.desktop_after), Describe(desktop, false)) << "desktop";
  std::vector<Rec> archive;
  world->ReadDesktop("Unfiled.ARC", &archive);
  EXPECT_EQ(Split(c.archive_after), Describe(archive, false)) << "archive";
  // A new archive is opened for reading first: that failed open is noted
  // in the log (activity 22, switch 1) before the file is created.
  std::vector<int32_t> messages;
  int archive_notes = 0;
  for (const engine_test::LogLine& line : world->Log()) {
    if (line.activity == 22 && line.switch_value == 1 &&
        line.text.find("Unfiled.ARC") != std::string::npos) {
      ++archive_notes;
    } else if (line.activity != -1) {
      messages.push_back(line.activity);
    }
  }
  EXPECT_EQ(c.archive_after.empty() ? 0 : 1, archive_notes) << "archive opened";
  EXPECT_EQ(c.log, messages) << "log";
  // A record on both sides carries the same ID on both.
  for (const Rec& d : desktop) {
    for (const Rec& h : handheld) {
      if (h.data == d.data && (h.flags & 3) == 0) {
        EXPECT_EQ(h.id, d.id) << "ID of " << d.data;
      }
    }
  }
}

// The handheld record H (or S) with ID 1; the desktop record D (or S).
void Prepare(World* world, const Cell& c, bool backup) {
  std::vector<Rec> handheld;
  std::vector<Rec> desktop;
  std::string h = c.equal ? "S" : "H";
  std::string d = c.equal ? "S" : "D";
  if (c.handheld != kAbsent) handheld.push_back({1, c.handheld, h});
  if (c.desktop != kAbsent) desktop.push_back({1, c.desktop, d});
  world->WriteHandheld(engine_test::kDbName, handheld);
  world->WriteDesktop(engine_test::kLocalName, desktop);
  // The previous synchronization's copy of the handheld record, so that a
  // slow sync takes an unflagged handheld record as unchanged.
  if (backup) world->WriteDesktop("Memo.BAK", {{1, 0, h}});
}

void RunCells(const char* table, int32_t mode, bool desktop_pass,
              const std::vector<Cell>& cells) {
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::string(table) + ": " + Label(c));
    World world(std::string(table) + std::to_string(&c - cells.data()));
    Prepare(&world, c, mode == kModeSlow);
    SyncSession session = world.Session(mode);
    CellDriver driver(&session, desktop_pass);
    ASSERT_EQ(rc::kOk, driver.Run());
    CheckSides(&world, c);
  }
}

// Fast sync, handheld pass: rows by handheld state, columns by desktop state.
TEST(RuleTables, FastHandheldPass) {
  const std::vector<int32_t> none;
  const std::vector<int32_t> lm = {2};    // message 3334
  const std::vector<int32_t> both = {0};  // message 3328
  std::vector<Cell> cells;
  for (int h : {1, 5}) {
    cells.push_back({h, kAbsent, false, "H(d)", "", "", none});          // DH
    cells.push_back({h, U, false, "H(d)", "", "", none});                // RD DH
    cells.push_back({h, 1, false, "H(d)", "", "", none});                // RD DH
    cells.push_back({h, 2, false, "H(d)", "", "D", none});               // ARD DH
    cells.push_back({h, 4, false, "D", "D", "", lm});                    // PH LM
    cells.push_back({h, 5, false, "H(d)", "", "", none});                // RD DH
    cells.push_back({h, 6, false, "H(d)", "", "D", none});               // ARD DH
    cells.push_back({h, 8, false, "H(d)", "D", "", none});               // -
  }
  cells.push_back({2, kAbsent, false, "H(a)", "", "H", none});           // ADH
  cells.push_back({2, U, false, "H(a)", "", "H", none});                 // RD ADH
  cells.push_back({2, 1, false, "H(a)", "", "H", none});                 // RD ADH
  cells.push_back({2, 2, false, "H(a)", "", "H", none});                 // RD ADH
  cells.push_back({2, 4, false, "D", "D", "", lm});                      // PH LM
  cells.push_back({2, 5, false, "H(a)", "", "H", none});                 // RD ADH
  cells.push_back({2, 6, false, "H(a)", "", "D", none});                 // ARD DH
  cells.push_back({2, 8, false, "H(a)", "D", "", none});                 // -
  for (int h : {6, 3, 7}) {
    const std::string k = h == 6 ? "H(a)" : "H(da)";
    const std::string ks = h == 6 ? "S(a)" : "S(da)";
    cells.push_back({h, kAbsent, false, k, "", "H", none});              // ADH
    cells.push_back({h, U, false, k, "", "H", none});                    // RD ADH
    cells.push_back({h, 1, false, k, "", "H", none});                    // RD ADH
    cells.push_back({h, 2, false, k, "", "H", none});                    // RD ADH
    cells.push_back({h, 4, false, "D,H", "D,H", "", both});              // XH
    cells.push_back({h, 4, true, ks, "", "S", none});                    // XH
    cells.push_back({h, 5, false, k, "", "H", none});                    // RD ADH
    cells.push_back({h, 6, false, k, "", "D,H", none});                  // XB
    cells.push_back({h, 6, true, ks, "", "S", none});                    // XB
    cells.push_back({h, 8, false, k, "D", "", none});                    // -
  }
  cells.push_back({4, kAbsent, false, "H", "H", "", none});              // AD
  cells.push_back({4, U, false, "H", "H", "", none});                    // PD
  cells.push_back({4, 1, false, "H", "H", "", lm});                      // PD LM
  cells.push_back({4, 2, false, "H", "H", "", lm});                      // PD LM
  cells.push_back({4, 4, false, "D,H", "D,H", "", both});                // DD
  cells.push_back({4, 4, true, "S", "S", "", none});                     // DD
  cells.push_back({4, 5, false, "H", "H", "", lm});                      // PD LM
  cells.push_back({4, 6, false, "D,H", "D,H", "", both});                // XD
  cells.push_back({4, 6, true, "S", "", "S", none});                     // XD
  cells.push_back({4, 8, false, "H", "D", "", none});                    // -
  cells.push_back({U, kAbsent, false, "H", "", "", none});               // -
  cells.push_back({U, U, false, "H", "D", "", none});                    // -
  cells.push_back({U, 1, false, "", "", "", none});                      // RD DH
  cells.push_back({U, 2, false, "", "", "D", none});                     // ARD DH
  cells.push_back({U, 4, false, "D", "D", "", none});                    // PH
  cells.push_back({U, 5, false, "", "", "", none});                      // RD DH
  cells.push_back({U, 6, false, "", "", "D", none});                     // ARD DH
  cells.push_back({U, 8, false, "D", "D", "", none});                    // PH
  RunCells("fast_hh", kModeFast, false, cells);
}

// Slow sync, handheld pass. The backup holds the handheld record's previous
// copy, so unflagged handheld records count as unchanged.
TEST(RuleTables, SlowHandheldPass) {
  const std::vector<int32_t> none;
  const std::vector<int32_t> lm = {2};
  const std::vector<int32_t> both = {0};
  std::vector<Cell> cells;
  for (int h : {1, 5}) {
    cells.push_back({h, kAbsent, false, "H(d)", "", "", none});          // DH
    cells.push_back({h, U, false, "H(d)", "", "", none});                // RD DH
    cells.push_back({h, 1, false, "H(d)", "", "", none});                // RD DH
    cells.push_back({h, 2, false, "H(d)", "", "D", none});               // ARD DH
    cells.push_back({h, 4, false, "D", "D", "", lm});                    // PH LM
    cells.push_back({h, 5, false, "H(d)", "", "", none});                // RD DH
    cells.push_back({h, 6, false, "H(d)", "", "D", none});               // ARD DH
    cells.push_back({h, 8, false, "H(d)", "D", "", none});               // -
  }
  for (int h : {2, 6}) {
    cells.push_back({h, kAbsent, false, "H(a)", "", "H", none});         // ADH
    for (int d : {U, 1, 5}) {
      cells.push_back({h, d, false, "H(a)", "", "H", none});             // RD ADH
      cells.push_back({h, d, true, "S(a)", "", "S", none});              // RD ADH
    }
    for (int d : {2, 6}) {
      cells.push_back({h, d, false, "H(a)", "", "D,H", none});           // ARD ADH
      cells.push_back({h, d, true, "S(a)", "", "S", none});              // RD ADH
    }
    if (h == 2) {
      cells.push_back({h, 4, false, "D", "D", "", none});                // PH
    } else {
      cells.push_back({h, 4, false, "D,H(a)", "D,H", "", {0, 2}});       // DU LM
    }
    cells.push_back({h, 4, true, "S(a)", "", "S", none});                // RD ADH
    cells.push_back({h, 8, false, "H(a)", "D", "", none});               // -
    cells.push_back({h, 8, true, "S(a)", "S", "", none});                // -
  }
  for (int h : {3, 7}) {
    cells.push_back({h, kAbsent, false, "H(da)", "", "H", none});        // ADH
    for (int d : {U, 1, 2, 4, 5, 6, 8}) {
      cells.push_back({h, d, false, "H(da)", "D", "", none});            // -
    }
  }
  cells.push_back({4, kAbsent, false, "H", "H", "", none});              // AD
  cells.push_back({4, U, false, "H", "H", "", none});                    // PD
  cells.push_back({4, U, true, "S", "S", "", none});                     // -
  cells.push_back({4, 1, false, "H", "H", "", none});                    // PD
  cells.push_back({4, 1, true, "", "", "", none});                       // RD DH
  cells.push_back({4, 2, false, "H", "H", "", lm});                      // PD LM
  cells.push_back({4, 2, true, "", "", "S", none});                      // ARD DH
  cells.push_back({4, 4, false, "D,H", "D,H", "", both});                // DU
  cells.push_back({4, 4, true, "S", "S", "", none});                     // -
  cells.push_back({4, 5, false, "H", "H", "", none});                    // PD
  cells.push_back({4, 5, true, "", "", "", none});                       // RD DH
  cells.push_back({4, 6, false, "D,H", "D,H", "", both});                // DU
  cells.push_back({4, 6, true, "", "", "S", none});                      // ARD DH
  cells.push_back({4, 8, false, "H", "D", "", none});                    // -
  cells.push_back({4, 8, true, "S", "S", "", none});                     // -
  cells.push_back({U, kAbsent, false, "H", "H", "", none});              // AD
  cells.push_back({U, U, false, "D,H", "D,H", "", both});                // DU
  cells.push_back({U, U, true, "S", "S", "", none});                     // -
  for (bool eq : {false, true}) {
    cells.push_back({U, 1, eq, "", "", "", none});                       // RD DH
    cells.push_back({U, 2, eq, "", "", eq ? "S" : "D", none});           // ARD DH
    cells.push_back({U, 5, eq, "", "", "", none});                       // RD DH
    cells.push_back({U, 6, eq, "", "", eq ? "S" : "D", none});           // ARD DH
  }
  cells.push_back({U, 4, false, "D", "D", "", none});                    // PH
  cells.push_back({U, 4, true, "S", "S", "", none});                     // -
  cells.push_back({U, 8, false, "D,H", "D,H", "", both});                // DU
  cells.push_back({U, 8, true, "S", "S", "", none});                     // -
  RunCells("slow_hh", kModeSlow, false, cells);
}

// Desktop pass, fast sync. The handheld knows the record (unchanged, H)
// unless the desktop record is pending, which a fast sync also derives
// from a handheld that lacks the ID.
TEST(RuleTables, FastDesktopPass) {
  const std::vector<int32_t> none;
  struct Row {
    int desktop;
    const char* handheld_after;
    const char* desktop_after;
    const char* archive_after;
  } rows[] = {
      {U, "H", "D", ""},   // -
      {1, "", "", ""},     // RD DI
      {2, "", "", "D"},    // ARD DI
      {3, "", "", "D"},    // ARD DI
      {4, "D", "D", ""},   // PH
      {5, "", "", ""},     // RD DI
      {6, "", "", "D"},    // ARD DI
      {7, "", "", "D"},    // ARD DI
      {8, "D", "D", ""},   // AH
      {9, "", "", ""},     // RD DI (the handheld never knew it)
      {10, "", "", "D"},   // ARD DI
      {11, "", "D", ""},   // no row
      {12, "D", "D", ""},  // AH
      {13, "", "", ""},    // RD DI
      {14, "", "", "D"},   // ARD DI
      {15, "", "D", ""},   // no row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("desktop state " + std::to_string(r.desktop));
    World world("fast_dt" + std::to_string(r.desktop));
    std::vector<Rec> handheld;
    if ((r.desktop & 8) == 0) handheld.push_back({1, U, "H"});
    world.WriteHandheld(engine_test::kDbName, handheld);
    world.WriteDesktop(engine_test::kLocalName, {{1, r.desktop, "D"}});
    SyncSession session = world.Session(kModeFast);
    CellDriver driver(&session, true);
    ASSERT_EQ(rc::kOk, driver.Run());
    CheckSides(&world, {kAbsent, r.desktop, false, r.handheld_after,
                        r.desktop_after, r.archive_after, none});
  }
}

// Desktop pass, slow sync: the records no handheld record claimed.
TEST(RuleTables, SlowDesktopPass) {
  const std::vector<int32_t> none;
  struct Row {
    int desktop;
    const char* handheld_after;
    const char* desktop_after;
    const char* archive_after;
  } rows[] = {
      {U, "", "", ""},     // RD
      {1, "", "", ""},     // RD
      {2, "", "", "D"},    // ARD
      {3, "", "", "D"},    // ARD
      {4, "D", "D", ""},   // AH
      {5, "", "", ""},     // RD
      {6, "", "", "D"},    // ARD
      {7, "", "", "D"},    // ARD
      {8, "D", "D", ""},   // AH
      {9, "", "", ""},     // RD
      {10, "", "", "D"},   // ARD
      {11, "", "D", ""},   // no row
      {12, "D", "D", ""},  // AH
      {13, "", "", ""},    // RD
      {14, "", "", "D"},   // ARD
      {15, "", "D", ""},   // no row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("desktop state " + std::to_string(r.desktop));
    World world("slow_dt" + std::to_string(r.desktop));
    world.WriteHandheld(engine_test::kDbName, {});
    world.WriteDesktop(engine_test::kLocalName, {{1, r.desktop, "D"}});
    world.WriteDesktop("Memo.BAK", {});  // a previous synchronization
    SyncSession session = world.Session(kModeSlow);
    CellDriver driver(&session, true);
    ASSERT_EQ(rc::kOk, driver.Run());
    CheckSides(&world, {kAbsent, r.desktop, false, r.handheld_after,
                        r.desktop_after, r.archive_after, none});
  }
}

// Handheld overwrites desktop (mode 2): the desktop's old contents go, the
// handheld's living records arrive, archived ones go to the archive.
TEST(RuleTables, HandheldCopy) {
  struct Row {
    int handheld;
    const char* handheld_after;
    const char* desktop_after;
    const char* archive_after;
  } rows[] = {
      {U, "H", "H", ""},      // AD
      {1, "H(d)", "", ""},    // -
      {2, "H(a)", "", "H"},   // ADH
      {3, "H(da)", "", "H"},  // ADH
      {4, "H", "H", ""},      // AD
      {5, "H(d)", "", ""},    // -
      {6, "H(a)", "", "H"},   // ADH
      {7, "H(da)", "", "H"},  // ADH
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("handheld state " + std::to_string(r.handheld));
    World world("hh_copy" + std::to_string(r.handheld));
    world.WriteHandheld(engine_test::kDbName, {{1, r.handheld, "H"}});
    world.WriteDesktop(engine_test::kLocalName, {{9, U, "OLD"}});
    SyncSession session = world.Session(kModeHandheldOverwrites);
    CSyncDriver driver(&session, 3);
    ASSERT_EQ(rc::kOk, driver.Run());
    CheckSides(&world, {r.handheld, kAbsent, false, r.handheld_after,
                        r.desktop_after, r.archive_after, {}});
  }
}

// Desktop overwrites handheld (mode 3): the handheld database is made
// afresh; living desktop records reach it and take its IDs.
TEST(RuleTables, DesktopCopy) {
  struct Row {
    int desktop;
    const char* handheld_after;
    const char* desktop_after;
    const char* archive_after;
  } rows[] = {
      {U, "D", "D", ""},   // AH
      {1, "", "", ""},     // RD
      {2, "", "", "D"},    // ARD
      {3, "", "", "D"},    // ARD
      {4, "D", "D", ""},   // AH
      {5, "", "", ""},     // RD
      {6, "", "", "D"},    // ARD
      {7, "", "", "D"},    // ARD
      {8, "D", "D", ""},   // AH
      {9, "", "", ""},     // RD
      {10, "", "", "D"},   // ARD
      {11, "", "D", ""},   // no row
      {12, "D", "D", ""},  // AH
      {13, "", "", ""},    // RD
      {14, "", "", "D"},   // ARD
      {15, "", "D", ""},   // no row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("desktop state " + std::to_string(r.desktop));
    World world("dt_copy" + std::to_string(r.desktop));
    world.WriteHandheld(engine_test::kDbName, {{7, U, "OLD"}});
    world.WriteDesktop(engine_test::kLocalName, {{1, r.desktop, "D"}});
    SyncSession session = world.Session(kModeDesktopOverwrites);
    CSyncDriver driver(&session, 3);
    ASSERT_EQ(rc::kOk, driver.Run());
    CheckSides(&world, {kAbsent, r.desktop, false, r.handheld_after,
                        r.desktop_after, r.archive_after, {}});
  }
}

}  // namespace
