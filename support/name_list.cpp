/*
 * Keeps an array of pointers to heap copies, where null marks an empty slot. Add and Set take
 * their copies from CopyBytes, and the array itself comes from Grow; both allocate with nothrow
 * new, so lack of memory comes back as a code and not as an exception. First and Next share one
 * cursor, bounded by a high-water mark that Add alone raises.
 */
#include "support/name_list.h"

#include <cstring>
#include <new>

#include "support/result_codes.h"

CNameList::CNameList() = default;

CNameList::~CNameList() { RemoveAll(); }

uint8_t* CNameList::CopyBytes(const void* data, uint32_t size) {
  uint8_t* copy = new (std::nothrow) uint8_t[size > 0 ? size : 1];
  if (copy == nullptr) return nullptr;
  if (size > 0) {
    std::memcpy(copy, data, size);
  } else {
    copy[0] = 0;
  }
  return copy;
}

const void* CNameList::Next(uint32_t* index) {
  // At the end the cursor rests on the mark, so further calls keep returning null until First
  // rewinds it or an add raises the mark.
  while (cursor_ < high_water_ && cursor_ < capacity_) {
    uint32_t slot = cursor_++;
    if (table_[slot] != nullptr) {
      if (index != nullptr) *index = slot;
      return table_[slot];
    }
  }
  return nullptr;
}

const void* CNameList::First(uint32_t* index) {
  cursor_ = 0;
  return Next(index);
}

int32_t CNameList::Add(const void* data, uint32_t size) {
  if (data == nullptr) return rc::kListNoData;
  uint32_t slot = 0;
  while (slot < capacity_ && table_[slot] != nullptr) ++slot;
  if (slot == capacity_) {
    // Indices are returned as signed codes: refuse to grow past them.
    if (capacity_ > 0x7FFFFFFFu - growth_step_) return rc::kListNoMemory;
    // After growth slot is still the old capacity, which is now the first new slot: 200 when 200
    // becomes 400.
    int32_t result = Grow(capacity_ + growth_step_);
    if (result != rc::kOk) return result;
  }
  // Copied before any entry or counter changes, so a failure here leaves at most a larger table.
  uint8_t* copy = CopyBytes(data, size);
  if (copy == nullptr) return rc::kListNoMemory;
  table_[slot] = copy;
  ++count_;
  if (high_water_ < slot + 1) high_water_ = slot + 1;
  return static_cast<int32_t>(slot);
}

const void* CNameList::Get(uint32_t index) const {
  return index < capacity_ ? table_[index] : nullptr;
}

int32_t CNameList::Set(uint32_t index, const void* data, uint32_t size) {
  if (index >= capacity_) return rc::kListIndexOutOfRange;
  if (data == nullptr) return rc::kListNoData;
  // The old entry goes first, so pointers Get returned for this slot are no longer valid, even if
  // the copy then fails.
  delete[] table_[index];
  table_[index] = CopyBytes(data, size);
  if (table_[index] == nullptr) return rc::kListNoMemory;
  ++count_;
  return rc::kOk;
}

int32_t CNameList::Remove(uint32_t index) {
  if (index >= capacity_) return rc::kListIndexOutOfRange;
  delete[] table_[index];
  table_[index] = nullptr;
  return rc::kOk;
}

void CNameList::Clear() { RemoveAll(); }

uint32_t CNameList::Count() const { return count_; }

bool CNameList::IsEmpty() const { return count_ == 0; }

int32_t CNameList::Reserve(uint32_t n) {
  return capacity_ < n ? Grow(n) : rc::kOk;
}

void CNameList::RemoveAll() {
  // Runs to the capacity and not the high-water mark, because Set can fill slots above the mark.
  for (uint32_t i = 0; i < capacity_; ++i) delete[] table_[i];
  delete[] table_;
  table_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  high_water_ = 0;
  cursor_ = 0;
}

int32_t CNameList::Grow(uint32_t n) {
  if (n <= capacity_) return rc::kOk;
  uint8_t** table = new (std::nothrow) uint8_t*[n];
  if (table == nullptr) return rc::kListNoMemory;
  // The new table is complete before the old one is freed; the entries themselves are moved by
  // pointer, not copied.
  for (uint32_t i = 0; i < n; ++i) table[i] = i < capacity_ ? table_[i] : nullptr;
  delete[] table_;
  table_ = table;
  capacity_ = n;
  return rc::kOk;
}

int32_t CNameList::Init(uint32_t n) {
  // An existing table counts as success even when it has fewer than n slots; Reserve is the call
  // that enlarges it.
  if (table_ != nullptr) return rc::kOk;
  return Grow(n);
}
