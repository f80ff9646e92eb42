/*
 * Checks the module services against real resources, the test program's own file name and real
 * memory blocks. The attach bookkeeping at the end works on process-wide state, so that test
 * measures changes from the count it finds and undoes its own attaches.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

// The conduit's string table is in every test program (compiled in
// natively, the conduit's resources linked in on Windows).
TEST(Module, LoadsStringResources) {
  // The % sequences belong to the stored texts; loading copies them and formats nothing.
  const struct {
    uint32_t id;
    const char* text;
  } kCases[] = {
      {1, "VavavadEdadure"},
      {3364, " -- Could not save the local database. Error Code %s"},
      {3371, "DB Name %1s, Creator ID %2s, Type %3u, Flags %4d, Version %5d"},
      {3380, "Record Index %u"},
      {8004, "%s's Current Settings:"},
      {8009, "HotSync Action for Generic Conduit"},
  };
  for (const auto& c : kCases) {
    char buffer[512];
    int n = LoadResourceString(ThisModule(), c.id, buffer, sizeof buffer);
    EXPECT_EQ(static_cast<int>(std::strlen(c.text)), n) << c.id;
    EXPECT_STREQ(c.text, buffer) << c.id;
  }
}

TEST(Module, StringResourceLimitsAndAbsentIds) {
  char buffer[8];
  // Filling with 'Z' first shows that the terminator was written by the call and was not there by
  // chance.
  std::memset(buffer, 'Z', sizeof buffer);
  // A buffer of 8 takes 7 characters and the terminator, and the result counts the 7 copied, not
  // the full length of the text.
  EXPECT_EQ(7, LoadResourceString(ThisModule(), 1, buffer, sizeof buffer));
  EXPECT_STREQ("Vavavad", buffer);
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(0, LoadResourceString(ThisModule(), 2, buffer, sizeof buffer));
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ(0, LoadResourceString(ThisModule(), 3317, buffer, sizeof buffer));
}

TEST(Module, FileNameOfTheModule) {
  std::string path;
  ASSERT_TRUE(ModuleFileName(ThisModule(), &path));
  // Only part of the path is compared, as its directory and suffix depend on the build.
  EXPECT_NE(std::string::npos, path.find("platform_module_test")) << path;
}

TEST(Module, MovableBlocksAreZeroFilledAndKeepContentOnResize) {
  MemoryBlock block = BlockAlloc(16);
  ASSERT_NE(nullptr, block);
  unsigned char* p = static_cast<unsigned char*>(BlockLock(block));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, p[i]);
  std::memcpy(p, "0123456789abcdef", 16);
  BlockUnlock(block);
  // From here on only the returned handle is used, and it is locked again, because a resize may
  // move the block.
  MemoryBlock bigger = BlockResize(block, 4096);
  ASSERT_NE(nullptr, bigger);
  p = static_cast<unsigned char*>(BlockLock(bigger));
  EXPECT_EQ(0, std::memcmp(p, "0123456789abcdef", 16));
  // What a resize adds is zero-filled too.
  size_t nonzero = 0;
  for (int i = 16; i < 4096; ++i) nonzero += p[i] != 0;
  EXPECT_EQ(0u, nonzero);
  BlockUnlock(bigger);
  MemoryBlock smaller = BlockResize(bigger, 4);
  ASSERT_NE(nullptr, smaller);
  p = static_cast<unsigned char*>(BlockLock(smaller));
  EXPECT_EQ(0, std::memcmp(p, "0123", 4));
  BlockUnlock(smaller);
  BlockFree(smaller);
  EXPECT_EQ(nullptr, BlockLock(nullptr));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The entry point records the handle of the first attach only.
TEST(ModuleState, FirstAttachRecordsTheHandle) {
  // The count may already be above 0 if an entry point ran at load. The recorded handle is then
  // not ours to predict, so the checks on it are skipped.
  int32_t before = ModuleAttachCount();
  int token_a = 0, token_b = 0;
  if (before == 0) {
    EXPECT_EQ(ThisModule(), AttachedModule());
  }
  // The addresses of the two locals serve merely as distinct non-null handles.
  RecordModuleAttach(&token_a);
  RecordModuleAttach(&token_b);
  EXPECT_EQ(before + 2, ModuleAttachCount());
  if (before == 0) {
    EXPECT_EQ(static_cast<ModuleHandle>(&token_a), AttachedModule());
  }
  RecordModuleDetach();
  RecordModuleDetach();
  EXPECT_EQ(before, ModuleAttachCount());
}

}  // namespace
}  // namespace platform
