#include "store/record_pool.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "records/sync_record.h"

namespace {

CSyncRecord WithData(uint32_t id) {
  CSyncRecord record;
  record.SetId(id);
  const uint32_t bytes[2] = {id, ~id};
  EXPECT_EQ(0, record.SetData(sizeof(bytes),
                              reinterpret_cast<const uint8_t*>(bytes)));
  return record;
}

bool Holds(const CSyncRecord* record, uint32_t id) {
  const uint32_t bytes[2] = {id, ~id};
  return record->GetId() == id && record->GetDataSize() == sizeof(bytes) &&
         std::memcmp(record->GetDataPointer(), bytes, sizeof(bytes)) == 0;
}

// Records made, moved into and given back in a random order, beside
// records made with new that come back to the same pool: every record
// keeps its own contents, and cells given back serve again. (Under the
// sanitizers a cell handed out twice, or a foreign record freed into the
// pool, shows as an error.)
TEST(RecordPool, RecordsKeepTheirContentsThroughReuseAndForeignDeletes) {
  CRecordPool pool;
  std::mt19937 random(7);
  std::vector<std::pair<CSyncRecord*, uint32_t>> live;
  uint32_t next_id = 1;
  for (int step = 0; step < 40000; ++step) {
    const uint32_t choice = random() % 10;
    if (choice < 6 || live.empty()) {
      const uint32_t id = next_id++;
      CSyncRecord* record = nullptr;
      if (choice == 0) {
        record = new CSyncRecord(WithData(id));
      } else if (choice == 1) {
        record = pool.New();
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0u, record->GetDataSize());
        EXPECT_EQ(0xFFFFFFFFu, record->GetId());
        *record = WithData(id);
      } else if (choice == 2) {
        // Data in the pool's room, written after a larger record's.
        const CSyncRecord from = WithData(id);
        record = pool.New();
        ASSERT_NE(nullptr, record);
        unsigned char* room = pool.DataRoom(from.GetDataSize());
        ASSERT_NE(nullptr, room);
        record->SetDataIn(room, from.GetDataSize(), from.GetDataPointer());
        record->SetId(id);
        if (random() % 2 == 0) (void)pool.DataRoom(1 + random() % 70000);
      } else {
        CSyncRecord from = WithData(id);
        record = pool.New(std::move(from));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0u, from.GetDataSize());  // the data moved
      }
      live.emplace_back(record, id);
    } else {
      const size_t at = random() % live.size();
      ASSERT_TRUE(Holds(live[at].first, live[at].second)) << live[at].second;
      pool.Delete(live[at].first);
      live[at] = live.back();
      live.pop_back();
    }
  }
  for (const auto& entry : live) {
    EXPECT_TRUE(Holds(entry.first, entry.second)) << entry.second;
    pool.Delete(entry.first);
  }
  pool.Delete(nullptr);
}

// The data room outlives every record that keeps its data there: it is
// given back only once the pool has none left, and then serves again.
TEST(RecordPool, DataRoomIsGivenBackOnlyWithNoRecordLeft) {
  CRecordPool pool;
  CSyncRecord* kept = pool.New();
  ASSERT_NE(nullptr, kept);
  const uint32_t bytes[2] = {9, ~9u};
  unsigned char* room = pool.DataRoom(sizeof(bytes));
  ASSERT_NE(nullptr, room);
  kept->SetDataIn(room, sizeof(bytes), reinterpret_cast<const uint8_t*>(bytes));
  kept->SetId(9);
  pool.Delete(pool.New());
  pool.ReleaseData();  // one record left: nothing given back
  EXPECT_TRUE(Holds(kept, 9));
  pool.Delete(kept);
  pool.ReleaseData();
  CSyncRecord* later = pool.New();
  room = pool.DataRoom(sizeof(bytes));
  ASSERT_NE(nullptr, room);
  later->SetDataIn(room, sizeof(bytes), reinterpret_cast<const uint8_t*>(bytes));
  later->SetId(9);
  EXPECT_TRUE(Holds(later, 9));
  pool.Delete(later);
}

}  // namespace
