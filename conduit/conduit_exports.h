// The conduit's answers to the HotSync Manager's questions: its name, its
// version and its information by kind. Exported by name, C calling
// convention, undecorated.
#ifndef CONDUIT_CONDUIT_EXPORTS_H_
#define CONDUIT_CONDUIT_EXPORTS_H_

#include <cstdint>

#include "platform/exports.h"

extern "C" {

// Loads string resource 1 (the conduit name) into buffer with the low 16
// bits of capacity as its limit: 0 when a non-empty text was loaded, else -1.
VV_EXPORT int32_t VV_CDECL GetConduitName(char* buffer, uint32_t capacity);
// Always 258 (0x00000102).
VV_EXPORT uint32_t VV_CDECL GetConduitVersion();
// Kind 0: the conduit name for a ConduitNameRequest; kinds 1 and 2: a 32-bit
// value. Returns 0 or one of the rc::kInfo codes.
VV_EXPORT int32_t VV_CDECL GetConduitInfo(int32_t kind, void* request,
                                          void* buffer, uint32_t* size);

}  // extern "C"

#endif  // CONDUIT_CONDUIT_EXPORTS_H_
