// CHandheldDb: the record store for one database on the handheld. It
// reaches the database only through the sync library and keeps, in the
// base's record array, a cache of the records it has read, each at the slot
// of its handheld index: the modified records in a fast sync, all of them
// in a slow sync or a handheld-to-desktop copy. Library failures of
// creating, closing, resetting flags, reading and purging are reported
// through the status log before their code is returned.
//
// The virtual operations keep the base's slot order; this class appends its
// own after ResetManager.
#ifndef HANDHELD_HANDHELD_DB_H_
#define HANDHELD_HANDHELD_DB_H_

#include <cstdint>

#include "handheld/sync_library.h"
#include "store/db_manager.h"

class CSyncLog;

// The transfer buffer of records and the application-information block.
constexpr uint32_t kHandheldBufferSize = 65520;
// The category area at the start of an application-information block.
constexpr uint32_t kHandheldCategoryArea = 276;

class CHandheldDb : public CDbManager {
 public:
  // log: not owned, receives the failure reports (may be null). name: at
  // most 31 bytes are taken; a longer one leaves the name empty.
  CHandheldDb(CSyncLog* log, int32_t flags, int32_t sync_mode,
              const char* name, uint32_t creator, uint32_t db_type,
              uint16_t db_flags, uint16_t version, int32_t card);

  // Frees the buffers and closes a database still open, keeping its flags.
  /* 0 */ ~CHandheldDb() override;
  // 0 read, 1 write, 2 both: opens the existing database (4388 when it is
  // absent). 3: deletes and creates it afresh. Others: nothing.
  /* 2 */ int32_t OpenWithMode(int32_t open_mode) override;
  /* 3 */ int32_t Open() override;
  // keep 0 resets the handheld's change flags first. 4372 when not open.
  /* 4 */ int32_t Close(int32_t keep) override;
  /* 7 */ int32_t GetRecordCount(uint32_t* count) override;
  /* 10 */ int32_t ReadById(uint32_t id, CSyncRecord* out,
                            int32_t report) override;
  /* 18 */ int32_t DeleteCategory(int32_t category, int32_t move) override;
  /* 19 */ int32_t MoveCategory(int32_t from, int32_t to) override;
  /* 21 */ int32_t InsertRecord(CSyncRecord* record) override;
  // Writes the record; it takes the index and ID the handheld assigned.
  // The cache is not touched.
  /* 23 */ int32_t ModifyRecord(CSyncRecord* record) override;
  /* 24 */ int32_t RemoveRecord(CSyncRecord* record) override;
  // Writes the record and stores a copy in the cache at index (the array
  // grows when index lies beyond it).
  /* 25 */ int32_t ModifyRecordAt(int32_t index, CSyncRecord* record) override;
  /* 28 */ int32_t PurgeDeleted() override;
  /* 30 */ int32_t Load() override;
  /* 31 */ int32_t Save() override;
  /* 32 */ int32_t LoadCategories() override;
  /* 33 */ int32_t SaveCategories() override;
  // Reads the block into the caller's record, allocating a buffer when it
  // has none. On failure a buffer allocated here is freed again; the
  // caller's own buffer stays the caller's.
  /* 37 */ int32_t GetAppInfo(GeneralInfoRecord* info) override;
  // Writes the block. The manager's own block buffer is freed afterwards;
  // a caller's record is left as it is (the caller owns its buffer).
  /* 38 */ int32_t SetAppInfo(const GeneralInfoRecord* info) override;
  /* 39 */ int32_t HasExtraAppInfo() override;
  /* 40 */ int32_t SetExtraAppInfo(uint32_t size, const uint8_t* bytes) override;
  /* 41 */ int32_t GetExtraAppInfo(uint8_t* buffer, uint32_t* size) override;
  /* 42 */ uint8_t* GetExtraAppInfoData() override;
  /* 43 */ int32_t GetExtraAppInfoSize() override;
  // The handheld's record IDs in its own order; *count := the number read.
  /* 45 */ int32_t GetRecordIds(uint32_t* ids, uint32_t* count) override;
  /* 46 */ int32_t ReorderRecords(const uint32_t* ids, uint32_t count) override;
  /* 51 */ int32_t CategoriesFromAppInfo() override;
  /* 52 */ int32_t CategoriesToAppInfo() override;
  /* 53 */ int32_t NextAny(CSyncRecord* out) override;
  /* 54 */ int32_t NextModified(CSyncRecord* out) override;
  /* 57 */ int32_t NextInCategory(CSyncRecord* out) override;
  /* 58 */ int32_t NextModifiedInCategory(CSyncRecord* out) override;

  // Null buffer or size 4361; *size not above the length: *size := length
  // + 1, 4353.
  /* 70 */ virtual int32_t GetDbName(char* buffer, uint16_t* size);
  /* 71 */ virtual uint32_t GetCreator();
  /* 72 */ virtual uint32_t GetDbType();
  /* 73 */ virtual uint16_t GetDbFlags();
  /* 74 */ virtual uint16_t GetDbVersion();
  // The setters refuse while the database is open (4365).
  /* 75 */ virtual int32_t SetDbName(const char* name);
  /* 76 */ virtual int32_t SetCreator(uint32_t creator);
  /* 77 */ virtual int32_t SetDbType(uint32_t db_type);
  /* 78 */ virtual int32_t SetDbFlags(uint16_t db_flags);
  /* 79 */ virtual int32_t SetDbVersion(uint16_t version);
  /* 80 */ virtual int32_t LoadModifiedRecords();
  /* 81 */ virtual int32_t LoadAllRecords();
  /* 82 */ virtual int32_t PrepareRecordBuffer();
  /* 83 */ virtual void FreeRecordBuffer();
  // which 0: the application block, else the sort block.
  /* 84 */ virtual int32_t ReadBlock(GeneralInfoRecord* info, int32_t which);
  /* 85 */ virtual int32_t ReadByIdReporting(uint32_t id, CSyncRecord* out);
  // Stores a copy at the record's index. 4357 outside the array, 4369
  // without one.
  /* 86 */ virtual int32_t CacheRecord(const CSyncRecord* record);
  /* 87 */ virtual int32_t PrepareBlockBuffer(GeneralInfoRecord* info,
                                              int32_t clear);
  /* 88 */ virtual int32_t ConvertPositionMap(PositionMapRecord* map);
  /* 89 */ virtual uint32_t DWordFromHandheld(uint32_t value);

  // For tests and the driver's messages.
  uint8_t handle() const { return handle_; }
  const char* db_name() const { return name_; }
  int32_t card() const { return card_; }
  int32_t is_record_db() const { return is_record_db_; }
  const GeneralInfoRecord& app_info() const { return app_info_; }
  int32_t extra_data() const { return extra_data_; }

 private:
  // Reports a failed read of the record with that index.
  void ReportIndexFailure(int32_t code, uint32_t index);
  // The fast-sync iterations' read past the cache: on failure the
  // out-record is reset, given the iteration position as its index and
  // reported; else it is filled from the transfer record.
  int32_t TakeLibraryRecord(int32_t result, CSyncRecord* out);
  // The next cached record from the iteration position, with a status flag
  // and in the iteration's category when asked; 4367 at the end.
  int32_t NextCached(CSyncRecord* out, bool modified_only, bool in_category);
  // Stores an owned record at slot (which lies inside the array).
  void StoreAt(uint32_t slot, CSyncRecord* record);
  // FromRaw for a record from NewRecord, its data in the store's room.
  int32_t FromRawStored(CSyncRecord* record, const RawRecord& raw);
  // The area before the application's own data: 276 with categories.
  uint32_t CategoryArea();

  CSyncLog* log_;
  uint8_t handle_ = 0;
  RawRecord raw_;
  char name_[32];
  uint32_t creator_;
  uint32_t type_;
  uint16_t db_flags_;
  uint16_t version_;
  int32_t card_;
  int32_t is_record_db_;
  GeneralInfoRecord app_info_;
  GeneralInfoRecord sort_info_;
  int32_t extra_data_ = 0;
};

#endif  // HANDHELD_HANDHELD_DB_H_
