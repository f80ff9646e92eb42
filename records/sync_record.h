// CSyncRecord: one database record as the sync engine sees it, from either
// side. A record is a value that owns its data bytes; stores and managers
// keep their own copies and hand out copies.
#ifndef RECORDS_SYNC_RECORD_H_
#define RECORDS_SYNC_RECORD_H_

#include <cstdint>

#include "handheld/sync_library.h"

// Status flags.
constexpr int32_t kRecDeleted = 1;
constexpr int32_t kRecArchived = 2;
constexpr int32_t kRecModified = 4;
constexpr int32_t kRecPending = 8;  // desktop only: never sent, never received
// Sync state of a record without status flags; distinct from every flag
// combination, because the rule tables key on (handheld << 16) | desktop.
constexpr int32_t kRecUnchangedState = 0x20;
// Marker bit set by the desktop manager on every record it loads during a
// slow sync.
constexpr int32_t kRecWorkMark = 1;

// String resources of the record description.
constexpr uint32_t kMsgRecordId = 3379;     // "Record ID %u"
constexpr uint32_t kMsgRecordIndex = 3380;  // "Record Index %u"

class CSyncRecord {
 public:
  CSyncRecord();
  // Copies as CopyFrom does. Neither the copy constructor nor assignment
  // can return a code: when the data cannot be copied the record keeps no
  // data and copy_failed() is true. Callers that must know use CopyFrom.
  CSyncRecord(const CSyncRecord& other);
  // As FromRaw, with the handheld position -1 (copy_failed() as above).
  explicit CSyncRecord(const RawRecord& raw);
  // Takes every field and the data buffer of other, which keeps its other
  // fields and no data: for a record handed to a new owner and discarded.
  CSyncRecord(CSyncRecord&& other) noexcept;
  CSyncRecord& operator=(const CSyncRecord& other);

  /* 0 */ virtual ~CSyncRecord();
  /* 1 */ virtual void ResetRecord();
  // 0 when equal; else the first difference: 1 data sizes, 2 data bytes,
  // 3 categories, 4 private flags. ID, index, status and marks are ignored.
  /* 2 */ virtual int32_t CompareContent(const CSyncRecord& other) const;
  // Replaces the data; size 0 leaves no data. 4354 when the copy cannot be
  // allocated (the record then keeps no data).
  /* 3 */ virtual int32_t SetData(uint32_t size, const uint8_t* bytes);
  /* 4 */ virtual uint8_t* GetDataPointer() const;
  // Null buffer 4355. No data: buffer[0] := 0, *size := 0, 0. *size below
  // the data size: *size := data size, 4353. Else copies, *size := data size.
  /* 5 */ virtual int32_t GetData(uint8_t* buffer, uint32_t* size) const;
  /* 6 */ virtual uint32_t GetDataSize() const;
  /* 7 */ virtual int32_t GetStatusFlags() const;
  /* 8 */ virtual void SetStatusFlags(int32_t flags);
  /* 9 */ virtual uint32_t GetId() const;
  /* 10 */ virtual int32_t GetIndex() const;
  /* 11 */ virtual int32_t GetCategory() const;
  /* 12 */ virtual void SetId(uint32_t id);
  /* 13 */ virtual void SetIndex(int32_t index);
  /* 14 */ virtual void SetCategory(int32_t category);  // no range check
  /* 15 */ virtual int32_t IsDeleted() const;
  /* 16 */ virtual int32_t IsArchived() const;
  /* 17 */ virtual int32_t IsModified() const;
  /* 18 */ virtual int32_t IsUnchanged() const;
  /* 19 */ virtual int32_t IsPending() const;
  /* 20 */ virtual int32_t IsPrivate() const;
  /* 21 */ virtual int32_t HasStatus() const;
  /* 22 */ virtual int32_t HasWorkMark() const;
  /* 23 */ virtual void SetPrivate(int32_t value);
  /* 24 */ virtual void SetPending(int32_t on);
  /* 25 */ virtual void SetDeleted(int32_t on);
  /* 26 */ virtual void SetArchived(int32_t on);
  /* 27 */ virtual void SetModified(int32_t on);
  /* 28 */ virtual void SetWorkMark(int32_t on);
  /* 29 */ virtual void ClearStatusFlags();
  /* 30 */ virtual void ResetStatus();
  // The status flags, or kRecUnchangedState when none is set.
  /* 31 */ virtual int32_t GetSyncState() const;
  // Copies every field and the data into a buffer of its own. 4354 when
  // the data cannot be allocated: the record then keeps the other fields,
  // no data, and must not be saved in place of the original.
  [[nodiscard]] /* 32 */ virtual int32_t CopyFrom(const CSyncRecord& other);
  /* 33 */ virtual int32_t TestMarkers(int32_t mask) const;
  /* 34 */ virtual void AddMarkers(int32_t mask);
  /* 35 */ virtual void ClearMarkers();
  // Takes ID, index, category, attributes and data from a raw record; the
  // handheld position is kept. 4354 when the data cannot be allocated.
  [[nodiscard]] /* 36 */ virtual int32_t FromRaw(const RawRecord& raw);
  // Fills ID, index (or the handheld position), category, attributes and
  // copies the data into raw->data. 4353 when raw->capacity is below the
  // data size (ID, index and category are then already written). The
  // handle byte is left to the caller.
  /* 37 */ virtual int32_t ToRaw(RawRecord* raw) const;
  // As ToRaw, but raw->data points at this record's own buffer (valid only
  // while the record lives and keeps its data); byte 0 := handle; the
  // attribute byte is not written.
  /* 38 */ virtual int32_t ToRawShared(uint8_t handle, RawRecord* raw) const;
  // Writes "Record ID %u" (or "Record Index %u" when only the index is
  // known) into buffer, never more than *size bytes with the terminator.
  // Result: the number of characters written, or 4353 when *size is below
  // the text's length + 10 (*size is then set to that). A description is
  // far shorter than 4353 characters, so the two never collide.
  /* 39 */ virtual int32_t Describe(char* buffer, uint32_t* size) const;
  /* 40 */ virtual void SetPosition(int32_t position);
  /* 41 */ virtual int32_t GetPosition() const;

  // True when the last copy construction or assignment could not copy the
  // data (the record then holds none).
  bool copy_failed() const { return copy_failed_; }

  // Replaces the data with size bytes copied into storage, which the
  // record uses without owning: it must hold size bytes, serve this record
  // alone and outlive it (a store's own room for the records it keeps).
  // Later data that fits is copied into it too; data that does not goes
  // to a buffer of the record's own. Size 0 leaves no data.
  void SetDataIn(uint8_t* storage, uint32_t size, const uint8_t* bytes);

 private:
  // Spare bytes a reused buffer may keep beyond twice the data.
  static constexpr uint32_t kSlack = 64;

  void FreeData();
  // Copies size bytes into a new buffer; false (and no data) when it
  // cannot be allocated.
  bool TakeCopy(uint32_t size, const uint8_t* bytes);

  uint32_t id_ = 0xFFFFFFFFu;
  int32_t index_ = -1;
  int32_t category_ = 0;
  int32_t status_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t data_size_ = 0;
  uint32_t capacity_ = 0;  // bytes of data_
  int32_t private_ = 0;
  int32_t markers_ = 0;
  int32_t position_ = -1;
  bool copy_failed_ = false;
  bool borrowed_ = false;  // data_ is storage lent by SetDataIn
};

#endif  // RECORDS_SYNC_RECORD_H_
