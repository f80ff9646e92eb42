#include "store/slot_index.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Fills and empties at random against a plain reference: the lowest slot
// of every ID and the lowest empty slot agree after each step. Few IDs
// make long chains (ID 0 of new records), many make a full table whose
// cells move back when chains go.
TEST(SlotIndex, AgreesWithAReferenceUnderRandomChanges) {
  // expected: the IDs the index is told to make room for (0: one per
  // slot); a store may hold more than it said.
  struct Case {
    uint32_t slots;
    uint32_t ids;
    uint32_t seed;
    uint32_t expected;
  } const cases[] = {{64, 3, 1, 0},         {500, 40, 2, 0},
                     {3000, 100000, 3, 0},  {3000, 2500, 4, 0},
                     {70, 0x1000000, 5, 0}, {3000, 100000, 6, 20}};
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    SlotIndex index;
    ASSERT_TRUE(index.Reset(c.slots, c.expected));
    std::map<uint32_t, std::set<uint32_t>> by_id;
    std::map<uint32_t, uint32_t> id_of;  // filled slot -> ID
    for (int step = 0; step < 20000; ++step) {
      const uint32_t slot = random() % c.slots;
      if (id_of.count(slot) != 0) {
        index.Empty(slot);
        by_id[id_of[slot]].erase(slot);
        if (by_id[id_of[slot]].empty()) by_id.erase(id_of[slot]);
        id_of.erase(slot);
      } else {
        const uint32_t id = 0x100000 + random() % c.ids;
        ASSERT_TRUE(index.Fill(slot, id));
        by_id[id].insert(slot);
        id_of[slot] = id;
      }
      uint32_t lowest_empty = 0;
      while (id_of.count(lowest_empty) != 0) ++lowest_empty;
      ASSERT_EQ(index.LowestEmpty(),
                lowest_empty < c.slots ? lowest_empty : SlotIndex::kNone)
          << c.seed << " step " << step;
      if (step % 97 != 0) continue;
      for (const auto& entry : by_id) {
        ASSERT_EQ(index.LowestWithId(entry.first), *entry.second.begin())
            << c.seed << " step " << step;
      }
      ASSERT_EQ(index.LowestWithId(0x100000 + c.ids), SlotIndex::kNone);
    }
    for (const auto& entry : id_of) {
      EXPECT_EQ(index.LowestWithId(entry.second),
                *by_id[entry.second].begin());
      EXPECT_TRUE(index.filled(entry.first));
    }
  }
}

// A store filled with 60,000 distinct IDs, then emptied again in another
// order: every lookup finds its slot until the slot goes.
TEST(SlotIndex, ManyIdsComeAndGo) {
  constexpr uint32_t kSlots = 60000;
  SlotIndex index;
  ASSERT_TRUE(index.Reset(kSlots));
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    ASSERT_TRUE(index.Fill(slot, 0x100000 + slot));
  }
  EXPECT_EQ(index.LowestEmpty(), SlotIndex::kNone);
  for (uint32_t k = 0; k < kSlots; ++k) {
    const uint32_t slot = (k * 7919u) % kSlots;
    ASSERT_EQ(index.LowestWithId(0x100000 + slot), slot);
    index.Empty(slot);
    ASSERT_EQ(index.LowestWithId(0x100000 + slot), SlotIndex::kNone);
    if (k % 1000 == 0) {
      const uint32_t other = ((k + 1) * 7919u) % kSlots;
      ASSERT_EQ(index.LowestWithId(0x100000 + other), other);
    }
  }
  EXPECT_EQ(index.LowestEmpty(), 0u);
}

// IDs made to share their cells, as a hostile file could hold them: each
// group below falls on one home cell of the table a store of 60,000 slots
// makes, and the groups' homes lie side by side. Lookups, the chains of
// shared IDs and emptied slots agree with a plain reference throughout.
TEST(SlotIndex, IdsThatShareCellsAgreeWithAReference) {
  constexpr uint32_t kSlots = 60000;
  std::vector<uint32_t> ids;
  for (uint32_t home = 0; ids.size() < kSlots; ++home) {
    for (uint32_t high = 0; high < 256 && ids.size() < kSlots; high += 2) {
      ids.push_back((high << 16) | ((home ^ high) & 0xFFFF));
    }
  }
  std::mt19937 random(9);
  SlotIndex index;
  ASSERT_TRUE(index.Reset(kSlots));
  std::map<uint32_t, std::set<uint32_t>> by_id;
  std::map<uint32_t, uint32_t> id_of;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    // A few IDs twice, as new records share ID 0.
    const uint32_t id = ids[slot % 7 == 3 ? slot - 1 : slot];
    ASSERT_TRUE(index.Fill(slot, id));
    by_id[id].insert(slot);
    id_of[slot] = id;
  }
  auto check = [&](const char* when) {
    for (uint32_t k = 0; k < kSlots; k += 13) {
      const auto found = by_id.find(ids[k]);
      ASSERT_EQ(index.LowestWithId(ids[k]),
                found == by_id.end() ? SlotIndex::kNone
                                     : *found->second.begin())
          << when << " id " << ids[k];
    }
  };
  check("filled");
  for (int k = 0; k < 20000; ++k) {
    const uint32_t slot = random() % kSlots;
    if (id_of.count(slot) != 0) {
      index.Empty(slot);
      by_id[id_of[slot]].erase(slot);
      if (by_id[id_of[slot]].empty()) by_id.erase(id_of[slot]);
      id_of.erase(slot);
    } else {
      const uint32_t id = ids[random() % kSlots];
      ASSERT_TRUE(index.Fill(slot, id));
      by_id[id].insert(slot);
      id_of[slot] = id;
    }
  }
  check("changed");
  for (const auto& entry : by_id) {
    ASSERT_EQ(index.LowestWithId(entry.first), *entry.second.begin());
  }
  uint32_t lowest_empty = 0;
  while (id_of.count(lowest_empty) != 0) ++lowest_empty;
  EXPECT_EQ(index.LowestEmpty(), lowest_empty);
}

}  // namespace
