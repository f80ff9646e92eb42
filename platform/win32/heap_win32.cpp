#include "platform/heap.h"

namespace platform {

// The Windows heap needs no tuning for this.
void PrepareHeapForDatabases() {}

}  // namespace platform
