/*
 * Answers the host's questions about the conduit: its name, its version and its information by
 * kind. Both ways to the name end in LoadName, which reads the string resource of the attached
 * module. GetConduitInfo reports the first failed check by its own code, testing the pointers
 * before the kind. No state is kept between calls, so they may come in any order.
 */
#include "conduit/conduit_exports.h"

#include <climits>
#include <cstring>

#include "conduit/host_records.h"
#include "platform/module.h"
#include "support/result_codes.h"

namespace {

constexpr uint32_t kConduitNameId = 1;
constexpr uint32_t kConduitVersion = 0x00000102;
constexpr uint32_t kNameRequestVersion = 1;
constexpr uint32_t kNameRequestSize = 80;

int LoadName(char* buffer, uint32_t capacity) {
  // The loader takes a signed limit; without the clamp a capacity of 0xFFFFFFFF would be passed on
  // as -1.
  int limit = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  return platform::LoadResourceString(platform::AttachedModule(),
                                      kConduitNameId, buffer, limit);
}

void Store32(void* buffer, uint32_t value) {
  // The host's buffer need not be aligned.
  std::memcpy(buffer, &value, sizeof value);
}

}  // namespace

extern "C" {

int32_t VV_CDECL GetConduitName(char* buffer, uint32_t capacity) {
  if (buffer == nullptr) return -1;
  // A capacity of exactly 65536 masks to 0 and fails like an empty buffer.
  return LoadName(buffer, capacity & 0xFFFFu) > 0 ? 0 : -1;
}

uint32_t VV_CDECL GetConduitVersion() { return kConduitVersion; }

int32_t VV_CDECL GetConduitInfo(int32_t kind, void* request, void* buffer,
                                uint32_t* size) {
  if (buffer == nullptr) return rc::kInfoNullBuffer;
  if (size == nullptr) return rc::kInfoNullSize;
  switch (kind) {
    case 0: {
      if (request == nullptr) return rc::kInfoNullRequest;
      ConduitNameRequest header;
      // Only version and size are examined; the rest may be absent.
      std::memcpy(&header, request, 8);
      if (header.version != kNameRequestVersion || header.size != kNameRequestSize)
        return rc::kInfoBadRequest;
      if (LoadName(static_cast<char*>(buffer), *size) <= 0) return rc::kInfoNoName;
      return 0;
    }
    case 1:
      // The size must match exactly, so a roomier buffer of 8 bytes is refused as well.
      if (*size != 4) return rc::kInfoBadSize;
      Store32(buffer, 0x10000000u);
      return 0;
    case 2:
      if (*size != 4) return rc::kInfoBadSize;
      Store32(buffer, 0);
      return 0;
    default:
      return rc::kInfoUnknownKind;
  }
}

}  // extern "C"
