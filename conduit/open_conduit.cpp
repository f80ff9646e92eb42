// OpenConduit: the HotSync Manager's call for one HotSync operation.
#include <cstdint>
#include <new>

#include "conduit/host_records.h"
#include "platform/exports.h"
#include "product/dudozod_sync_driver.h"

// The host's progress callback; only its presence is checked.
using ProgressCallback = void(VV_CDECL*)(const char* text);

extern "C" VV_EXPORT int32_t VV_CDECL OpenConduit(ProgressCallback progress,
                                                  SyncSession* session) {
  if (progress == nullptr) return -1;
  CDudozodSyncDriver* driver =
      new (std::nothrow) CDudozodSyncDriver(session, kProductOptionFlags);
  if (driver == nullptr) return -1;
  const int32_t result = driver->Run();
  delete driver;
  return result;
}
