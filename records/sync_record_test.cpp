/*
 * Checks the record class through its public calls alone, against raw records and buffers built on
 * the stack. Two helpers supply the inputs: one makes a record holding given bytes, the other a
 * raw record with fixed identity fields and the caller's buffer. The tests follow data from raw
 * form into a record, through copies, moves and comparison, and out again, checking result codes
 * together with what a refused call leaves behind. Allocation failures are forced through a shared
 * countdown, which the test using it sets back to zero before its last copy.
 */
#include "records/sync_record.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/result_codes.h"

#include "tests/testing/failing_new.h"

namespace {

using vvtest::g_fail_countdown;

// The check is an EXPECT because the fatal ASSERT macros return without a value and so don't
// compile in a function that returns a record.
CSyncRecord WithData(const std::string& bytes) {
  CSyncRecord record;
  EXPECT_EQ(rc::kOk,
            record.SetData(static_cast<uint32_t>(bytes.size()),
                           reinterpret_cast<const uint8_t*>(bytes.data())));
  return record;
}

// The raw record only borrows data: it is the source for FromRaw and the destination for ToRaw, so
// the buffer must outlive the call. Index 0xFFFE and category -2 are the same 16 bits, which lets
// a test tell an unsigned read from a signed one. Clearing the struct first gives the handle byte
// a known value too.
RawRecord MakeRaw(uint8_t attributes, uint8_t* data, uint32_t size) {
  RawRecord raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.record_id = 0x00ABCDEF;
  raw.index = 0xFFFE;
  raw.attributes = attributes;
  raw.category = -2;
  raw.data_size = size;
  raw.capacity = static_cast<uint16_t>(size);
  raw.data = data;
  return raw;
}

TEST(SyncRecord, DefaultsAndSyncState) {
  CSyncRecord record;
  EXPECT_EQ(0xFFFFFFFFu, record.GetId());
  EXPECT_EQ(-1, record.GetIndex());
  EXPECT_EQ(-1, record.GetPosition());
  EXPECT_EQ(nullptr, record.GetDataPointer());
  EXPECT_EQ(kRecUnchangedState, record.GetSyncState());
  EXPECT_TRUE(record.IsUnchanged());
  record.SetDeleted(1);
  record.SetModified(1);
  // Deleted (1) and modified (4) combine to 5; the unchanged value 0x20 appears only while no flag
  // is set.
  EXPECT_EQ(5, record.GetSyncState());
  EXPECT_FALSE(record.IsUnchanged());
  EXPECT_EQ(1, record.HasStatus());
  record.SetDeleted(0);
  EXPECT_EQ(kRecModified, record.GetStatusFlags());
  record.SetWorkMark(1);
  // A second marker beside the work mark (bit 1) shows that ResetStatus clears the whole marker
  // field along with the flags. A mask of -1 tests every bit, so 0 means no marker is left.
  record.AddMarkers(0x100);
  EXPECT_EQ(1, record.HasWorkMark());
  record.ResetStatus();
  EXPECT_EQ(0, record.GetStatusFlags());
  EXPECT_EQ(0, record.TestMarkers(-1));
}

TEST(SyncRecord, RawAttributesRoundTrip) {
  struct Case {
    uint8_t in;
    int32_t flags;
    int32_t is_private;
    uint8_t back;
  };
  // The raw bits and the status flags are numbered differently: 0x80 is deleted (1), 0x40 modified
  // (4), 0x08 archived (2), and 0x10 goes to the private field. So 0xD8 gives flags 1 + 4 + 2 = 7
  // with private set, and 0xFF comes back as 0xD8 because 0x20 and the low three bits are dropped.
  const Case cases[] = {
      {0xD8, 7, 1, 0xD8},
      {0x20, 0, 0, 0x00},   // busy bit: not ours
      {0x07, 0, 0, 0x00},   // low bits: not ours
      {0xFF, 7, 1, 0xD8},
      {0x10, 0, 1, 0x10},
      {0x80, kRecDeleted, 0, 0x80},
      {0x40, kRecModified, 0, 0x40},
      {0x08, kRecArchived, 0, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    uint8_t bytes[3] = {1, 2, 3};
    RawRecord raw = MakeRaw(c.in, bytes, 3);
    CSyncRecord record(raw);
    EXPECT_EQ(c.flags, record.GetStatusFlags());
    EXPECT_EQ(c.is_private, record.IsPrivate());
    EXPECT_EQ(0x00ABCDEFu, record.GetId());
    EXPECT_EQ(0xFFFE, record.GetIndex());  // unsigned 16-bit
    EXPECT_EQ(-2, record.GetCategory());   // signed 16-bit
    ASSERT_EQ(3u, record.GetDataSize());
    EXPECT_NE(bytes, record.GetDataPointer());  // a copy of its own

    uint8_t out[8] = {};
    // Starting from 0x55 shows that ToRaw replaces the attribute byte instead of adding to it: a
    // leftover 0x10, 0x04 or 0x01 would spoil the comparison below.
    RawRecord back = MakeRaw(0x55, out, 8);
    back.capacity = 8;
    ASSERT_EQ(rc::kOk, record.ToRaw(&back));
    // The unary plus turns the field into a plain value, so the macro binds no reference to the
    // struct member and a failing byte prints as a number, not as a character.
    EXPECT_EQ(c.back, +back.attributes);
    EXPECT_EQ(3u, +back.data_size);
    EXPECT_EQ(0, std::memcmp(out, bytes, 3));
  }
}

TEST(SyncRecord, PendingNeverReachesTheHandheld) {
  CSyncRecord record;
  record.SetPending(1);
  record.SetModified(1);
  // With no data to copy, a null buffer of capacity 0 is accepted. The flags are 8 + 4 here, and
  // only the modified one shows up, as 0x40.
  RawRecord raw = MakeRaw(0, nullptr, 0);
  ASSERT_EQ(rc::kOk, record.ToRaw(&raw));
  EXPECT_EQ(0x40, +raw.attributes);
  EXPECT_EQ(0u, +raw.data_size);
}

TEST(SyncRecord, ToRawUsesPositionAndChecksCapacity) {
  std::vector<uint8_t> data(101, 0x5A);
  CSyncRecord record;
  ASSERT_EQ(rc::kOk, record.SetData(101, data.data()));
  record.SetId(77);
  record.SetIndex(3);
  // A position other than -1 takes the place of index 3 in the raw record. Both this value and the
  // category exceed 16 bits, so only their low halves arrive: 0x2345 and 5.
  record.SetPosition(0x12345);
  record.SetCategory(0x10005);
  std::vector<uint8_t> out(100, 0);
  RawRecord raw = MakeRaw(0, out.data(), 0);
  // One byte short of the 101 data bytes. The refusal must come before any byte is copied, which
  // the zero-filled output shows, since the data is all 0x5A.
  raw.capacity = 100;
  EXPECT_EQ(rc::kBufferTooSmall, record.ToRaw(&raw));
  EXPECT_EQ(77u, +raw.record_id);       // identity written before the check
  EXPECT_EQ(0x2345, +raw.index);        // the position, truncated
  EXPECT_EQ(5, +raw.category);          // truncated to 16 bits
  EXPECT_EQ(0u, +raw.data_size);
  EXPECT_EQ(0, out[0]);
}

TEST(SyncRecord, ToRawSharedPointsAtOwnBuffer) {
  CSyncRecord record = WithData("abcd");
  record.SetId(9);
  record.SetIndex(4);
  record.SetDeleted(1);
  RawRecord raw = MakeRaw(0x33, nullptr, 0);
  ASSERT_EQ(rc::kOk, record.ToRawShared(7, &raw));
  EXPECT_EQ(7, +raw.db_handle);
  EXPECT_EQ(record.GetDataPointer(), +raw.data);
  EXPECT_EQ(4u, +raw.data_size);
  EXPECT_EQ(4, +raw.capacity);
  EXPECT_EQ(4, +raw.index);
  EXPECT_EQ(0x33, +raw.attributes);  // not the record's business here

  // raw is reused on purpose: it still holds size and capacity 4 from the call above, so an empty
  // record has to write its zeros over them.
  CSyncRecord empty;
  ASSERT_EQ(rc::kOk, empty.ToRawShared(1, &raw));
  EXPECT_EQ(0u, +raw.data_size);
  EXPECT_EQ(0, +raw.capacity);
}

TEST(SyncRecord, FromRawKeepsPositionAndRejectsMissingBytes) {
  CSyncRecord record;
  record.SetPosition(12);
  // Markers belong to the record's earlier contents, so FromRaw clears them, while the position
  // survives.
  record.AddMarkers(3);
  uint8_t bytes[2] = {9, 8};
  ASSERT_EQ(rc::kOk, record.FromRaw(MakeRaw(0, bytes, 2)));
  EXPECT_EQ(12, record.GetPosition());
  EXPECT_EQ(0, record.TestMarkers(-1));

  // A size with no bytes behind it must not be read.
  EXPECT_EQ(rc::kNullBuffer, record.FromRaw(MakeRaw(0, nullptr, 5)));
  EXPECT_EQ(0u, record.GetDataSize());
  EXPECT_EQ(nullptr, record.GetDataPointer());
}

TEST(SyncRecord, CompareContentOrder) {
  struct Case {
    const char* a;
    int32_t cat_a, priv_a;
    const char* b;
    int32_t cat_b, priv_b;
    int32_t expected;
  };
  // Each row that expects a difference also differs in every later criterion, so a comparison made
  // in another order would return another number.
  const Case cases[] = {
      {"abc", 1, 0, "abc", 1, 0, 0},
      {"abc", 1, 0, "abcd", 2, 1, 1},  // size first, whatever else differs
      {"abc", 1, 0, "abd", 2, 1, 2},   // then the bytes
      {"abc", 1, 0, "abc", 2, 1, 3},   // then the category
      {"abc", 1, 0, "abc", 1, 1, 4},   // then the private flag
      {"", 0, 0, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    CSyncRecord a = WithData(c.a);
    a.SetCategory(c.cat_a);
    a.SetPrivate(c.priv_a);
    CSyncRecord b = WithData(c.b);
    b.SetCategory(c.cat_b);
    b.SetPrivate(c.priv_b);
    // Identity and status are not content.
    b.SetId(1234);
    b.SetIndex(99);
    b.SetStatusFlags(kRecDeleted | kRecModified);
    b.AddMarkers(1);
    EXPECT_EQ(c.expected, a.CompareContent(b));
  }
}

TEST(SyncRecord, GetDataSizes) {
  CSyncRecord record = WithData(std::string(20, 'x'));
  uint8_t buffer[32] = {};
  // size goes in as the buffer's capacity and comes out as the data size: 10 becomes 20 on
  // refusal, with the buffer untouched, and 32 becomes 20 on success.
  uint32_t size = 10;
  EXPECT_EQ(rc::kBufferTooSmall, record.GetData(buffer, &size));
  EXPECT_EQ(20u, size);
  EXPECT_EQ(0, buffer[0]);
  size = 32;
  EXPECT_EQ(rc::kOk, record.GetData(buffer, &size));
  EXPECT_EQ(20u, size);
  EXPECT_EQ('x', buffer[19]);
  EXPECT_EQ(rc::kNullBuffer, record.GetData(nullptr, &size));

  CSyncRecord empty;
  // A nonzero first byte makes the terminator written for an empty record visible.
  buffer[0] = 'q';
  size = 32;
  EXPECT_EQ(rc::kOk, empty.GetData(buffer, &size));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(0, buffer[0]);

  // Size 0 frees the data.
  EXPECT_EQ(rc::kOk, record.SetData(0, nullptr));
  EXPECT_EQ(nullptr, record.GetDataPointer());
  EXPECT_EQ(0u, record.GetDataSize());
}

TEST(SyncRecord, CopiesOwnTheirData) {
  CSyncRecord original = WithData("hello");
  original.SetId(5);
  original.SetIndex(6);
  original.SetCategory(7);
  original.SetStatusFlags(kRecArchived);
  original.SetPrivate(1);
  original.AddMarkers(0x11);
  original.SetPosition(8);

  CSyncRecord copy(original);
  EXPECT_FALSE(copy.copy_failed());
  EXPECT_NE(original.GetDataPointer(), copy.GetDataPointer());
  EXPECT_EQ(0, copy.CompareContent(original));
  EXPECT_EQ(5u, copy.GetId());
  EXPECT_EQ(6, copy.GetIndex());
  EXPECT_EQ(kRecArchived, copy.GetStatusFlags());
  EXPECT_EQ(0x11, copy.TestMarkers(-1));
  EXPECT_EQ(8, copy.GetPosition());

  CSyncRecord assigned = WithData("other bytes");
  assigned = original;
  EXPECT_EQ(0, assigned.CompareContent(original));
  assigned = assigned;  // self-assignment keeps the data
  EXPECT_EQ(0, assigned.CompareContent(original));

  // Resetting the source after the copies were made shows that the copy's bytes don't depend on
  // the source's buffer.
  original.ResetRecord();
  EXPECT_EQ(0xFFFFFFFFu, original.GetId());
  EXPECT_EQ(0u, original.GetDataSize());
  EXPECT_EQ(0, std::memcmp(copy.GetDataPointer(), "hello", 5));
}

// Data kept in lent storage: the record reads and rewrites it in place
// while new data fits, moves to a buffer of its own when it does not, and
// never frees the storage (a stack array here: freeing it would crash or
// show under the sanitizers). Copies own their data; a move takes the
// storage along.
TEST(SyncRecord, LentStorageIsUsedButNeverFreed) {
  uint8_t storage[8] = {};
  {
    CSyncRecord record;
    record.SetDataIn(storage, 5, reinterpret_cast<const uint8_t*>("hello"));
    EXPECT_EQ(storage, record.GetDataPointer());
    EXPECT_EQ(5u, record.GetDataSize());
    EXPECT_EQ(0, std::memcmp(storage, "hello", 5));

    CSyncRecord copy(record);
    EXPECT_NE(storage, copy.GetDataPointer());
    EXPECT_EQ(0, copy.CompareContent(record));

    // Four bytes fit in the five that were lent, so the pointer stays the same. The nine bytes set
    // further down exceed even the whole array and force a separate buffer.
    ASSERT_EQ(0, record.SetData(4, reinterpret_cast<const uint8_t*>("abcd")));
    EXPECT_EQ(storage, record.GetDataPointer());  // fits: rewritten in place
    EXPECT_EQ(0, std::memcmp(storage, "abcd", 4));

    CSyncRecord moved(std::move(record));
    EXPECT_EQ(storage, moved.GetDataPointer());
    // The source must let go of the pointer, or two records would use the same storage.
    EXPECT_EQ(nullptr, record.GetDataPointer());

    ASSERT_EQ(0, moved.SetData(9, reinterpret_cast<const uint8_t*>("too large")));
    EXPECT_NE(storage, moved.GetDataPointer());
    EXPECT_EQ(0, std::memcmp(moved.GetDataPointer(), "too large", 9));
    EXPECT_EQ(0, std::memcmp(storage, "abcd", 4));  // left as it was

    // Lending the array again is allowed here because moved has switched to its own buffer;
    // storage may serve only one record at a time.
    CSyncRecord again;
    again.SetDataIn(storage, 3, reinterpret_cast<const uint8_t*>("xyz"));
    again.ResetRecord();
    EXPECT_EQ(nullptr, again.GetDataPointer());
    again.SetDataIn(storage, 2, reinterpret_cast<const uint8_t*>("pq"));
  }  // `again` ends with lent storage: not freed
  // The z remains from "xyz": the later "pq" rewrote two bytes, and neither the reset nor the
  // destructor touched the rest. The check sits outside the block so that it runs after the
  // destructors.
  EXPECT_EQ(0, std::memcmp(storage, "pqz", 3));
}

// A record whose data could not be copied must say so, so that nobody
// saves an empty record over the real one.
TEST(SyncRecord, AllocationFailureWhileCopyingIsReported) {
  CSyncRecord original = WithData("precious");
  original.SetId(42);

  // The old data is shorter than the eight bytes to be copied, so its buffer can't be reused and
  // CopyFrom has to allocate. After that failure target holds nothing, so the FromRaw and SetData
  // calls below must allocate as well.
  CSyncRecord target = WithData("old");
  // A countdown of 1 makes the next allocation fail; it is set again before each failure the test
  // expects.
  g_fail_countdown = 1;
  EXPECT_EQ(rc::kNoMemory, target.CopyFrom(original));
  EXPECT_EQ(0u, target.GetDataSize());
  EXPECT_EQ(nullptr, target.GetDataPointer());

  uint8_t bytes[4] = {1, 2, 3, 4};
  g_fail_countdown = 1;
  EXPECT_EQ(rc::kNoMemory, target.FromRaw(MakeRaw(0, bytes, 4)));
  EXPECT_EQ(0u, target.GetDataSize());

  g_fail_countdown = 1;
  EXPECT_EQ(rc::kNoMemory, target.SetData(4, bytes));
  EXPECT_EQ(0u, target.GetDataSize());

  g_fail_countdown = 1;
  // A constructor has no result code, so copy_failed is the only sign that separates this record
  // from a copy of an empty one.
  CSyncRecord copy(original);
  EXPECT_TRUE(copy.copy_failed());
  EXPECT_EQ(0u, copy.GetDataSize());

  g_fail_countdown = 1;
  CSyncRecord from_raw(MakeRaw(0, bytes, 4));
  EXPECT_TRUE(from_raw.copy_failed());

  g_fail_countdown = 0;
  CSyncRecord fine(original);
  EXPECT_FALSE(fine.copy_failed());
  EXPECT_EQ(8u, fine.GetDataSize());
  // The source is never harmed by a failed copy.
  EXPECT_EQ(0, std::memcmp(original.GetDataPointer(), "precious", 8));
}

TEST(SyncRecord, DescribeTexts) {
  struct Case {
    uint32_t id;
    int32_t index;
    const char* expected;
  };
  // ID 0xFFFFFFFF means no ID is known, and the index is then used if it isn't -1. With neither
  // known the text falls back to the ID, printed as 4294967295. Zero counts as a real ID.
  const Case cases[] = {
      {0x1234, 7, "Record ID 4660"},
      {0xFFFFFFFFu, 7, "Record Index 7"},
      {0xFFFFFFFFu, -1, "Record ID 4294967295"},
      {0, -1, "Record ID 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CSyncRecord record;
    record.SetId(c.id);
    record.SetIndex(c.index);
    char buffer[256];
    uint32_t size = sizeof(buffer);
    int32_t n = record.Describe(buffer, &size);
    EXPECT_EQ(std::string(c.expected), buffer);
    EXPECT_EQ(static_cast<int32_t>(std::strlen(c.expected)), n);
  }
}

TEST(SyncRecord, DescribeWantsTextLengthPlusTen) {
  CSyncRecord record;
  record.SetId(4294967295u);
  // "Record ID %u" has 12 characters: 22 bytes are needed.
  char buffer[64];
  std::memset(buffer, '#', sizeof(buffer));
  // The finished text has 20 characters, so 21 bytes would hold it with its terminator. It is
  // refused all the same, because the requirement comes from the length of the unformatted text
  // and not from the actual number.
  uint32_t size = 21;
  EXPECT_EQ(rc::kBufferTooSmall, record.Describe(buffer, &size));
  EXPECT_EQ(22u, size);
  EXPECT_EQ('#', buffer[0]);
  size = 22;
  EXPECT_EQ(20, record.Describe(buffer, &size));
  EXPECT_STREQ("Record ID 4294967295", buffer);
  EXPECT_EQ('#', buffer[22]);  // nothing past the caller's size
}

}  // namespace
