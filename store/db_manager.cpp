#include "store/db_manager.h"

#include <new>

#include "records/category_table.h"
#include "records/sync_record.h"
#include "support/result_codes.h"

CDbManager::CDbManager(int32_t flags, int32_t sync_mode)
    : sync_mode_(sync_mode), flags_(flags) {}

CDbManager::~CDbManager() {
  CDbManager::DeleteAllRecords();
  delete categories_;
  categories_ = nullptr;
}

CCategoryTable* CDbManager::GetCategoryTable() { return categories_; }

int32_t CDbManager::OpenWithMode(int32_t) { return rc::kNotSupported; }
int32_t CDbManager::Open() { return rc::kNotSupported; }
int32_t CDbManager::Close(int32_t) { return rc::kNotSupported; }

int32_t CDbManager::HasCategories() {
  const int32_t both = kMgrCategories | kMgrAppInfo;
  return (flags_ & both) == both ? 1 : 0;
}

int32_t CDbManager::SetHasCategories(int32_t on) {
  if (on != 0) {
    flags_ |= kMgrCategories | kMgrAppInfo;
  } else {
    flags_ &= ~kMgrCategories;
  }
  return rc::kOk;
}

int32_t CDbManager::GetRecordCount(uint32_t*) { return rc::kNotSupported; }
int32_t CDbManager::Reserved8(int32_t) { return rc::kNotSupported; }

int32_t CDbManager::FindIndexById(uint32_t id) {
  for (uint32_t i = 0; i < high_water_ && i < capacity_; ++i) {
    if (records_[i] != nullptr && records_[i]->GetId() == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t CDbManager::ReadById(uint32_t id, CSyncRecord* out, int32_t) {
  const int32_t slot = FindIndexById(id);
  if (slot < 0) return rc::kNoMoreRecords;
  if (out == nullptr) return rc::kNullArgument;
  return out->CopyFrom(*records_[slot]);
}

int32_t CDbManager::FirstRecord(CSyncRecord* out) {
  iter_kind_ = kIterAny;
  iter_pos_ = 0;
  return NextRecord(out);
}

int32_t CDbManager::NextRecord(CSyncRecord* out) {
  switch (iter_kind_) {
    case kIterAny:
      return NextAny(out);
    case kIterModified:
      return NextModified(out);
    case kIterInCategory:
      return NextInCategory(out);
    case kIterModifiedInCategory:
      return NextModifiedInCategory(out);
    case kIterMarked:
      return NextMarked(out);
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
      return NextWithAttributes(out);
    default:
      return rc::kUnknownIteration;
  }
}

int32_t CDbManager::FirstMarked(CSyncRecord* out) {
  iter_kind_ = kIterMarked;
  iter_pos_ = 0;
  iter_category_ = 0;
  return NextRecord(out);
}

int32_t CDbManager::FirstModified(CSyncRecord* out) {
  Sort(kSortModifiedFirst);
  iter_kind_ = kIterModified;
  iter_pos_ = 0;
  return NextRecord(out);
}

int32_t CDbManager::FirstWithAttributes(int32_t mask, CSyncRecord* out) {
  Sort(kSortModifiedFirst);
  iter_kind_ = kIterWithAttributes;
  iter_pos_ = 0;
  attr_mask_ = mask;
  return NextRecord(out);
}

int32_t CDbManager::FirstInCategory(int32_t category, CSyncRecord* out) {
  Sort(kSortByCategory);
  iter_kind_ = kIterInCategory;
  iter_pos_ = 0;
  iter_category_ = category;
  return NextRecord(out);
}

int32_t CDbManager::FirstModifiedInCategory(int32_t category,
                                            CSyncRecord* out) {
  Sort(5);
  iter_kind_ = kIterModifiedInCategory;
  iter_pos_ = 0;
  iter_category_ = category;
  return NextRecord(out);
}

int32_t CDbManager::DeleteCategory(int32_t, int32_t) {
  return rc::kNotSupported;
}
int32_t CDbManager::MoveCategory(int32_t, int32_t) { return rc::kNotSupported; }

int32_t CDbManager::AddRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  record->ResetStatus();
  return InsertRecord(record);
}

int32_t CDbManager::InsertRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  uint32_t slot = 0;
  while (slot < capacity_ && records_[slot] != nullptr) ++slot;
  if (slot >= capacity_) {
    slot = capacity_;
    const int32_t grown = GrowRecordArray(capacity_ + kRecordArrayStep);
    if (grown != rc::kOk) return grown;
  }
  CSyncRecord* copy = CloneRecord(record);
  if (copy == nullptr) return rc::kNoMemory;
  records_[slot] = copy;
  copy->SetIndex(static_cast<int32_t>(slot));
  record->SetIndex(static_cast<int32_t>(slot));
  ++record_count_;
  if (slot >= high_water_) high_water_ = slot + 1;
  return rc::kOk;
}

CSyncRecord* CDbManager::CloneRecord(const CSyncRecord* record) {
  if (record == nullptr) return nullptr;
  CSyncRecord* copy = new (std::nothrow) CSyncRecord(*record);
  if (copy != nullptr && copy->copy_failed()) {
    delete copy;
    return nullptr;
  }
  return copy;
}

int32_t CDbManager::ModifyRecord(CSyncRecord*) { return rc::kNotSupported; }
int32_t CDbManager::RemoveRecord(CSyncRecord*) { return rc::kNotSupported; }
int32_t CDbManager::ModifyRecordAt(int32_t, CSyncRecord*) {
  return rc::kNotSupported;
}

int32_t CDbManager::SetSyncMode(int32_t mode) {
  sync_mode_ = mode;
  return rc::kOk;
}

int32_t CDbManager::FindPendingRecord(CSyncRecord*) {
  return rc::kNotSupported;
}
int32_t CDbManager::PurgeDeleted() { return rc::kNotSupported; }

int32_t CDbManager::Sort(int32_t kind) {
  switch (kind) {
    case kSortById:
      return SortById();
    case kSortModifiedFirst:
      return SortModifiedFirst();
    case kSortMarkedFirst:
      return SortMarkedFirst();
    case kSortByCategory:
    case 5:
      return SortByCategory();
    default:
      return rc::kNotSupported;
  }
}

int32_t CDbManager::Load() { return rc::kNotSupported; }
int32_t CDbManager::Save() { return rc::kNotSupported; }
int32_t CDbManager::LoadCategories() { return rc::kNotSupported; }
int32_t CDbManager::SaveCategories() { return rc::kNotSupported; }
int32_t CDbManager::RemapCategories(const int32_t*) {
  return rc::kNotSupported;
}
int32_t CDbManager::GetSortInfo(GeneralInfoRecord*) {
  return rc::kNotSupported;
}
int32_t CDbManager::SetSortInfo(const GeneralInfoRecord*) {
  return rc::kNotSupported;
}
int32_t CDbManager::GetAppInfo(GeneralInfoRecord*) { return rc::kNotSupported; }
int32_t CDbManager::SetAppInfo(const GeneralInfoRecord*) {
  return rc::kNotSupported;
}
int32_t CDbManager::HasExtraAppInfo() { return rc::kNotSupported; }
int32_t CDbManager::SetExtraAppInfo(uint32_t, const uint8_t*) {
  return rc::kNotSupported;
}
int32_t CDbManager::GetExtraAppInfo(uint8_t*, uint32_t*) {
  return rc::kNotSupported;
}
int32_t CDbManager::GetExtraAppInfoSize() { return rc::kNotSupported; }
int32_t CDbManager::SetDbInfo(const char*, uint16_t, uint32_t, uint32_t,
                              uint16_t, uint32_t, uint32_t, uint32_t,
                              uint32_t) {
  return rc::kNotSupported;
}

int32_t CDbManager::GetRecordIds(uint32_t* ids, uint32_t* count) {
  if (count == nullptr) return rc::kNullArgument;
  uint32_t n = 0;
  GetRecordCount(&n);
  const uint32_t room = *count;
  if (room < n) {
    *count = n;
    return rc::kBufferTooSmall;
  }
  *count = n;
  if (ids == nullptr) return rc::kNullArgument;
  // Never write past the caller's room, even if the slots hold more records
  // than the count says.
  uint32_t written = 0;
  for (uint32_t i = 0; i < capacity_ && written < room; ++i) {
    if (records_[i] != nullptr) ids[written++] = records_[i]->GetId();
  }
  *count = written;
  return rc::kOk;
}

int32_t CDbManager::ReorderRecords(const uint32_t* ids, uint32_t count) {
  uint32_t n = 0;
  if (GetRecordCount(&n) != rc::kOk || n == 0) return rc::kOk;
  if (count != n) return rc::kReorderMismatch;
  if (ids == nullptr) return rc::kNullArgument;
  CSyncRecord** fresh = new (std::nothrow) CSyncRecord*[capacity_]();
  if (fresh == nullptr) return rc::kNoMemory;
  bool* taken = new (std::nothrow) bool[capacity_]();
  if (taken == nullptr) {
    delete[] fresh;
    return rc::kNoMemory;
  }
  int32_t result = rc::kOk;
  uint32_t left = n;
  for (uint32_t i = 0; i < count && result == rc::kOk; ++i) {
    if (ids[i] == 0xFFFFFFFFu) continue;
    const int32_t slot = FindIndexById(ids[i]);
    if (slot < 0) {
      result = rc::kReorderUnknownId;
    } else if (i >= capacity_ || taken[slot]) {
      // A list naming one record twice would drop another one.
      result = rc::kReorderMismatch;
    } else {
      taken[slot] = true;
      fresh[i] = records_[slot];
      --left;
    }
  }
  if (result == rc::kOk && left != 0) result = rc::kReorderMismatch;
  delete[] taken;
  if (result != rc::kOk) {
    delete[] fresh;
    return result;
  }
  delete[] records_;
  records_ = fresh;
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr) records_[i]->SetIndex(static_cast<int32_t>(i));
  }
  return rc::kOk;
}

int32_t CDbManager::HasAppInfo() { return (flags_ & kMgrAppInfo) ? 1 : 0; }

int32_t CDbManager::SetHasAppInfo(int32_t on) {
  if (on != 0) {
    flags_ |= kMgrAppInfo;
  } else {
    flags_ &= ~(kMgrCategories | kMgrAppInfo);
  }
  return rc::kOk;
}

int32_t CDbManager::HasSortInfo() { return (flags_ & kMgrSortInfo) ? 1 : 0; }

int32_t CDbManager::SetHasSortInfo(int32_t on) {
  if (on != 0) {
    flags_ |= kMgrSortInfo;
  } else {
    flags_ &= ~kMgrSortInfo;
  }
  return rc::kOk;
}

int32_t CDbManager::CategoriesFromAppInfo() { return rc::kNotSupported; }
int32_t CDbManager::CategoriesToAppInfo() { return rc::kNotSupported; }
int32_t CDbManager::NextAny(CSyncRecord*) { return rc::kNotSupported; }
int32_t CDbManager::NextModified(CSyncRecord*) { return rc::kNotSupported; }

int32_t CDbManager::NextWithAttributes(CSyncRecord* out) {
  for (;;) {
    const int32_t result = NextModified(out);
    if (result != rc::kOk) return result;
    if ((static_cast<int32_t>(out->GetSyncState()) & attr_mask_) != 0) {
      return rc::kOk;
    }
  }
}

int32_t CDbManager::NextMarked(CSyncRecord*) { return rc::kNotSupported; }
int32_t CDbManager::NextInCategory(CSyncRecord*) { return rc::kNotSupported; }
int32_t CDbManager::NextModifiedInCategory(CSyncRecord*) {
  return rc::kNotSupported;
}

int32_t CDbManager::DeleteAllRecords() {
  if (records_ != nullptr) {
    for (uint32_t i = 0; i < capacity_; ++i) delete records_[i];
    delete[] records_;
  }
  records_ = nullptr;
  capacity_ = 0;
  return rc::kOk;
}

int32_t CDbManager::GrowRecordArray(uint32_t slots) {
  CSyncRecord** fresh = new (std::nothrow) CSyncRecord*[slots == 0 ? 1 : slots]();
  if (fresh == nullptr) return rc::kNoMemory;
  const uint32_t kept = capacity_ < slots ? capacity_ : slots;
  for (uint32_t i = 0; i < kept; ++i) fresh[i] = records_[i];
  // Records beyond a smaller array are still owned: delete, not leak.
  for (uint32_t i = kept; i < capacity_; ++i) {
    if (records_[i] != nullptr) {
      delete records_[i];
      if (record_count_ > 0) --record_count_;
    }
  }
  delete[] records_;
  records_ = fresh;
  capacity_ = slots;
  if (high_water_ > slots) high_water_ = slots;
  return rc::kOk;
}

int32_t CDbManager::AllocateRecordArray(uint32_t slots) {
  CSyncRecord** fresh = new (std::nothrow) CSyncRecord*[slots == 0 ? 1 : slots]();
  if (fresh == nullptr) return rc::kNoMemory;
  // The old array and its records are owned; do not leak them.
  DeleteAllRecords();
  records_ = fresh;
  capacity_ = slots;
  return rc::kOk;
}

void CDbManager::ExchangeSlots(uint32_t a, uint32_t b) {
  CSyncRecord* held = records_[a];
  records_[a] = records_[b];
  records_[b] = held;
  records_[a]->SetIndex(static_cast<int32_t>(a));
  records_[b]->SetIndex(static_cast<int32_t>(b));
}

namespace {

// Bound of a sort loop: the slots below the high-water index that exist.
uint32_t SortEnd(uint32_t high_water, uint32_t capacity) {
  return high_water < capacity ? high_water : capacity;
}

}  // namespace

int32_t CDbManager::SortAscending(uint32_t (*key)(const CSyncRecord&)) {
  uint32_t n = 0;
  if (GetRecordCount(&n) != rc::kOk || n == 0) return rc::kOk;
  const uint32_t end = SortEnd(high_water_, capacity_);
  for (uint32_t i = 0; i + 1 < end; ++i) {
    if (records_[i] == nullptr) continue;
    for (uint32_t j = end - 1; j > i; --j) {
      if (records_[j] != nullptr && key(*records_[i]) > key(*records_[j])) {
        ExchangeSlots(i, j);
      }
    }
  }
  return rc::kOk;
}

int32_t CDbManager::SortFlaggedFirst(bool (*flagged)(const CSyncRecord&)) {
  uint32_t n = 0;
  if (GetRecordCount(&n) != rc::kOk || n == 0) return rc::kOk;
  const uint32_t end = SortEnd(high_water_, capacity_);
  for (uint32_t i = 0; i + 1 < end; ++i) {
    if (records_[i] == nullptr || flagged(*records_[i])) continue;
    for (uint32_t j = i + 1; j < end; ++j) {
      if (records_[j] != nullptr && flagged(*records_[j])) {
        ExchangeSlots(i, j);
        break;
      }
    }
  }
  return rc::kOk;
}

namespace {

// Keys and marks of the sorts; keys compare as unsigned.
uint32_t IdKey(const CSyncRecord& r) { return r.GetId(); }
uint32_t CategoryKey(const CSyncRecord& r) {
  return static_cast<uint32_t>(r.GetCategory());
}
bool HasStatusFlag(const CSyncRecord& r) { return r.HasStatus() != 0; }
bool HasWorkMark(const CSyncRecord& r) { return r.HasWorkMark() != 0; }

}  // namespace

int32_t CDbManager::SortById() { return SortAscending(IdKey); }

int32_t CDbManager::SortModifiedFirst() {
  return SortFlaggedFirst(HasStatusFlag);
}

int32_t CDbManager::SortMarkedFirst() { return SortFlaggedFirst(HasWorkMark); }

int32_t CDbManager::SortByCategory() { return SortAscending(CategoryKey); }

int32_t CDbManager::GetNthRecord(uint32_t n, CSyncRecord* out) {
  const uint32_t end = SortEnd(high_water_, capacity_);
  uint32_t seen = 0;
  for (uint32_t i = 0; i < end; ++i) {
    if (records_[i] == nullptr) continue;
    if (seen == n) {
      if (out == nullptr) return rc::kNullArgument;
      return out->CopyFrom(*records_[i]);
    }
    ++seen;
  }
  return rc::kNoMoreRecords;
}

int32_t CDbManager::FindByPosition(int32_t position, CSyncRecord* out) {
  const uint32_t end = SortEnd(high_water_, capacity_);
  for (uint32_t i = 0; i < end; ++i) {
    if (records_[i] != nullptr && records_[i]->GetPosition() == position) {
      if (out == nullptr) return rc::kNullArgument;
      return out->CopyFrom(*records_[i]);
    }
  }
  return rc::kNoMoreRecords;
}

int32_t CDbManager::FindByIdAndPosition(uint32_t id, int32_t position,
                                        CSyncRecord* out) {
  const uint32_t end = SortEnd(high_water_, capacity_);
  for (uint32_t i = 0; i < end; ++i) {
    if (records_[i] != nullptr && records_[i]->GetId() == id &&
        records_[i]->GetPosition() == position) {
      if (out == nullptr) return rc::kNullArgument;
      return out->CopyFrom(*records_[i]);
    }
  }
  return rc::kNoMoreRecords;
}

int32_t CDbManager::ResetManager() {
  DeleteAllRecords();
  delete categories_;
  categories_ = nullptr;
  record_count_ = 0;
  high_water_ = 0;
  iter_kind_ = 0;
  iter_pos_ = 0;
  iter_category_ = 0;
  attr_mask_ = 0;
  flags_ = 0;
  return rc::kOk;
}
