// The desktop link protocol's function IDs, error codes and flag values.
// A response carries its request's function ID with 0x80 set.
#ifndef HOST_LINK_DLP_PROTOCOL_H_
#define HOST_LINK_DLP_PROTOCOL_H_

#include <cstdint>

namespace dlp {

// Function IDs.
constexpr uint8_t kReadUserInfo = 0x10;
constexpr uint8_t kWriteUserInfo = 0x11;
constexpr uint8_t kReadSysInfo = 0x12;
constexpr uint8_t kGetSysDateTime = 0x13;
constexpr uint8_t kSetSysDateTime = 0x14;
constexpr uint8_t kReadStorageInfo = 0x15;
constexpr uint8_t kReadDBList = 0x16;
constexpr uint8_t kOpenDB = 0x17;
constexpr uint8_t kCreateDB = 0x18;
constexpr uint8_t kCloseDB = 0x19;
constexpr uint8_t kDeleteDB = 0x1A;
constexpr uint8_t kReadAppBlock = 0x1B;
constexpr uint8_t kWriteAppBlock = 0x1C;
constexpr uint8_t kReadSortBlock = 0x1D;
constexpr uint8_t kWriteSortBlock = 0x1E;
constexpr uint8_t kReadNextModifiedRec = 0x1F;
constexpr uint8_t kReadRecord = 0x20;
constexpr uint8_t kWriteRecord = 0x21;
constexpr uint8_t kDeleteRecord = 0x22;
constexpr uint8_t kReadResource = 0x23;
constexpr uint8_t kWriteResource = 0x24;
constexpr uint8_t kDeleteResource = 0x25;
constexpr uint8_t kCleanUpDatabase = 0x26;
constexpr uint8_t kResetSyncFlags = 0x27;
constexpr uint8_t kAddSyncLogEntry = 0x2A;
constexpr uint8_t kReadOpenDBInfo = 0x2B;
constexpr uint8_t kMoveCategory = 0x2C;
constexpr uint8_t kOpenConduit = 0x2E;
constexpr uint8_t kEndOfSync = 0x2F;
constexpr uint8_t kResetRecordIndex = 0x30;
constexpr uint8_t kReadRecordIDList = 0x31;
constexpr uint8_t kReadNextRecInCategory = 0x32;
constexpr uint8_t kReadNextModifiedRecInCategory = 0x33;
constexpr uint8_t kReadNetSyncInfo = 0x36;
constexpr uint8_t kWriteNetSyncInfo = 0x37;
constexpr uint8_t kReadFeature = 0x38;
constexpr uint8_t kFindDB = 0x39;

constexpr uint8_t kResponseBit = 0x80;
// The first argument's ID; a function's variants count up from it.
constexpr uint8_t kFirstArgument = 0x20;

// Error codes of a response.
constexpr uint16_t kErrNone = 0;
constexpr uint16_t kErrSystem = 1;
constexpr uint16_t kErrIllegalRequest = 2;
constexpr uint16_t kErrMemory = 3;
constexpr uint16_t kErrParam = 4;
constexpr uint16_t kErrNotFound = 5;
constexpr uint16_t kErrNoneOpen = 6;
constexpr uint16_t kErrDatabaseOpen = 7;
constexpr uint16_t kErrTooManyOpen = 8;
constexpr uint16_t kErrAlreadyExists = 9;
constexpr uint16_t kErrCantOpen = 10;
constexpr uint16_t kErrRecordDeleted = 11;
constexpr uint16_t kErrRecordBusy = 12;
constexpr uint16_t kErrNotSupported = 13;
constexpr uint16_t kErrReadOnly = 15;
constexpr uint16_t kErrNotEnoughSpace = 16;
constexpr uint16_t kErrLimitExceeded = 17;
constexpr uint16_t kErrCancelSync = 18;
constexpr uint16_t kErrBadWrapper = 19;
constexpr uint16_t kErrArgMissing = 20;
constexpr uint16_t kErrArgSize = 21;

// OpenDB modes.
constexpr uint8_t kModeRead = 0x80;
constexpr uint8_t kModeWrite = 0x40;
constexpr uint8_t kModeExclusive = 0x20;
constexpr uint8_t kModeSecret = 0x10;

// ReadDBList search flags.
constexpr uint8_t kListRam = 0x80;
constexpr uint8_t kListRom = 0x40;
constexpr uint8_t kListMultiple = 0x20;
constexpr uint8_t kListMore = 0x80;  // in the response

// WriteUserInfo modify flags.
constexpr uint8_t kUserModifyId = 0x80;
constexpr uint8_t kUserModifyPc = 0x40;
constexpr uint8_t kUserModifyDate = 0x20;
constexpr uint8_t kUserModifyName = 0x10;

// Database names and user names, without their terminator.
constexpr uint32_t kMaxDbName = 31;
constexpr uint32_t kMaxUserName = 40;
// The handheld's largest record when it does not say.
constexpr uint32_t kDefaultMaxRecord = 0xFFFF;

}  // namespace dlp

#endif  // HOST_LINK_DLP_PROTOCOL_H_
