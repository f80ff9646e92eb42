// CSyncDriver: the conduit's work for one HotSync operation. Built from the
// host's session, it registers with the sync library, walks the handheld
// databases the session names and, for each, opens a handheld and a desktop
// manager, a backup file and archive files on demand, and runs the action
// the sync mode selects: a fast or slow record synchronization, a
// whole-database copy in either direction, or nothing.
//
// Every operation is virtual and calls the others through the virtual
// table, so that a derived driver replaces single steps. The slot order is
// fixed. Every operation returns a result code (0 success); the first
// nonzero code ends the enclosing step and travels up to Run.
#ifndef SYNC_SYNC_DRIVER_H_
#define SYNC_SYNC_DRIVER_H_

#include <cstdint>

#include "conduit/host_records.h"
#include "handheld/sync_library.h"
#include "records/sync_record.h"

class CCategoryTable;
class CDbManager;
class CDesktopDb;
class CHandheldDb;
class CPCategory;
class CSyncLog;

// Sync modes.
constexpr int32_t kModeFast = 0;
constexpr int32_t kModeSlow = 1;
constexpr int32_t kModeHandheldOverwrites = 2;
constexpr int32_t kModeDesktopOverwrites = 3;
constexpr int32_t kModeDesktopNewer = 4;   // desktop overwrites handheld
constexpr int32_t kModeHandheldNewer = 5;  // handheld overwrites desktop
constexpr int32_t kModeDoNothing = 6;
constexpr int32_t kModeDesktopOverwrites7 = 7;
constexpr int32_t kModeHighest = 7;

// Option flag: categories are synchronized and archived records go to one
// archive file per category.
constexpr uint32_t kOptionCategories = 1;

constexpr int kArchiveSlots = 16;
constexpr int kCategoryMapSize = 32;
// Without a remote list the session carries at most this many names.
constexpr int kMaxRemoteNames = 32;

// A database's failure that ends the walk over databases: the sync
// library's communication failure, the link to the handheld lost (bit
// 0x2000 of its codes, which are positive; the engine's own negative codes
// carry that bit by accident and are no such failure).
inline bool LinkLost(int32_t code) { return code > 0 && (code & 0x2000) != 0; }

class CSyncDriver {
 public:
  // Copies the first kSyncSessionCopySize bytes of session; the host's
  // record is never written.
  CSyncDriver(const SyncSession* session, uint32_t option_flags);
  CSyncDriver(const CSyncDriver&) = delete;
  CSyncDriver& operator=(const CSyncDriver&) = delete;

  virtual ~CSyncDriver();
  virtual int32_t Run();
  virtual int32_t CopyHandheldToDesktop();
  virtual int32_t CopyDesktopToHandheld();
  virtual int32_t SlowSync();
  virtual int32_t FastSync();
  // Conflict handlers: handheld record A, desktop record B.
  virtual int32_t ResolveBothArchived(CSyncRecord* handheld, CSyncRecord* desktop);
  virtual int32_t ResolveDesktopArchived(CSyncRecord* handheld, CSyncRecord* desktop);
  virtual int32_t ResolveHandheldArchived(CSyncRecord* handheld, CSyncRecord* desktop);
  virtual int32_t DuplicateRecord(CSyncRecord* handheld, CSyncRecord* desktop);
  virtual int32_t DuplicateIfDifferent(CSyncRecord* handheld, CSyncRecord* desktop);
  virtual int32_t SyncCategories();
  virtual int32_t SyncAppInfo();
  // Does nothing; nothing calls it.
  virtual int32_t Reserved();
  virtual int32_t ProcessHandheldRecord(CSyncRecord* handheld);
  virtual int32_t ProcessDesktopRecord(CSyncRecord* desktop);
  virtual int32_t ArchiveRecord(CSyncRecord* record);
  virtual void CloseDesktopDb();
  virtual void CloseHandheldDb();
  virtual int32_t OpenHandheldDb();
  virtual int32_t OpenDesktopDb();
  virtual int32_t OpenBothDbs();
  virtual void CloseBackupFile();
  virtual int32_t OpenBackupFile();
  // Creates (does not open) an archive file manager; null when out of memory.
  virtual CDesktopDb* CreateArchiveFile(const char* file_name);
  virtual int32_t SelectRemoteDb(int32_t index);
  virtual int32_t RegisterConduit();
  virtual int32_t Finish(int32_t failed);
  virtual int32_t KeepCategories();
  // side 1: t1 is the handheld table; else the desktop table.
  virtual int32_t RemoveDeletedCategories(CCategoryTable* t1, CCategoryTable* t2,
                                          int32_t side);
  virtual int32_t AddDesktopOnlyCategories();
  virtual int32_t MatchCategories();
  virtual int32_t SetCategoryMapEntry(int32_t old_index, int32_t new_index);
  virtual int32_t MapCategory(CPCategory* desktop, CPCategory* handheld);
  virtual int32_t ApplyActions(uint32_t actions, CSyncRecord* handheld,
                               CSyncRecord* desktop);
  virtual uint32_t SlowHandheldRule(uint32_t key);
  virtual uint32_t FastHandheldRule(uint32_t key);
  virtual uint32_t FastDesktopRule(uint32_t key);
  virtual uint32_t SlowDesktopRule(uint32_t key);
  virtual uint32_t DesktopCopyRule(uint32_t key);
  virtual uint32_t HandheldCopyRule(uint32_t key);
  // 1 when id was in the list (its first entry is then set to -1), else 0.
  virtual int32_t TakeIdFromList(uint32_t* list, uint32_t count, uint32_t id);
  virtual int32_t ReconcileRecordSets();
  // The archive file for a category index; null with *code set on failure.
  // The driver keeps the archive file.
  virtual CDesktopDb* GetArchiveFile(int32_t category, int32_t* code);
  virtual int32_t CloseArchiveFiles();
  virtual int32_t CopyAppInfoToDesktop();
  virtual int32_t CopyAppInfoToHandheld();
  // Nonzero when the records' contents differ.
  virtual int32_t RecordsDiffer(CSyncRecord* a, CSyncRecord* b);
  virtual CSyncLog* CreateLog(const char* conduit_name);

  int32_t GetMode() const { return session_.sync_mode; }
  void SetMode(int32_t mode) { session_.sync_mode = mode; }

  // Views for derived drivers and tests.
  CHandheldDb* handheld_db() const { return handheld_; }
  CDesktopDb* desktop_db() const { return desktop_; }
  CDesktopDb* backup_file() const { return backup_; }
  CSyncLog* sync_log() const { return log_; }
  const SyncSession& session() const { return session_; }
  RemoteDbInfo* current_db() const { return current_db_; }
  const int32_t* category_map() const { return category_map_; }
  int32_t category_map_in_use() const { return category_map_in_use_; }
  uint32_t option_flags() const { return option_flags_; }

 protected:
  // Steps shared with derived drivers.
  //
  // The system information of step 2 of Run (buffer allocated once).
  int32_t ReadSystemInfo();
  // One database's dispatch on the current mode, with the re-dispatch of a
  // synchronization that changed the mode (4389).
  int32_t DispatchMode();
  // The copy the current mode selects (modes 2 to 5 and 7), else 0.
  int32_t DispatchCopy();
  // OpenBothDbs' step 1: all 32 map entries -1, the map not in use.
  void ResetCategoryMap();
  // True when the current database is left out of the walk, with a line
  // in the log: a resource database, or one whose name cannot be a desktop
  // file's (the failed-open line of CheckNames).
  bool SkipUnusableDb();
  // Refuses a database (4373, logged as a failed open) whose name or local
  // file name would put a desktop file outside the user directory.
  int32_t CheckNames();
  // Archives, handheld, desktop, then backup (when held) saves; the first
  // failure.
  int32_t SaveAll();
  // The steps of CopyHandheldToDesktop after the choice of files; with
  // purge_handheld the handheld's deleted records are purged (result not
  // examined) once the archives are saved, before the other saves.
  int32_t CopyHandheldRecords(bool purge_handheld);
  // Saves every archive held (they stay held); the first failure.
  int32_t SaveArchiveFiles();
  int32_t SyncRecords(bool slow);
  // DH: archived and deleted handheld records stay until the purge.
  int32_t DeleteOnHandheld(CSyncRecord* record);
  // AH: adds a desktop record to the handheld and gives the desktop copy
  // the handheld's ID.
  int32_t AddToHandheld(CSyncRecord* record);
  int32_t CopyAppInfo(CDbManager* from, CDbManager* to);
  // What GetAppInfo answers for a 65,520-byte buffer; nothing is kept.
  int32_t ProbeAppInfo(CDbManager* from);
  // Archive files by name: one manager per file, shared between category
  // indexes whose names give the same file (letter case aside).
  CDesktopDb* FindArchiveByName(const char* file_name);
  CDesktopDb* OpenArchive(int32_t slot, const char* file_name, int32_t* code);
  // The archive named after the local file name, in slot 0.
  CDesktopDb* LocalArchive(int32_t* code);
  void ReleaseArchive(CDesktopDb* archive, bool save);
  // Deletes every archive manager without saving it: what a failed copy
  // archived is archived again by the next one.
  void DiscardArchiveFiles();

  CHandheldDb* handheld_ = nullptr;
  CDesktopDb* desktop_ = nullptr;
  // The backup and archive managers are held as desktop managers: the
  // product's versions derive from its own desktop manager, not from
  // CBackupFile and CArchiveFile, and only CDesktopDb's operations are
  // called through these slots.
  CDesktopDb* backup_ = nullptr;
  CDesktopDb* archives_[kArchiveSlots] = {};
  // The archives' file names without extension, compared letter case
  // aside to share one manager per file.
  char archive_names_[kArchiveSlots][256] = {};
  // Set once a turn has tried to read the handheld's categories for the
  // archive names.
  int32_t archive_categories_tried_ = 0;
  SyncSession session_;
  RemoteDbInfo* current_db_ = nullptr;
  // The record the driver made for the current database when the session
  // has no remote list; owned.
  RemoteDbInfo* own_db_ = nullptr;
  int16_t db_count_ = 0;
  SystemInfoRecord system_info_;
  uint8_t* product_id_ = nullptr;
  uint32_t conduit_handle_ = 0;
  uint32_t option_flags_ = 0;
  CSyncLog* log_ = nullptr;
  int32_t category_map_[kCategoryMapSize];
  int32_t category_map_in_use_ = 0;
  // The desktop counterpart and the previous copy of the record that the
  // handheld pass is at.
  CSyncRecord counterpart_;
  CSyncRecord previous_;
};

#endif  // SYNC_SYNC_DRIVER_H_
