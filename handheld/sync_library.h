// The sync library (SYNC20) of the HotSync Manager installation: handheld
// database access during a HotSync operation. Written here from the
// library's documented behaviour; the stand-in in host/sync implements it.
//
// Every entry returns 0 on success, 0x4003 when the database or record is
// absent or nothing is left, any other value a failure (a communication
// failure when bit 0x2000 is set and the value is not -1: rc::IsCommsError).
// Handheld data is most significant byte first.
//
// Entries the library knows only by number are imported by ordinal (the
// .def file of the stand-in fixes the numbers); their names are our own.
#ifndef HANDHELD_SYNC_LIBRARY_H_
#define HANDHELD_SYNC_LIBRARY_H_

#include <cstdint>

#include "platform/exports.h"

#if defined(SYNC20_BUILD)
#define SYNC20_API VV_EXPORT
#else
#define SYNC20_API
#endif

#pragma pack(push, 1)

// Attribute byte of a raw record.
constexpr uint8_t kRawDeleted = 0x80;
constexpr uint8_t kRawModified = 0x40;
constexpr uint8_t kRawPrivate = 0x10;
constexpr uint8_t kRawArchived = 0x08;

// One record in transfer, 28 bytes in the 32-bit build.
struct RawRecord {
  uint8_t db_handle;     // 0
  uint32_t record_id;    // 1
  uint16_t index;        // 5
  uint8_t attributes;    // 7
  int16_t category;      // 8
  uint32_t reserved_10;  // 10
  uint32_t data_size;    // 14
  uint16_t capacity;     // 18, of the buffer at data
  uint8_t* data;         // 20
  uint32_t reserved_24;  // 24
};

// An application- or sort-information block in transfer, 44 bytes.
struct GeneralInfoRecord {
  char name[32];         // 0
  uint16_t capacity;     // 32
  uint16_t data_length;  // 34
  uint8_t* data;         // 36
  uint32_t extra;        // 40
};

// Creates a database, 52 bytes.
struct CreateDbRecord {
  uint8_t db_handle;     // 0, out
  uint32_t creator;      // 1
  uint32_t db_flags;     // 5
  uint8_t card;          // 9
  char name[32];         // 10
  uint32_t db_type;      // 42
  uint16_t version;      // 46
  uint32_t reserved_48;  // 48
};

// Reads record IDs in handheld order, 13 bytes.
struct PositionMapRecord {
  uint8_t db_handle;       // 0
  uint16_t first;          // 1, first position, 0
  uint16_t wanted;         // 3, entries wanted
  uint16_t read;           // 5, entries read (out)
  uint16_t capacity;       // 7, caller's capacity in entries
  uint32_t* ids;           // 9, IDs in handheld byte order
};

// System information, 18 bytes.
struct SystemInfoRecord {
  uint32_t rom_version;       // 0
  uint32_t locale;            // 4
  uint8_t product_id_length;  // 8, out
  uint8_t product_id_capacity;  // 9, set to 255 by the caller
  uint8_t* product_id;        // 10, caller's buffer
  uint32_t reserved_14;       // 14
};

// The handheld's user record, 156 bytes.
struct UserRecord {
  char user_name[64];          // 0
  uint32_t last_sync_pc;       // 64, nonzero when a last sync is recorded
  uint32_t user_id;            // 68
  uint8_t reserved_72[64];     // 72
  uint32_t last_sync_time;     // 136, seconds since 1970 (handheld local time)
  uint32_t last_success_time;  // 140
  uint8_t reserved_144[12];    // 144
};

#pragma pack(pop)

// Open modes of SyncOpenDatabase.
constexpr uint8_t kOpenRead = 0x80;
constexpr uint8_t kOpenWrite = 0x40;
constexpr uint8_t kOpenReadWrite = 0xC0;

// Database flag: a resource database.
constexpr uint16_t kDbFlagResource = 0x0001;

extern "C" {

// Ordinal 22 / 23: registration of the running conduit.
SYNC20_API int32_t VV_CDECL SyncRegister(uint32_t* handle);
SYNC20_API int32_t VV_CDECL SyncUnregister(uint32_t handle);
SYNC20_API int32_t VV_CDECL SyncReadSystemInfo(SystemInfoRecord* info);
// Ordinal 24.
SYNC20_API int32_t VV_CDECL SyncReadUser(UserRecord* user);
// Ordinals 26, 29, 27, 28.
SYNC20_API int32_t VV_CDECL SyncOpenDatabase(const char* name, int32_t card,
                                             uint8_t* handle, uint8_t mode);
SYNC20_API int32_t VV_CDECL SyncDeleteDatabase(const char* name, int32_t card);
SYNC20_API int32_t VV_CDECL SyncCreateDatabase(CreateDbRecord* record);
SYNC20_API int32_t VV_CDECL SyncCloseDatabase(uint8_t handle);
// Ordinals 31, 40.
SYNC20_API int32_t VV_CDECL SyncResetFlags(uint8_t handle);
SYNC20_API int32_t VV_CDECL SyncPurgeDeleted(uint8_t handle);
SYNC20_API int32_t VV_CDECL SyncGetDBRecordCount(uint8_t handle,
                                                 uint16_t* count);
// Ordinals 35, 36, 37; the category reader by name. The raw record names the
// database (db_handle), and the ID, index or category asked for.
SYNC20_API int32_t VV_CDECL SyncReadById(RawRecord* record);
SYNC20_API int32_t VV_CDECL SyncReadByIndex(RawRecord* record);
SYNC20_API int32_t VV_CDECL SyncReadNextModified(RawRecord* record);
SYNC20_API int32_t VV_CDECL SyncReadNextRecInCategory(RawRecord* record);
// Ordinals 32, 43: ID 0 gets a new unique ID; ID and index are written back.
SYNC20_API int32_t VV_CDECL SyncWriteRecord(RawRecord* record);
SYNC20_API int32_t VV_CDECL SyncWriteResource(RawRecord* record);
// Ordinal 33; the resource variant by name.
SYNC20_API int32_t VV_CDECL SyncDeleteRecord(RawRecord* record);
SYNC20_API int32_t VV_CDECL SyncDeleteResourceRec(RawRecord* record);
SYNC20_API int32_t VV_CDECL SyncPurgeAllRecsInCategory(uint8_t handle,
                                                       int16_t category);
SYNC20_API int32_t VV_CDECL SyncChangeCategory(uint8_t handle, int16_t from,
                                               int16_t to);
// Ordinals 38, 39; the sort block reader by name. Reads set data_length.
SYNC20_API int32_t VV_CDECL SyncReadAppBlock(uint8_t handle,
                                             GeneralInfoRecord* record);
SYNC20_API int32_t VV_CDECL SyncWriteAppBlock(uint8_t handle,
                                              GeneralInfoRecord* record);
SYNC20_API int32_t VV_CDECL SyncReadDBSortInfoBlock(uint8_t handle,
                                                    GeneralInfoRecord* record);
SYNC20_API int32_t VV_CDECL SyncReadPositionXMap(PositionMapRecord* record);
SYNC20_API uint32_t VV_CDECL SyncHHToHostDWord(uint32_t value);
SYNC20_API uint16_t VV_CDECL SyncHHToHostWord(uint16_t value);
SYNC20_API uint32_t VV_CDECL SyncHostToHHDWord(uint32_t value);
SYNC20_API uint16_t VV_CDECL SyncHostToHHWord(uint16_t value);

}  // extern "C"

#endif  // HANDHELD_SYNC_LIBRARY_H_
