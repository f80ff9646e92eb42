/*
 * Keeps a category as three integers and two fixed, zero-padded text fields, so copying one needs
 * no allocation. Both text setters go through CopyField, which replaces the whole field and cuts
 * text that does not fit. The two getters that fill a caller's buffer use *size for capacity on
 * entry and length on return, but only GetFileName insists on room for the terminator.
 */
#include "records/p_category.h"

#include <cstring>

#include "platform/text.h"
#include "support/result_codes.h"

namespace {

// Copies at most max_bytes of text into a field of max_bytes + 1 bytes,
// never ending inside a double-byte character; the rest is zeroed.
// Returns the number of bytes copied.
size_t CopyField(char* field, size_t max_bytes, const char* text) {
  // Zeroing before the null check is what makes a null text clear the field, and it leaves no tail
  // of a longer old text behind a shorter new one.
  std::memset(field, 0, max_bytes + 1);
  if (text == nullptr) return 0;
  size_t n = platform::FitBytes(text, max_bytes);
  std::memcpy(field, text, n);
  return n;
}

}  // namespace

CPCategory::CPCategory() = default;

CPCategory::CPCategory(const CPCategory& other) { *this = other; }

CPCategory& CPCategory::operator=(const CPCategory& other) {
  if (this == &other) return *this;
  index_ = other.index_;
  unique_id_ = other.unique_id_;
  flags_ = other.flags_;
  std::memcpy(name_, other.name_, sizeof(name_));
  std::memcpy(file_name_, other.file_name_, sizeof(file_name_));
  // Both fields are always terminated inside their bounds.
  name_[sizeof(name_) - 1] = 0;
  file_name_[sizeof(file_name_) - 1] = 0;
  return *this;
}

CPCategory::~CPCategory() = default;

int32_t CPCategory::GetCategoryIndex() const { return index_; }
int32_t CPCategory::GetUniqueId() const { return unique_id_; }

const char* CPCategory::GetNameText() const {
  return name_[0] != 0 ? name_ : nullptr;
}

int32_t CPCategory::GetName(char* buffer, uint32_t* size) const {
  if (buffer == nullptr || size == nullptr) return rc::kNullBuffer;
  // Runs before the size check, so a refused call changes the buffer too. With "Personal" and
  // *size 4, four bytes are zeroed, *size becomes 8 and the result is kBufferTooSmall.
  std::memset(buffer, 0, *size);
  uint32_t length = static_cast<uint32_t>(std::strlen(name_));
  if (length == 0) return rc::kOk;
  if (*size < length) {
    *size = length;
    return rc::kBufferTooSmall;
  }
  // The buffer was zeroed: when it has room beyond the name, the copy is
  // terminated.
  std::memcpy(buffer, name_, length);
  *size = length;
  return rc::kOk;
}

int32_t CPCategory::GetFileName(char* buffer, uint32_t* size) const {
  if (buffer == nullptr || size == nullptr) return rc::kNullBuffer;
  uint32_t length = static_cast<uint32_t>(std::strlen(file_name_));
  if (length == 0) {
    if (*size > 0) buffer[0] = 0;
    *size = 0;
    return rc::kOk;
  }
  // A refusal reports the size with the terminator, success the length without it: "Work_Home"
  // gives 10, then 9.
  if (*size < length + 1) {
    *size = length + 1;
    return rc::kBufferTooSmall;
  }
  std::memcpy(buffer, file_name_, length + 1);
  *size = length;
  return rc::kOk;
}

int32_t CPCategory::GetCategoryFlags() const { return flags_; }
void CPCategory::SetUniqueId(int32_t id) { unique_id_ = id; }

int32_t CPCategory::SetName(const char* text) {
  CopyField(name_, sizeof(name_) - 1, text);
  // Measures the whole text, not the part kept: 15 bytes pass, 16 are reported although the cut
  // name is already stored.
  if (text != nullptr && std::strlen(text) >= sizeof(name_)) {
    return rc::kTooLong;
  }
  return rc::kOk;
}

int32_t CPCategory::SetFileName(const char* text) {
  CopyField(file_name_, sizeof(file_name_) - 1, text);
  return rc::kOk;
}

void CPCategory::SetCategoryFlags(int32_t flags) { flags_ = flags; }

void CPCategory::SetChanged(int32_t on) {
  if (on) {
    flags_ |= kCategoryChanged;
  } else {
    flags_ &= ~kCategoryChanged;
  }
}

// Yields the flag bit itself, 0x10 rather than 1, so compare the result with zero.
int32_t CPCategory::IsChanged() const { return flags_ & kCategoryChanged; }
void CPCategory::SetCategoryIndex(int32_t index) { index_ = index; }

int32_t CPCategory::IsSame(const CPCategory& other) const {
  return index_ == other.index_ && unique_id_ == other.unique_id_ &&
                 platform::Compare(name_, other.name_) == 0
             ? 1
             : 0;
}
