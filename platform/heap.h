// Heap settings for a process that holds whole databases in memory.
#ifndef PLATFORM_HEAP_H_
#define PLATFORM_HEAP_H_

namespace platform {

// Called once at the start of a program, before it allocates much: tunes
// the allocator for many small records and a few large buffers that come
// and go with each database (natively only; elsewhere it does nothing).
void PrepareHeapForDatabases();

}  // namespace platform

#endif  // PLATFORM_HEAP_H_
