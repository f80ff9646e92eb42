// The HotSync log (HSLOG20) of the HotSync Manager installation. The conduit
// links against it at load time: LogAddFormattedEntry by name, the other two
// by ordinal (52, 56). The stand-in lives in host/hslog.
#ifndef SUPPORT_HOTSYNC_LOG_H_
#define SUPPORT_HOTSYNC_LOG_H_

#include <cstdint>

#include "platform/exports.h"

#if defined(HSLOG20_BUILD)
#define HSLOG20_API VV_EXPORT
#else
#define HSLOG20_API
#endif

// Activity codes the conduit passes.
namespace activity {
constexpr int32_t kText = -1;
constexpr int32_t kBothModified = 0;
constexpr int32_t kModifiedDeleted = 2;
constexpr int32_t kCategoryLimit = 3;
constexpr int32_t kCategoryDeleted = 4;
constexpr int32_t kCategoryNotMoved = 7;
constexpr int32_t kHandheldReadFailed = 8;
constexpr int32_t kHandheldAddFailed = 9;
constexpr int32_t kHandheldPurgeFailed = 10;
constexpr int32_t kDesktopAddFailed = 13;
constexpr int32_t kDesktopNotSaved = 17;
constexpr int32_t kHandheldFlagsFailed = 18;
constexpr int32_t kStart = 19;
constexpr int32_t kSuccess = 20;
constexpr int32_t kFailed = 21;
constexpr int32_t kWarning = 22;
}  // namespace activity

extern "C" {

// An entry formatted with the placeholder rules of wsprintfA. The switch is
// 1 only in the desktop file manager's report of a failed file open.
HSLOG20_API int32_t VV_CDECL LogAddFormattedEntry(int32_t activity,
                                                  int32_t switch_value,
                                                  const char* format, ...);
// Ordinal 52: a finished line.
HSLOG20_API int32_t VV_CDECL LogAppendText(const char* text, int32_t activity,
                                           int32_t value);
// Ordinal 56: the low 16 bits are zero while the running conduit has not
// yet written anything since its start entries.
HSLOG20_API int32_t VV_CDECL LogQueryState();

}  // extern "C"

#endif  // SUPPORT_HOTSYNC_LOG_H_
