/*
 * Keeps records in an array of owned pointers whose slots may be empty, and adds, looks up, sorts
 * and reorders them there. An insert takes the lowest empty slot or grows the array, and lookups
 * by ID ask a lazily built slot index, falling back to a walk over the slots. The bounds capacity_
 * and high_water_, the array and the index are shared state, so a change to a slot must update or
 * drop the index. The First calls set up the iteration state and hand over to NextRecord, which
 * picks a Next step by kind. Operations that need a real database answer kNotSupported until a
 * subclass replaces them.
 */
#include "store/db_manager.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "records/category_table.h"
#include "records/sync_record.h"
#include "store/slot_index.h"
#include "support/result_codes.h"

namespace {

// Bound of a loop over the store: the slots below the high-water index that
// exist.
uint32_t SortEnd(uint32_t high_water, uint32_t capacity) {
  return high_water < capacity ? high_water : capacity;
}

}  // namespace

CDbManager::CDbManager(int32_t flags, int32_t sync_mode)
    : sync_mode_(sync_mode), flags_(flags) {}

CDbManager::~CDbManager() {
  // Subclass parts are already destroyed here, so a virtual call would reach this class's version
  // anyway; the qualified name makes that plain.
  CDbManager::DeleteAllRecords();
  delete categories_;
  categories_ = nullptr;
  DropIndex();
}

CCategoryTable* CDbManager::GetCategoryTable() { return categories_; }

int32_t CDbManager::OpenWithMode(int32_t) { return rc::kNotSupported; }
int32_t CDbManager::Open() { return rc::kNotSupported; }
int32_t CDbManager::Close(int32_t) { return rc::kNotSupported; }

int32_t CDbManager::HasCategories() {
  // Both bits must be set: flags of 1 or 2 give 0, flags of 3 give 1.
  const int32_t both = kMgrCategories | kMgrAppInfo;
  return (flags_ & both) == both ? 1 : 0;
}

int32_t CDbManager::SetHasCategories(int32_t on) {
  if (on != 0) {
    flags_ |= kMgrCategories | kMgrAppInfo;
  } else {
    // Turning categories off leaves the app info bit alone, so flags of 3 become 2, while turning
    // them on sets both bits.
    flags_ &= ~kMgrCategories;
  }
  return rc::kOk;
}

int32_t CDbManager::GetRecordCount(uint32_t*) { return rc::kNotSupported; }
int32_t CDbManager::Reserved8(int32_t) { return rc::kNotSupported; }

// Both the index and the walk give the lowest slot holding the ID, so with duplicate IDs the
// higher slots are not reachable through this call.
int32_t CDbManager::FindIndexById(uint32_t id) {
  const uint32_t end = SortEnd(high_water_, capacity_);
  if (SlotIndex* index = Index()) {
    const uint32_t slot = index->LowestWithId(id);
    // A slot at or above the end counts as not found, which is the answer the walk below would
    // give.
    if (slot == SlotIndex::kNone || slot >= end) return -1;
    // The index is only a hint: the slot is checked against the record it holds now before it is
    // returned.
    if (records_[slot] != nullptr && records_[slot]->GetId() == id) {
      return static_cast<int32_t>(slot);
    }
    // A slot changed without the index being told: start it over.
    DropIndex();
  }
  for (uint32_t i = 0; i < end; ++i) {
    if (records_[i] != nullptr && records_[i]->GetId() == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t CDbManager::ReadById(uint32_t id, CSyncRecord* out, int32_t) {
  const int32_t slot = FindIndexById(id);
  // The lookup comes before the null check, so an unknown ID with a null out gives kNoMoreRecords,
  // not kNullArgument.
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
    // These kinds all filter by attr_mask_; 7 is missing from the run because it is the marked
    // iteration.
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
  // The sort moves records between slots, so it has to run before the position is set to the
  // start. Its result is ignored and the iteration starts even if nothing was sorted.
  Sort(kSortModifiedFirst);
  iter_kind_ = kIterModified;
  iter_pos_ = 0;
  return NextRecord(out);
}

int32_t CDbManager::FirstWithAttributes(int32_t mask, CSyncRecord* out) {
  Sort(kSortModifiedFirst);
  iter_kind_ = kIterWithAttributes;
  iter_pos_ = 0;
  // NextWithAttributes tests this mask against the sync state of the records NextModified yields,
  // so a record must pass both.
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
  // Kind 5 gives the same order as kSortByCategory.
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
  // This changes the caller's own record before the insert is tried, so the status stays reset
  // even when the insert fails.
  record->ResetStatus();
  return InsertRecord(record);
}

int32_t CDbManager::InsertRecord(CSyncRecord* record) {
  return InsertInto(record, Stored::kCopy);
}

int32_t CDbManager::InsertRecordMoved(CSyncRecord* record) {
  return InsertInto(record, Stored::kMoved);
}

int32_t CDbManager::InsertNewRecord(CSyncRecord* record) {
  return InsertInto(record, Stored::kItself);
}

// Finds a slot, makes the record to store, and only then touches the slot, the index and the
// counts. A failure on the way leaves the stored records as they were, though the array may
// already have grown.
int32_t CDbManager::InsertInto(CSyncRecord* record, Stored how) {
  if (record == nullptr) return rc::kNullArgument;
  uint32_t slot = LowestEmptySlot();
  if (slot >= capacity_) {
    // The first new slot is noted before GrowRecordArray raises capacity_. With 2000 full slots
    // the record goes to slot 2000 and the capacity becomes 4000.
    slot = capacity_;
    const int32_t grown = GrowRecordArray(capacity_ + kRecordArrayStep);
    if (grown != rc::kOk) return grown;
  }
  // For kItself the store takes over the caller's pointer. Ownership passes only when the slot is
  // set below, so an earlier return leaves the record with the caller.
  CSyncRecord* stored = record;
  if (how == Stored::kMoved) {
    stored = pool_.New(std::move(*record));
  } else if (how == Stored::kCopy) {
    stored = CloneRecord(record);
  }
  if (stored == nullptr) return rc::kNoMemory;
  records_[slot] = stored;
  // The index reads the ID through records_[slot], so the slot must be filled first.
  IndexFill(slot);
  stored->SetIndex(static_cast<int32_t>(slot));
  // The caller's record learns the slot too, so it can be matched with the stored one.
  if (stored != record) record->SetIndex(static_cast<int32_t>(slot));
  ++record_count_;
  // The mark is one above the highest slot filled. Filling slot 5 raises a mark of 3 to 6, while
  // filling a hole below the mark leaves it alone.
  if (slot >= high_water_) high_water_ = slot + 1;
  return rc::kOk;
}

CSyncRecord* CDbManager::CloneRecord(const CSyncRecord* record) {
  if (record == nullptr) return nullptr;
  CSyncRecord* copy = new (std::nothrow) CSyncRecord(*record);
  // A constructor cannot return an error, so the copy reports a failure through this flag; a
  // partial clone is thrown away rather than stored.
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

// On entry count holds the room in ids, on return the number of IDs. With 3 records and room for 2
// it becomes 3 and the answer is kBufferTooSmall.
int32_t CDbManager::GetRecordIds(uint32_t* ids, uint32_t* count) {
  if (count == nullptr) return rc::kNullArgument;
  uint32_t n = 0;
  GetRecordCount(&n);
  // The room is read before *count is overwritten with the number of records.
  const uint32_t room = *count;
  if (room < n) {
    *count = n;
    return rc::kBufferTooSmall;
  }
  *count = n;
  // The count is already set by now, so a call with null ids still learns the number of records
  // when its room was large enough.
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

// Puts the record named by ids[i] into slot i. The new array is built beside the old one, so an
// error leaves the store unchanged.
int32_t CDbManager::ReorderRecords(const uint32_t* ids, uint32_t count) {
  uint32_t n = 0;
  // An empty store, or one that cannot count its records, succeeds before the arguments are looked
  // at.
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
    // With duplicate IDs in the store, both entries lead to the same lowest slot, and the second
    // one fails the taken check.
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
  // A record not placed would be lost with the old array, so left must have reached zero.
  if (result == rc::kOk && left != 0) result = rc::kReorderMismatch;
  delete[] taken;
  if (result != rc::kOk) {
    delete[] fresh;
    return result;
  }
  // Only the array of pointers is freed; the records live on in fresh.
  delete[] records_;
  records_ = fresh;
  // The index still maps IDs to the old slots.
  DropIndex();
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
    // Categories count only together with app info, so both bits go: flags of 7 become 4.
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

// Steps through NextModified until a record shares at least one bit with the mask. A mask of 0
// matches nothing, so the loop then runs until NextModified stops it.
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

// Leaves record_count_ and high_water_ as they were; ResetManager clears them itself. Walks
// bounded by SortEnd stay within the array because capacity_ becomes 0.
int32_t CDbManager::DeleteAllRecords() {
  DropIndex();
  if (records_ != nullptr) {
    for (uint32_t i = 0; i < capacity_; ++i) pool_.Delete(records_[i]);
    delete[] records_;
  }
  records_ = nullptr;
  capacity_ = 0;
  // Room handed out by SetStoredData goes last, after the records whose data may lie in it.
  pool_.ReleaseData();
  return rc::kOk;
}

// Also shrinks. From 4000 slots to 2000, slots 0 to 1999 are kept and the records in the rest are
// deleted. A failed allocation changes nothing.
int32_t CDbManager::GrowRecordArray(uint32_t slots) {
  // The trailing parentheses set the new slots to null, which marks them empty. Zero slots still
  // get an array of one, though capacity_ becomes 0.
  CSyncRecord** fresh = new (std::nothrow) CSyncRecord*[slots == 0 ? 1 : slots]();
  if (fresh == nullptr) return rc::kNoMemory;
  const uint32_t kept = capacity_ < slots ? capacity_ : slots;
  for (uint32_t i = 0; i < kept; ++i) fresh[i] = records_[i];
  // Records beyond a smaller array are still owned: delete, not leak.
  for (uint32_t i = kept; i < capacity_; ++i) {
    if (records_[i] != nullptr) {
      pool_.Delete(records_[i]);
      if (record_count_ > 0) --record_count_;
    }
  }
  delete[] records_;
  records_ = fresh;
  // After a shrink the index may name deleted records, so it is dropped; after growth it is kept
  // only if it can take in the new slots.
  if (index_ != nullptr && (slots < capacity_ || !index_->Grow(slots))) {
    DropIndex();
  }
  capacity_ = slots;
  if (high_water_ > slots) high_water_ = slots;
  return rc::kOk;
}

int32_t CDbManager::AllocateRecordArray(uint32_t slots) {
  // Allocated before the old records are deleted, so running out of memory leaves the store
  // intact.
  CSyncRecord** fresh = new (std::nothrow) CSyncRecord*[slots == 0 ? 1 : slots]();
  if (fresh == nullptr) return rc::kNoMemory;
  // The old array and its records are owned; do not leak them.
  DeleteAllRecords();
  records_ = fresh;
  capacity_ = slots;
  return rc::kOk;
}

void CDbManager::PutRecord(uint32_t slot, CSyncRecord* record) {
  // The old entry is taken out before the slot changes, while record and index still agree.
  IndexEmpty(slot);
  // Putting the same record back does not delete it; it only refreshes its index entry, for
  // instance after its ID changed.
  if (records_[slot] != record) pool_.Delete(records_[slot]);
  records_[slot] = record;
  if (record != nullptr) IndexFill(slot);
}

CSyncRecord* CDbManager::NewRecord() { return pool_.New(); }

void CDbManager::FreeRecord(CSyncRecord* record) { pool_.Delete(record); }

int32_t CDbManager::SetStoredData(CSyncRecord* record, uint32_t size,
                                  const uint8_t* bytes) {
  if (size == 0) return record->SetData(0, nullptr);
  // The bytes lie in pool_ and not in a block the record owns, so they last only as long as the
  // pool keeps that room.
  unsigned char* room = pool_.DataRoom(size);
  if (room == nullptr) {
    (void)record->SetData(0, nullptr);
    return rc::kNoMemory;
  }
  record->SetDataIn(room, size, bytes);
  return rc::kOk;
}

int32_t CDbManager::CopyIntoSlot(uint32_t slot, const CSyncRecord& from) {
  // The copy may bring a new ID, so the slot leaves the index before it and enters again after it,
  // even when the copy fails, since the slot stays filled.
  IndexEmpty(slot);
  const int32_t result = records_[slot]->CopyFrom(from);
  IndexFill(slot);
  return result;
}

// After a failed build index_ is null again, so the next call tries anew.
SlotIndex* CDbManager::Index() {
  if (index_ != nullptr || records_ == nullptr) return index_;
  index_ = new (std::nothrow) SlotIndex();
  if (index_ == nullptr) return nullptr;
  // A store indexed once it is loaded (a handheld's holds twice as many
  // slots as records) needs a table for its records only.
  bool built = index_->Reset(capacity_, record_count_);
  for (uint32_t i = 0; built && i < capacity_; ++i) {
    if (records_[i] != nullptr) built = index_->Fill(i, records_[i]->GetId());
  }
  if (!built) DropIndex();
  return index_;
}

void CDbManager::DropIndex() {
  delete index_;
  index_ = nullptr;
}

void CDbManager::IndexFill(uint32_t slot) {
  // An index that misses one record would give wrong answers, so a failed fill drops it whole.
  // With no index there is nothing to do, since a later build reads the slots.
  if (index_ != nullptr && !index_->Fill(slot, records_[slot]->GetId())) {
    DropIndex();
  }
}

void CDbManager::IndexEmpty(uint32_t slot) {
  if (index_ != nullptr) index_->Empty(slot);
}

uint32_t CDbManager::LowestEmptySlot() {
  if (SlotIndex* index = Index()) {
    const uint32_t slot = index->LowestEmpty();
    // No empty slot is reported as the capacity, which InsertInto takes as the sign to grow.
    if (slot == SlotIndex::kNone) return capacity_;
    if (records_[slot] == nullptr) return slot;
    // A slot changed without the index being told: start it over.
    DropIndex();
  }
  // Without a record array the capacity is 0, so the walk ends before it reads a slot.
  uint32_t slot = 0;
  while (slot < capacity_ && records_[slot] != nullptr) ++slot;
  return slot;
}

// Both slots must hold a record, since both are renumbered without a null check.
void CDbManager::ExchangeSlots(uint32_t a, uint32_t b) {
  // Sorts exchange many slots at once; the index is rebuilt afterwards
  // rather than kept through each exchange.
  DropIndex();
  CSyncRecord* held = records_[a];
  records_[a] = records_[b];
  records_[b] = held;
  records_[a]->SetIndex(static_cast<int32_t>(a));
  records_[b]->SetIndex(static_cast<int32_t>(b));
}

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
// Above every 32-bit key: the value of an empty slot.
constexpr uint64_t kEmptyKey = uint64_t{1} << 32;

// The smallest key in every range of slots, to find the highest slot of a
// range whose key is below a value in logarithmic time.
class MinKeyTree {
 public:
  // False when memory runs out.
  bool Build(const std::vector<uint64_t>& keys) {
    // The leaves start at a power of two, with node 1 as the root and 2n and 2n+1 as the children
    // of n. Five keys give a base of 8 and leaves 8 to 15, the last three padded with kEmptyKey.
    base_ = 1;
    while (base_ < keys.size()) base_ *= 2;
    try {
      tree_.assign(2 * static_cast<size_t>(base_), kEmptyKey);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::copy(keys.begin(), keys.end(), tree_.begin() + base_);
    // Runs from the last inner node to the root, so both children are final when their minimum is
    // taken.
    for (uint32_t node = base_ - 1; node >= 1; --node) {
      tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
    }
    return true;
  }

  void Set(uint32_t slot, uint64_t key) {
    // With a base of 8, slot 3 is leaf 11, and its ancestors 5, 2 and 1 are recomputed.
    uint32_t node = base_ + slot;
    tree_[node] = key;
    for (node /= 2; node >= 1; node /= 2) {
      tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  // The highest slot in [low, high) whose key is below the value, or
  // kNoSlot.
  uint32_t HighestBelow(uint32_t low, uint32_t high, uint64_t value) const {
    return HighestBelow(1, 0, base_, low, high, value);
  }

 private:
  uint32_t HighestBelow(uint32_t node, uint32_t from, uint32_t to,
                        uint32_t low, uint32_t high, uint64_t value) const {
    // Skips a subtree outside the range or without a smaller key. The test is strict, so equal
    // keys are not matched, and empty slots are not either because kEmptyKey exceeds every 32-bit
    // value.
    if (to <= low || from >= high || tree_[node] >= value) return kNoSlot;
    if (to - from == 1) return from;
    const uint32_t middle = from + (to - from) / 2;
    // The upper half is searched first, so the first hit is the highest slot.
    const uint32_t upper =
        HighestBelow(2 * node + 1, middle, to, low, high, value);
    if (upper != kNoSlot) return upper;
    return HighestBelow(2 * node, from, middle, low, high, value);
  }

  uint32_t base_ = 1;
  std::vector<uint64_t> tree_;
};

}  // namespace

// The literal sort compares every pair. Its outcome is reproduced without
// that: with distinct keys the slots simply end in ascending order; with
// equal keys the same exchanges are made in the same order, each partner
// found through the tree (for slot i, the highest slot above i, below the
// last partner, whose key is below i's).
bool CDbManager::SortAscendingQuickly(uint32_t (*key)(const CSyncRecord&),
                                      uint32_t end) {
  std::vector<uint64_t> keys;
  std::vector<std::pair<uint32_t, CSyncRecord*>> order;
  try {
    keys.assign(end, kEmptyKey);
    // Reserving here keeps memory failures inside the try block; the later emplace_back calls stay
    // within this room.
    order.reserve(end);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t i = 0; i < end; ++i) {
    if (records_[i] == nullptr) continue;
    keys[i] = key(*records_[i]);
    order.emplace_back(static_cast<uint32_t>(keys[i]), records_[i]);
  }
  // The sort is not stable, which does no harm: its order is used only when the keys are distinct.
  std::sort(order.begin(), order.end(),
            [](const std::pair<uint32_t, CSyncRecord*>& a,
               const std::pair<uint32_t, CSyncRecord*>& b) {
              return a.first < b.first;
            });
  bool distinct = true;
  for (size_t k = 1; k < order.size() && distinct; ++k) {
    distinct = order[k - 1].first != order[k].first;
  }
  if (distinct) {
    // Filled slots take the sorted records in turn and empty slots stay where they are: keys 9,
    // empty, 4, 6 become 4, empty, 6, 9.
    size_t next = 0;
    for (uint32_t i = 0; i < end; ++i) {
      if (records_[i] == nullptr) continue;
      CSyncRecord* placed = order[next++].second;
      // The index is dropped only when a record moves, so sorting a sorted store keeps it.
      if (records_[i] != placed) {
        DropIndex();
        records_[i] = placed;
        placed->SetIndex(static_cast<int32_t>(i));
      }
    }
    return true;
  }
  MinKeyTree tree;
  // The last step that can fail comes before the first exchange, so the caller can start its own
  // sort from unchanged slots.
  if (!tree.Build(keys)) return false;
  // Equal keys may change their order. For A2, B2, C1, slot 0 swaps with slot 2 and gives C1, B2,
  // A2; nothing moves after that, so B now comes before A.
  for (uint32_t i = 0; i + 1 < end; ++i) {
    if (records_[i] == nullptr) continue;
    uint32_t bound = end;
    for (;;) {
      // Read again each round, because the exchange put a smaller key in slot i.
      const uint64_t held = key(*records_[i]);
      const uint32_t j = tree.HighestBelow(i + 1, bound, held);
      if (j == kNoSlot) break;
      ExchangeSlots(i, j);
      tree.Set(j, held);
      // The pairwise sort walks its partner downwards only, so the next one must lie below this
      // one.
      bound = j;
    }
    // Clearing the used leaf keeps its old key from lowering the minima it shares with later slots
    // and sending searches down in vain.
    tree.Set(i, kEmptyKey);  // below every later range
  }
  return true;
}

int32_t CDbManager::SortAscending(uint32_t (*key)(const CSyncRecord&)) {
  uint32_t n = 0;
  // A class that does not supply GetRecordCount gets kOk here with nothing sorted.
  if (GetRecordCount(&n) != rc::kOk || n == 0) return rc::kOk;
  const uint32_t end = SortEnd(high_water_, capacity_);
  if (SortAscendingQuickly(key, end)) return rc::kOk;
  // Runs when the quick way lacks memory. Writing i + 1 < end also keeps end - 1 below from
  // wrapping when end is 0.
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

// Empty slots stay in place, and unflagged records may change order: U1, U2, F becomes F, U2, U1.
int32_t CDbManager::SortFlaggedFirst(bool (*flagged)(const CSyncRecord&)) {
  uint32_t n = 0;
  if (GetRecordCount(&n) != rc::kOk || n == 0) return rc::kOk;
  const uint32_t end = SortEnd(high_water_, capacity_);
  // The first flagged slot above i only moves up: slots between i and it
  // hold no flagged record, and the one it swaps with is unflagged, so the
  // search goes on from there instead of from i + 1.
  uint32_t next = 0;
  for (uint32_t i = 0; i + 1 < end; ++i) {
    if (records_[i] == nullptr || flagged(*records_[i])) continue;
    // Slots already holding flagged records are passed over above, so i can catch up with next;
    // the partner must lie above i.
    if (next <= i) next = i + 1;
    while (next < end && (records_[next] == nullptr || !flagged(*records_[next]))) {
      ++next;
    }
    if (next >= end) break;  // no flagged record above i, nor above later slots
    ExchangeSlots(i, next);
    ++next;
  }
  return rc::kOk;
}

namespace {

// Keys and marks of the sorts; keys compare as unsigned.
uint32_t IdKey(const CSyncRecord& r) { return r.GetId(); }
uint32_t CategoryKey(const CSyncRecord& r) {
  // The cast makes a negative category sort last: -1 becomes 0xFFFFFFFF.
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

// n counts filled slots from 0: with A, empty, B, an n of 1 gives B. A null out is reported only
// when such a record exists.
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

// Walks the slots instead of using the index, which gives only the lowest slot for an ID; with
// duplicate IDs the wanted position may be in a higher one.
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

// Returns the store to its empty state but keeps sync_mode_. The count and the high-water index
// are cleared here because DeleteAllRecords leaves them.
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
