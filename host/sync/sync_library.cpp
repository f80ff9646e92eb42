// The entries of the sync library over the stand-in's state. Each counts as
// one library call (for fault injection) before it does anything.
#include "handheld/sync_library.h"

#include <cstring>

#include "host/handheld/big_endian.h"
#include "host/sync/sync_stand_in.h"

namespace {

CSyncStandIn* S() { return CSyncStandIn::Instance(); }

}  // namespace

#define VV_ENTER()                          \
  do {                                      \
    const int32_t entered = S()->Enter();   \
    if (entered != 0) return entered;       \
  } while (0)

extern "C" {

int32_t VV_CDECL SyncRegister(uint32_t* handle) {
  VV_ENTER();
  return S()->Register(handle);
}
int32_t VV_CDECL SyncUnregister(uint32_t handle) {
  VV_ENTER();
  return S()->Unregister(handle);
}
int32_t VV_CDECL SyncReadSystemInfo(SystemInfoRecord* info) {
  VV_ENTER();
  return S()->ReadSystemInfo(info);
}
int32_t VV_CDECL SyncReadUser(UserRecord* user) {
  VV_ENTER();
  return S()->ReadUser(user);
}
int32_t VV_CDECL SyncOpenDatabase(const char* name, int32_t card,
                                  uint8_t* handle, uint8_t mode) {
  VV_ENTER();
  return S()->OpenDatabase(name, card, handle, mode);
}
int32_t VV_CDECL SyncDeleteDatabase(const char* name, int32_t card) {
  VV_ENTER();
  return S()->DeleteDatabase(name, card);
}
int32_t VV_CDECL SyncCreateDatabase(CreateDbRecord* record) {
  VV_ENTER();
  return S()->CreateDatabase(record);
}
int32_t VV_CDECL SyncCloseDatabase(uint8_t handle) {
  VV_ENTER();
  return S()->CloseDatabase(handle);
}
int32_t VV_CDECL SyncResetFlags(uint8_t handle) {
  VV_ENTER();
  return S()->ResetFlags(handle);
}
int32_t VV_CDECL SyncPurgeDeleted(uint8_t handle) {
  VV_ENTER();
  return S()->PurgeDeleted(handle);
}
int32_t VV_CDECL SyncGetDBRecordCount(uint8_t handle, uint16_t* count) {
  VV_ENTER();
  return S()->GetRecordCount(handle, count);
}
int32_t VV_CDECL SyncReadById(RawRecord* record) {
  VV_ENTER();
  return S()->ReadById(record);
}
int32_t VV_CDECL SyncReadByIndex(RawRecord* record) {
  VV_ENTER();
  return S()->ReadByIndex(record);
}
int32_t VV_CDECL SyncReadNextModified(RawRecord* record) {
  VV_ENTER();
  return S()->ReadNextModified(record);
}
int32_t VV_CDECL SyncReadNextRecInCategory(RawRecord* record) {
  VV_ENTER();
  return S()->ReadNextInCategory(record);
}
int32_t VV_CDECL SyncWriteRecord(RawRecord* record) {
  VV_ENTER();
  return S()->WriteRecord(record);
}
int32_t VV_CDECL SyncWriteResource(RawRecord* record) {
  VV_ENTER();
  return S()->WriteResource(record);
}
int32_t VV_CDECL SyncDeleteRecord(RawRecord* record) {
  VV_ENTER();
  return S()->DeleteRecord(record);
}
int32_t VV_CDECL SyncDeleteResourceRec(RawRecord* record) {
  VV_ENTER();
  return S()->DeleteResource(record);
}
int32_t VV_CDECL SyncPurgeAllRecsInCategory(uint8_t handle, int16_t category) {
  VV_ENTER();
  return S()->PurgeCategory(handle, category);
}
int32_t VV_CDECL SyncChangeCategory(uint8_t handle, int16_t from, int16_t to) {
  VV_ENTER();
  return S()->ChangeCategory(handle, from, to);
}
int32_t VV_CDECL SyncReadAppBlock(uint8_t handle, GeneralInfoRecord* record) {
  VV_ENTER();
  return S()->ReadAppBlock(handle, record);
}
int32_t VV_CDECL SyncWriteAppBlock(uint8_t handle, GeneralInfoRecord* record) {
  VV_ENTER();
  return S()->WriteAppBlock(handle, record);
}
int32_t VV_CDECL SyncReadDBSortInfoBlock(uint8_t handle,
                                         GeneralInfoRecord* record) {
  VV_ENTER();
  return S()->ReadSortBlock(handle, record);
}
int32_t VV_CDECL SyncReadPositionXMap(PositionMapRecord* record) {
  VV_ENTER();
  return S()->ReadPositionMap(record);
}

// Handheld data is most significant byte first in memory, whatever the
// host's own order.
uint32_t VV_CDECL SyncHHToHostDWord(uint32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  return hh::Get32(bytes);
}
uint16_t VV_CDECL SyncHHToHostWord(uint16_t value) {
  uint8_t bytes[2];
  std::memcpy(bytes, &value, 2);
  return hh::Get16(bytes);
}
uint32_t VV_CDECL SyncHostToHHDWord(uint32_t value) {
  uint8_t bytes[4];
  hh::Put32(bytes, value);
  uint32_t result;
  std::memcpy(&result, bytes, 4);
  return result;
}
uint16_t VV_CDECL SyncHostToHHWord(uint16_t value) {
  uint8_t bytes[2];
  hh::Put16(bytes, value);
  uint16_t result;
  std::memcpy(&result, bytes, 2);
  return result;
}

}  // extern "C"
