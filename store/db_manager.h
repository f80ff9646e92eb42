// CDbManager: the record store shared by every database manager, handheld
// and desktop alike. It owns an array of CSyncRecord objects addressed by
// index, looks records up by ID, iterates, sorts and reorders them, and
// keeps the manager flags. Everything that touches a real database is a
// virtual operation that answers 4364 here and is replaced by a subclass.
//
// The virtual operations keep a fixed slot order; subclasses append theirs
// after ResetManager.
#ifndef STORE_DB_MANAGER_H_
#define STORE_DB_MANAGER_H_

#include <cstdint>

#include "store/record_pool.h"

struct GeneralInfoRecord;
class CSyncRecord;
class CCategoryTable;
class SlotIndex;

// Manager flags.
constexpr int32_t kMgrCategories = 1;
constexpr int32_t kMgrAppInfo = 2;
constexpr int32_t kMgrSortInfo = 4;

// Iteration kinds (NextRecord dispatch).
constexpr int32_t kIterAny = 0;
constexpr int32_t kIterModified = 1;
constexpr int32_t kIterInCategory = 2;
constexpr int32_t kIterModifiedInCategory = 3;
constexpr int32_t kIterWithAttributes = 4;  // 4, 5, 6, 8 and 9 all qualify
constexpr int32_t kIterMarked = 7;

// Sort kinds.
constexpr int32_t kSortById = 1;
constexpr int32_t kSortModifiedFirst = 2;
constexpr int32_t kSortMarkedFirst = 3;
constexpr int32_t kSortByCategory = 4;  // 5 sorts the same way

// Growth step of the record array.
constexpr uint32_t kRecordArrayStep = 2000;

// Lookups by ID and the search for an empty slot go through an index of the
// slots, built on first use and kept by every operation that fills, empties
// or exchanges slots. Subclasses therefore change slots only through
// PutRecord and CopyIntoSlot; reading records_ directly is fine.
class CDbManager {
 public:
  CDbManager(int32_t flags, int32_t sync_mode);
  CDbManager(const CDbManager&) = delete;
  CDbManager& operator=(const CDbManager&) = delete;

  /* 0 */ virtual ~CDbManager();
  /* 1 */ virtual CCategoryTable* GetCategoryTable();
  /* 2 */ virtual int32_t OpenWithMode(int32_t open_mode);
  /* 3 */ virtual int32_t Open();
  /* 4 */ virtual int32_t Close(int32_t flag);
  /* 5 */ virtual int32_t HasCategories();
  /* 6 */ virtual int32_t SetHasCategories(int32_t on);
  /* 7 */ virtual int32_t GetRecordCount(uint32_t* count);
  /* 8 */ virtual int32_t Reserved8(int32_t unused);
  /* 9 */ virtual int32_t FindIndexById(uint32_t id);
  /* 10 */ virtual int32_t ReadById(uint32_t id, CSyncRecord* out, int32_t flag);
  /* 11 */ virtual int32_t FirstRecord(CSyncRecord* out);
  /* 12 */ virtual int32_t NextRecord(CSyncRecord* out);
  /* 13 */ virtual int32_t FirstMarked(CSyncRecord* out);
  /* 14 */ virtual int32_t FirstModified(CSyncRecord* out);
  /* 15 */ virtual int32_t FirstWithAttributes(int32_t mask, CSyncRecord* out);
  /* 16 */ virtual int32_t FirstInCategory(int32_t category, CSyncRecord* out);
  /* 17 */ virtual int32_t FirstModifiedInCategory(int32_t category,
                                                   CSyncRecord* out);
  /* 18 */ virtual int32_t DeleteCategory(int32_t category, int32_t move);
  /* 19 */ virtual int32_t MoveCategory(int32_t from, int32_t to);
  /* 20 */ virtual int32_t AddRecord(CSyncRecord* record);
  /* 21 */ virtual int32_t InsertRecord(CSyncRecord* record);
  /* 22 */ virtual CSyncRecord* CloneRecord(const CSyncRecord* record);
  /* 23 */ virtual int32_t ModifyRecord(CSyncRecord* record);
  /* 24 */ virtual int32_t RemoveRecord(CSyncRecord* record);
  /* 25 */ virtual int32_t ModifyRecordAt(int32_t index, CSyncRecord* record);
  /* 26 */ virtual int32_t SetSyncMode(int32_t mode);
  /* 27 */ virtual int32_t FindPendingRecord(CSyncRecord* out);
  /* 28 */ virtual int32_t PurgeDeleted();
  /* 29 */ virtual int32_t Sort(int32_t kind);
  /* 30 */ virtual int32_t Load();
  /* 31 */ virtual int32_t Save();
  /* 32 */ virtual int32_t LoadCategories();
  /* 33 */ virtual int32_t SaveCategories();
  /* 34 */ virtual int32_t RemapCategories(const int32_t* table);
  /* 35 */ virtual int32_t GetSortInfo(GeneralInfoRecord* info);
  /* 36 */ virtual int32_t SetSortInfo(const GeneralInfoRecord* info);
  /* 37 */ virtual int32_t GetAppInfo(GeneralInfoRecord* info);
  /* 38 */ virtual int32_t SetAppInfo(const GeneralInfoRecord* info);
  /* 39 */ virtual int32_t HasExtraAppInfo();
  /* 40 */ virtual int32_t SetExtraAppInfo(uint32_t size, const uint8_t* bytes);
  /* 41 */ virtual int32_t GetExtraAppInfo(uint8_t* buffer, uint32_t* size);
  /* 42 */ virtual uint8_t* GetExtraAppInfoData() = 0;
  /* 43 */ virtual int32_t GetExtraAppInfoSize();
  /* 44 */ virtual int32_t SetDbInfo(const char* name, uint16_t db_flags,
                                     uint32_t db_type, uint32_t creator,
                                     uint16_t version, uint32_t mod_number,
                                     uint32_t created, uint32_t modified,
                                     uint32_t backed_up);
  /* 45 */ virtual int32_t GetRecordIds(uint32_t* ids, uint32_t* count);
  /* 46 */ virtual int32_t ReorderRecords(const uint32_t* ids, uint32_t count);
  /* 47 */ virtual int32_t HasAppInfo();
  /* 48 */ virtual int32_t SetHasAppInfo(int32_t on);
  /* 49 */ virtual int32_t HasSortInfo();
  /* 50 */ virtual int32_t SetHasSortInfo(int32_t on);
  /* 51 */ virtual int32_t CategoriesFromAppInfo();
  /* 52 */ virtual int32_t CategoriesToAppInfo();
  /* 53 */ virtual int32_t NextAny(CSyncRecord* out);
  /* 54 */ virtual int32_t NextModified(CSyncRecord* out);
  /* 55 */ virtual int32_t NextWithAttributes(CSyncRecord* out);
  /* 56 */ virtual int32_t NextMarked(CSyncRecord* out);
  /* 57 */ virtual int32_t NextInCategory(CSyncRecord* out);
  /* 58 */ virtual int32_t NextModifiedInCategory(CSyncRecord* out);
  /* 59 */ virtual int32_t DeleteAllRecords();
  /* 60 */ virtual int32_t GrowRecordArray(uint32_t slots);
  /* 61 */ virtual int32_t AllocateRecordArray(uint32_t slots);
  /* 62 */ virtual int32_t SortById();
  /* 63 */ virtual int32_t SortModifiedFirst();
  /* 64 */ virtual int32_t SortMarkedFirst();
  /* 65 */ virtual int32_t SortByCategory();
  /* 66 */ virtual int32_t GetNthRecord(uint32_t n, CSyncRecord* out);
  /* 67 */ virtual int32_t FindByPosition(int32_t position, CSyncRecord* out);
  /* 68 */ virtual int32_t FindByIdAndPosition(uint32_t id, int32_t position,
                                               CSyncRecord* out);
  /* 69 */ virtual int32_t ResetManager();

  // Read-only views of the store for subclasses and tests.
  uint32_t capacity() const { return capacity_; }
  uint32_t high_water() const { return high_water_; }
  int32_t sync_mode() const { return sync_mode_; }
  int32_t manager_flags() const { return flags_; }
  // The record in a slot (owned by the manager), or null.
  CSyncRecord* RecordAt(uint32_t slot) const {
    return (records_ != nullptr && slot < capacity_) ? records_[slot] : nullptr;
  }

 protected:
  // Stores an owned record (or null) in a slot below the capacity and
  // deletes the record that was there. The record count and the high-water
  // index stay the caller's to keep.
  void PutRecord(uint32_t slot, CSyncRecord* record);
  // As InsertRecord, but the stored record takes the data of the one
  // given, which is left without data: for a record made only to be
  // inserted, so that its data is not copied once more.
  int32_t InsertRecordMoved(CSyncRecord* record);
  // As InsertRecord, but the store keeps the record itself: one from
  // NewRecord, made only to be stored (it stays the caller's to free when
  // the insert fails).
  int32_t InsertNewRecord(CSyncRecord* record);
  // An empty record for a slot of this store (PutRecord), from the
  // store's own blocks; null when memory runs out. FreeRecord destroys one
  // that was never stored.
  CSyncRecord* NewRecord();
  void FreeRecord(CSyncRecord* record);
  // Replaces a record's data with a copy kept in the store's own room
  // instead of a heap block of its own, for a record made to be stored
  // here: one from NewRecord, or one InsertRecordMoved then takes. 4354
  // when memory runs out (the record then keeps no data).
  int32_t SetStoredData(CSyncRecord* record, uint32_t size,
                        const uint8_t* bytes);
  // Copies a record into the one stored in a (filled) slot; its ID may
  // change. CopyFrom's result.
  int32_t CopyIntoSlot(uint32_t slot, const CSyncRecord& from);

  // Swaps two slots and renumbers both records.
  void ExchangeSlots(uint32_t a, uint32_t b);
  // The two sort patterns over the slots below the high-water index.
  // Ascending: every non-empty slot i is compared with each non-empty slot
  // above it, from the highest down, and exchanged when its key is greater.
  int32_t SortAscending(uint32_t (*key)(const CSyncRecord&));
  // Flagged first: every non-empty unflagged slot is exchanged with the
  // first flagged slot above it.
  int32_t SortFlaggedFirst(bool (*flagged)(const CSyncRecord&));

  CCategoryTable* categories_ = nullptr;
  CSyncRecord** records_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t record_count_ = 0;
  uint32_t high_water_ = 0;
  int32_t sync_mode_ = 0;
  int32_t iter_kind_ = 0;
  uint32_t iter_pos_ = 0;
  int32_t iter_category_ = 0;
  int32_t attr_mask_ = 0;
  int32_t flags_ = 0;

 private:
  // The index of the slots, built when missing; null when there is no
  // record array or memory runs out (the lookups then walk the slots).
  SlotIndex* Index();
  void DropIndex();
  // Tell the index that a slot was filled or is about to be emptied.
  void IndexFill(uint32_t slot);
  void IndexEmpty(uint32_t slot);
  // The lowest empty slot below the capacity, or the capacity.
  uint32_t LowestEmptySlot();
  // InsertRecord with the stored record made from the given one (copied
  // through CloneRecord, or given its data) or the given one itself.
  enum class Stored { kCopy, kMoved, kItself };
  int32_t InsertInto(CSyncRecord* record, Stored how);
  // The exchanges of SortAscending without its quadratic comparisons;
  // false (nothing changed) when memory for the work runs out.
  bool SortAscendingQuickly(uint32_t (*key)(const CSyncRecord&), uint32_t end);

  SlotIndex* index_ = nullptr;
  // Where the records the store makes for itself live; it also deletes
  // the ones made elsewhere (clones, a subclass's records).
  CRecordPool pool_;
};

#endif  // STORE_DB_MANAGER_H_
