// Host control of the sync library stand-in (SYNC20): the HotSync program
// attaches a virtual handheld folder for the length of the conduits' work
// and detaches it afterwards; tests also inject faults and set handheld
// states that a file cannot hold. These entries are exported by name from
// the same library as the sync entries, so that the host and the conduit
// share one state.
#ifndef HOST_SYNC_SYNC_HOST_H_
#define HOST_SYNC_SYNC_HOST_H_

#include <cstdint>

#include "handheld/sync_library.h"

class CHandheldLink;

// Result codes of the stand-in besides 0 and 0x4003 (absent, nothing left).
// Those with bit 0x2000 are communication failures (rc::IsCommsError).
constexpr int32_t kSyncErrNotConnected = 0x2001;  // no handheld attached
constexpr int32_t kSyncErrConnectionLost = 0x2004;  // default injected fault
constexpr int32_t kSyncErrBadArgument = 0x4004;   // null pointer, bad handle
constexpr int32_t kSyncErrReadOnly = 0x4005;      // write without write access
constexpr int32_t kSyncErrBufferTooSmall = 0x4006;  // size needed is stored
constexpr int32_t kSyncErrExists = 0x4007;        // create over a database
constexpr int32_t kSyncErrTooMany = 0x4008;       // handles or records
constexpr int32_t kSyncErrStorage = 0x4009;       // the handheld's file failed
constexpr int32_t kSyncErrCorrupt = 0x400A;       // the database file is invalid
constexpr int32_t kSyncErrAlreadyOpen = 0x400B;   // open or delete while open

// Told of the traffic: database names the database just opened or created,
// and is "" when records moved; records_done counts the records of the
// open database read or written since it was opened (each once), of its
// record_count records (resources of a resource database).
typedef void(VV_CDECL* SyncHostObserverFn)(void* context,
                                           const char* database,
                                           uint32_t records_done,
                                           uint32_t record_count);

extern "C" {

// Attaches the handheld folder. 0; kSyncErrNotConnected when the folder
// does not exist. An earlier attachment is detached first.
SYNC20_API int32_t VV_CDECL SyncHostAttach(const char* folder);
// Closes every database still open, writing back its changes, carries out
// the deletions since the attach and forgets the folder. A database created
// since the attach and never closed is dropped, and a file it was to replace
// (a database deleted and created afresh) stays, as after a failed close. After the connection
// was lost (an injected fault fired) nothing more is written or deleted: a
// database closed before the loss keeps what its close wrote, every other
// file stays as it was.
// Result: 0 or the first write failure.
SYNC20_API int32_t VV_CDECL SyncHostDetach(void);
// Attaches a handheld over a connection (host/sync/handheld_link.h; not
// owned, kept until the detach) in place of a folder. At the detach the
// databases the conduits left open are closed on the handheld, unless the
// connection was lost.
SYNC20_API int32_t VV_CDECL SyncHostAttachLink(CHandheldLink* link);

// Fault injection: the n-th library call from now (n >= 1) and every later
// one fail with code (0: kSyncErrConnectionLost); n = 0 disarms. The
// byte-order helpers are not library calls.
SYNC20_API void VV_CDECL SyncHostFailFrom(uint32_t n, int32_t code);
// An interruption of the HotSync (on = 1; 0 forgets it): from the next
// library call on every call fails with kSyncErrConnectionLost, and the
// detach writes nothing, as after a lost connection. It only stores a flag,
// so a signal handler may call it; it holds until cleared.
SYNC20_API void VV_CDECL SyncHostInterrupt(int32_t on);
// Library calls since the attach (or the last SyncHostFailFrom).
SYNC20_API uint32_t VV_CDECL SyncHostCallCount(void);

// Progress for the host's display.
SYNC20_API void VV_CDECL SyncHostSetObserver(SyncHostObserverFn observer,
                                            void* context);
SYNC20_API uint32_t VV_CDECL SyncHostRecordsRead(void);
SYNC20_API uint32_t VV_CDECL SyncHostRecordsWritten(void);
// The name of the database opened last while it is open, else "".
// Copies at most capacity - 1 bytes and a terminator; result its length.
SYNC20_API uint32_t VV_CDECL SyncHostOpenDatabase(char* buffer,
                                                 uint32_t capacity);

// Handheld states for tests, in the stand-in's memory: sets the raw
// attribute byte (0x80 deleted, 0x40 modified, 0x20 busy, 0x10 private,
// 0x08 archived) and, when category is 0-15, the category of a record of
// the database. The database stays held in memory until the detach, so the
// state holds until the detach even where a file cannot hold it. 0, or
// 0x4003 when the database or record is absent.
SYNC20_API int32_t VV_CDECL SyncHostSetRecordAttributes(const char* database,
                                                       uint32_t record_id,
                                                       uint8_t attributes,
                                                       int16_t category);
// Reads them back (from memory when held there, else from the file).
SYNC20_API int32_t VV_CDECL SyncHostGetRecordAttributes(const char* database,
                                                       uint32_t record_id,
                                                       uint8_t* attributes,
                                                       int16_t* category);

}  // extern "C"

#endif  // HOST_SYNC_SYNC_HOST_H_
