// The entries of the sync library over the stand-in's state. Each counts as
// one library call (for fault injection) before it does anything.
#include "handheld/sync_library.h"

#include <cstring>

#include "host/handheld/big_endian.h"
#include "host/sync/sync_stand_in.h"

namespace {

// Counts the call, then hands it to the stand-in unless a fault or the
// missing handheld answers first.
template <typename... Params, typename... Args>
int32_t Call(int32_t (CSyncStandIn::*entry)(Params...), Args... args) {
  // The instance is made on first use and shared by every entry, so handles, cursors and the call
  // count carry over from one call to the next.
  CSyncStandIn* stand_in = CSyncStandIn::Instance();
  // Enter runs before the arguments are looked at, so a call with bad arguments is counted too,
  // and a non-zero answer leaves the caller's output fields untouched.
  const int32_t entered = stand_in->Enter();
  if (entered != 0) return entered;
  // Params and Args are deduced apart, so an argument need only convert to the member's parameter
  // type, not match it exactly.
  return (stand_in->*entry)(args...);
}

}  // namespace

extern "C" {

int32_t VV_CDECL SyncRegister(uint32_t* handle) {
  return Call(&CSyncStandIn::Register, handle);
}
int32_t VV_CDECL SyncUnregister(uint32_t handle) {
  return Call(&CSyncStandIn::Unregister, handle);
}
int32_t VV_CDECL SyncReadSystemInfo(SystemInfoRecord* info) {
  return Call(&CSyncStandIn::ReadSystemInfo, info);
}
int32_t VV_CDECL SyncReadUser(UserRecord* user) {
  return Call(&CSyncStandIn::ReadUser, user);
}
// The handle is written only on success. The mode needs the read or the write bit, and a folder
// knows only card 0.
int32_t VV_CDECL SyncOpenDatabase(const char* name, int32_t card,
                                  uint8_t* handle, uint8_t mode) {
  return Call(&CSyncStandIn::OpenDatabase, name, card, handle, mode);
}
int32_t VV_CDECL SyncDeleteDatabase(const char* name, int32_t card) {
  return Call(&CSyncStandIn::DeleteDatabase, name, card);
}
int32_t VV_CDECL SyncCreateDatabase(CreateDbRecord* record) {
  return Call(&CSyncStandIn::CreateDatabase, record);
}
int32_t VV_CDECL SyncCloseDatabase(uint8_t handle) {
  return Call(&CSyncStandIn::CloseDatabase, handle);
}
int32_t VV_CDECL SyncResetFlags(uint8_t handle) {
  return Call(&CSyncStandIn::ResetFlags, handle);
}
int32_t VV_CDECL SyncPurgeDeleted(uint8_t handle) {
  return Call(&CSyncStandIn::PurgeDeleted, handle);
}
int32_t VV_CDECL SyncGetDBRecordCount(uint8_t handle, uint16_t* count) {
  return Call(&CSyncStandIn::GetRecordCount, handle, count);
}
int32_t VV_CDECL SyncReadById(RawRecord* record) {
  return Call(&CSyncStandIn::ReadById, record);
}
int32_t VV_CDECL SyncReadByIndex(RawRecord* record) {
  return Call(&CSyncStandIn::ReadByIndex, record);
}
int32_t VV_CDECL SyncReadNextModified(RawRecord* record) {
  return Call(&CSyncStandIn::ReadNextModified, record);
}
// The category goes in with the record. A match carries the same category, so the caller can pass
// the same record again for the next one.
int32_t VV_CDECL SyncReadNextRecInCategory(RawRecord* record) {
  return Call(&CSyncStandIn::ReadNextInCategory, record);
}
int32_t VV_CDECL SyncWriteRecord(RawRecord* record) {
  return Call(&CSyncStandIn::WriteRecord, record);
}
int32_t VV_CDECL SyncWriteResource(RawRecord* record) {
  return Call(&CSyncStandIn::WriteResource, record);
}
int32_t VV_CDECL SyncDeleteRecord(RawRecord* record) {
  return Call(&CSyncStandIn::DeleteRecord, record);
}
// The type goes in as record_id and the resource ID as category, the same mapping the reads use.
int32_t VV_CDECL SyncDeleteResourceRec(RawRecord* record) {
  return Call(&CSyncStandIn::DeleteResource, record);
}
int32_t VV_CDECL SyncPurgeAllRecsInCategory(uint8_t handle, int16_t category) {
  return Call(&CSyncStandIn::PurgeCategory, handle, category);
}
int32_t VV_CDECL SyncChangeCategory(uint8_t handle, int16_t from, int16_t to) {
  return Call(&CSyncStandIn::ChangeCategory, handle, from, to);
}
int32_t VV_CDECL SyncReadAppBlock(uint8_t handle, GeneralInfoRecord* record) {
  return Call(&CSyncStandIn::ReadAppBlock, handle, record);
}
int32_t VV_CDECL SyncWriteAppBlock(uint8_t handle, GeneralInfoRecord* record) {
  return Call(&CSyncStandIn::WriteAppBlock, handle, record);
}
int32_t VV_CDECL SyncReadDBSortInfoBlock(uint8_t handle,
                                         GeneralInfoRecord* record) {
  return Call(&CSyncStandIn::ReadSortBlock, handle, record);
}
int32_t VV_CDECL SyncReadPositionXMap(PositionMapRecord* record) {
  return Call(&CSyncStandIn::ReadPositionMap, record);
}

// Handheld data is most significant byte first in memory, whatever the
// host's own order.
uint32_t VV_CDECL SyncHHToHostDWord(uint32_t value) {
  // On a little-endian host the handheld bytes 12 34 56 78 arrive as 0x78563412. Copying them out
  // restores the memory order, and Get32 then gives 0x12345678.
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  return hh::Get32(bytes);
}
uint16_t VV_CDECL SyncHHToHostWord(uint16_t value) {
  uint8_t bytes[2];
  std::memcpy(bytes, &value, 2);
  return hh::Get16(bytes);
}
// The inverse of SyncHHToHostDWord: the result is a number only in type, its bytes in memory being
// the handheld's. memcpy moves them without an aliasing or alignment problem.
uint32_t VV_CDECL SyncHostToHHDWord(uint32_t value) {
  uint8_t bytes[4];
  hh::Put32(bytes, value);
  uint32_t result;
  std::memcpy(&result, bytes, 4);
  return result;
}
uint16_t VV_CDECL SyncHostToHHWord(uint16_t value) {
  uint8_t bytes[2];
  // For 0x1234 the bytes become 12 34, which a little-endian host holds as 0x3412; a big-endian
  // host gets the value back unchanged.
  hh::Put16(bytes, value);
  uint16_t result;
  std::memcpy(&result, bytes, 2);
  return result;
}

}  // extern "C"
