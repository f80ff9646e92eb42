// Result codes of the conduit: signed 32-bit, 0 = success, returned and
// never thrown. Grouped as the system groups them.
#ifndef SUPPORT_RESULT_CODES_H_
#define SUPPORT_RESULT_CODES_H_

#include <cstdint>

namespace rc {

constexpr int32_t kOk = 0;

// Shared codes.
constexpr int32_t kBufferTooSmall = 4353;     // needed size has been stored
constexpr int32_t kNoMemory = 4354;
constexpr int32_t kNullBuffer = 4355;
constexpr int32_t kTooLong = 4356;            // name or data longer than its field
constexpr int32_t kIndexOutOfRange = 4357;
constexpr int32_t kEmptyName = 4359;
constexpr int32_t kNoSuchCategory = 4360;
constexpr int32_t kNullArgument = 4361;
constexpr int32_t kUnknownIteration = 4363;
constexpr int32_t kNotSupported = 4364;
constexpr int32_t kDbPropertyWhileOpen = 4365;
constexpr int32_t kNoAppInfoData = 4366;
constexpr int32_t kNoMoreRecords = 4367;      // normal end of every iteration
constexpr int32_t kNoCategories = 4368;
constexpr int32_t kNoRecordArray = 4369;
constexpr int32_t kBadModeAtOpen = 4370;
constexpr int32_t kBadModeAtStart = 4371;
constexpr int32_t kHandheldNotOpen = 4372;
constexpr int32_t kOpenFailed = 4373;         // logged with the system's message
constexpr int32_t kRecordNotInStore = 4374;
constexpr int32_t kReadNothing = 4375;
constexpr int32_t kReadFailed = 4376;
constexpr int32_t kReadShort = 4377;
constexpr int32_t kNoFileOrUnreadable = 4378;
constexpr int32_t kEmptyPath = 4379;
constexpr int32_t kBadFileHeader = 4380;
constexpr int32_t kBadAppBlock = 4381;
constexpr int32_t kBadSortBlock = 4382;
constexpr int32_t kBadRecordHeader = 4383;
constexpr int32_t kWriteFailed = 4384;
constexpr int32_t kNoAppInfoBlock = 4385;
constexpr int32_t kNoSortInfoBlock = 4386;
constexpr int32_t kDesktopMissing = 4387;
constexpr int32_t kHandheldMissing = 4388;
constexpr int32_t kModeChanged = 4389;        // internal: dispatch again
constexpr int32_t kBackupFailed = 4390;
constexpr int32_t kReorderUnknownId = 4391;
constexpr int32_t kReorderMismatch = 4392;

// Argument errors of the exports.
constexpr int32_t kInfoUnknownKind = 4208;
constexpr int32_t kInfoNullBuffer = 4209;
constexpr int32_t kInfoBadSize = 4211;
constexpr int32_t kInfoNullRequest = 4212;    // also CfgConduit's null record
constexpr int32_t kInfoBadRequest = 4213;
constexpr int32_t kInfoNoName = 4214;
constexpr int32_t kInfoNullSize = 4215;
constexpr int32_t kCfgNullSize = 4216;
constexpr int32_t kCfgBadKind = 4217;
constexpr int32_t kCfgBadSize = 4218;
constexpr int32_t kCfgBadVersion = 4219;

// Category table.
constexpr int32_t kCategoryTableFull = -2000;
constexpr int32_t kCategoryAreaShort = -2001;
constexpr int32_t kCategoryDuplicateId = -2002;
constexpr int32_t kCategoryEmptySlot = -2003;
constexpr int32_t kCategoryIndexTooLarge = -2004;

// Name list and text string.
constexpr int32_t kListNoMemory = -101;
constexpr int32_t kListIndexOutOfRange = -102;
constexpr int32_t kListNoData = -103;
constexpr int32_t kTextNoMemory = -501;
constexpr int32_t kTextLockFailed = -502;

// Sync library.
constexpr int32_t kSyncNotFound = 0x4003;     // absent, or nothing left

// A communication failure of the sync library: bit 0x2000 set, not -1.
inline bool IsCommsError(int32_t code) {
  return code != -1 && (code & 0x2000) != 0;
}

}  // namespace rc

#endif  // SUPPORT_RESULT_CODES_H_
