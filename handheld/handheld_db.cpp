/*
 * Keeps one handheld database in step with a cache of its records, turning the calls of the record
 * manager into the handheld library's Sync calls. The sync mode steers the usual path: Open gets a
 * handle, Load fills the cache by record index, the Next methods walk it, and Save closes the
 * database again. Single-record transfers share the one record raw_ and its buffer, so each
 * transfer overwrites the one before and results must be copied out first. The
 * application-information block lives in app_info_, with the category area, if there is one, at
 * its front and extra data behind it. A handle of 0 means that the database is not open.
 */
#include "handheld/handheld_db.h"

#include <cstring>
#include <new>

#include "records/category_table.h"
#include "records/sync_record.h"
#include "support/result_codes.h"
#include "support/sync_log.h"

namespace {

constexpr int32_t kSyncNotFound = rc::kSyncNotFound;
// Passed with the failure reports to the log, to tell it that the handheld was the side that
// failed.
constexpr int32_t kHandheldSide = 1;
constexpr int32_t kCategoryLimit = 16;

// Sync modes.
constexpr int32_t kFast = 0;
constexpr int32_t kSlow = 1;
// The overwrite modes are named after the side that wins: in mode 2 Load reads the whole handheld
// database, while in mode 3 Open deletes it and creates it anew.
constexpr int32_t kHandheldOverwrites = 2;
constexpr int32_t kDesktopOverwrites = 3;
constexpr int32_t kDesktopOverwritesChanged = 4;
constexpr int32_t kHandheldOverwritesChanged = 5;
constexpr int32_t kDoNothing = 6;
constexpr int32_t kDesktopOverwritesAll = 7;

// Open modes.
constexpr int32_t kOpenModeRead = 0;
// These numbers are not the library's access flags; OpenWithMode translates the first three into
// those and handles the fourth by creating the database.
constexpr int32_t kOpenModeWrite = 1;
constexpr int32_t kOpenModeBoth = 2;
constexpr int32_t kOpenModeCreate = 3;

// Copies a name with its 31-byte bound; false (and nothing copied) when
// the name does not fit.
bool CopyName(char* to, const char* from) {
  // Looking at 32 bytes at most keeps the scan bounded for a name without a terminator. A name of
  // 31 characters gives 31 and is copied with its NUL into 32 bytes; one of 32 or more gives 32
  // and is refused.
  const size_t length = strnlen(from, 32);
  if (length >= 32) return false;
  std::memcpy(to, from, length);
  to[length] = 0;
  return true;
}

// Valid categories are 0 to 15. The callers check before they narrow the number to 16 bits, since
// 65537, for instance, would otherwise turn into category 1.
bool BadCategory(int32_t category) {
  return category < 0 || category >= kCategoryLimit;
}

// Zeroes what the last transfer put into the record buffer, so that the
// whole buffer is zero again: what lies beyond it was never written since
// the buffer was made. Cheaper than zeroing all 65,520 bytes per record.
void ClearTransferred(RawRecord* raw) {
  // Relies on data_size still being that of the last transfer, so it has to run before the
  // record's fields are reset. The bound below keeps the clearing inside the buffer even if the
  // reported size is larger.
  if (raw->data == nullptr) return;
  const uint32_t size = raw->data_size;  // a packed field: read it once
  std::memset(raw->data, 0,
              size < kHandheldBufferSize ? size : kHandheldBufferSize);
}

}  // namespace

// The log is borrowed: the destructor does not delete it but may still report a failed close to
// it, so it has to outlive this object.
CHandheldDb::CHandheldDb(CSyncLog* log, int32_t flags, int32_t sync_mode,
                         const char* name, uint32_t creator, uint32_t db_type,
                         uint16_t db_flags, uint16_t version, int32_t card)
    : CDbManager(flags, sync_mode),
      log_(log),
      creator_(creator),
      type_(db_type),
      db_flags_(db_flags),
      version_(version),
      card_(card),
      is_record_db_((db_flags & kDbFlagResource) == 0 ? 1 : 0) {
  // Null data pointers mean "no buffer yet" here. The prepare methods allocate on that sign, and
  // the destructor can delete the pointers whether or not a buffer was ever made.
  std::memset(&raw_, 0, sizeof(raw_));
  std::memset(&app_info_, 0, sizeof(app_info_));
  std::memset(&sort_info_, 0, sizeof(sort_info_));
  name_[0] = 0;
  (void)SetDbName(name);  // a name that does not fit leaves it empty
}

CHandheldDb::~CHandheldDb() {
  FreeRecordBuffer();
  delete[] app_info_.data;
  app_info_.data = nullptr;
  delete[] sort_info_.data;
  sort_info_.data = nullptr;
  (void)Close(1);  // closing a database that is not open is harmless
}

// ---- opening and closing ---------------------------------------------------

int32_t CHandheldDb::OpenWithMode(int32_t open_mode) {
  // Opens the existing database with the matching access, or for kOpenModeCreate replaces it by an
  // empty one. Any other number does nothing and still returns kOk, with handle_ unchanged.
  if (open_mode == kOpenModeRead || open_mode == kOpenModeWrite ||
      open_mode == kOpenModeBoth) {
    const uint8_t access = open_mode == kOpenModeRead    ? kOpenRead
                           : open_mode == kOpenModeWrite ? kOpenWrite
                                                         : kOpenReadWrite;
    uint8_t handle = 0;
    const int32_t result = SyncOpenDatabase(name_, card_, &handle, access);
    if (result == kSyncNotFound) return rc::kHandheldMissing;
    if (result != rc::kOk) return result;
    // Stored only after success, so a failed open leaves the object closed and the property
    // setters usable.
    handle_ = handle;
    return rc::kOk;
  }
  if (open_mode != kOpenModeCreate) return rc::kOk;

  // A database that does not exist is no error here: the result of the
  // delete is not examined.
  (void)SyncDeleteDatabase(name_, card_);
  // The new database gets its identity from the stored properties. They must therefore be set
  // before Open, and the setters refuse changes once a handle exists.
  CreateDbRecord create;
  std::memset(&create, 0, sizeof(create));
  create.creator = creator_;
  create.db_flags = db_flags_;
  create.card = static_cast<uint8_t>(card_);
  std::memcpy(create.name, name_, sizeof(create.name));
  create.db_type = type_;
  create.version = version_;
  const int32_t result = SyncCreateDatabase(&create);
  if (result == rc::kOk) {
    handle_ = create.db_handle;
    return rc::kOk;
  }
  if (log_ != nullptr) {
    char text[CSyncLog::kDatabaseTextSize];
    text[0] = 0;
    (void)log_->DescribeDatabase(text, sizeof(text), name_, creator_, type_,
                                 db_flags_, version_);
    (void)log_->ReportCreateFailure(result, text, kHandheldSide);
  }
  return result;
}

// Modes that merge or read the handheld need its present contents; modes in which the desktop wins
// start from an empty database. Mode 6 opens nothing, and neither does a negative mode, yet both
// return kOk; a mode above 7 is an error.
int32_t CHandheldDb::Open() {
  switch (sync_mode_) {
    case kFast:
    case kSlow:
    case kHandheldOverwrites:
    case kHandheldOverwritesChanged:
      return OpenWithMode(kOpenModeBoth);
    case kDesktopOverwrites:
    case kDesktopOverwritesChanged:
    case kDesktopOverwritesAll:
      return OpenWithMode(kOpenModeCreate);
    case kDoNothing:
      return rc::kOk;
    default:
      return sync_mode_ > kDesktopOverwritesAll ? rc::kBadModeAtOpen : rc::kOk;
  }
}

// With keep 0 the change flags are reset first, because that call needs the handle that closing
// gives up. The database is closed even if the reset fails.
int32_t CHandheldDb::Close(int32_t keep) {
  if (handle_ == 0) return rc::kHandheldNotOpen;
  int32_t reset = rc::kOk;
  if (keep == 0) {
    // The handheld forgets which records were changed.
    reset = SyncResetFlags(handle_);
    if (reset != rc::kOk && log_ != nullptr) {
      (void)log_->ReportFlagsFailure(reset, kHandheldSide);
    }
  }
  const int32_t closed = SyncCloseDatabase(handle_);
  if (closed != rc::kOk && log_ != nullptr) {
    (void)log_->ReportCloseFailure(closed, kHandheldSide);
  }
  // Cleared even when closing failed, so a second Close returns kHandheldNotOpen instead of using
  // the old handle.
  handle_ = 0;
  // The earlier failure wins: if both the reset and the close fail, the caller gets the code of
  // the reset, while the log has received both.
  return reset != rc::kOk ? reset : closed;
}

int32_t CHandheldDb::GetRecordCount(uint32_t* count) {
  if (count == nullptr) return rc::kNullArgument;
  uint16_t n = 0;
  const int32_t result = SyncGetDBRecordCount(handle_, &n);
  if (result != rc::kOk) return result;
  // Remembered because NextAny uses it as its upper bound in all modes but the fast one.
  record_count_ = n;
  *count = n;
  return rc::kOk;
}

// ---- records ---------------------------------------------------------------

int32_t CHandheldDb::ReadById(uint32_t id, CSyncRecord* out, int32_t report) {
  // Fetches straight from the handheld without looking into the cache or adding to it.
  if (out == nullptr) return rc::kNullArgument;
  int32_t result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  // Set after PrepareRecordBuffer, which zeroes all fields of raw_; an ID stored earlier would be
  // lost.
  raw_.record_id = id;
  result = SyncReadById(&raw_);
  if (result == rc::kOk) return out->FromRaw(raw_);  // 4354: no data copy
  // The caller's record is emptied so that it holds no stale data, but keeps the ID that was asked
  // for, which the log report needs.
  out->ResetRecord();
  out->SetId(id);
  if (report != 0 && log_ != nullptr) {
    (void)log_->ReportReadFailure(result, *out, kHandheldSide);
  }
  return result;
}

int32_t CHandheldDb::ReadByIdReporting(uint32_t id, CSyncRecord* out) {
  return ReadById(id, out, 1);
}

// With move 0 the records of the category are purged; otherwise they survive and go to category 0.
// Only the handheld is changed, and cached records keep their old category.
int32_t CHandheldDb::DeleteCategory(int32_t category, int32_t move) {
  if (BadCategory(category)) return rc::kCategoryIndexTooLarge;
  if (move == 0) {
    return SyncPurgeAllRecsInCategory(handle_, static_cast<int16_t>(category));
  }
  return SyncChangeCategory(handle_, static_cast<int16_t>(category), 0);
}

int32_t CHandheldDb::MoveCategory(int32_t from, int32_t to) {
  if (BadCategory(from) || BadCategory(to)) return rc::kCategoryIndexTooLarge;
  return SyncChangeCategory(handle_, static_cast<int16_t>(from),
                            static_cast<int16_t>(to));
}

int32_t CHandheldDb::InsertRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  // The status is cleared before the write, so the record goes to the handheld without change
  // marks.
  record->ResetStatus();
  return ModifyRecord(record);
}

// Copies the record into the shared transfer record and writes it as a record or a resource,
// depending on the database flags. The cache is not touched; ModifyRecordAt does that as well.
int32_t CHandheldDb::ModifyRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  int32_t result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  result = record->ToRaw(&raw_);  // 4353: larger than the transfer buffer
  if (result != rc::kOk) return result;
  // Set again after ToRaw, so that the write goes to the open database whatever ToRaw did to the
  // transfer record.
  raw_.db_handle = handle_;
  result = is_record_db_ ? SyncWriteRecord(&raw_) : SyncWriteResource(&raw_);
  if (result == rc::kOk) {
    // A record written with ID 0 receives the handheld's new ID.
    record->SetIndex(raw_.index);
    record->SetId(raw_.record_id);
  }
  return result;
}

// Deletes on the handheld only; a cached copy stays in its slot.
int32_t CHandheldDb::RemoveRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  int32_t result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  result = record->ToRaw(&raw_);
  if (result != rc::kOk) return result;
  raw_.db_handle = handle_;
  return is_record_db_ ? SyncDeleteRecord(&raw_) : SyncDeleteResourceRec(&raw_);
}

// Writes to the handheld first and updates the cache after that. An error from the cache part
// therefore does not mean that the handheld was left unchanged.
int32_t CHandheldDb::ModifyRecordAt(int32_t index, CSyncRecord* record) {
  if (index == -1) return rc::kRecordNotInStore;
  if (record == nullptr) return rc::kNullArgument;
  if (index < 0) return rc::kIndexOutOfRange;
  record->SetIndex(index);
  int32_t result = ModifyRecord(record);
  if (result != rc::kOk) return result;
  const uint32_t slot = static_cast<uint32_t>(index);
  if (slot >= capacity_) {
    // An index beyond the cache: grow it rather than write outside it.
    uint32_t slots = capacity_ + kRecordArrayStep;
    // One step may not be enough for a distant index. If the enlarged size is still 40 and the
    // slot is 50, 51 slots are requested, the smallest number that contains slot 50.
    if (slots <= slot) slots = slot + 1;
    result = GrowRecordArray(slots);
    if (result != rc::kOk) return result;
  }
  if (records_[slot] == nullptr) {
    // The cache gets its own copy, so the caller keeps ownership of the record passed in. An
    // occupied slot is overwritten in place instead.
    CSyncRecord* copy = CloneRecord(record);
    if (copy == nullptr) return rc::kNoMemory;
    StoreAt(slot, copy);
    return rc::kOk;
  }
  return CopyIntoSlot(slot, *record);
}

int32_t CHandheldDb::PurgeDeleted() {
  const int32_t result = SyncPurgeDeleted(handle_);
  if (result != rc::kOk && log_ != nullptr) {
    (void)log_->ReportPurgeFailure(result, kHandheldSide);
  }
  return result;
}

// A fast sync needs only the changed records, the other reading modes all of them. Where the
// desktop overwrites the handheld there is nothing to read, and the call succeeds with the cache
// as it was.
int32_t CHandheldDb::Load() {
  switch (sync_mode_) {
    case kFast:
      return LoadModifiedRecords();
    case kSlow:
    case kHandheldOverwrites:
    case kHandheldOverwritesChanged:
      return LoadAllRecords();
    default:
      return rc::kOk;
  }
}

// Saving ends the session with the database: the modes listed close it, and the handle is gone
// afterwards. Records are not written here; the modify, insert and remove methods have sent them
// already.
int32_t CHandheldDb::Save() {
  switch (sync_mode_) {
    case kFast:
    case kSlow:
    case kHandheldOverwrites:
    case kDesktopOverwrites:
    case kDesktopOverwritesChanged:
    case kDesktopOverwritesAll:
      return Close(0);
    case kHandheldOverwritesChanged:
      return Close(1);  // the handheld keeps its change flags
    default:
      return rc::kOk;
  }
}

void CHandheldDb::StoreAt(uint32_t slot, CSyncRecord* record) {
  PutRecord(slot, record);
  // high_water_ is one past the highest slot used, and it only grows here: storing at 7 makes it
  // 8, and storing at 3 after that leaves it at 8. The iterators stop there.
  if (slot >= high_water_) high_water_ = slot + 1;
}

int32_t CHandheldDb::FromRawStored(CSyncRecord* record, const RawRecord& raw) {
  if (raw.data_size == 0 || raw.data == nullptr) return record->FromRaw(raw);
  // This copy shares the data pointer but claims a size of 0, so FromRaw takes over the fields
  // alone. The bytes are then stored through SetStoredData, which must happen before raw_ is used
  // for the next record.
  RawRecord fields = raw;
  fields.data_size = 0;
  const int32_t result = record->FromRaw(fields);
  if (result != rc::kOk) return result;
  return SetStoredData(record, raw.data_size, raw.data);
}

void CHandheldDb::ReportIndexFailure(int32_t code, uint32_t index) {
  if (log_ == nullptr) return;
  // The log wants a record, but none was read; an empty one carrying the index stands in for it.
  CSyncRecord scratch;
  scratch.SetIndex(static_cast<int32_t>(index));
  (void)log_->ReportReadFailure(code, scratch, kHandheldSide);
}

// Stores each modified record at its own handheld index, so the slots between them stay null. With
// changes at 2 and 5, slots 0, 1, 3 and 4 are empty, and NextAny fetches those from the handheld
// when it comes to them.
int32_t CHandheldDb::LoadModifiedRecords() {
  uint32_t n = 0;
  int32_t result = GetRecordCount(&n);
  if (result != rc::kOk) return result;
  // Leaves room above the current count: for 10 records 20 slots are requested.
  result = GrowRecordArray(2 * n);
  if (result != rc::kOk) return result;
  result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  uint32_t last = 0;
  for (;;) {
    // Without this, the tail of a longer record would remain in the buffer behind a shorter one
    // that follows.
    ClearTransferred(&raw_);
    // The index of the last hit goes back to the library with each call, starting from 0.
    raw_.index = static_cast<uint16_t>(last);
    result = SyncReadNextModified(&raw_);
    if (result == kSyncNotFound) return rc::kOk;  // no modified record left
    if (result != rc::kOk) {
      ReportIndexFailure(result, last);
      return result;
    }
    last = raw_.index;
    if (last >= capacity_) {
      // An inconsistent handheld: an index at or beyond twice its count
      // would fall outside the cache.
      ReportIndexFailure(rc::kIndexOutOfRange, last);
      return rc::kIndexOutOfRange;
    }
    CSyncRecord* record = NewRecord();
    if (record == nullptr) return rc::kNoMemory;
    if (FromRawStored(record, raw_) != rc::kOk) {
      // Until StoreAt takes it, the new record belongs to this method and has to be freed on
      // failure. Whatever went wrong while filling it, the caller sees kNoMemory.
      FreeRecord(record);
      return rc::kNoMemory;
    }
    StoreAt(last, record);
  }
}

int32_t CHandheldDb::LoadAllRecords() {
  uint32_t n = 0;
  int32_t result = GetRecordCount(&n);
  if (result != rc::kOk) return result;
  result = GrowRecordArray(2 * n);
  if (result != rc::kOk) return result;
  result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  for (uint32_t i = 0; i < n; ++i) {
    // Raised before the read, so a record that cannot be read still counts as a slot, which then
    // stays null.
    if (i >= high_water_) high_water_ = i + 1;  // one past the last tried
    ClearTransferred(&raw_);
    // The cast loses nothing, because the count came from a 16-bit value and i stays below it.
    raw_.index = static_cast<uint16_t>(i);
    result = SyncReadByIndex(&raw_);
    if (result == kSyncNotFound) return rc::kOk;  // the rest is not read
    if (result != rc::kOk) {
      ReportIndexFailure(result, i);
      return result;
    }
    CSyncRecord* record = NewRecord();
    if (record == nullptr) return rc::kNoMemory;
    if (FromRawStored(record, raw_) != rc::kOk) {
      FreeRecord(record);
      return rc::kNoMemory;
    }
    StoreAt(i, record);
  }
  return rc::kOk;
}

int32_t CHandheldDb::PrepareRecordBuffer() {
  // The order matters: clearing needs the old data_size, which the memset wipes, and the buffer
  // pointer has to be saved across it. The same buffer is thus reused by later transfers instead
  // of being allocated again.
  ClearTransferred(&raw_);
  uint8_t* buffer = raw_.data;
  std::memset(&raw_, 0, sizeof(raw_));
  if (buffer == nullptr) {
    buffer = new (std::nothrow) uint8_t[kHandheldBufferSize]();
    if (buffer == nullptr) return rc::kNoMemory;
  }
  raw_.data = buffer;
  raw_.capacity = static_cast<uint16_t>(kHandheldBufferSize);
  raw_.db_handle = handle_;
  return rc::kOk;
}

void CHandheldDb::FreeRecordBuffer() {
  delete[] raw_.data;
  raw_.data = nullptr;
  raw_.capacity = 0;
}

// Stores a copy at the record's own index and never enlarges the array; an index outside it is
// refused and the record stays with the caller.
int32_t CHandheldDb::CacheRecord(const CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  const int32_t index = record->GetIndex();
  if (index < 0 || static_cast<uint32_t>(index) >= capacity_) {
    return rc::kIndexOutOfRange;
  }
  if (records_ == nullptr) return rc::kNoRecordArray;
  CSyncRecord* copy = CloneRecord(record);
  if (copy == nullptr) return rc::kNoMemory;
  StoreAt(static_cast<uint32_t>(index), copy);
  return rc::kOk;
}

// ---- iteration -------------------------------------------------------------

int32_t CHandheldDb::NextAny(CSyncRecord* out) {
  if (out == nullptr) return rc::kNullArgument;
  if (sync_mode_ != kFast) {
    // After a full load the cache is the only source here. An empty slot ends the iteration rather
    // than being skipped, because loading fills the slots in order and stops at the first record
    // it cannot get.
    if (iter_pos_ >= record_count_) return rc::kNoMoreRecords;
    CSyncRecord* cached = RecordAt(iter_pos_);
    ++iter_pos_;
    if (cached == nullptr) return rc::kNoMoreRecords;
    return out->CopyFrom(*cached);
  }
  // Fast sync: the cache holds the modified records; the others come from
  // the library.
  if (iter_pos_ >= high_water_) return rc::kNoMoreRecords;
  CSyncRecord* cached = RecordAt(iter_pos_);
  if (cached != nullptr) {
    ++iter_pos_;
    return out->CopyFrom(*cached);
  }
  // Position 65536 would become 0 in the cast below and fetch the first record again.
  if (iter_pos_ > 0xFFFF) return rc::kNoMoreRecords;  // beyond a 16-bit index
  int32_t result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  raw_.index = static_cast<uint16_t>(iter_pos_);
  // The read runs before TakeLibraryRecord is entered, so raw_ is already filled when that method
  // copies from it.
  result = TakeLibraryRecord(SyncReadByIndex(&raw_), out);
  if (result != rc::kOk) return result;
  // Continues behind the index the library returned. The addition is done in 32 bits, so index
  // 65535 leads to 65536 and not back to 0.
  iter_pos_ = static_cast<uint32_t>(raw_.index) + 1;
  // A record beyond the cache is still delivered; only the cache misses it.
  (void)CacheRecord(out);
  return rc::kOk;
}

// Shared end of the library reads in NextAny and NextInCategory. On failure the output is emptied
// and marked with the current position for the log, and the iteration does not advance.
int32_t CHandheldDb::TakeLibraryRecord(int32_t result, CSyncRecord* out) {
  if (result != rc::kOk) {
    out->ResetRecord();
    out->SetIndex(static_cast<int32_t>(iter_pos_));
    if (log_ != nullptr) {
      (void)log_->ReportReadFailure(result, *out, kHandheldSide);
    }
    return result;
  }
  return out->FromRaw(raw_);
}

int32_t CHandheldDb::NextCached(CSyncRecord* out, bool modified_only,
                                bool in_category) {
  for (uint32_t i = iter_pos_; i < high_water_; ++i) {
    CSyncRecord* cached = RecordAt(i);
    if (cached == nullptr) continue;
    // Needed because the cache also holds records without a status: a full load stores all it
    // reads, and in a fast sync the iterators add the records they fetch.
    if (modified_only && !cached->HasStatus()) continue;
    if (in_category && cached->GetCategory() != iter_category_) continue;
    iter_pos_ = i + 1;
    return out->CopyFrom(*cached);
  }
  // Parks the position at the end, so further calls return kNoMoreRecords at once unless the
  // iteration is restarted or the cache grows.
  iter_pos_ = high_water_;
  return rc::kNoMoreRecords;
}

int32_t CHandheldDb::NextModified(CSyncRecord* out) {
  if (out == nullptr) return rc::kNullArgument;
  return NextCached(out, true, false);
}

int32_t CHandheldDb::NextModifiedInCategory(CSyncRecord* out) {
  if (out == nullptr) return rc::kNullArgument;
  return NextCached(out, true, true);
}

int32_t CHandheldDb::NextInCategory(CSyncRecord* out) {
  if (out == nullptr) return rc::kNullArgument;
  // In a fast sync the cache may lack unmodified records of the category, so the library does the
  // search; in other modes the cache is enough.
  if (sync_mode_ != kFast) return NextCached(out, false, true);
  int32_t result = PrepareRecordBuffer();
  if (result != rc::kOk) return result;
  raw_.index = static_cast<uint16_t>(iter_pos_);
  raw_.category = static_cast<int16_t>(iter_category_);
  result = SyncReadNextRecInCategory(&raw_);
  // The library's "nothing left" is the normal end of the iteration.
  if (result == kSyncNotFound) return rc::kNoMoreRecords;
  result = TakeLibraryRecord(result, out);
  if (result != rc::kOk) return result;
  // Unlike in NextAny, the position is the returned index itself and not one past it; the next
  // call hands it back to the library as the last hit, as LoadModifiedRecords does.
  iter_pos_ = raw_.index;
  (void)CacheRecord(out);  // as in NextAny
  return rc::kOk;
}

// ---- application-information block -----------------------------------------

uint32_t CHandheldDb::CategoryArea() {
  return HasCategories() ? kHandheldCategoryArea : 0;
}

int32_t CHandheldDb::LoadCategories() {
  return HasAppInfo() ? CategoriesFromAppInfo() : rc::kOk;
}

// Writes the block only if extra data was set or the category table changed, which spares the
// handheld a needless write. The table has to go into the block first, because SetAppInfo releases
// the buffer.
int32_t CHandheldDb::SaveCategories() {
  if (!HasAppInfo()) return rc::kOk;
  const bool table_changed = HasCategories() && categories_ != nullptr &&
                             categories_->HasChanges() != 0;
  if (extra_data_ == 0 && !table_changed) return rc::kOk;
  if (HasCategories()) (void)CategoriesToAppInfo();  // not examined
  return SetAppInfo(&app_info_);
}

int32_t CHandheldDb::PrepareBlockBuffer(GeneralInfoRecord* info,
                                        int32_t clear) {
  if (info == nullptr) return rc::kNullArgument;
  if (info->data == nullptr) {
    info->data = new (std::nothrow) uint8_t[kHandheldBufferSize];
    if (info->data == nullptr) return rc::kNoMemory;
    // The buffer size of 65,520 still fits this 16-bit field, whose maximum is 65,535.
    info->capacity = static_cast<uint16_t>(kHandheldBufferSize);
    std::memset(info->data, 0, kHandheldBufferSize);
  } else if (clear != 0) {
    std::memset(info->data, 0, info->capacity);
  }
  return rc::kOk;
}

// Reads the application-information block for which 0 and the sort-information block for any other
// value.
int32_t CHandheldDb::ReadBlock(GeneralInfoRecord* info, int32_t which) {
  if (info == nullptr) return rc::kNullArgument;
  // Only a buffer of this manager may be freed on failure: a caller's
  // buffer stays the caller's.
  const bool owned = info->data == nullptr || info == &app_info_ ||
                     info == &sort_info_;
  int32_t result = PrepareBlockBuffer(info, 0);
  if (result != rc::kOk) return result;
  (void)CopyName(info->name, name_);  // name_ always fits
  std::memset(info->data, 0, info->capacity);
  result = which == 0 ? SyncReadAppBlock(handle_, info)
                      : SyncReadDBSortInfoBlock(handle_, info);
  if (result != rc::kOk) {
    if (owned) {
      delete[] info->data;
      info->data = nullptr;
      info->capacity = 0;
    }
    info->data_length = 0;
  }
  return result;
}

int32_t CHandheldDb::GetAppInfo(GeneralInfoRecord* info) {
  if (info == nullptr) return rc::kNullArgument;
  // Pointer and capacity are saved so that the record can be zeroed without losing the caller's
  // buffer. If there was none, ReadBlock allocates one, which the caller then has to delete[]
  // unless the record is app_info_.
  uint8_t* buffer = info->data;
  const uint16_t capacity = info->capacity;
  std::memset(info, 0, sizeof(*info));
  if (buffer != nullptr) {
    std::memset(buffer, 0, capacity);
    info->data = buffer;
    info->capacity = capacity;
  }
  return ReadBlock(info, 0);
}

int32_t CHandheldDb::SetAppInfo(const GeneralInfoRecord* info) {
  if (info == nullptr) return rc::kNullArgument;
  GeneralInfoRecord copy = *info;  // the library's entry takes no const
  const int32_t result = SyncWriteAppBlock(handle_, &copy);
  if (info == &app_info_) {
    // The block has been handed over: its buffer goes, whatever the result.
    delete[] app_info_.data;
    // With pointer and length reset, the next CategoriesFromAppInfo reads the block from the
    // handheld again.
    app_info_.data = nullptr;
    app_info_.capacity = 0;
    app_info_.data_length = 0;
  }
  return result;
}

int32_t CHandheldDb::HasExtraAppInfo() {
  const uint32_t length = app_info_.data_length;
  if (length == 0) return 0;
  // A block that ends within the category area, or exactly at its end, holds categories and
  // nothing more.
  if (HasCategories() && length <= kHandheldCategoryArea) return 0;
  return 1;
}

int32_t CHandheldDb::SetExtraAppInfo(uint32_t size, const uint8_t* bytes) {
  // Clear is 0 because the front of the block may already contain categories, which must survive.
  int32_t result = PrepareBlockBuffer(&app_info_, 0);
  if (result != rc::kOk) return result;
  const uint32_t area = CategoryArea();
  // A refused call leaves the block as it was.
  if (size > 0 && bytes == nullptr) return rc::kNullArgument;
  if (size > static_cast<uint32_t>(app_info_.capacity) - area) {
    return rc::kTooLong;
  }
  if (app_info_.capacity > area) {
    // Wipes the whole rest of the buffer, so that shorter extra data leaves no remains of longer
    // data set before.
    std::memset(app_info_.data + area, 0, app_info_.capacity - area);
  }
  if (size == 0) {
    app_info_.data_length = static_cast<uint16_t>(area);
    return rc::kOk;
  }
  std::memcpy(app_info_.data + area, bytes, size);
  app_info_.data_length = static_cast<uint16_t>(area + size);
  // Tells SaveCategories to write the block even if no category changed.
  extra_data_ = 1;
  return rc::kOk;
}

int32_t CHandheldDb::GetExtraAppInfo(uint8_t* buffer, uint32_t* size) {
  if (size == nullptr) return rc::kNullArgument;
  const uint32_t area = CategoryArea();
  const uint32_t n = static_cast<uint32_t>(GetExtraAppInfoSize());
  if (n == 0) {
    *size = 0;
    return rc::kOk;
  }
  // A caller can ask for the size by passing 0: with 10 extra bytes stored, the call returns
  // kBufferTooSmall and sets the size to 10.
  if (*size < n) {
    *size = n;
    return rc::kBufferTooSmall;
  }
  *size = n;
  if (buffer == nullptr) return rc::kNullArgument;
  std::memcpy(buffer, app_info_.data + area, n);
  return rc::kOk;
}

// The pointer leads into the buffer of app_info_ and is not the caller's to delete. It becomes
// invalid once SetAppInfo has sent that block.
uint8_t* CHandheldDb::GetExtraAppInfoData() {
  if (GetExtraAppInfoSize() == 0) return nullptr;
  return app_info_.data + CategoryArea();
}

int32_t CHandheldDb::GetExtraAppInfoSize() {
  const uint32_t area = CategoryArea();
  // This also keeps the subtraction below from wrapping when the block is shorter than the
  // category area.
  if (app_info_.data == nullptr || app_info_.data_length < area) return 0;
  return static_cast<int32_t>(app_info_.data_length - area);
}

int32_t CHandheldDb::CategoriesFromAppInfo() {
  if (!HasCategories()) return rc::kNoCategories;
  // The old table goes first, so after any failure below categories_ is null and not out of date.
  delete categories_;
  categories_ = nullptr;
  if (app_info_.data_length == 0 || app_info_.data == nullptr) {
    // The handheld is asked only when no block is in memory; a block already present is parsed as
    // it is.
    const int32_t result = GetAppInfo(&app_info_);
    if (result != rc::kOk) return result;
  }
  if (app_info_.data_length == 0) return rc::kNoAppInfoData;
  categories_ = new (std::nothrow)
      CCategoryTable(app_info_.data, app_info_.data_length);
  return categories_ != nullptr ? rc::kOk : rc::kNoMemory;
}

int32_t CHandheldDb::CategoriesToAppInfo() {
  if (categories_ == nullptr || categories_->HasChanges() == 0) return rc::kOk;
  int32_t result = PrepareBlockBuffer(&app_info_, 0);
  if (result != rc::kOk) return result;
  uint32_t length = app_info_.capacity;
  result = categories_->StoreToAppInfo(app_info_.data, &length);
  // A length already set is kept, because it may cover extra data behind the categories that a
  // shorter length would cut off.
  if (result == rc::kOk && app_info_.data_length == 0) {
    app_info_.data_length = static_cast<uint16_t>(length);
  }
  return result;
}

// ---- record IDs ------------------------------------------------------------

int32_t CHandheldDb::GetRecordIds(uint32_t* ids, uint32_t* count) {
  if (count == nullptr) return rc::kNullArgument;
  uint32_t n = 0;
  (void)GetRecordCount(&n);  // not examined: the library answers below
  // Checked before ids, so a caller may pass a null array and a count of 0 to learn how many
  // entries are needed.
  if (*count < n) {
    *count = n;
    return rc::kBufferTooSmall;
  }
  if (ids == nullptr) return rc::kNullArgument;
  PositionMapRecord map;
  std::memset(&map, 0, sizeof(map));
  map.db_handle = handle_;
  map.first = 0;
  map.wanted = static_cast<uint16_t>(n);
  // The capacity field is 16 bits wide.
  map.capacity = static_cast<uint16_t>(*count > 0xFFFF ? 0xFFFF : *count);
  map.ids = ids;
  const int32_t result = SyncReadPositionXMap(&map);
  if (result != rc::kOk) return result;
  (void)ConvertPositionMap(&map);
  *count = map.read;
  return rc::kOk;
}

int32_t CHandheldDb::ReorderRecords(const uint32_t*, uint32_t) {
  return rc::kNotSupported;
}

// Converts the IDs in place, and only the entries the library reported as read. A second call on
// the same map would turn them back.
int32_t CHandheldDb::ConvertPositionMap(PositionMapRecord* map) {
  if (map == nullptr) return rc::kNullArgument;
  if (map->ids != nullptr && map->read > 0) {
    for (uint32_t i = 0; i < map->read; ++i) {
      map->ids[i] = DWordFromHandheld(map->ids[i]);
    }
  }
  return rc::kOk;
}

// Reverses the four bytes: 0x12345678 becomes 0x78000000 + 0x560000 + 0x3400 + 0x12, which is
// 0x78563412.
uint32_t CHandheldDb::DWordFromHandheld(uint32_t value) {
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) |
         ((value >> 8) & 0xFF00) | (value >> 24);
}

// ---- database properties ---------------------------------------------------

int32_t CHandheldDb::GetDbName(char* buffer, uint16_t* size) {
  if (buffer == nullptr || size == nullptr) return rc::kNullArgument;
  const size_t length = std::strlen(name_);
  if (length == 0) {
    buffer[0] = 0;
    return rc::kOk;
  }
  // The terminator needs a place too: a name of 5 characters is refused for a size of 5, and the
  // size is set to 6. On success the size is left as it was.
  if (length >= *size) {
    *size = static_cast<uint16_t>(length + 1);
    return rc::kBufferTooSmall;
  }
  std::memcpy(buffer, name_, length + 1);
  return rc::kOk;
}

uint32_t CHandheldDb::GetCreator() { return creator_; }
uint32_t CHandheldDb::GetDbType() { return type_; }
uint16_t CHandheldDb::GetDbFlags() { return db_flags_; }
uint16_t CHandheldDb::GetDbVersion() { return version_; }

// The name identifies the database to the library when it is opened, deleted or created, so it is
// fixed while a handle exists. Null or empty clears it; a name that is too long leaves the
// previous one in place.
int32_t CHandheldDb::SetDbName(const char* name) {
  if (handle_ != 0) return rc::kDbPropertyWhileOpen;
  if (name == nullptr || name[0] == 0) {
    name_[0] = 0;
    return rc::kOk;
  }
  return CopyName(name_, name) ? rc::kOk : rc::kTooLong;
}

int32_t CHandheldDb::SetCreator(uint32_t creator) {
  if (handle_ != 0) return rc::kDbPropertyWhileOpen;
  creator_ = creator;
  return rc::kOk;
}

int32_t CHandheldDb::SetDbType(uint32_t db_type) {
  if (handle_ != 0) return rc::kDbPropertyWhileOpen;
  type_ = db_type;
  return rc::kOk;
}

int32_t CHandheldDb::SetDbFlags(uint16_t db_flags) {
  if (handle_ != 0) return rc::kDbPropertyWhileOpen;
  db_flags_ = db_flags;
  // Has to follow the flags, because it decides whether writes and deletes use the library's
  // record calls or its resource calls.
  is_record_db_ = (db_flags & kDbFlagResource) == 0 ? 1 : 0;
  return rc::kOk;
}

int32_t CHandheldDb::SetDbVersion(uint16_t version) {
  if (handle_ != 0) return rc::kDbPropertyWhileOpen;
  version_ = version;
  return rc::kOk;
}
