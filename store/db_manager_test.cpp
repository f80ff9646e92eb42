/*
 * Exercises the in-memory record store of CDbManager through a small concrete subclass that opens
 * the base's protected operations to the tests. Most tests fill a manager, change it, then check
 * which record sits in which slot, since slot order, the index kept in each record, the record
 * count, the high-water index and ID lookup must agree after a change. Fixed cases pin down single
 * rules with worked values. The later part compares the store with plain models: a literal
 * statement of the sorts, and linear scans for an ID or an empty slot, run over seeded random
 * stores so that a failure can be repeated.
 */
#include "store/db_manager.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "records/sync_record.h"
#include "support/result_codes.h"

namespace {

// The smallest concrete manager: counts as the desktop manager does and
// iterates modified records, so that the base's sorts, reordering and
// attribute iteration can run.
class TestManager : public CDbManager {
 public:
  // The first argument is the manager's initial flags. The value 3 sets bit 1 (categories) and bit
  // 2 (app info), the starting state that the ManagerFlags test relies on.
  TestManager() : CDbManager(3, 0) {}
  int32_t GetRecordCount(uint32_t* count) override {
    *count = record_count_;
    return rc::kOk;
  }
  uint8_t* GetExtraAppInfoData() override { return nullptr; }
  int32_t NextModified(CSyncRecord* out) override {
    // The position moves past a slot before the slot is judged, so the next call resumes after the
    // record just returned. Empty slots and records without status are passed over.
    while (iter_pos_ < high_water_) {
      CSyncRecord* r = records_[iter_pos_++];
      if (r != nullptr && r->HasStatus()) return out->CopyFrom(*r);
    }
    return rc::kNoMoreRecords;
  }
  // Empties a slot as a subclass's RemoveRecord would.
  void Empty(uint32_t slot) {
    // The slot must be filled: the count drops by one whatever was there, and emptying an empty
    // slot would leave it too low. The high-water index is not touched.
    PutRecord(slot, nullptr);
    --record_count_;
  }
  // Replaces the record in a filled slot, as a subclass's ModifyRecordAt
  // would.
  void Replace(uint32_t slot, const CSyncRecord& with) {
    // The copy is made on the heap because the manager keeps the pointer, while the caller's
    // record may be a temporary. The count stays as it is, since a filled slot remains filled.
    PutRecord(slot, new CSyncRecord(with));
  }
  // Overwrites the stored record in place.
  void Overwrite(uint32_t slot, const CSyncRecord& with) {
    // A failed ASSERT in a helper returns from the helper, not from the test that called it. The
    // test is marked failed but runs on.
    ASSERT_EQ(CopyIntoSlot(slot, with), rc::kOk);
  }
  // Sets the kind that NextRecord dispatches on, without going through one of the First calls.
  void SetKind(int32_t kind) { iter_kind_ = kind; }
  int32_t InsertMoved(CSyncRecord* record) { return InsertRecordMoved(record); }
  int32_t InsertNew(CSyncRecord* record) { return InsertNewRecord(record); }
  CSyncRecord* MakeRecord() { return NewRecord(); }
  int32_t StoreData(CSyncRecord* record, uint32_t size, const uint8_t* bytes) {
    return SetStoredData(record, size, bytes);
  }
  uint32_t count() const { return record_count_; }
};

CSyncRecord Rec(uint32_t id, int32_t category = 0, int32_t flags = 0) {
  CSyncRecord r;
  r.SetId(id);
  r.SetCategory(category);
  r.SetStatusFlags(flags);
  return r;
}

// In a new manager the IDs land in slots 0, 1, 2 and so on, so the position in the list is the
// slot number that the tests use afterwards. IDs may repeat.
void Fill(TestManager* m, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    CSyncRecord r = Rec(id);
    ASSERT_EQ(m->InsertRecord(&r), rc::kOk);
  }
}

// IDs slot by slot below the high-water index; 0 for an empty slot.
std::vector<uint32_t> Ids(const TestManager& m) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < m.high_water(); ++i) {
    // A stored record whose ID is 0 would look like an empty slot here, so tests comparing this
    // list use nonzero IDs.
    ids.push_back(m.RecordAt(i) ? m.RecordAt(i)->GetId() : 0);
  }
  return ids;
}

// The slot array is allocated by the first insert, 2000 slots at once. The slot number is written
// both to the caller's record and to the stored one.
TEST(DbManager, InsertIntoNewManagerAllocatesFirstBlock) {
  TestManager m;
  CSyncRecord r = Rec(42);
  ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
  EXPECT_EQ(m.capacity(), 2000u);
  EXPECT_EQ(m.high_water(), 1u);
  EXPECT_EQ(m.count(), 1u);
  EXPECT_EQ(r.GetIndex(), 0);
  ASSERT_NE(m.RecordAt(0), nullptr);
  EXPECT_EQ(m.RecordAt(0)->GetId(), 42u);
  EXPECT_EQ(m.RecordAt(0)->GetIndex(), 0);
}

// Slot 5, which held ID 6, is filled before a slot at the end is used. The high-water index
// therefore stays at 7, and the count goes from 7 to 6 and back.
TEST(DbManager, InsertReusesEmptiedSlotAndKeepsHighWater) {
  TestManager m;
  Fill(&m, {1, 2, 3, 4, 5, 6, 7});
  m.Empty(5);
  CSyncRecord r = Rec(99);
  ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
  EXPECT_EQ(r.GetIndex(), 5);
  EXPECT_EQ(m.high_water(), 7u);
  EXPECT_EQ(m.count(), 7u);
}

// A record inserted by moving lands where InsertRecord puts it, with every
// field; its data buffer changes owner, so that the two never share it.
TEST(DbManager, MovedInsertTakesTheDataAndTheLowestEmptySlot) {
  TestManager m;
  Fill(&m, {1, 2, 3});
  m.Empty(1);
  const uint8_t bytes[] = {9, 8, 7, 6};
  CSyncRecord r = Rec(0x123456, 5, kRecModified);
  ASSERT_EQ(r.SetData(sizeof(bytes), bytes), rc::kOk);
  r.SetPrivate(1);
  r.SetWorkMark(1);
  // Taken before the insert, so that the comparison below shows the stored record holding this
  // very buffer and not a copy with equal bytes.
  const uint8_t* buffer = r.GetDataPointer();
  ASSERT_EQ(m.InsertMoved(&r), rc::kOk);
  EXPECT_EQ(r.GetIndex(), 1);
  EXPECT_EQ(r.GetDataSize(), 0u);
  EXPECT_EQ(r.GetDataPointer(), nullptr);
  EXPECT_EQ(r.GetId(), 0x123456u);  // the other fields stay
  const CSyncRecord* stored = m.RecordAt(1);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetDataPointer(), buffer);
  EXPECT_EQ(stored->GetDataSize(), 4u);
  EXPECT_EQ(stored->GetDataPointer()[3], 6);
  EXPECT_EQ(stored->GetId(), 0x123456u);
  EXPECT_EQ(stored->GetCategory(), 5);
  EXPECT_TRUE(stored->IsModified());
  EXPECT_TRUE(stored->IsPrivate());
  EXPECT_TRUE(stored->HasWorkMark());
  EXPECT_EQ(stored->GetIndex(), 1);
  // Three records, less the emptied one, plus the moved one.
  EXPECT_EQ(m.count(), 3u);
  EXPECT_EQ(m.FindIndexById(0x123456), 1);
}

// A record the store made for itself, its data in the store's own room,
// is stored itself at the lowest empty slot. Its data can be replaced, by
// larger data too; emptying the store and filling it again reuses the
// room (under the sanitizers a room freed while in use shows).
TEST(DbManager, StoreMadeRecordIsStoredItselfWithItsDataInTheStore) {
  TestManager m;
  // The second round runs on the manager emptied by DeleteAllRecords, so it covers filling the
  // store again as well as filling it for the first time.
  for (int round = 0; round < 2; ++round) {
    Fill(&m, {1, 2, 3});
    m.Empty(1);
    CSyncRecord* made = m.MakeRecord();
    ASSERT_NE(made, nullptr);
    const uint8_t bytes[] = {9, 8, 7, 6};
    ASSERT_EQ(m.StoreData(made, sizeof(bytes), bytes), rc::kOk);
    made->SetId(0x123456);
    ASSERT_EQ(m.InsertNew(made), rc::kOk);
    // Compares addresses: the manager keeps the object it made instead of copying it. From here on
    // the record belongs to the store, which is why the test does not delete it.
    EXPECT_EQ(m.RecordAt(1), made);
    EXPECT_EQ(made->GetIndex(), 1);
    EXPECT_EQ(m.FindIndexById(0x123456), 1);
    CSyncRecord copy;
    ASSERT_EQ(m.ReadById(0x123456, &copy, 0), rc::kOk);
    ASSERT_EQ(copy.GetDataSize(), 4u);
    EXPECT_EQ(copy.GetDataPointer()[3], 6);
    const uint8_t larger[64] = {1};
    // Grows the data from 4 to 64 bytes while the record is in its slot, so the new data cannot
    // fit the room of the old.
    ASSERT_EQ(made->SetData(sizeof(larger), larger), rc::kOk);
    EXPECT_EQ(made->GetDataSize(), 64u);
    m.DeleteAllRecords();
  }
}

// The first block holds 2000 slots, so record 2001 forces a second one and the capacity becomes
// 4000. Slot 2001 lies inside the new capacity but above the high-water index, and must read as
// empty.
TEST(DbManager, GrowingKeepsEveryRecordInItsSlot) {
  TestManager m;
  std::vector<uint32_t> ids;
  for (uint32_t i = 1; i <= 2001; ++i) ids.push_back(i);
  Fill(&m, ids);
  EXPECT_EQ(m.capacity(), 4000u);
  EXPECT_EQ(m.count(), 2001u);
  for (uint32_t i = 0; i < 2001; ++i) {
    ASSERT_NE(m.RecordAt(i), nullptr);
    EXPECT_EQ(m.RecordAt(i)->GetId(), i + 1);
  }
  EXPECT_EQ(m.RecordAt(2001), nullptr);
}

// Despite its name, the call accepts a size below the current one. With 4 records and 2 slots, the
// records in slots 0 and 1 stay, and the high-water index falls to 2, which shows in the length of
// the ID list.
TEST(DbManager, GrowToFewerSlotsCopiesOnlyWhatFits) {
  TestManager m;
  Fill(&m, {1, 2, 3, 4});
  ASSERT_EQ(m.GrowRecordArray(2), rc::kOk);
  EXPECT_EQ(m.capacity(), 2u);
  EXPECT_EQ(Ids(m), (std::vector<uint32_t>{1, 2}));
}

// AddRecord clears the status flags and the work mark in the caller's record as well as in the
// stored one. InsertRecord keeps both, which the sorting tests depend on.
TEST(DbManager, AddRecordResetsCallersStatus) {
  TestManager m;
  CSyncRecord r = Rec(5, 0, kRecModified);
  r.SetWorkMark(1);
  ASSERT_EQ(m.AddRecord(&r), rc::kOk);
  EXPECT_EQ(r.GetStatusFlags(), 0);
  EXPECT_EQ(r.HasWorkMark(), 0);
  EXPECT_EQ(m.RecordAt(0)->GetStatusFlags(), 0);
}

// A miss is reported differently by the two lookups: FindIndexById gives -1, ReadById gives
// kNoMoreRecords.
TEST(DbManager, FindAndReadById) {
  TestManager m;
  Fill(&m, {10, 20, 30});
  EXPECT_EQ(m.FindIndexById(20), 1);
  EXPECT_EQ(m.FindIndexById(77), -1);
  CSyncRecord out;
  EXPECT_EQ(m.ReadById(30, &out, 0), rc::kOk);
  EXPECT_EQ(out.GetId(), 30u);
  EXPECT_EQ(m.ReadById(77, &out, 0), rc::kNoMoreRecords);
}

TEST(DbManager, SortKinds) {
  TestManager m;
  // The store is empty here, yet kinds 6 and 0 are refused while kind 1 succeeds: an unknown kind
  // is an error even with nothing to sort.
  EXPECT_EQ(m.Sort(6), rc::kNotSupported);
  EXPECT_EQ(m.Sort(0), rc::kNotSupported);
  // An empty store sorts to nothing, successfully.
  EXPECT_EQ(m.Sort(1), rc::kOk);
}

// After emptying slot 1 the store holds 7, empty, 3, 5. Sorting exchanges records between filled
// slots, giving 3, empty, 5, 7, and each moved record must carry its new slot number.
TEST(DbManager, SortByIdLeavesEmptySlotsInPlace) {
  TestManager m;
  Fill(&m, {7, 1, 3, 5});
  m.Empty(1);
  ASSERT_EQ(m.Sort(kSortById), rc::kOk);
  EXPECT_EQ(Ids(m), (std::vector<uint32_t>{3, 0, 5, 7}));
  EXPECT_EQ(m.RecordAt(0)->GetIndex(), 0);
  EXPECT_EQ(m.RecordAt(2)->GetIndex(), 2);
  EXPECT_EQ(m.RecordAt(3)->GetIndex(), 3);
}

// Read as signed numbers, 0x80000000 and 0xFFFFFFF0 would be negative and come before 1.
TEST(DbManager, SortByIdComparesUnsigned) {
  TestManager m;
  Fill(&m, {0x80000000u, 5, 0xFFFFFFF0u, 1});
  ASSERT_EQ(m.Sort(kSortById), rc::kOk);
  EXPECT_EQ(Ids(m), (std::vector<uint32_t>{1, 5, 0x80000000u, 0xFFFFFFF0u}));
}

TEST(DbManager, SortByCategoryBothKinds) {
  // Kinds 4 and 5 both order by category. Two records share category 0, so this checks a
  // nondecreasing order and leaves the exact places of equal keys to the tests below.
  for (int32_t kind : {4, 5}) {
    TestManager m;
    const int32_t categories[] = {3, 0, 2, 0, 1};
    for (uint32_t i = 0; i < 5; ++i) {
      CSyncRecord r = Rec(i + 1, categories[i]);
      ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
    }
    ASSERT_EQ(m.Sort(kind), rc::kOk);
    // Lower than the categories used here, so the first comparison passes.
    int32_t last = -1;
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_LE(last, m.RecordAt(i)->GetCategory()) << "kind " << kind;
      last = m.RecordAt(i)->GetCategory();
      EXPECT_EQ(m.RecordAt(i)->GetIndex(), static_cast<int32_t>(i));
    }
  }
}

// Records 2 and 4 have status flags and record 5 has the work mark. The first sort leaves 2, 4, 3,
// 1, 5: a work mark does not count as status, so record 5 stays among the rest. The second sort
// then exchanges slot 0 with slot 4, which brings record 5 to the front.
TEST(DbManager, SortModifiedAndMarkedFirst) {
  TestManager m;
  const int32_t flags[] = {0, kRecModified, 0, kRecDeleted, 0};
  for (uint32_t i = 0; i < 5; ++i) {
    CSyncRecord r = Rec(i + 1, 0, flags[i]);
    if (i == 4) r.SetWorkMark(1);
    ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
  }
  ASSERT_EQ(m.Sort(kSortModifiedFirst), rc::kOk);
  EXPECT_NE(m.RecordAt(0)->HasStatus(), 0);
  EXPECT_NE(m.RecordAt(1)->HasStatus(), 0);
  for (uint32_t i = 2; i < 5; ++i) EXPECT_EQ(m.RecordAt(i)->HasStatus(), 0);
  ASSERT_EQ(m.Sort(kSortMarkedFirst), rc::kOk);
  EXPECT_EQ(m.RecordAt(0)->GetId(), 5u);
  EXPECT_EQ(m.RecordAt(0)->GetIndex(), 0);
}

// The exact exchanges, not just a sorted result: equal keys stay where the
// exchanges leave them, and flagged-first takes the first flagged slot.
TEST(DbManager, SortsExchangeExactlyAsTheRulesSay) {
  // In the category case, IDs 1 to 4 have categories 1, 0, 1, 0. Slot 0 is compared from the far
  // end, so record 1 is exchanged with record 4 at once, and no later pair is out of order: 4, 2,
  // 3, 1. A stable sort would give 2, 4, 1, 3. In the flagged cases slot 0 takes record 3 and slot
  // 1 takes record 4, leaving 3, 4, 1, 2.
  struct Case {
    const char* what;
    int32_t kind;
    std::vector<int32_t> categories;
    std::vector<int32_t> flags;
    std::vector<uint32_t> expected;  // IDs 1.. slot by slot afterwards
  } const cases[] = {
      {"by category", kSortByCategory, {1, 0, 1, 0}, {0, 0, 0, 0}, {4, 2, 3, 1}},
      {"modified first", kSortModifiedFirst, {0, 0, 0, 0},
       {0, 0, kRecModified, kRecDeleted}, {3, 4, 1, 2}},
      {"marked first", kSortMarkedFirst, {0, 0, 0, 0}, {0, 0, -1, -1},
       {3, 4, 1, 2}},
  };
  for (const Case& c : cases) {
    TestManager m;
    for (uint32_t i = 0; i < c.flags.size(); ++i) {
      CSyncRecord r = Rec(i + 1, c.categories[i]);
      // -1 stands for the work mark.
      if (c.flags[i] == -1) {
        r.SetWorkMark(1);
      } else {
        r.SetStatusFlags(c.flags[i]);
      }
      ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
    }
    ASSERT_EQ(m.Sort(c.kind), rc::kOk) << c.what;
    EXPECT_EQ(Ids(m), c.expected) << c.what;
    for (uint32_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(m.RecordAt(i)->GetIndex(), static_cast<int32_t>(i)) << c.what;
    }
  }
}

TEST(DbManager, IterationDispatch) {
  TestManager m;
  CSyncRecord out;
  // A kind the dispatcher does not know gives its own error, distinct from kNotSupported, which a
  // known kind gives when the manager has no step for it.
  m.SetKind(10);
  EXPECT_EQ(m.NextRecord(&out), rc::kUnknownIteration);
  // The base has no steps of its own.
  EXPECT_EQ(m.FirstRecord(&out), rc::kNotSupported);
  EXPECT_EQ(m.FirstInCategory(1, &out), rc::kNotSupported);
}

// NextModified offers records 1, 2 and 4, and the attribute filter drops record 1. Record 4
// differs from record 1 by bit 1 alone, and that bit is what lets it match kRecDeleted.
TEST(DbManager, FirstWithAttributesYieldsMatchingStates) {
  TestManager m;
  const int32_t flags[] = {kRecModified, kRecDeleted, 0, kRecModified | 1};
  for (uint32_t i = 0; i < 4; ++i) {
    CSyncRecord r = Rec(i + 1, 0, flags[i]);
    ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
  }
  std::vector<uint32_t> seen;
  CSyncRecord out;
  // The First call restarts the iteration and sets the filter, and NextRecord then continues with
  // the same filter. Any result other than kOk ends the loop.
  for (int32_t result = m.FirstWithAttributes(kRecDeleted, &out);
       result == rc::kOk; result = m.NextRecord(&out)) {
    seen.push_back(out.GetId());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4}));
}

TEST(DbManager, RecordIdList) {
  TestManager m;
  Fill(&m, {4, 8, 15});
  m.Empty(1);
  uint32_t ids[4] = {};
  // The count is the room in the buffer on entry and the number of records on return. With room
  // for 1 and 2 records stored, the call fails but still reports 2, so a caller can allocate and
  // try again. It must be set afresh before each call.
  uint32_t count = 1;
  EXPECT_EQ(m.GetRecordIds(ids, &count), rc::kBufferTooSmall);
  EXPECT_EQ(count, 2u);
  count = 4;
  EXPECT_EQ(m.GetRecordIds(nullptr, &count), rc::kNullArgument);
  count = 4;
  ASSERT_EQ(m.GetRecordIds(ids, &count), rc::kOk);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 4u);
  EXPECT_EQ(ids[1], 15u);
}

TEST(DbManager, ReorderFollowsTheList) {
  TestManager m;
  Fill(&m, {1, 2, 3});
  const uint32_t order[] = {3, 1, 2};
  ASSERT_EQ(m.ReorderRecords(order, 3), rc::kOk);
  EXPECT_EQ(Ids(m), (std::vector<uint32_t>{3, 1, 2}));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.RecordAt(i)->GetIndex(), static_cast<int32_t>(i));
  }
}

// A list must name each stored record exactly once, and the whole list is checked before a record
// moves. The entry 0xFFFFFFFF is not reported as an unknown ID; it leaves record 2 without a
// place, hence the mismatch.
TEST(DbManager, ReorderRefusesBadListsAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint32_t> list;
    int32_t expected;
  } const cases[] = {
      {"one ID twice", {1, 1, 3}, rc::kReorderMismatch},
      {"unknown ID", {1, 9, 3}, rc::kReorderUnknownId},
      {"too short", {1, 2}, rc::kReorderMismatch},
      {"too long", {1, 2, 3, 3}, rc::kReorderMismatch},
      {"a skipped entry", {1, 0xFFFFFFFFu, 3}, rc::kReorderMismatch},
  };
  for (const Case& c : cases) {
    TestManager m;
    // Stored in the opposite order to the lists, so that a reorder applied in part would show in
    // the IDs.
    Fill(&m, {3, 2, 1});
    EXPECT_EQ(m.ReorderRecords(c.list.data(),
                               static_cast<uint32_t>(c.list.size())),
              c.expected)
        << c.what;
    EXPECT_EQ(Ids(m), (std::vector<uint32_t>{3, 2, 1})) << c.what;
    EXPECT_EQ(m.count(), 3u) << c.what;
  }
  TestManager empty;
  // With no records there is nothing to place: the call succeeds although the list is null and the
  // length is 5.
  EXPECT_EQ(empty.ReorderRecords(nullptr, 5), rc::kOk);
}

// Categories are bit 1 and app info is bit 2. Clearing app info clears categories too, taking the
// flags from 3 to 0, but setting app info again brings back bit 2 alone. Setting or clearing a
// flag that is already in that state changes nothing.
TEST(DbManager, ManagerFlags) {
  TestManager m;  // flags 3
  EXPECT_EQ(m.HasCategories(), 1);
  EXPECT_EQ(m.HasAppInfo(), 1);
  EXPECT_EQ(m.HasSortInfo(), 0);
  m.SetHasCategories(0);
  EXPECT_EQ(m.manager_flags(), 2);
  m.SetHasCategories(0);
  EXPECT_EQ(m.manager_flags(), 2);
  EXPECT_EQ(m.HasCategories(), 0);
  m.SetHasCategories(1);
  EXPECT_EQ(m.manager_flags(), 3);
  m.SetHasAppInfo(0);
  EXPECT_EQ(m.manager_flags(), 0);
  EXPECT_EQ(m.HasCategories(), 0);
  m.SetHasAppInfo(1);
  EXPECT_EQ(m.HasCategories(), 0);  // flag 1 stays clear
  m.SetHasSortInfo(1);
  EXPECT_EQ(m.HasSortInfo(), 1);
  m.SetHasSortInfo(0);
  EXPECT_EQ(m.manager_flags(), 2);
}

TEST(DbManager, PositionalLookups) {
  TestManager m;
  Fill(&m, {10, 20, 30});
  m.Empty(0);
  CSyncRecord out;
  // The number counts filled slots from 0. With slot 0 empty, record 0 is ID 20, record 1 is ID
  // 30, and there is no record 2.
  ASSERT_EQ(m.GetNthRecord(1, &out), rc::kOk);
  EXPECT_EQ(out.GetId(), 30u);
  EXPECT_EQ(m.GetNthRecord(2, &out), rc::kNoMoreRecords);

  TestManager p;
  for (uint32_t i = 0; i < 3; ++i) {
    CSyncRecord r = Rec(100 + i);
    // Gives IDs 100, 101 and 102 the positions 7, 6 and 5. They run against the slot order, so a
    // lookup that used the slot number instead would find the wrong record or none.
    r.SetPosition(static_cast<int32_t>(7 - i));
    ASSERT_EQ(p.InsertRecord(&r), rc::kOk);
  }
  ASSERT_EQ(p.FindByPosition(6, &out), rc::kOk);
  EXPECT_EQ(out.GetId(), 101u);
  EXPECT_EQ(p.FindByPosition(1, &out), rc::kNoMoreRecords);
  // Both values must match the same record: ID 102 has position 5, and position 6 belongs to ID
  // 101.
  EXPECT_EQ(p.FindByIdAndPosition(102, 5, &out), rc::kOk);
  EXPECT_EQ(p.FindByIdAndPosition(102, 6, &out), rc::kNoMoreRecords);
}

// A reset also drops the slot array and the flags, not just the records. The manager stays usable:
// the next insert allocates again and starts at slot 0.
TEST(DbManager, ResetManagerEmptiesEverything) {
  TestManager m;
  Fill(&m, {1, 2});
  ASSERT_EQ(m.ResetManager(), rc::kOk);
  EXPECT_EQ(m.capacity(), 0u);
  EXPECT_EQ(m.high_water(), 0u);
  EXPECT_EQ(m.count(), 0u);
  EXPECT_EQ(m.manager_flags(), 0);
  EXPECT_EQ(m.GetCategoryTable(), nullptr);
  CSyncRecord r = Rec(3);
  EXPECT_EQ(m.InsertRecord(&r), rc::kOk);
  EXPECT_EQ(r.GetIndex(), 0);
}

// These are operations that the base leaves to subclasses; CDesktopDb overrides each of them.
// HasExtraAppInfo and GetExtraAppInfoSize return the same code, so a caller has to check for it
// before reading the result as a flag or a size.
TEST(DbManager, UnsupportedOperationsSay4364) {
  TestManager m;
  CSyncRecord r;
  uint32_t size = 0;
  const int32_t results[] = {
      m.Open(),           m.OpenWithMode(0),       m.Close(0),
      m.Load(),           m.Save(),                m.LoadCategories(),
      m.SaveCategories(), m.ModifyRecord(&r),      m.RemoveRecord(&r),
      m.PurgeDeleted(),   m.DeleteCategory(1, 0),  m.MoveCategory(1, 2),
      m.FindPendingRecord(&r), m.GetExtraAppInfo(nullptr, &size),
      m.HasExtraAppInfo(), m.GetExtraAppInfoSize(), m.CategoriesFromAppInfo(),
  };
  for (int32_t result : results) EXPECT_EQ(result, rc::kNotSupported);
}

// ---- the sorts against their literal statement ------------------------

// One slot of a reference store: empty, or a record's keys and a tag that
// tells records with equal keys apart.
struct Cell {
  bool filled = false;
  uint32_t id = 0;
  int32_t category = 0;
  int32_t flags = 0;
  bool marked = false;
  // Numbered from 1 in filled cells and carried into the store as the record's position, which the
  // sorts do not use as a key.
  int32_t tag = 0;
};

uint32_t KeyOf(const Cell& c, int32_t kind) {
  // Categories compare as unsigned numbers too, so a negative one sorts behind the others: -2
  // becomes 0xFFFFFFFE and follows 0 and 1.
  return kind == kSortById ? c.id : static_cast<uint32_t>(c.category);
}

bool FlaggedOf(const Cell& c, int32_t kind) {
  return kind == kSortModifiedFirst ? c.flags != 0 : c.marked;
}

// The sorts as the rules state them, comparison by comparison.
void LiteralSort(std::vector<Cell>* cells, int32_t kind) {
  std::vector<Cell>& v = *cells;
  const size_t end = v.size();
  // Written as i + 1 < end because end - 1 would wrap round to a huge value for an empty vector.
  for (size_t i = 0; i + 1 < end; ++i) {
    if (!v[i].filled) continue;
    if (kind == kSortById || kind == kSortByCategory) {
      // Runs from the last slot down, and v[i] may change during the scan, so each comparison uses
      // the record now in slot i. Both points decide where equal keys end up.
      for (size_t j = end - 1; j > i; --j) {
        if (v[j].filled && KeyOf(v[i], kind) > KeyOf(v[j], kind)) {
          std::swap(v[i], v[j]);
        }
      }
    } else if (!FlaggedOf(v[i], kind)) {
      // The first flagged slot after i is taken and the scan stops. Going on would exchange one
      // flagged record for another and change the final order.
      for (size_t j = i + 1; j < end; ++j) {
        if (v[j].filled && FlaggedOf(v[j], kind)) {
          std::swap(v[i], v[j]);
          break;
        }
      }
    }
  }
}

TEST(DbManager, SortsEndExactlyAsTheLiteralSortsOnRandomStores) {
  std::mt19937 random(20240611);
  const int32_t kinds[] = {kSortById, kSortByCategory, kSortModifiedFirst,
                           kSortMarkedFirst};
  // Key shapes: few categories, categories with odd values, distinct IDs,
  // distinct IDs among many new records (ID 0), IDs drawn from a few.
  for (int round = 0; round < 400; ++round) {
    const int32_t kind = kinds[round % 4];
    // The kind changes every round and the shape every four rounds, so 20 rounds cover each
    // pairing of the 4 kinds and 5 shapes. Shapes 2 to 4 leave the category at 0, and a category
    // sort must then move nothing.
    const int shape = (round / 4) % 5;
    // The first 200 rounds use up to 12 slots, where a failure is easy to follow, and the rest use
    // up to 300.
    const size_t size = 1 + random() % (round < 200 ? 12 : 300);
    std::vector<Cell> cells(size);
    int32_t tag = 1;
    for (Cell& c : cells) {
      c.filled = random() % 5 != 0;
      if (!c.filled) continue;
      c.tag = tag++;
      switch (shape) {
        case 0: c.category = static_cast<int32_t>(random() % 16); break;
        case 1: c.category = static_cast<int32_t>(random() % 4) - 2; break;
        case 2: c.id = static_cast<uint32_t>(random()); break;
        // A third of the records get ID 0. The other IDs are distinct because 997 is prime and
        // tags stay at 300 or below: tag 143 gives 1001 % 997 = 4, so ID 1004.
        case 3: c.id = random() % 3 == 0 ? 0 : 1000 + c.tag * 7 % 997; break;
        default: c.id = random() % 5; break;
      }
      if (shape < 2) c.id = static_cast<uint32_t>(c.tag);
      c.flags = random() % 3 == 0 ? kRecModified : 0;
      c.marked = random() % 3 == 0;
    }
    TestManager m;
    // Cells meant to be empty are inserted as well and emptied afterwards. Skipping them would
    // pack the records together, since an insert takes the lowest empty slot, and cell i would no
    // longer match slot i.
    for (const Cell& c : cells) {
      CSyncRecord r = Rec(c.id, c.category, c.flags);
      r.SetWorkMark(c.marked ? 1 : 0);
      r.SetPosition(c.tag);
      ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
    }
    for (uint32_t i = 0; i < size; ++i) {
      if (!cells[i].filled) m.Empty(i);
    }
    // Has to come after the store is built, because it rearranges the cells that the store is
    // filled from.
    LiteralSort(&cells, kind);
    ASSERT_EQ(m.Sort(kind), rc::kOk);
    for (uint32_t i = 0; i < size; ++i) {
      const CSyncRecord* r = m.RecordAt(i);
      ASSERT_EQ(r != nullptr, cells[i].filled) << "round " << round;
      if (r == nullptr) continue;
      // Keys alone could not tell two equal records apart; the tag shows that this very record
      // reached the slot.
      ASSERT_EQ(r->GetPosition(), cells[i].tag)
          << "round " << round << " kind " << kind << " slot " << i;
      ASSERT_EQ(r->GetIndex(), static_cast<int32_t>(i)) << "round " << round;
    }
  }
}

// ---- the ID index and the free slots through every kind of change --------

int32_t ScanForId(const TestManager& m, uint32_t id) {
  // Bounded by the capacity as well as by the high-water index. The lowest slot wins when several
  // records share the ID, as it must in FindIndexById.
  for (uint32_t i = 0; i < m.high_water() && i < m.capacity(); ++i) {
    if (m.RecordAt(i) != nullptr && m.RecordAt(i)->GetId() == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t ScanForEmpty(const TestManager& m) {
  for (uint32_t i = 0; i < m.capacity(); ++i) {
    if (m.RecordAt(i) == nullptr) return static_cast<int32_t>(i);
  }
  // With every slot filled, or before the first allocation, the next insert grows the array and
  // uses the first new slot, whose number is the old capacity.
  return static_cast<int32_t>(m.capacity());
}

TEST(DbManager, LookupsFollowEveryChangeOfSlotsAndIds) {
  std::mt19937 random(7);
  TestManager m;
  // Few distinct IDs, so that several records share one and the lowest
  // slot of an ID moves around.
  auto some_id = [&random]() { return static_cast<uint32_t>(random() % 40); };
  for (int step = 0; step < 6000; ++step) {
    const uint32_t used = m.high_water();
    // The check for 0 avoids a remainder by zero while nothing has been inserted.
    const uint32_t slot = used == 0 ? 0 : static_cast<uint32_t>(random() % used);
    const bool filled = m.RecordAt(slot) != nullptr;
    switch (random() % 10) {
      case 0:
      case 1:
      case 2: {
        // Read before the insert, which fills that slot.
        const int32_t expected = ScanForEmpty(m);
        CSyncRecord r = Rec(some_id());
        ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
        ASSERT_EQ(r.GetIndex(), expected) << "step " << step;
        break;
      }
      case 3:
      case 4:
        if (filled) m.Empty(slot);
        break;
      case 5:
        if (filled) m.Replace(slot, Rec(some_id()));
        break;
      case 6:
        // The slot keeps its record object while the ID inside changes, unlike Replace above, so
        // the ID index has to follow a change that no new pointer announces.
        if (filled) m.Overwrite(slot, Rec(some_id()));
        break;
      case 7: {
        const int32_t kind = 1 + static_cast<int32_t>(random() % 4);
        // Inserts here use category 0 and no flags, so this record gives the category and
        // modified-first sorts something to move.
        CSyncRecord r = Rec(some_id(), static_cast<int32_t>(random() % 3),
                            random() % 2 == 0 ? kRecModified : 0);
        if (filled) m.Replace(slot, r);
        ASSERT_EQ(m.Sort(kind), rc::kOk);
        break;
      }
      case 8: {
        // Reverse the order of the records with distinct IDs.
        if (m.count() == 0) break;
        std::vector<uint32_t> ids(m.count());
        uint32_t n = m.count();
        ASSERT_EQ(m.GetRecordIds(ids.data(), &n), rc::kOk);
        std::vector<uint32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        // ReorderRecords refuses a list that names one ID twice, so the reversal is tried when the
        // sorted copy has no equal neighbours.
        if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
          std::reverse(ids.begin(), ids.end());
          ASSERT_EQ(m.ReorderRecords(ids.data(), n), rc::kOk);
        }
        break;
      }
      default:
        if (random() % 20 == 0) {
          // Adds 64 slots, about once in 200 steps, so growth also happens while there are still
          // empty slots.
          ASSERT_EQ(m.GrowRecordArray(m.capacity() + 64), rc::kOk);
        }
        break;
    }
    // Checks 14 of the 40 IDs after each step, not just at the end, so that a failure names the
    // step that broke the lookup.
    for (uint32_t id = 0; id < 40; id += 3) {
      ASSERT_EQ(m.FindIndexById(id), ScanForId(m, id))
          << "step " << step << " id " << id;
    }
  }
}

TEST(DbManager, LoadedStoreFindsEachIdAndTheFirstNewRecord) {
  TestManager m;
  std::vector<uint32_t> ids;
  // Slots 3, 10, 17 and so on get ID 0, and slot i otherwise gets 100 + i. With 5000 records the
  // array grows twice beyond its first block.
  for (uint32_t i = 0; i < 5000; ++i) ids.push_back(i % 7 == 3 ? 0 : 100 + i);
  Fill(&m, ids);
  EXPECT_EQ(m.FindIndexById(0), 3);
  EXPECT_EQ(m.FindIndexById(100 + 4999), 4999);
  m.Empty(3);
  // The lowest record with ID 0 is gone, so the lookup moves on to the next one, 7 slots higher.
  EXPECT_EQ(m.FindIndexById(0), 10);
  // Slot 3 held ID 0, so ID 103 was not stored at any point.
  EXPECT_EQ(m.FindIndexById(100 + 3), -1);
  CSyncRecord r = Rec(0);
  ASSERT_EQ(m.InsertRecord(&r), rc::kOk);
  EXPECT_EQ(r.GetIndex(), 3);
  // The new record fills slot 3 and, being lower than slot 10, becomes the answer for ID 0 again.
  EXPECT_EQ(m.FindIndexById(0), 3);
}

}  // namespace
