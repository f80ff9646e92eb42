#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

void PrepareHeapForDatabases() {
#if defined(__GLIBC__)
  // A HotSync holds each database in memory several times over (handheld,
  // desktop file, backup), as tens of thousands of small blocks beside a
  // few large ones (whole files, record arrays). By default glibc maps
  // each large block afresh and unmaps it when freed, and returns the top
  // of the heap early, so every database pays its page faults again.
  // Keep large blocks in the heap and freed memory for the next database.
  constexpr int kLarge = 256 << 20;
  constexpr int kPad = 64 << 20;
  mallopt(M_MMAP_THRESHOLD, kLarge);
  mallopt(M_TRIM_THRESHOLD, kLarge);
  mallopt(M_TOP_PAD, kPad);
  // Grow the heap now by a large block (freed at once, it stays as the
  // heap's top) and ask for huge pages on it: a hint, ignored where
  // transparent huge pages are off, that lets the records fault in by
  // 2 MiB instead of 4 KiB.
  void* block = std::malloc(kPad);
  if (block == nullptr) return;
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t from =
      (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  std::free(block);
  if (end > from) {
    madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
  }
#endif
}

}  // namespace platform
