// CPCategory: one category of a handheld database (index 0-15, unique ID,
// name of at most 15 bytes) and the name made safe for a file name.
#ifndef RECORDS_P_CATEGORY_H_
#define RECORDS_P_CATEGORY_H_

#include <cstdint>

// Field sizes, terminators included.
constexpr uint32_t kCategoryNameSize = 16;
constexpr uint32_t kCategoryFileNameSize = 256;
// Category flag: the name changed, or the category was newly placed.
constexpr int32_t kCategoryChanged = 0x10;

class CPCategory {
 public:
  CPCategory();
  // Copies index, unique ID, flags, name and file-name text.
  CPCategory(const CPCategory& other);
  CPCategory& operator=(const CPCategory& other);

  /* 0 */ virtual ~CPCategory();
  /* 1 */ virtual int32_t GetCategoryIndex() const;
  /* 2 */ virtual int32_t GetUniqueId() const;
  // The name, or null when it is empty.
  /* 3 */ virtual const char* GetNameText() const;
  // Null buffer or size: 4355. Zeroes *size bytes of buffer. Empty name: 0,
  // *size unchanged. *size below the name's length: *size := length, 4353.
  // Else *size := length and the bytes are copied (without terminator when
  // *size equals the length).
  /* 4 */ virtual int32_t GetName(char* buffer, uint32_t* size) const;
  // Null buffer or size: 4355. Empty text: *size := 0, empty buffer, 0.
  // *size below length + 1: *size := length + 1, 4353. Else *size := length
  // and the text is copied with its terminator.
  /* 5 */ virtual int32_t GetFileName(char* buffer, uint32_t* size) const;
  /* 6 */ virtual int32_t GetCategoryFlags() const;
  /* 7 */ virtual void SetUniqueId(int32_t id);
  // Copies at most 15 bytes, never splitting a double-byte character;
  // 4356 when the text has 16 bytes or more (the part that fits stays).
  /* 8 */ virtual int32_t SetName(const char* text);
  // Copies at most 255 bytes; 0.
  /* 9 */ virtual int32_t SetFileName(const char* text);
  /* 10 */ virtual void SetCategoryFlags(int32_t flags);
  /* 11 */ virtual void SetChanged(int32_t on);
  /* 12 */ virtual int32_t IsChanged() const;
  /* 13 */ virtual void SetCategoryIndex(int32_t index);
  // 1 when index, unique ID and name (case-sensitive) are equal, else 0.
  /* 14 */ virtual int32_t IsSame(const CPCategory& other) const;

 private:
  int32_t index_ = -1;
  int32_t unique_id_ = -1;
  char name_[kCategoryNameSize] = {};
  char file_name_[kCategoryFileNameSize] = {};
  int32_t flags_ = 0;
};

#endif  // RECORDS_P_CATEGORY_H_
