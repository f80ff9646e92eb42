// CCategoryTable: the categories of one database by index 0-15, read from
// and written to the category area of an application-information block.
//
// Category area (handheld byte order, most significant byte first):
//     0   2        changed-name bits: bit i set = name of category i changed
//     2   16 x 16  names, NUL-terminated, at most 15 bytes, zero-padded;
//                  an empty name means no category at that index
//   258   16       unique ID of each category, one byte per index
//   274   1        last unique ID
//   275   1        padding
// Bytes after the area belong to the application and are never touched.
#ifndef RECORDS_CATEGORY_TABLE_H_
#define RECORDS_CATEGORY_TABLE_H_

#include <cstdint>

#include "records/p_category.h"

constexpr uint32_t kCategoryAreaSize = 276;
constexpr int32_t kMaxCategories = 16;
constexpr uint32_t kCategoryAreaNames = 2;
constexpr uint32_t kCategoryAreaIds = 258;
constexpr uint32_t kCategoryAreaLastId = 274;

class CCategoryTable {
 public:
  CCategoryTable();
  // Runs LoadFromAppInfo and keeps whatever it loaded, even after an error.
  CCategoryTable(const uint8_t* bytes, uint32_t length);
  CCategoryTable(const CCategoryTable&) = delete;
  CCategoryTable& operator=(const CCategoryTable&) = delete;

  /* 0 */ virtual ~CCategoryTable();
  // Null bytes 4361; length below 276: -2001. Otherwise the categories
  // are inserted in index order; an insertion error ends the load and is
  // the result (the categories before it stay).
  /* 1 */ virtual int32_t LoadFromAppInfo(const uint8_t* bytes,
                                          uint32_t length);
  // *length below 276: *length := 276, 4353. Else writes the first 276
  // bytes (changed-name bits, last ID and padding as 0); *length := 276.
  /* 2 */ virtual int32_t StoreToAppInfo(uint8_t* bytes, uint32_t* length);
  /* 3 */ virtual int32_t GetCount() const;
  /* 4 */ virtual CPCategory* FindById(int32_t unique_id);
  // Case-insensitive; null for a null or empty name.
  /* 5 */ virtual CPCategory* FindByName(const char* name);
  // Null for an empty slot or an index outside 0-15.
  /* 6 */ virtual CPCategory* GetAt(int32_t index);
  /* 7 */ virtual CPCategory* GetFirst();
  /* 8 */ virtual CPCategory* GetNext();
  // Lowest empty index from 1 to 15, or -1: index 0 is never handed out.
  /* 9 */ virtual int32_t FindFreeIndex() const;
  /* 10 */ virtual void MarkAllChanged();
  // InsertCategory; on success the table counts as changed.
  /* 11 */ virtual int32_t AddCategory(CPCategory* category);
  // Index outside 0-15: 4357. Replaces the slot by a copy of category
  // (4354 when it cannot be made); the copy keeps its own index field.
  /* 12 */ virtual int32_t SetAt(int32_t index, const CPCategory& category);
  // Index outside 0-15: 4357; empty slot -2003. Neither changed flag moves.
  /* 13 */ virtual int32_t RenameAt(int32_t index, const char* name);
  // Index outside 0-15 or empty slot: 4357.
  /* 14 */ virtual int32_t DeleteAt(int32_t index);
  // No such category: 4360.
  /* 15 */ virtual int32_t DeleteById(int32_t unique_id);
  // Case-sensitive. Null or empty name 4359; no such category 4360.
  /* 16 */ virtual int32_t DeleteByName(const char* name);
  /* 17 */ virtual int32_t HasChanges() const;
  /* 18 */ virtual void SetHasChanges(int32_t on);
  /* 19 */ virtual int32_t IsSameAs(const CCategoryTable& other) const;
  /* 20 */ virtual void DeleteAll();
  // Stores a copy of category at its index and completes the caller's
  // object: a missing index (-1) becomes the lowest free one, a missing ID
  // comes from NewUniqueId (each marks the category changed), and the
  // file-name text is filled in. -2000 when full or nothing is free,
  // -2002 for an ID already in the table, 4357 for an index above 15 or a
  // taken slot, 4354 when the copy cannot be made.
  /* 21 */ virtual int32_t InsertCategory(CPCategory* category);
  // -1: the table does not create unique IDs.
  /* 22 */ virtual int32_t NewUniqueId();
  // The value with its two bytes exchanged.
  /* 23 */ virtual uint16_t WordFromHandheld(uint16_t value) const;
  // Copies name (at most size - 1 bytes, never splitting a double-byte
  // character) into buffer and replaces each of "*+,./:;<=>?[\]^| by an
  // underscore. Null or empty name 4359; null buffer or size 0: 4361.
  /* 24 */ virtual int32_t MakeFileName(const char* name, char* buffer,
                                       uint32_t size) const;

 private:
  void DeleteSlot(int32_t index);

  int32_t cursor_ = 0;
  int32_t count_ = 0;
  CPCategory* categories_[kMaxCategories] = {};
  int32_t changed_ = 0;
};

#endif  // RECORDS_CATEGORY_TABLE_H_
