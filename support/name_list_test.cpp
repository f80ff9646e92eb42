/*
 * Exercises the name list through its public calls: growth, copying, reuse of holes, error codes,
 * iteration and behaviour when memory runs out. The entries are C strings, stored by AddName and
 * read back by At. For the memory tests the file replaces the nothrow array form of operator new
 * with one that a shared countdown can make fail. That countdown must be back at 0 before other
 * code allocates, or the failure lands in the wrong place.
 */
#include "support/name_list.h"

#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "support/result_codes.h"

// Allocation failure on demand: the list allocates its table and entries
// with the nothrow form of new[]. When armed, the n-th call from now fails.
namespace {
// 0 means disarmed. The failing call brings it to 0 itself, so one arming gives one failure, and a
// value still above 0 afterwards shows that the failure was never reached.
int g_fail_countdown = 0;
}  // namespace

// This replacement holds for the whole test program. It passes the work to the throwing form,
// whose exception has to become null here because this form is noexcept.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// The terminating zero is stored as part of the entry, which lets At hand the bytes back as a C
// string.
int32_t AddName(CNameList* list, const char* name) {
  return list->Add(name, static_cast<uint32_t>(std::strlen(name) + 1));
}

// Null for an empty slot or an index past the table, so callers that may meet a hole check before
// comparing.
const char* At(const CNameList& list, uint32_t index) {
  return static_cast<const char*>(list.Get(index));
}

TEST(NameList, GrowsBy200Slots) {
  CNameList list;
  EXPECT_EQ(0u, list.capacity());
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(0, AddName(&list, "first"));
  EXPECT_EQ(200u, list.capacity());
  for (int i = 1; i < 200; ++i) {
    // Each add takes the lowest empty slot, so the result equals i, and slots 0 to 199 fill
    // without a second growth.
    ASSERT_EQ(i, AddName(&list, ("n" + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(200u, list.capacity());
  EXPECT_EQ(200, AddName(&list, "overflow"));
  EXPECT_EQ(400u, list.capacity());
  EXPECT_EQ(201u, list.Count());
  // Entries kept their indices across the growth.
  EXPECT_STREQ("first", At(list, 0));
  EXPECT_STREQ("n199", At(list, 199));
  EXPECT_STREQ("overflow", At(list, 200));
}

TEST(NameList, EntriesAreCopies) {
  CNameList list;
  char name[] = "Vocab.kkt";
  ASSERT_EQ(0, AddName(&list, name));
  // Changing the caller's buffer after the add must not show in the list.
  name[0] = 'X';
  EXPECT_STREQ("Vocab.kkt", At(list, 0));
  EXPECT_NE(static_cast<const void*>(name), list.Get(0));
}

TEST(NameList, RemoveLeavesAHoleThatAddFills) {
  CNameList list;
  AddName(&list, "a");
  AddName(&list, "b");
  AddName(&list, "c");
  EXPECT_EQ(rc::kOk, list.Remove(1));
  EXPECT_EQ(nullptr, list.Get(1));
  // The count stays at 3 with two entries left, and the add below raises it to 4 with three
  // present: it counts stores, not live entries.
  EXPECT_EQ(3u, list.Count());
  EXPECT_EQ(1, AddName(&list, "d"));
  EXPECT_EQ(4u, list.Count());
  EXPECT_STREQ("d", At(list, 1));
}

TEST(NameList, IndexAndDataErrors) {
  CNameList list;
  // A new list has no table, so its capacity is 0 and even index 0 is out of range.
  EXPECT_EQ(rc::kListIndexOutOfRange, list.Remove(0));
  EXPECT_EQ(rc::kListIndexOutOfRange, list.Set(0, "x", 2));
  EXPECT_EQ(nullptr, list.Get(0));
  AddName(&list, "a");
  // The first add made 200 slots, so 199 is the last valid index and 200 the first one refused.
  EXPECT_EQ(rc::kListIndexOutOfRange, list.Remove(200));
  EXPECT_EQ(rc::kListIndexOutOfRange, list.Set(200, "x", 2));
  // The null check comes before the old entry is freed, which is why "a" is still there at the
  // end.
  EXPECT_EQ(rc::kListNoData, list.Set(0, nullptr, 2));
  EXPECT_EQ(rc::kListNoData, list.Add(nullptr, 2));
  EXPECT_EQ(nullptr, list.Get(200));
  EXPECT_EQ(nullptr, list.Get(0xFFFFFFFFu));
  EXPECT_STREQ("a", At(list, 0));
}

TEST(NameList, SetReplacesAndCounts) {
  CNameList list;
  // Init makes slots without filling them; Set needs this, as it never grows the table.
  ASSERT_EQ(rc::kOk, list.Init(10));
  EXPECT_EQ(10u, list.capacity());
  EXPECT_EQ(rc::kOk, list.Set(4, "four", 5));
  EXPECT_EQ(1u, list.Count());
  EXPECT_EQ(rc::kOk, list.Set(4, "FOUR", 5));
  EXPECT_EQ(2u, list.Count());  // a replacement counts too
  EXPECT_STREQ("FOUR", At(list, 4));
  // Set does not move the high-water mark: iteration sees only adds.
  uint32_t index = 99;
  EXPECT_EQ(nullptr, list.First(&index));
  // Slot 0 is still the lowest empty one, although slot 4 is already filled.
  EXPECT_EQ(0, AddName(&list, "zero"));
  // A request below the capacity succeeds and changes nothing; the table never shrinks here.
  EXPECT_EQ(rc::kOk, list.Reserve(5));
  EXPECT_EQ(10u, list.capacity());
  EXPECT_EQ(rc::kOk, list.Reserve(50));
  EXPECT_EQ(50u, list.capacity());
  EXPECT_STREQ("FOUR", At(list, 4));
}

TEST(NameList, IterationSkipsHoles) {
  CNameList list;
  AddName(&list, "a");
  AddName(&list, "b");
  AddName(&list, "c");
  ASSERT_EQ(rc::kOk, list.Remove(0));
  uint32_t index = 99;
  // First starts at slot 0, finds it empty and moves on to slot 1.
  EXPECT_STREQ("b", static_cast<const char*>(list.First(&index)));
  EXPECT_EQ(1u, index);
  EXPECT_STREQ("c", static_cast<const char*>(list.Next(&index)));
  EXPECT_EQ(2u, index);
  EXPECT_EQ(nullptr, list.Next(&index));
  // Asking again past the end still gives null; the cursor does not wrap round.
  EXPECT_EQ(nullptr, list.Next(&index));
  EXPECT_STREQ("b", static_cast<const char*>(list.First(&index)));
}

// The install list's way of crossing off names: indices below Count()
// cover every entry ever added.
TEST(NameList, CrossingOffByCount) {
  CNameList list;
  const char* names[] = {"A.dat", "B.dat", "Vocab.kkt", "C.dat"};
  for (const char* name : names) AddName(&list, name);
  for (const char* gone : {"Vocab.kkt", "A.dat"}) {
    // Count() stays 4 after the first removal. Were it lowered to 3, the loops would stop before
    // index 3 and miss "C.dat".
    for (uint32_t k = 0; k < list.Count(); ++k) {
      const char* entry = At(list, k);
      // Crossed-off slots read as null and must be skipped before strcmp.
      if (entry != nullptr && std::strcmp(entry, gone) == 0) {
        ASSERT_EQ(rc::kOk, list.Remove(k));
        break;
      }
    }
  }
  std::string left;
  for (uint32_t l = 0; l < list.Count(); ++l) {
    if (At(list, l) != nullptr) left += std::string(At(list, l)) + ";";
  }
  EXPECT_EQ("B.dat;C.dat;", left);
}

TEST(NameList, RemoveAllStartsOver) {
  CNameList list;
  AddName(&list, "a");
  AddName(&list, "b");
  list.RemoveAll();
  EXPECT_EQ(0u, list.capacity());
  EXPECT_EQ(0u, list.Count());
  EXPECT_TRUE(list.IsEmpty());
  uint32_t index = 0;
  EXPECT_EQ(nullptr, list.First(&index));
  // The list is usable again without Init: with capacity 0, the add allocates a fresh table of 200
  // slots.
  EXPECT_EQ(0, AddName(&list, "again"));
  EXPECT_EQ(200u, list.capacity());
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
}

// Fail the n-th allocation for n = 1, 2, ... until an add goes through:
// every failure is -101, and what the list held before stays as it was.
TEST(NameList, AllocationFailuresLoseNothing) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    CNameList list;
    // Fills all 200 slots, so that the add under test needs two allocations: first the larger
    // table, then the copy. Thus n = 1 fails the table, n = 2 fails the copy, and n = 3 goes
    // through and ends the loop.
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(i, AddName(&list, ("n" + std::to_string(i)).c_str()));
    }
    g_fail_countdown = n;
    int32_t result = AddName(&list, "grows the table");
    // Read before disarming: 0 means the failure was used up, while n = 3 leaves the countdown at
    // 1.
    bool failed = g_fail_countdown == 0;
    g_fail_countdown = 0;
    ASSERT_EQ(failed ? 200u : 201u, list.Count());
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ("n" + std::to_string(i), At(list, static_cast<uint32_t>(i)));
    }
    if (!failed) {
      EXPECT_EQ(200, result);
      EXPECT_STREQ("grows the table", At(list, 200));
      break;
    }
    EXPECT_EQ(rc::kListNoMemory, result);
    // Null in both failing rounds: for n = 1 index 200 is beyond the table, for n = 2 the slot
    // exists but is empty.
    EXPECT_EQ(nullptr, list.Get(200));
    // The list still works afterwards.
    EXPECT_EQ(200, AddName(&list, "later"));
  }

  CNameList list;
  AddName(&list, "a");
  // Set makes a single allocation, the copy, so a countdown of 1 hits it.
  g_fail_countdown = 1;
  EXPECT_EQ(rc::kListNoMemory, list.Set(0, "b", 2));
  EXPECT_EQ(nullptr, list.Get(0));  // the slot is empty, not half-written
}

}  // namespace
