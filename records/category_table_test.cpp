/*
 * Tests the category table against hand-built category areas and against a database file on disk.
 * Area lays out the bytes without help from the table, so a mistake made alike in loading and
 * storing can't hide itself. Make supplies single categories for the insert and replace calls. A
 * replaced nothrow operator new, driven by g_fail_countdown, lets chosen copies fail; a test that
 * arms it must set it back to 0.
 */
#include "records/category_table.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/result_codes.h"

// Allocation failure on demand: the table copies categories with the
// nothrow form of new. When armed, the n-th call from now fails.
namespace {
// 0 means not armed. The counter returns to 0 by itself when the failure happens, so one arming
// yields one failure.
int g_fail_countdown = 0;
}  // namespace

// Replaces the nothrow form for the whole test program; plain new is not affected.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // With the counter at 2, the first call lowers it to 1 and succeeds; the second lowers it to 0
  // and returns null. At 0 the first test stops the countdown from going negative.
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
  try {
    // Memory comes from plain operator new, so the ordinary delete in the table can free it.
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// A category area (with some application bytes after it) built field by
// field in handheld byte order.
class Area {
 public:
  // The 8 extra bytes stand for application data behind the area. All bytes start as 0, which
  // means no names and no changed bits.
  explicit Area(size_t size = kCategoryAreaSize + 8) : bytes_(size, 0) {}
  // The setters return the area itself so that a test can chain them.
  Area& Changed(uint16_t bits) {
    bytes_[0] = static_cast<uint8_t>(bits >> 8);
    bytes_[1] = static_cast<uint8_t>(bits & 0xFF);
    return *this;
  }
  Area& Name(int index, const std::string& name, uint8_t id) {
    // Index 1 starts at 2 + 16 = 18, and its ID is the byte at 258 + 1 = 259.
    uint8_t* field = &bytes_[kCategoryAreaNames + 16 * index];
    std::memset(field, 0, 16);
    // A name of 16 bytes or more fills the field and leaves no terminator, which the tests for
    // damaged areas rely on.
    std::memcpy(field, name.data(), name.size() < 16 ? name.size() : 16);
    bytes_[kCategoryAreaIds + index] = id;
    return *this;
  }
  Area& LastId(uint8_t id) {
    bytes_[kCategoryAreaLastId] = id;
    return *this;
  }
  uint8_t* data() { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Passing -1 as index or ID gives a category that InsertCategory has to complete.
CPCategory Make(int32_t index, int32_t id, const char* name) {
  CPCategory category;
  category.SetCategoryIndex(index);
  category.SetUniqueId(id);
  (void)category.SetName(name);
  return category;
}

TEST(CategoryTable, LoadReadsNamesIdsAndChangedBits) {
  Area area;
  // 0x0005 has bits 0 and 2 set, so "Unfiled" and "Personal" are changed while the other two are
  // not. Index 3 stays unnamed to leave a gap.
  area.Changed(0x0005)
      .Name(0, "Unfiled", 0)
      .Name(1, "Business", 1)
      .Name(2, "Personal", 2)
      .Name(4, "QuickList", 17);
  CCategoryTable table;
  ASSERT_EQ(rc::kOk, table.LoadFromAppInfo(area.data(), area.size()));
  EXPECT_EQ(4, table.GetCount());
  EXPECT_EQ(1, table.HasChanges());
  ASSERT_NE(nullptr, table.GetAt(0));
  EXPECT_NE(0, table.GetAt(0)->IsChanged());
  EXPECT_EQ(0, table.GetAt(1)->IsChanged());
  EXPECT_NE(0, table.GetAt(2)->IsChanged());
  EXPECT_EQ(0, table.GetAt(4)->IsChanged());
  EXPECT_EQ(17, table.GetAt(4)->GetUniqueId());
  EXPECT_EQ(4, table.GetAt(4)->GetCategoryIndex());
  EXPECT_STREQ("QuickList", table.GetAt(4)->GetNameText());
  EXPECT_EQ(nullptr, table.GetAt(3));
  EXPECT_EQ(nullptr, table.GetAt(16));
  EXPECT_EQ(nullptr, table.GetAt(-1));
  EXPECT_EQ(3, table.FindFreeIndex());

  // Index 0 is never handed out, even when it is free.
  Area no_unfiled;
  no_unfiled.Name(1, "Business", 1).Name(3, "Personal", 3);
  CCategoryTable without_zero(no_unfiled.data(), no_unfiled.size());
  ASSERT_EQ(nullptr, without_zero.GetAt(0));
  EXPECT_EQ(2, without_zero.FindFreeIndex());
  Area only_unfiled_free;
  // Fills 1 to 15 and leaves only slot 0 empty, the case where a table with room still reports no
  // free index.
  for (int i = 1; i < 16; ++i) {
    only_unfiled_free.Name(i, "C" + std::to_string(i), static_cast<uint8_t>(i));
  }
  CCategoryTable full(only_unfiled_free.data(), only_unfiled_free.size());
  EXPECT_EQ(-1, full.FindFreeIndex());

  // No changed bits: the table reads as unchanged.
  Area plain;
  plain.Name(0, "Unfiled", 0);
  CCategoryTable unchanged(plain.data(), plain.size());
  EXPECT_EQ(0, unchanged.HasChanges());
  EXPECT_EQ(0, unchanged.GetAt(0)->IsChanged());
}

TEST(CategoryTable, LoadRejectsShortOrMissingArea) {
  Area area;
  CCategoryTable table;
  // The length 300 would be enough, so the null pointer alone causes this result.
  EXPECT_EQ(rc::kNullArgument, table.LoadFromAppInfo(nullptr, 300));
  // One byte less than the area needs.
  EXPECT_EQ(rc::kCategoryAreaShort, table.LoadFromAppInfo(area.data(), 275));
  EXPECT_EQ(0, table.GetCount());
}

TEST(CategoryTable, LoadStopsAtDuplicateIdKeepingTheFirst) {
  Area area;
  // Index 2 repeats ID 7 and ends the load. "Three" has an unused ID, yet it is not loaded because
  // the loop never reaches it.
  area.Name(0, "Unfiled", 0).Name(1, "One", 7).Name(2, "Two", 7).Name(3, "Three", 8);
  CCategoryTable table(area.data(), area.size());  // keeps what loaded
  EXPECT_EQ(2, table.GetCount());
  ASSERT_NE(nullptr, table.GetAt(1));
  EXPECT_STREQ("One", table.GetAt(1)->GetNameText());
  EXPECT_EQ(nullptr, table.GetAt(2));
  EXPECT_EQ(nullptr, table.GetAt(3));

  // The constructor drops the result of the load, so a second table calls it directly to see the
  // code.
  CCategoryTable again;
  EXPECT_EQ(rc::kCategoryDuplicateId,
            again.LoadFromAppInfo(area.data(), area.size()));
}

// A damaged area whose name field has no terminator: the name is cut to
// 15 bytes, nothing beyond the field is read.
TEST(CategoryTable, LoadCutsUnterminatedName) {
  Area area;
  // The 16 letters run right up to the next field. Reading on past the field would add "Next" to
  // the first name.
  area.Name(0, "ABCDEFGHIJKLMNOP", 0).Name(1, "Next", 1);
  CCategoryTable table(area.data(), area.size());
  ASSERT_EQ(2, table.GetCount());
  EXPECT_STREQ("ABCDEFGHIJKLMNO", table.GetAt(0)->GetNameText());
  EXPECT_STREQ("Next", table.GetAt(1)->GetNameText());
}

TEST(CategoryTable, StoreRoundTripsByteForByte) {
  Area area;
  // "Fifteen bytes!!" is the longest name that fits with its terminator. IDs 200 and 255 need an
  // unsigned byte: read as signed, 255 would be -1 and count as missing.
  area.Name(0, "Unfiled", 0)
      .Name(1, "Business", 1)
      .Name(2, "Personal", 2)
      .Name(7, "Fifteen bytes!!", 200)
      .Name(15, "Last", 255);
  area.bytes()[kCategoryAreaSize] = 0xAB;  // the application's own bytes
  // No changed bits and no last ID were set, so the whole area can be compared, including the
  // fields that are stored as 0.
  std::vector<uint8_t> original = area.bytes();

  CCategoryTable table(area.data(), area.size());
  ASSERT_EQ(5, table.GetCount());
  // The fill value differs from 0 and from the 0xAB of the source, so a byte written or copied
  // behind the area would show.
  std::vector<uint8_t> out(area.size(), 0xEE);
  uint32_t length = static_cast<uint32_t>(out.size());
  ASSERT_EQ(rc::kOk, table.StoreToAppInfo(out.data(), &length));
  EXPECT_EQ(kCategoryAreaSize, length);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + kCategoryAreaSize,
                         out.begin()));
  // Bytes after the area are not touched.
  EXPECT_EQ(0xEE, out[kCategoryAreaSize]);
}

TEST(CategoryTable, StoreWritesChangedBitsAndLastIdAsZero) {
  Area area;
  // The source has nonzero changed bits, last ID and padding, so zeros in the output can't simply
  // have been copied from it.
  area.Changed(0xFFFF).Name(0, "Unfiled", 0).Name(1, "Work", 1).LastId(99);
  area.bytes()[275] = 0x77;
  CCategoryTable table(area.data(), area.size());
  // Whatever the target held before.
  std::vector<uint8_t> out(kCategoryAreaSize, 0xEE);
  uint32_t length = kCategoryAreaSize;
  ASSERT_EQ(rc::kOk, table.StoreToAppInfo(out.data(), &length));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(0, out[1]);
  // Eight bytes: seven letters and the terminator.
  EXPECT_EQ(0, std::memcmp(&out[2], "Unfiled", 8));
  EXPECT_EQ(0, std::memcmp(&out[18], "Work", 5));
  // "Work" and its terminator take 18 to 22, so 23 is the first padding byte and shows that the
  // old 0xEE was cleared.
  EXPECT_EQ(0, out[23]);
  EXPECT_EQ(0, out[258]);
  EXPECT_EQ(1, out[259]);
  EXPECT_EQ(0, out[274]);
  EXPECT_EQ(0, out[275]);
}

TEST(CategoryTable, StoreNeedsTheWholeArea) {
  CCategoryTable table;
  std::vector<uint8_t> out(kCategoryAreaSize, 0xEE);
  // One byte short. The call must report the size it needs and leave the buffer alone.
  uint32_t length = 275;
  EXPECT_EQ(rc::kBufferTooSmall, table.StoreToAppInfo(out.data(), &length));
  EXPECT_EQ(kCategoryAreaSize, length);
  EXPECT_EQ(0xEE, out[0]);
}

TEST(CategoryTable, FullTableHandsOutNoIndex) {
  Area area;
  for (int i = 0; i < 16; ++i) area.Name(i, "C" + std::to_string(i), i);
  CCategoryTable table(area.data(), area.size());
  EXPECT_EQ(16, table.GetCount());
  EXPECT_EQ(-1, table.FindFreeIndex());
  // The ID 50 is unused, so only the lack of a slot can cause the refusal.
  CPCategory extra = Make(-1, 50, "Extra");
  EXPECT_EQ(rc::kCategoryTableFull, table.InsertCategory(&extra));
}

TEST(CategoryTable, InsertCompletesTheCallersCategory) {
  CCategoryTable table;
  CPCategory unfiled = Make(0, 0, "Unfiled");
  ASSERT_EQ(rc::kOk, table.InsertCategory(&unfiled));
  EXPECT_EQ(0, table.HasChanges());  // only AddCategory marks the table

  // The slash makes the file name differ from the name, which shows below that it was filled in on
  // the caller's object.
  CPCategory placed = Make(-1, 9, "Work/Home");
  ASSERT_EQ(rc::kOk, table.AddCategory(&placed));
  EXPECT_EQ(1, placed.GetCategoryIndex());  // index 0 is never handed out
  EXPECT_NE(0, placed.IsChanged());
  EXPECT_EQ(1, table.HasChanges());
  char file_name[256];
  uint32_t size = sizeof(file_name);
  ASSERT_EQ(rc::kOk, placed.GetFileName(file_name, &size));
  EXPECT_STREQ("Work_Home", file_name);
  // The reported size is the length of "Work_Home" without its terminator.
  EXPECT_EQ(9u, size);
  // The table holds a copy.
  EXPECT_NE(&placed, table.GetAt(1));
  EXPECT_EQ(1, table.GetAt(1)->IsSame(placed));

  // No unique ID and none to be had.
  CPCategory nameless_id = Make(-1, -1, "NoId");
  EXPECT_EQ(rc::kCategoryTableFull, table.InsertCategory(&nameless_id));
  EXPECT_EQ(2, table.GetCount());

  // Slot 5 is free, so the ID 9 of "Work/Home" is the only reason for refusal.
  CPCategory duplicate = Make(5, 9, "Again");
  EXPECT_EQ(rc::kCategoryDuplicateId, table.InsertCategory(&duplicate));

  // A taken slot or an index beyond the table is refused, never
  // overwritten or written past.
  CPCategory taken = Make(1, 30, "Taken");
  EXPECT_EQ(rc::kIndexOutOfRange, table.InsertCategory(&taken));
  CPCategory beyond = Make(16, 31, "Beyond");
  EXPECT_EQ(rc::kIndexOutOfRange, table.InsertCategory(&beyond));
  EXPECT_STREQ("Work/Home", table.GetAt(1)->GetNameText());
  EXPECT_EQ(2, table.GetCount());
}

TEST(CategoryTable, FindByNameIgnoresCaseDeleteByNameDoesNot) {
  Area area;
  area.Name(0, "Unfiled", 0).Name(3, "Business", 3);
  CCategoryTable table(area.data(), area.size());
  CPCategory* found = table.FindByName("BUSINESS");
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(3, found->GetCategoryIndex());
  EXPECT_EQ(nullptr, table.FindByName(""));
  EXPECT_EQ(nullptr, table.FindByName(nullptr));
  // The whole name must match; a leading part is not enough.
  EXPECT_EQ(nullptr, table.FindByName("Busines"));

  EXPECT_EQ(rc::kNoSuchCategory, table.DeleteByName("BUSINESS"));
  // A delete that finds nothing leaves the table unchanged.
  EXPECT_EQ(0, table.HasChanges());
  EXPECT_EQ(rc::kEmptyName, table.DeleteByName(""));
  EXPECT_EQ(rc::kOk, table.DeleteByName("Business"));
  EXPECT_EQ(1, table.GetCount());
  EXPECT_EQ(1, table.HasChanges());
}

TEST(CategoryTable, DeleteRenameAndSetAt) {
  Area area;
  area.Name(0, "Unfiled", 0).Name(1, "One", 11).Name(2, "Two", 12);
  CCategoryTable table(area.data(), area.size());

  EXPECT_EQ(rc::kIndexOutOfRange, table.DeleteAt(16));
  EXPECT_EQ(rc::kIndexOutOfRange, table.DeleteAt(5));  // empty slot
  EXPECT_EQ(rc::kNoSuchCategory, table.DeleteById(99));
  EXPECT_EQ(0, table.HasChanges());
  EXPECT_EQ(rc::kOk, table.DeleteById(12));
  EXPECT_EQ(2, table.GetCount());
  EXPECT_EQ(1, table.HasChanges());
  // Cleared after the delete, so the check after the renames shows that RenameAt did not set the
  // flag.
  table.SetHasChanges(0);

  // Slot 2 was emptied by deleting ID 12 above.
  EXPECT_EQ(rc::kCategoryEmptySlot, table.RenameAt(2, "X"));
  EXPECT_EQ(rc::kIndexOutOfRange, table.RenameAt(16, "X"));
  EXPECT_EQ(rc::kOk, table.RenameAt(1, "A name far too long"));
  // The first 15 bytes of the name, ending in the space after "too".
  EXPECT_STREQ("A name far too ", table.GetAt(1)->GetNameText());
  EXPECT_EQ(0, table.HasChanges());
  EXPECT_EQ(0, table.GetAt(1)->IsChanged());

  EXPECT_EQ(rc::kIndexOutOfRange, table.SetAt(16, Make(16, 1, "X")));
  // Slot 1 is in use, so one category leaves and one enters: the count stays at 2. Slot 5 below is
  // empty and raises it to 3.
  EXPECT_EQ(rc::kOk, table.SetAt(1, Make(9, 40, "Replaced")));
  EXPECT_EQ(2, table.GetCount());
  EXPECT_EQ(9, table.GetAt(1)->GetCategoryIndex());  // keeps its own index
  EXPECT_EQ(rc::kOk, table.SetAt(5, Make(5, 41, "New")));
  EXPECT_EQ(3, table.GetCount());

  EXPECT_EQ(rc::kOk, table.DeleteAt(5));
  EXPECT_EQ(2, table.GetCount());
  table.DeleteAll();
  EXPECT_EQ(0, table.GetCount());
  EXPECT_EQ(nullptr, table.GetFirst());
}

TEST(CategoryTable, IterationAndComparison) {
  Area area;
  // The gaps check that iteration skips empty slots, and index 15 that it reaches the last one.
  area.Name(0, "Unfiled", 0).Name(2, "Two", 2).Name(15, "Last", 15);
  CCategoryTable a(area.data(), area.size());
  CCategoryTable b(area.data(), area.size());
  std::vector<int32_t> seen;
  for (CPCategory* c = a.GetFirst(); c != nullptr; c = a.GetNext()) {
    seen.push_back(c->GetCategoryIndex());
  }
  EXPECT_EQ((std::vector<int32_t>{0, 2, 15}), seen);
  // Asking again after the end still gives null; only GetFirst starts over.
  EXPECT_EQ(nullptr, a.GetNext());
  ASSERT_NE(nullptr, a.GetFirst());

  EXPECT_EQ(1, a.IsSameAs(b));
  ASSERT_EQ(rc::kOk, b.RenameAt(2, "two"));  // case counts here
  EXPECT_EQ(0, a.IsSameAs(b));
  // With slot 2 empty in b but filled in a, the tables differ by presence alone.
  ASSERT_EQ(rc::kOk, b.DeleteAt(2));
  EXPECT_EQ(0, a.IsSameAs(b));

  a.MarkAllChanged();
  EXPECT_NE(0, a.GetAt(15)->IsChanged());
  EXPECT_EQ(0x0201, a.WordFromHandheld(0x0102));
  EXPECT_EQ(-1, a.NewUniqueId());
  EXPECT_EQ(a.GetAt(2), a.FindById(2));
  EXPECT_EQ(nullptr, a.FindById(3));
}

TEST(CategoryTable, MakeFileName) {
  CCategoryTable table;
  struct Case {
    const char* name;
    uint32_t size;
    const char* expected;
  };
  // The second case holds all 17 replaced characters; the third shows that spaces, hyphens and
  // parentheses stay.
  const Case cases[] = {
      {"a/b:c", 256, "a_b_c"},
      {"\"*+,./:;<=>?[\\]^|", 256, "_________________"},
      {"Keep - this (ok)", 256, "Keep - this (ok)"},
      {"abcdef", 4, "abc"},  // cut to size - 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[256];
    // The fill contains no zero byte, so the terminator that STREQ finds must come from
    // MakeFileName.
    std::memset(buffer, '#', sizeof(buffer));
    ASSERT_EQ(rc::kOk, table.MakeFileName(c.name, buffer, c.size));
    EXPECT_STREQ(c.expected, buffer);
  }
  char buffer[8];
  EXPECT_EQ(rc::kEmptyName, table.MakeFileName("", buffer, 8));
  EXPECT_EQ(rc::kEmptyName, table.MakeFileName(nullptr, buffer, 8));
  EXPECT_EQ(rc::kNullArgument, table.MakeFileName("a", nullptr, 8));
  EXPECT_EQ(rc::kNullArgument, table.MakeFileName("a", buffer, 0));
}

// The application-information block of a database that palm-pdb wrote.
std::vector<uint8_t> MemoAppInfo() {
  const char* root = std::getenv("VV_SOURCE_DIR");
  std::string path = std::string(root != nullptr ? root : ".") +
                     "/records/testdata/MemoCategories.pdb";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
  // 82 is 78 + 4: the smallest size at which both offsets below can be read.
  if (file.size() < 82) return {};
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(file[at]) << 24 | file[at + 1] << 16 |
           file[at + 2] << 8 | file[at + 3];
  };
  // Header: application block offset at 52; the first record entry's
  // offset at 78 ends the block.
  uint32_t begin = be32(52);
  uint32_t end = be32(78);
  // An empty result stands for a missing, short or inconsistent file; the caller notices it by the
  // block size.
  if (begin == 0 || end <= begin || end > file.size()) return {};
  return std::vector<uint8_t>(file.begin() + begin, file.begin() + end);
}

TEST(CategoryTable, ReadsAndWritesTheAreaPalmPdbWrote) {
  std::vector<uint8_t> block = MemoAppInfo();
  // The 276-byte area and 4 bytes of application data. The check also stops the test when the file
  // could not be read.
  ASSERT_EQ(280u, block.size()) << "records/testdata/MemoCategories.pdb";
  CCategoryTable table(block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(4, table.GetCount());
  EXPECT_EQ(1, table.HasChanges());
  struct Expected {
    int32_t index;
    const char* name;
    int32_t id;
    bool changed;
  };
  // ID 130 lies above 127, so it is right only when the byte is read as unsigned.
  const Expected expected[] = {{0, "Unfiled", 0, false},
                               {1, "Business", 1, false},
                               {2, "Personal", 2, true},
                               {5, "Fifteen chars!!", 130, true}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    CPCategory* category = table.GetAt(e.index);
    ASSERT_NE(nullptr, category);
    EXPECT_STREQ(e.name, category->GetNameText());
    EXPECT_EQ(e.id, category->GetUniqueId());
    EXPECT_EQ(e.changed, category->IsChanged() != 0);
  }

  // Storing into a copy of the block lets the final comparison cover the 4 application bytes too,
  // which must stay as they were.
  std::vector<uint8_t> out = block;
  uint32_t length = static_cast<uint32_t>(out.size());
  ASSERT_EQ(rc::kOk, table.StoreToAppInfo(out.data(), &length));
  EXPECT_EQ(kCategoryAreaSize, length);
  // The same bytes, except the renamed bits and the last unique ID, which
  // are written as 0.
  std::vector<uint8_t> want = block;
  want[0] = want[1] = 0;
  want[kCategoryAreaLastId] = 0;
  EXPECT_EQ(want, out);
}

// Run natively with HOTSYNC_ACP=932.
TEST(CategoryTable, DoubleByteNamesStayWhole) {
  if (platform::ActiveCodePage() != 932) GTEST_SKIP() << "needs code page 932";
  CCategoryTable table;
  // The trail byte 0x5C of the second character is not a backslash.
  char buffer[16];
  // The slash must be replaced while the 0x5C is kept, which works only when the scan steps over
  // whole characters.
  ASSERT_EQ(rc::kOk, table.MakeFileName("a/\x95\x5C", buffer, sizeof(buffer)));
  EXPECT_STREQ("a_\x95\x5C", buffer);
  // Cut to size - 1 = 3 bytes: the double-byte character does not fit.
  ASSERT_EQ(rc::kOk, table.MakeFileName("ab\x82\xA0", buffer, 4));
  EXPECT_STREQ("ab", buffer);

  // A 16-byte name field holding 14 bytes and a double-byte character
  // loads as the 14 bytes.
  Area area;
  // 14 + 2 bytes fill the field. The limit of 15 would cut the last character in half, so all of
  // it is dropped.
  area.Name(0, std::string(14, 'n') + "\x82\xA0", 0);
  CCategoryTable loaded(area.data(), area.size());
  ASSERT_NE(nullptr, loaded.GetAt(0));
  EXPECT_EQ(std::string(14, 'n'), loaded.GetAt(0)->GetNameText());
}

// A copy that cannot be made stops the load with 4354; the categories
// before it stay, and the caller's table is never half-filled at a slot.
TEST(CategoryTable, AllocationFailureStopsTheLoad) {
  Area area;
  area.Name(0, "Unfiled", 0).Name(1, "One", 1).Name(2, "Two", 2);
  // Each category needs one nothrow copy, so call n is the one for slot n - 1. With n = 2,
  // "Unfiled" is stored, "One" fails and the count is 1.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    CCategoryTable table;
    g_fail_countdown = n;
    EXPECT_EQ(rc::kNoMemory, table.LoadFromAppInfo(area.data(), area.size()));
    // Disarmed even if the failure never came, so that it can't hit a later allocation.
    g_fail_countdown = 0;
    EXPECT_EQ(n - 1, table.GetCount());
    EXPECT_EQ(nullptr, table.GetAt(n - 1));
  }
  CCategoryTable table;
  g_fail_countdown = 1;
  // Slot 3 is empty, so after the failed copy the count must still be 0.
  EXPECT_EQ(rc::kNoMemory, table.SetAt(3, Make(3, 3, "Three")));
  g_fail_countdown = 0;
  EXPECT_EQ(0, table.GetCount());
}

}  // namespace
