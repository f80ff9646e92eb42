// CNameList: an indexed table of entries, each a private copy of a caller's
// bytes. An entry keeps its index until it is removed; removal leaves an
// empty slot that a later add fills again. The product driver keeps its
// install list in one.
//
// The count is raised by every add or set and not lowered by a removal, so
// while all adds come before the first removal, indices 0 to Count() - 1
// cover every entry ever added and removed ones read as null.
#ifndef SUPPORT_NAME_LIST_H_
#define SUPPORT_NAME_LIST_H_

#include <cstdint>

class CNameList {
 public:
  static constexpr uint32_t kGrowthStep = 200;

  CNameList();
  CNameList(const CNameList&) = delete;
  CNameList& operator=(const CNameList&) = delete;

  /* 0 */ virtual ~CNameList();
  // The next filled slot from the cursor up to the high-water mark: its
  // index into *index (when index is not null), the cursor past it, the
  // entry as result. Null when none is left.
  /* 1 */ virtual const void* Next(uint32_t* index);
  /* 2 */ virtual const void* First(uint32_t* index);
  // Stores a copy of size bytes in the first empty slot (the table grows
  // by 200 slots when none is free). Result: the index, or -101 when memory
  // runs out, -103 when data is null.
  /* 3 */ virtual int32_t Add(const void* data, uint32_t size);
  // Null when index >= capacity or the slot is empty.
  /* 4 */ virtual const void* Get(uint32_t index) const;
  // -102 when index >= capacity, -103 when data is null, -101 when the
  // copy cannot be made (the slot is then empty).
  /* 5 */ virtual int32_t Set(uint32_t index, const void* data, uint32_t size);
  // -102 when index >= capacity. The count stays.
  /* 6 */ virtual int32_t Remove(uint32_t index);
  /* 7 */ virtual void Clear();
  /* 8 */ virtual uint32_t Count() const;
  /* 9 */ virtual bool IsEmpty() const;
  /* 10 */ virtual int32_t Reserve(uint32_t n);
  // Frees every entry and the table; everything back to 0.
  /* 11 */ virtual void RemoveAll();
  // A table of n slots (n above the capacity), entries kept at their
  // indices; -101 with the old table kept.
  /* 12 */ virtual int32_t Grow(uint32_t n);
  // Gives a list without a table one of n empty slots; 0 or -101.
  /* 13 */ virtual int32_t Init(uint32_t n);

  uint32_t capacity() const { return capacity_; }

 private:
  // A fresh copy of size bytes (at least one byte is allocated, so that an
  // empty entry still reads as present); null when memory runs out.
  static uint8_t* CopyBytes(const void* data, uint32_t size);

  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t high_water_ = 0;
  uint8_t** table_ = nullptr;
  uint32_t cursor_ = 0;
  uint32_t growth_step_ = kGrowthStep;
};

#endif  // SUPPORT_NAME_LIST_H_
