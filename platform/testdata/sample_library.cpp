// A library for the loader tests: one export by name.
#include <cstdint>

#include "platform/exports.h"

extern "C" VV_EXPORT int32_t VV_CDECL VvSampleAnswer() { return 42; }
