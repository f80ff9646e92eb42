/*
 * Checks the category's size rules and flag handling through its public methods alone. The text
 * tests walk each getter and setter along its boundaries: empty, too small, exact fit, ample and
 * cut. The last two tests cover what a copy carries over, which fields decide sameness, and the
 * cut at a double-byte character, which depends on the active code page.
 */
#include "records/p_category.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/result_codes.h"

namespace {

// The cases sit on both sides of the limit: 15 bytes are kept whole with kOk, 16 lose their last
// byte and give kTooLong.
TEST(PCategory, SetNameCutsAt15Bytes) {
  struct Case {
    const char* name;
    int32_t result;
    const char* kept;
  };
  const Case cases[] = {
      {"Business", rc::kOk, "Business"},
      {"Exactly15Bytes!", rc::kOk, "Exactly15Bytes!"},
      {"Sixteen bytes!!!", rc::kTooLong, "Sixteen bytes!!"},
      {"Twenty bytes of name", rc::kTooLong, "Twenty bytes of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPCategory category;
    EXPECT_EQ(c.result, category.SetName(c.name));
    EXPECT_STREQ(c.kept, category.GetNameText());
  }
  CPCategory category;
  ASSERT_EQ(rc::kOk, category.SetName("Old"));
  // A null name is accepted and erases "Old", because the field is zeroed before the text is
  // looked at.
  EXPECT_EQ(rc::kOk, category.SetName(nullptr));
  EXPECT_EQ(nullptr, category.GetNameText());
}

TEST(PCategory, GetNameSizes) {
  CPCategory category;
  char buffer[16];
  uint32_t size = sizeof(buffer);
  // The filler is nonzero so that a zero found later must have been written by GetName.
  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(rc::kOk, category.GetName(buffer, &size));  // empty name
  EXPECT_EQ(16u, size);
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ(rc::kNullBuffer, category.GetName(nullptr, &size));
  EXPECT_EQ(rc::kNullBuffer, category.GetName(buffer, nullptr));

  ASSERT_EQ(rc::kOk, category.SetName("Personal"));
  // The refused call turns 4 into 8, the bare length. Retrying with just that size succeeds but
  // leaves the text unterminated, as the next step shows.
  size = 4;
  EXPECT_EQ(rc::kBufferTooSmall, category.GetName(buffer, &size));
  EXPECT_EQ(8u, size);
  size = 8;  // exactly the length: no room for a terminator
  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(rc::kOk, category.GetName(buffer, &size));
  EXPECT_EQ(0, std::memcmp(buffer, "Personal", 8));
  EXPECT_EQ('#', buffer[8]);
  size = 16;
  EXPECT_EQ(rc::kOk, category.GetName(buffer, &size));
  EXPECT_STREQ("Personal", buffer);
  EXPECT_EQ(8u, size);
}

TEST(PCategory, GetFileNameSizes) {
  CPCategory category;
  char buffer[8];
  uint32_t size = sizeof(buffer);
  EXPECT_EQ(rc::kOk, category.GetFileName(buffer, &size));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(0, buffer[0]);
  ASSERT_EQ(rc::kOk, category.SetFileName("Work_Home"));
  size = 9;  // length 9 wants 10
  EXPECT_EQ(rc::kBufferTooSmall, category.GetFileName(buffer, &size));
  EXPECT_EQ(10u, size);
  char big[16];
  size = sizeof(big);
  EXPECT_EQ(rc::kOk, category.GetFileName(big, &size));
  EXPECT_STREQ("Work_Home", big);
  EXPECT_EQ(9u, size);

  // 300 bytes are cut to 255, the field size less its terminator. The result stays kOk, whereas
  // SetName reports a cut.
  std::string long_name(300, 'f');
  EXPECT_EQ(rc::kOk, category.SetFileName(long_name.c_str()));
  char huge[300];
  size = sizeof(huge);
  EXPECT_EQ(rc::kOk, category.GetFileName(huge, &size));
  EXPECT_EQ(255u, size);
}

TEST(PCategory, FlagsCopiesAndSameness) {
  CPCategory category;
  EXPECT_EQ(-1, category.GetCategoryIndex());
  EXPECT_EQ(-1, category.GetUniqueId());
  category.SetCategoryIndex(3);
  category.SetUniqueId(12);
  ASSERT_EQ(rc::kOk, category.SetName("Travel"));
  ASSERT_EQ(rc::kOk, category.SetFileName("Travel"));
  category.SetChanged(1);
  EXPECT_EQ(kCategoryChanged, category.IsChanged());
  // 0x13 is the changed bit 0x10 plus 0x03. Clearing the changed bit must leave the other two
  // alone.
  category.SetCategoryFlags(0x13);
  category.SetChanged(0);
  EXPECT_EQ(0x03, category.GetCategoryFlags());

  CPCategory copy(category);
  EXPECT_EQ(1, copy.IsSame(category));
  EXPECT_EQ(0x03, copy.GetCategoryFlags());
  char buffer[16];
  uint32_t size = sizeof(buffer);
  ASSERT_EQ(rc::kOk, copy.GetFileName(buffer, &size));
  EXPECT_STREQ("Travel", buffer);

  // Only the case of one letter differs, which is enough to make the names unequal.
  ASSERT_EQ(rc::kOk, copy.SetName("travel"));
  EXPECT_EQ(0, copy.IsSame(category));
  // Copying back first restores equality, so the following check fails on the unique ID alone; the
  // index gets the same treatment below.
  copy = category;
  copy.SetUniqueId(13);
  EXPECT_EQ(0, copy.IsSame(category));
  copy = category;
  copy.SetCategoryIndex(4);
  EXPECT_EQ(0, copy.IsSame(category));
}

}  // namespace

namespace {

// Run natively with HOTSYNC_ACP=932.
TEST(PCategory, DoubleByteNameIsNeverSplit) {
  // The bytes 82 A0 form one character only under a double-byte code page such as 932; elsewhere
  // the expected cut would differ.
  if (platform::ActiveCodePage() != 932) GTEST_SKIP() << "needs code page 932";
  // 14 single bytes and a double-byte character: 16 bytes.
  std::string name = std::string(14, 'n') + "\x82\xA0";
  CPCategory category;
  // One byte is still free after the 14 single ones, but it would hold only the lead byte, so the
  // cut comes at 14.
  EXPECT_EQ(rc::kTooLong, category.SetName(name.c_str()));
  EXPECT_EQ(std::string(14, 'n'), category.GetNameText());
  // 13 and one double-byte character fit in 15.
  std::string fits = std::string(13, 'n') + "\x82\xA0";
  EXPECT_EQ(rc::kOk, category.SetName(fits.c_str()));
  EXPECT_EQ(fits, category.GetNameText());
}

}  // namespace
