#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {
namespace {

TEST(Heap, LargeBlocksComeFromTheHeapAndMemoryStaysUsable) {
  PrepareHeapForDatabases();
#if defined(__GLIBC__)
  const size_t mapped_before = mallinfo2().hblks;
#endif
  // Blocks the size of a whole database file or record array, which the
  // allocator would otherwise map one by one.
  std::vector<void*> blocks;
  for (size_t size : {size_t{1} << 20, size_t{5} << 20, size_t{16} << 20}) {
    void* block = std::malloc(size);
    ASSERT_NE(nullptr, block);
    std::memset(block, 0x5A, size);
    blocks.push_back(block);
  }
#if defined(__GLIBC__)
  EXPECT_EQ(mapped_before, mallinfo2().hblks);
#endif
  for (void* block : blocks) std::free(block);
  // Many small records after the large blocks went.
  std::vector<char*> records;
  for (int i = 0; i < 100000; ++i) {
    records.push_back(static_cast<char*>(std::malloc(80)));
    ASSERT_NE(nullptr, records.back());
    records.back()[79] = static_cast<char>(i);
  }
  for (int i = 0; i < 100000; ++i) {
    EXPECT_EQ(static_cast<char>(i), records[i][79]);
    std::free(records[i]);
  }
}

}  // namespace
}  // namespace platform
