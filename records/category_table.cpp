/*
 * Keeps the categories of one database in 16 fixed slots and converts them to and from the
 * 276-byte category area. Loading builds a scratch category for each named field and passes it to
 * InsertCategory, which checks index and ID and stores a heap copy; storing walks the slots and
 * writes names and IDs back. The table owns the copies, DeleteSlot frees them, and count_ must
 * equal the number of filled slots. Pointers returned by the lookups stay valid only until their
 * slot is deleted or replaced. changed_ describes the whole table, apart from the flag inside each
 * category.
 */
#include "records/category_table.h"

#include <cstring>
#include <new>

#include "platform/text.h"
#include "support/result_codes.h"

namespace {

bool ValidIndex(int32_t index) { return index >= 0 && index < kMaxCategories; }

// Characters that may not appear in a file name.
bool IsFileNameUnsafe(char c) {
  // strchr also finds the terminating NUL of its search string, so without the test for 0 the end
  // of a name would count as unsafe.
  return c != 0 && std::strchr("\"*+,./:;<=>?[\\]^|", c) != nullptr;
}

}  // namespace

CCategoryTable::CCategoryTable() = default;

CCategoryTable::CCategoryTable(const uint8_t* bytes, uint32_t length) {
  // A table built from a damaged area keeps what loaded before the damage.
  (void)LoadFromAppInfo(bytes, length);
}

CCategoryTable::~CCategoryTable() { DeleteAll(); }

// The one place that frees a category. An empty slot is left alone, so count_ drops only for a
// category that was really there. The index must already be valid.
void CCategoryTable::DeleteSlot(int32_t index) {
  if (categories_[index] == nullptr) return;
  delete categories_[index];
  categories_[index] = nullptr;
  --count_;
}

// Slots are not emptied first: on a table that already holds categories, a named field whose slot
// is taken ends the load with kIndexOutOfRange.
int32_t CCategoryTable::LoadFromAppInfo(const uint8_t* bytes,
                                        uint32_t length) {
  if (bytes == nullptr) return rc::kNullArgument;
  if (length < kCategoryAreaSize) return rc::kCategoryAreaShort;
  // The bytes are joined low byte first, then swapped, which gives the big-endian value on any
  // host. Bytes 00 05 become 0x0500, then 0x0005: categories 0 and 2 changed.
  uint16_t changed_bits =
      WordFromHandheld(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
  changed_ = 0;
  int32_t result = rc::kOk;
  for (int32_t i = 0; i < kMaxCategories && result == rc::kOk; ++i) {
    // The name field may lack a terminator in a damaged area: never read
    // past its 16 bytes.
    char name[kCategoryNameSize + 1] = {};
    std::memcpy(name, bytes + kCategoryAreaNames + i * kCategoryNameSize,
                kCategoryNameSize);
    if (name[0] == 0) continue;
    CPCategory scratch;
    scratch.SetCategoryIndex(i);
    (void)scratch.SetName(name);  // an overlong name is cut, as on the handheld
    // The byte is unsigned, so IDs run from 0 to 255 and can't become -1, the mark for a missing
    // ID. InsertCategory therefore never asks for a new ID during a load.
    scratch.SetUniqueId(bytes[kCategoryAreaIds + i]);
    if (changed_bits & (1u << i)) {
      scratch.SetChanged(1);
      changed_ = 1;
    } else {
      scratch.SetChanged(0);
    }
    result = InsertCategory(&scratch);
  }
  return result;
}

int32_t CCategoryTable::StoreToAppInfo(uint8_t* bytes, uint32_t* length) {
  if (bytes == nullptr || length == nullptr) return rc::kNullArgument;
  if (*length < kCategoryAreaSize) {
    *length = kCategoryAreaSize;
    return rc::kBufferTooSmall;
  }
  // Clearing first supplies the zero padding behind short names, the empty names of unused slots
  // and the fields that are stored as 0.
  std::memset(bytes, 0, kCategoryAreaSize);
  int32_t result = rc::kOk;
  for (int32_t i = 0; i < kMaxCategories && result == rc::kOk; ++i) {
    CPCategory* category = categories_[i];
    if (category == nullptr) continue;
    char name[kCategoryNameSize] = {};
    uint32_t size = kCategoryNameSize;
    result = category->GetName(name, &size);
    if (result != rc::kOk) break;
    // At most 15 bytes, so the field stays terminated.
    size_t n = platform::FitBytes(name, kCategoryNameSize - 1);
    std::memcpy(bytes + kCategoryAreaNames + i * kCategoryNameSize, name, n);
    // One byte per ID: a larger value keeps only its low 8 bits, so 257 would be stored as 1.
    bytes[kCategoryAreaIds + i] =
        static_cast<uint8_t>(category->GetUniqueId() & 0xFF);
  }
  *length = kCategoryAreaSize;
  return result;
}

int32_t CCategoryTable::GetCount() const { return count_; }

CPCategory* CCategoryTable::FindById(int32_t unique_id) {
  for (CPCategory* category : categories_) {
    if (category != nullptr && category->GetUniqueId() == unique_id) {
      return category;
    }
  }
  return nullptr;
}

CPCategory* CCategoryTable::FindByName(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  for (CPCategory* category : categories_) {
    if (category == nullptr) continue;
    const char* text = category->GetNameText();
    if (text != nullptr && platform::CompareNoCase(text, name) == 0) {
      return category;
    }
  }
  return nullptr;
}

CPCategory* CCategoryTable::GetAt(int32_t index) {
  return ValidIndex(index) ? categories_[index] : nullptr;
}

// The iteration position lives in the table, so two loops over the same table at once disturb each
// other.
CPCategory* CCategoryTable::GetFirst() {
  cursor_ = 0;
  return GetNext();
}

CPCategory* CCategoryTable::GetNext() {
  while (cursor_ >= 0 && cursor_ < kMaxCategories) {
    // The cursor moves on before the category is returned, so the caller may delete that category
    // and still continue with GetNext.
    CPCategory* category = categories_[cursor_++];
    if (category != nullptr) return category;
  }
  return nullptr;
}

int32_t CCategoryTable::FindFreeIndex() const {
  for (int32_t i = 1; i < kMaxCategories; ++i) {
    if (categories_[i] == nullptr) return i;
  }
  return -1;
}

// Touches only the flags of the categories; HasChanges keeps its former answer.
void CCategoryTable::MarkAllChanged() {
  for (CPCategory* category : categories_) {
    if (category != nullptr) category->SetChanged(1);
  }
}

int32_t CCategoryTable::AddCategory(CPCategory* category) {
  int32_t result = InsertCategory(category);
  if (result == rc::kOk) changed_ = 1;
  return result;
}

int32_t CCategoryTable::SetAt(int32_t index, const CPCategory& category) {
  if (!ValidIndex(index)) return rc::kIndexOutOfRange;
  // The copy is made before the old category goes. A failed allocation thus leaves the slot as it
  // was, and category may even be the object in that slot. The ID is not compared with those of
  // other slots.
  CPCategory* copy = new (std::nothrow) CPCategory(category);
  if (copy == nullptr) return rc::kNoMemory;
  DeleteSlot(index);
  categories_[index] = copy;
  // Balances DeleteSlot: replacing in a table of 2 goes 2, 1, 2, while filling an empty slot goes
  // 2, 3.
  ++count_;
  return rc::kOk;
}

int32_t CCategoryTable::RenameAt(int32_t index, const char* name) {
  if (!ValidIndex(index)) return rc::kIndexOutOfRange;
  if (categories_[index] == nullptr) return rc::kCategoryEmptySlot;
  (void)categories_[index]->SetName(name);  // an overlong name is cut
  return rc::kOk;
}

int32_t CCategoryTable::DeleteAt(int32_t index) {
  if (!ValidIndex(index) || categories_[index] == nullptr) {
    return rc::kIndexOutOfRange;
  }
  DeleteSlot(index);
  changed_ = 1;
  return rc::kOk;
}

int32_t CCategoryTable::DeleteById(int32_t unique_id) {
  for (int32_t i = 0; i < kMaxCategories; ++i) {
    if (categories_[i] != nullptr &&
        categories_[i]->GetUniqueId() == unique_id) {
      DeleteSlot(i);
      changed_ = 1;
      return rc::kOk;
    }
  }
  return rc::kNoSuchCategory;
}

int32_t CCategoryTable::DeleteByName(const char* name) {
  if (name == nullptr || name[0] == 0) return rc::kEmptyName;
  for (int32_t i = 0; i < kMaxCategories; ++i) {
    if (categories_[i] == nullptr) continue;
    const char* text = categories_[i]->GetNameText();
    if (text != nullptr && platform::Compare(text, name) == 0) {
      DeleteSlot(i);
      changed_ = 1;
      return rc::kOk;
    }
  }
  return rc::kNoSuchCategory;
}

int32_t CCategoryTable::HasChanges() const { return changed_; }
void CCategoryTable::SetHasChanges(int32_t on) { changed_ = on ? 1 : 0; }

// Compares slot by slot, so equal categories at different indexes make the tables differ. The
// table-wide changed_ plays no part.
int32_t CCategoryTable::IsSameAs(const CCategoryTable& other) const {
  for (int32_t i = 0; i < kMaxCategories; ++i) {
    const CPCategory* a = categories_[i];
    const CPCategory* b = other.categories_[i];
    if (a == nullptr && b == nullptr) continue;
    if (a == nullptr || b == nullptr || !a->IsSame(*b)) return 0;
  }
  return 1;
}

void CCategoryTable::DeleteAll() {
  for (int32_t i = 0; i < kMaxCategories; ++i) DeleteSlot(i);
  count_ = 0;
}

// Works on the caller's object before copying it, so an index filled in here stays there even when
// a later check refuses the category.
int32_t CCategoryTable::InsertCategory(CPCategory* category) {
  if (category == nullptr) return rc::kNullArgument;
  if (count_ >= kMaxCategories) return rc::kCategoryTableFull;
  int32_t index = category->GetCategoryIndex();
  if (index == -1) {
    index = FindFreeIndex();
    // Reached with slot 0 empty and 1 to 15 taken: count_ is 15, yet no index can be handed out. A
    // category that names index 0 itself still fits.
    if (index == -1) return rc::kCategoryTableFull;
    category->SetCategoryIndex(index);
    category->SetChanged(1);
  }
  // A slot holds one category: an index outside the table or a taken slot
  // would overwrite or lose one.
  if (!ValidIndex(index) || categories_[index] != nullptr) {
    return rc::kIndexOutOfRange;
  }
  if (category->GetUniqueId() == -1) {
    int32_t id = NewUniqueId();
    if (id == -1) return rc::kCategoryTableFull;
    category->SetUniqueId(id);
    category->SetChanged(1);
  } else if (FindById(category->GetUniqueId()) != nullptr) {
    return rc::kCategoryDuplicateId;
  }
  char file_name[kCategoryFileNameSize];
  if (MakeFileName(category->GetNameText(), file_name, sizeof(file_name)) ==
      rc::kOk) {
    (void)category->SetFileName(file_name);  // always 0
  }
  // The copy comes last so that it carries the index, ID, flag and file name completed above.
  CPCategory* copy = new (std::nothrow) CPCategory(*category);
  if (copy == nullptr) return rc::kNoMemory;
  categories_[index] = copy;
  ++count_;
  return rc::kOk;
}

int32_t CCategoryTable::NewUniqueId() { return -1; }

uint16_t CCategoryTable::WordFromHandheld(uint16_t value) const {
  return static_cast<uint16_t>((value >> 8) | (value << 8));
}

int32_t CCategoryTable::MakeFileName(const char* name, char* buffer,
                                     uint32_t size) const {
  if (name == nullptr || name[0] == 0) return rc::kEmptyName;
  if (buffer == nullptr || size == 0) return rc::kNullArgument;
  // One byte is held back for the terminator: size 4 and "abcdef" give "abc".
  size_t n = platform::FitBytes(name, size - 1);
  std::memcpy(buffer, name, n);
  buffer[n] = 0;
  // Only single bytes and lead bytes are examined: the trail byte of a
  // double-byte character may look like one of the characters.
  for (char* p = buffer; *p != 0; p = const_cast<char*>(platform::CharNext(p))) {
    if (IsFileNameUnsafe(*p)) *p = '_';
  }
  return rc::kOk;
}
