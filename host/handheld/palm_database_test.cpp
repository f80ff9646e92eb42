/*
 * Drives CPalmDatabase with seeded random changes and checks each answer against the slowest plain
 * method, a walk from the first record on. The fixed generator seeds repeat the same steps in each
 * run, so a step or round number in a failure can be reached again. NewUniqueId advances the
 * database's own seed, so the tests keep a second seed that the walk advances by the same rule;
 * the two have to stay in step. Most tests walk `records` itself, while the one with erases left
 * for later keeps a separate vector, since `records` still holds the erased ones until Settle.
 */
#include "host/handheld/palm_database.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace hh {
namespace {

PalmRecord Record(uint32_t id) {
  PalmRecord record;
  record.id = id;
  return record;
}

// FindRecord and NewUniqueId as plain walks over the records.
int32_t WalkForId(const CPalmDatabase& db, uint32_t id) {
  for (size_t i = 0; i < db.records.size(); ++i) {
    // The first match wins, so of two records that share an ID the lower index is the answer
    // FindRecord has to give too.
    if (db.records[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

// Starts at the seed or one past the largest ID, whichever is higher, then skips 0 and IDs in use.
// With seed 5 and IDs 3 and 9 it returns 10 and leaves the seed at 11.
uint32_t WalkForNewId(const CPalmDatabase& db, uint32_t* seed) {
  uint32_t next = *seed & 0xFFFFFF;
  for (const PalmRecord& record : db.records) {
    if (record.id >= next) next = record.id + 1;
  }
  // An ID of 0xFFFFFF makes next 0x1000000, which wraps to 0 here; the loop below then searches
  // upward from 1.
  next &= 0xFFFFFF;
  while (next == 0 || WalkForId(db, next) >= 0) next = (next + 1) & 0xFFFFFF;
  *seed = (next + 1) & 0xFFFFFF;
  return next;
}

TEST(PalmDatabase, LookupsFollowAppendsErasesAndDirectChanges) {
  std::mt19937 random(11);
  CPalmDatabase db;
  uint32_t seed = 0;
  for (int step = 0; step < 5000; ++step) {
    const size_t size = db.records.size();
    switch (random() % 8) {
      case 0:
      case 1:
      case 2:
        // Only 300 values are drawn, so shared IDs and the ID 0 come up often.
        db.AppendRecord(Record(static_cast<uint32_t>(random() % 300)));
        break;
      case 3:
        if (size > 0) db.EraseRecord(random() % size);
        break;
      case 4: {
        // Filled in rising order, as EraseRecords requires.
        std::vector<size_t> doomed;
        for (size_t i = 0; i < size; ++i) {
          if (random() % 8 == 0) doomed.push_back(i);
        }
        std::vector<PalmRecord> expected;
        // next walks the doomed indexes alongside i: of 5 records with 1 and 3 doomed, those at 0,
        // 2 and 4 are kept.
        for (size_t i = 0, next = 0; i < size; ++i) {
          if (next < doomed.size() && doomed[next] == i) {
            ++next;
          } else {
            expected.push_back(db.records[i]);
          }
        }
        db.EraseRecords(doomed);
        ASSERT_EQ(db.records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
          ASSERT_EQ(db.records[i].id, expected[i].id);
        }
        break;
      }
      case 5: {
        ASSERT_EQ(db.unique_id_seed, seed);
        // Both new IDs are worked out before the append; afterwards the walk would find the ID
        // taken.
        const uint32_t expected = WalkForNewId(db, &seed);
        const uint32_t id = db.NewUniqueId();
        ASSERT_EQ(id, expected) << "step " << step;
        db.AppendRecord(Record(id));
        break;
      }
      case 6:
        // Changed behind the database's back.
        if (random() % 2 == 0) {
          // A direct change shows in the size or the place in memory. Either change here alters
          // the size by one, and the lookups at the end of the step run before another could
          // restore it.
          db.records.push_back(Record(static_cast<uint32_t>(random() % 300)));
        } else if (size > 0) {
          db.records.erase(db.records.begin() +
                           static_cast<std::ptrdiff_t>(random() % size));
        }
        break;
      default:
        if (random() % 50 == 0) {
          // Puts the seed at times below and at times above the largest ID, so that both starting
          // points of the search are used.
          seed = static_cast<uint32_t>(random() % 400);
          db.unique_id_seed = seed;
        }
        break;
    }
    // The range goes past the 300 random IDs, so it also meets IDs that NewUniqueId gave and IDs
    // that no record has.
    for (uint32_t id = 0; id < 400; id += 7) {
      ASSERT_EQ(db.FindRecord(id), WalkForId(db, id))
          << "step " << step << " id " << id;
    }
  }
}

// Distinct IDs, as a handheld database holds them: erases keep the index
// (its table moves cells back into the holes) until it is made afresh.
TEST(PalmDatabase, LookupsOfDistinctIdsFollowAppendsAndErases) {
  std::mt19937 random(7);
  CPalmDatabase db;
  for (uint32_t i = 0; i < 3000; ++i) db.AppendRecord(Record(0x100000 + i));
  uint32_t next_id = 0x100000 + 3000;
  for (int step = 0; step < 3000; ++step) {
    // One step in three appends and the others erase, so the database shrinks from 3000 to about
    // 2000 records and stays well filled.
    if (random() % 3 == 0) {
      db.AppendRecord(Record(random() % 2 == 0 ? next_id++
                                               : 0x200000 + random() % 50000));
    } else if (!db.records.empty()) {
      db.EraseRecord(random() % db.records.size());
    }
    for (int probe = 0; probe < 20; ++probe) {
      // Even probes cover the starting IDs and the first hundred appended after them, including
      // those erased since, which must give -1.
      const uint32_t id = probe % 2 == 0 ? 0x100000 + random() % 3100
                                         : 0x200000 + random() % 50000;
      ASSERT_EQ(db.FindRecord(id), WalkForId(db, id))
          << "step " << step << " id " << id;
    }
  }
}

// A large database keeps its index through long runs of erases (side by
// side and scattered, as a HotSync deletes records): lookups and new IDs
// agree with plain walks throughout.
TEST(PalmDatabase, LargeDatabaseFollowsManyErasesBetweenIndexings) {
  std::mt19937 random(5);
  CPalmDatabase db;
  for (uint32_t i = 0; i < 8000; ++i) db.AppendRecord(Record(0x100000 + i));
  // One past the largest ID, so the first new ID is 0x100000 + 8000 even when the last records
  // have been erased.
  db.unique_id_seed = 0x100000 + 8000;
  uint32_t seed = db.unique_id_seed;
  for (int round = 0; round < 6; ++round) {
    // Leaves at least 200 records from this index on, enough for the 150 erases at the same place.
    // A round loses 300 records and gains one, so the size stays far above 200.
    const size_t from = random() % (db.records.size() - 200);
    // Each erase moves the later records down by one, so the same index takes 150 neighbours.
    for (int k = 0; k < 150; ++k) db.EraseRecord(from);  // side by side
    for (int k = 0; k < 150; ++k) db.EraseRecord(random() % db.records.size());
    for (int k = 0; k < 200; ++k) {
      const uint32_t id = 0x100000 + random() % 8100;
      ASSERT_EQ(db.FindRecord(id), WalkForId(db, id))
          << "round " << round << " id " << id;
    }
    const uint32_t expected = WalkForNewId(db, &seed);
    ASSERT_EQ(db.NewUniqueId(), expected) << "round " << round;
    db.AppendRecord(Record(expected));
  }
}

// IDs made to share their cells, as a hostile file could hold them: each
// group of 128 falls on one home cell of the ID index and the groups' homes
// lie side by side. Lookups and new IDs agree with plain walks.
TEST(PalmDatabase, IdsThatShareCellsAgreeWithWalks) {
  std::vector<uint32_t> ids;
  for (uint32_t home = 1; ids.size() < 20000; ++home) {
    for (uint32_t high = 0; high < 256 && ids.size() < 20000; high += 2) {
      // XOR of an ID's upper and lower 16 bits gives home back: home 1 and high 2 make 0x020003,
      // and 3 ^ 2 is 1. The 128 even values of high thus make 128 distinct IDs for one home.
      ids.push_back((high << 16) | ((home ^ high) & 0xFFFF));
    }
  }
  std::mt19937 random(3);
  CPalmDatabase db;
  for (uint32_t id : ids) db.AppendRecord(Record(id));
  uint32_t seed = db.unique_id_seed;
  for (int round = 0; round < 4; ++round) {
    for (int k = 0; k < 100; ++k) db.EraseRecord(random() % db.records.size());
    for (int k = 0; k < 100; ++k) {
      const uint32_t id = ids[random() % ids.size()];
      ASSERT_EQ(db.FindRecord(id), WalkForId(db, id))
          << "round " << round << " id " << id;
    }
    // This new ID is not appended, so in the next round only the advanced seed keeps it from being
    // given again.
    const uint32_t expected = WalkForNewId(db, &seed);
    ASSERT_EQ(db.NewUniqueId(), expected) << "round " << round;
    // Every listed ID has bit 16 clear, because high is even. Flipping it gives an ID outside the
    // list whose halves fold to the neighbouring home.
    db.AppendRecord(Record(ids[random() % ids.size()] ^ 0x10000));
  }
}

TEST(PalmDatabase, ACopyFindsItsOwnRecords) {
  CPalmDatabase db;
  for (uint32_t id = 1; id <= 5; ++id) db.AppendRecord(Record(id));
  // The lookup builds the index before the copy is made, so the copy starts with an index that
  // describes the other object's records.
  EXPECT_EQ(db.FindRecord(4), 3);
  CPalmDatabase copy = db;
  // Moves the copy's record 4 from index 3 to 2, while the source must still answer 3.
  copy.EraseRecord(0);
  EXPECT_EQ(copy.FindRecord(4), 2);
  EXPECT_EQ(db.FindRecord(4), 3);
  EXPECT_EQ(copy.FindRecord(1), -1);
  EXPECT_EQ(db.FindRecord(1), 0);
}

// The same walks over a plain vector.
int32_t PlainFind(const std::vector<PalmRecord>& records, uint32_t id) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

uint32_t PlainNewId(const std::vector<PalmRecord>& records, uint32_t* seed) {
  uint32_t next = *seed & 0xFFFFFF;
  for (const PalmRecord& record : records) {
    if (record.id >= next) next = record.id + 1;
  }
  next &= 0xFFFFFF;
  while (next == 0 || PlainFind(records, next) >= 0) {
    next = (next + 1) & 0xFFFFFF;
  }
  *seed = (next + 1) & 0xFFFFFF;
  return next;
}

// Records erased later, mixed with erases at once, appends, new IDs,
// changes through Record, copies and settling: every count, index, lookup
// and new ID agrees with a plain vector erased the simple way, and after
// Settle `records` is that vector.
TEST(PalmDatabase, ErasesLeftForLaterAgreeWithAPlainVector) {
  struct Case {
    const char* what;
    size_t records;
    int steps;
    int settle_per_mille;  // chance of a Settle at a step
    int duplicate_percent;  // appends of an ID that is there already
  } const kCases[] = {
      {"small, settled often", 40, 3000, 100, 0},
      {"large, settled now and then", 3000, 4000, 5, 0},
      {"large, never settled but by the limit", 5000, 6000, 0, 0},
      {"shared IDs", 500, 3000, 20, 30},
  };
  std::mt19937 random(23);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CPalmDatabase db;
    std::vector<PalmRecord> plain;
    for (size_t i = 0; i < c.records; ++i) {
      // Steps of 3 leave two unused IDs between neighbours, so random probes meet both present and
      // absent IDs.
      PalmRecord record = Record(static_cast<uint32_t>(0x1000 + 3 * i));
      // Lengths of 1 to 5 bytes and varying contents show whether data moved with its record:
      // record 7 holds three bytes of 7.
      record.data.assign(1 + i % 5, static_cast<uint8_t>(i));
      db.AppendRecord(record);
      plain.push_back(record);
    }
    // Lies below the largest ID. With 40 records that is 0x1075, so a new ID asked for before any
    // erase would be 0x1076.
    db.unique_id_seed = 0x1000;
    uint32_t seed = db.unique_id_seed;
    for (int step = 0; step < c.steps; ++step) {
      const size_t size = plain.size();
      // Out of 100 rolls, 45 erase later, 10 erase at once, 20 append, 10 change attributes, 1
      // copies and 14 change nothing.
      const uint32_t roll = random() % 100;
      if (roll < 45) {
        if (size == 0) continue;
        const size_t at = random() % size;
        // The index counts only the records not yet erased, which is why the same number fits the
        // plain vector.
        db.EraseLater(at);
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (roll < 50) {
        if (size == 0) continue;
        const size_t at = random() % size;
        db.EraseRecord(at);
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (roll < 55) {
        std::vector<size_t> doomed;
        for (size_t i = 0; i < size; ++i) {
          if (random() % 64 == 0) doomed.push_back(i);
        }
        db.EraseRecords(doomed);
        // Goes from the last index to the first, so an erase does not shift the ones still to be
        // done.
        for (size_t i = doomed.size(); i > 0; --i) {
          plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(doomed[i - 1]));
        }
      } else if (roll < 70) {
        ASSERT_EQ(seed, db.unique_id_seed);
        const uint32_t expected = PlainNewId(plain, &seed);
        ASSERT_EQ(expected, db.NewUniqueId()) << "step " << step;
        db.AppendRecord(Record(expected));
        plain.push_back(Record(expected));
      } else if (roll < 75) {
        const bool shared = size > 0 && static_cast<int>(random() % 100) <
                                             c.duplicate_percent;
        const uint32_t id = shared ? plain[random() % size].id
                                   : 0x800000 + static_cast<uint32_t>(step);
        db.AppendRecord(Record(id));
        plain.push_back(Record(id));
      } else if (roll < 85) {
        if (size == 0) continue;
        const size_t at = random() % size;
        const uint8_t attributes = static_cast<uint8_t>(random() & 0xF8);
        // Has to go through Record: with erases waiting, records[at] may be another record.
        db.Record(at).attributes = attributes;
        plain[at].attributes = attributes;
      } else if (roll < 86) {
        CPalmDatabase copy = db;  // a copy indexes its own records
        // The waiting erases have to survive the copy in both directions.
        db = copy;
      }
      if (static_cast<int>(random() % 1000) < c.settle_per_mille) {
        db.Settle();
        ASSERT_EQ(plain.size(), db.records.size()) << "step " << step;
      }
      ASSERT_EQ(plain.size(), db.RecordCount()) << "step " << step;
      for (int probe = 0; probe < 8 && !plain.empty(); ++probe) {
        const size_t at = random() % plain.size();
        ASSERT_EQ(plain[at].id, db.Record(at).id) << "step " << step;
        ASSERT_EQ(plain[at].attributes, db.Record(at).attributes);
        ASSERT_EQ(plain[at].data, db.Record(at).data);
        // Even probes ask for an ID that is present; odd ones draw from a range that ends beyond
        // the starting IDs, so many are absent.
        const uint32_t id = probe % 2 == 0
                                ? plain[at].id
                                : 0x1000 + static_cast<uint32_t>(random() % 20000);
        ASSERT_EQ(PlainFind(plain, id), db.FindRecord(id))
            << "step " << step << " id " << id;
      }
    }
    // Only after this may `records` be compared directly, since erases can still be waiting after
    // the last step.
    db.Settle();
    ASSERT_EQ(plain.size(), db.records.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(plain[i].id, db.records[i].id) << i;
      ASSERT_EQ(plain[i].attributes, db.records[i].attributes) << i;
      ASSERT_EQ(plain[i].data, db.records[i].data) << i;
    }
    ASSERT_EQ(PlainNewId(plain, &seed), db.NewUniqueId());
  }
}

}  // namespace
}  // namespace hh
