/*
 * Holds one database record in memory and converts it to and from the raw form exchanged with the
 * handheld. The bytes normally live in a heap buffer the record owns, or in storage lent by the
 * caller; one flag tells the two apart, and freeing, moving and copying all depend on it. Data
 * from raw records, other records and plain buffers goes through one copying routine that reuses
 * or replaces the buffer. Status bits, the private mark and the work markers are kept separately,
 * and just the first two have a counterpart in the raw attributes.
 */
#include "records/sync_record.h"

#include <cstring>
#include <new>

#include "platform/module.h"
#include "platform/text.h"
#include "support/result_codes.h"

CSyncRecord::CSyncRecord() = default;

// A constructor has no result to return, so a failed copy is kept in copy_failed_; the record then
// has the other's identity but no data.
CSyncRecord::CSyncRecord(const CSyncRecord& other) {
  copy_failed_ = CopyFrom(other) != rc::kOk;
}

CSyncRecord::CSyncRecord(const RawRecord& raw) {
  copy_failed_ = FromRaw(raw) != rc::kOk;
}

// Takes over the buffer together with its borrowed flag, so lent storage stays lent. Nothing is
// allocated, which is what lets this be noexcept.
CSyncRecord::CSyncRecord(CSyncRecord&& other) noexcept
    : id_(other.id_),
      index_(other.index_),
      category_(other.category_),
      status_(other.status_),
      data_(other.data_),
      data_size_(other.data_size_),
      capacity_(other.capacity_),
      private_(other.private_),
      markers_(other.markers_),
      position_(other.position_),
      borrowed_(other.borrowed_) {
  // The source must let go of the pointer, or both destructors would delete the same buffer. Its
  // ID, index and flags stay as they were.
  other.borrowed_ = false;
  other.data_ = nullptr;
  other.data_size_ = 0;
  other.capacity_ = 0;
}

CSyncRecord& CSyncRecord::operator=(const CSyncRecord& other) {
  if (this != &other) copy_failed_ = CopyFrom(other) != rc::kOk;
  return *this;
}

CSyncRecord::~CSyncRecord() { FreeData(); }

// Leaves the record without data but with its identity and status. Lent storage is merely
// forgotten, since deleting it is its owner's business.
void CSyncRecord::FreeData() {
  if (!borrowed_) delete[] data_;
  borrowed_ = false;
  data_ = nullptr;
  data_size_ = 0;
  capacity_ = 0;
}

// Gives the record size bytes, copied from bytes, or zeros when bytes is null. False means the
// allocation failed and the record is now empty. With capacity 100 and size 60 the spare 40 is
// below 60, so the buffer is kept; lent storage is reused in the same way and stays lent. The size
// <= capacity_ test must come first, because the unsigned subtraction would otherwise wrap.
bool CSyncRecord::TakeCopy(uint32_t size, const uint8_t* bytes) {
  // A record read into again and again (a loop's record) keeps its buffer
  // when the new data fits without wasting much of it.
  if (size != 0 && data_ != nullptr && size <= capacity_ &&
      capacity_ - size <= size + kSlack) {
    if (bytes != nullptr) {
      std::memmove(data_, bytes, size);  // bytes may be this record's own
    } else {
      std::memset(data_, 0, size);
    }
    data_size_ = size;
    return true;
  }
  uint8_t* copy = nullptr;
  if (size != 0) {
    copy = new (std::nothrow) uint8_t[size];
    if (copy == nullptr) {
      FreeData();
      return false;
    }
    if (bytes != nullptr) {
      std::memcpy(copy, bytes, size);
    } else {
      std::memset(copy, 0, size);
    }
  }
  // The old buffer goes only after the copy is made, because bytes may point into it. For size 0
  // this leaves a null pointer and capacity 0.
  FreeData();
  data_ = copy;
  data_size_ = size;
  capacity_ = size;
  return true;
}

// Places the data in the caller's storage, which must hold size bytes and outlive its use by this
// record. With size 0 the storage is not kept.
void CSyncRecord::SetDataIn(uint8_t* storage, uint32_t size,
                           const uint8_t* bytes) {
  FreeData();
  if (size == 0) return;
  std::memmove(storage, bytes, size);
  data_ = storage;
  data_size_ = size;
  capacity_ = size;
  // Set after FreeData, which clears the flag; without it the destructor would delete[] memory the
  // record does not own.
  borrowed_ = true;
}

void CSyncRecord::ResetRecord() {
  FreeData();
  id_ = 0xFFFFFFFFu;
  index_ = -1;
  category_ = 0;
  status_ = 0;
  private_ = 0;
  markers_ = 0;
  position_ = -1;
  copy_failed_ = false;
}

// Returns 0 for equal content, else the number of the first difference: size, bytes, category,
// private mark. Records differing in both bytes and category give 2. ID, index, status and markers
// play no part.
int32_t CSyncRecord::CompareContent(const CSyncRecord& other) const {
  if (data_size_ != other.data_size_) return 1;
  if (data_size_ != 0 && std::memcmp(data_, other.data_, data_size_) != 0) {
    return 2;
  }
  if (category_ != other.category_) return 3;
  if (private_ != other.private_) return 4;
  return 0;
}

int32_t CSyncRecord::SetData(uint32_t size, const uint8_t* bytes) {
  return TakeCopy(size, bytes) ? rc::kOk : rc::kNoMemory;
}

uint8_t* CSyncRecord::GetDataPointer() const { return data_; }

// On entry *size is the room in buffer, on return the data size. When the room is too small
// nothing is copied, so a caller can ask again with the size it was given.
int32_t CSyncRecord::GetData(uint8_t* buffer, uint32_t* size) const {
  if (buffer == nullptr || size == nullptr) return rc::kNullBuffer;
  if (data_ == nullptr) {
    // The caller's buffer may have no room at all.
    if (*size > 0) buffer[0] = 0;
    *size = 0;
    return rc::kOk;
  }
  if (*size < data_size_) {
    *size = data_size_;
    return rc::kBufferTooSmall;
  }
  *size = data_size_;
  std::memcpy(buffer, data_, data_size_);
  return rc::kOk;
}

uint32_t CSyncRecord::GetDataSize() const { return data_size_; }
int32_t CSyncRecord::GetStatusFlags() const { return status_; }
void CSyncRecord::SetStatusFlags(int32_t flags) { status_ = flags; }
uint32_t CSyncRecord::GetId() const { return id_; }
int32_t CSyncRecord::GetIndex() const { return index_; }
int32_t CSyncRecord::GetCategory() const { return category_; }
void CSyncRecord::SetId(uint32_t id) { id_ = id; }
void CSyncRecord::SetIndex(int32_t index) { index_ = index; }
void CSyncRecord::SetCategory(int32_t category) { category_ = category; }
// The flag tests return the masked bit itself, not 1, so compare them with zero.
int32_t CSyncRecord::IsDeleted() const { return status_ & kRecDeleted; }
int32_t CSyncRecord::IsArchived() const { return status_ & kRecArchived; }
int32_t CSyncRecord::IsModified() const { return status_ & kRecModified; }
int32_t CSyncRecord::IsUnchanged() const { return status_ == 0 ? 1 : 0; }
int32_t CSyncRecord::IsPending() const { return status_ & kRecPending; }
int32_t CSyncRecord::IsPrivate() const { return private_; }
int32_t CSyncRecord::HasStatus() const { return status_ != 0 ? 1 : 0; }
int32_t CSyncRecord::HasWorkMark() const { return markers_ & kRecWorkMark; }
void CSyncRecord::SetPrivate(int32_t value) { private_ = value; }

static void SetFlag(int32_t* word, int32_t flag, int32_t on) {
  if (on) {
    *word |= flag;
  } else {
    *word &= ~flag;
  }
}

void CSyncRecord::SetPending(int32_t on) { SetFlag(&status_, kRecPending, on); }
void CSyncRecord::SetDeleted(int32_t on) { SetFlag(&status_, kRecDeleted, on); }
void CSyncRecord::SetArchived(int32_t on) {
  SetFlag(&status_, kRecArchived, on);
}
void CSyncRecord::SetModified(int32_t on) {
  SetFlag(&status_, kRecModified, on);
}
void CSyncRecord::SetWorkMark(int32_t on) {
  SetFlag(&markers_, kRecWorkMark, on);
}
void CSyncRecord::ClearStatusFlags() { status_ = 0; }

// Unlike ClearStatusFlags, this drops the work markers too.
void CSyncRecord::ResetStatus() {
  status_ = 0;
  ClearMarkers();
}

int32_t CSyncRecord::GetSyncState() const {
  return status_ != 0 ? status_ : kRecUnchangedState;
}

// The fields are taken over before the data, so a failed allocation leaves the new identity with
// no bytes. The copy never shares the other's buffer, even a lent one.
int32_t CSyncRecord::CopyFrom(const CSyncRecord& other) {
  if (this == &other) return rc::kOk;
  id_ = other.id_;
  index_ = other.index_;
  category_ = other.category_;
  status_ = other.status_;
  private_ = other.private_;
  markers_ = other.markers_;
  position_ = other.position_;
  return TakeCopy(other.data_size_, other.data_) ? rc::kOk : rc::kNoMemory;
}

int32_t CSyncRecord::TestMarkers(int32_t mask) const { return markers_ & mask; }
void CSyncRecord::AddMarkers(int32_t mask) { markers_ |= mask; }
void CSyncRecord::ClearMarkers() { markers_ = 0; }

int32_t CSyncRecord::FromRaw(const RawRecord& raw) {
  id_ = raw.record_id;
  // Widened unsigned, while the category below is widened signed: 0xFFFF becomes index 65535 but
  // category -1.
  index_ = static_cast<int32_t>(static_cast<uint16_t>(raw.index));
  category_ = static_cast<int32_t>(static_cast<int16_t>(raw.category));
  status_ = 0;
  if (raw.attributes & kRawDeleted) status_ |= kRecDeleted;
  if (raw.attributes & kRawModified) status_ |= kRecModified;
  if (raw.attributes & kRawArchived) status_ |= kRecArchived;
  private_ = (raw.attributes & kRawPrivate) ? 1 : 0;
  markers_ = 0;
  // A size without bytes to copy from is a malformed raw record: take no
  // data rather than read through a null pointer.
  if (raw.data_size != 0 && raw.data == nullptr) {
    FreeData();
    return rc::kNullBuffer;
  }
  return TakeCopy(raw.data_size, raw.data) ? rc::kOk : rc::kNoMemory;
}

// ID, index (or the handheld position) and category, shared by both forms.
static void WriteIdentity(uint32_t id, int32_t index, int32_t position,
                          int32_t category, RawRecord* raw) {
  raw->record_id = id;
  // A position other than -1 wins over the index: position 3 with index 7 writes 3.
  raw->index = static_cast<uint16_t>(position != -1 ? position : index);
  raw->category = static_cast<int16_t>(category);
}

// The caller sets raw->capacity and raw->data beforehand. The identity is already written when the
// size check fails, but data size and attributes are not.
int32_t CSyncRecord::ToRaw(RawRecord* raw) const {
  if (raw == nullptr) return rc::kNullArgument;
  WriteIdentity(id_, index_, position_, category_, raw);
  if (raw->capacity < data_size_) return rc::kBufferTooSmall;
  if (data_ != nullptr) {
    if (raw->data == nullptr) return rc::kNullBuffer;
    raw->data_size = data_size_;
    std::memcpy(raw->data, data_, data_size_);
  } else {
    raw->data_size = 0;
  }
  uint8_t attributes = 0;
  if (status_ & kRecDeleted) attributes |= kRawDeleted;
  if (status_ & kRecArchived) attributes |= kRawArchived;
  if (status_ & kRecModified) attributes |= kRawModified;
  if (private_) attributes |= kRawPrivate;
  raw->attributes = attributes;
  return rc::kOk;
}

int32_t CSyncRecord::ToRawShared(uint8_t handle, RawRecord* raw) const {
  if (raw == nullptr) return rc::kNullArgument;
  WriteIdentity(id_, index_, position_, category_, raw);
  if (data_ != nullptr) {
    raw->data_size = data_size_;
    raw->capacity = static_cast<uint16_t>(data_size_);
    // Shares the buffer instead of copying it, so the raw record is usable only until this
    // record's data is replaced or freed.
    raw->data = data_;
  } else {
    raw->data_size = 0;
    raw->capacity = 0;
  }
  raw->db_handle = handle;
  return rc::kOk;
}

int32_t CSyncRecord::Describe(char* buffer, uint32_t* size) const {
  if (buffer == nullptr || size == nullptr) return rc::kNullBuffer;
  uint32_t id = kMsgRecordId;
  // The index names the record only when it has no ID yet but does have an index.
  if (id_ == 0xFFFFFFFFu && index_ != -1) id = kMsgRecordIndex;
  char text[256];
  int length = platform::LoadResourceString(platform::ThisModule(), id, text,
                                            static_cast<int>(sizeof(text)));
  if (length < 0) length = 0;
  // A 20-byte message text asks for 30 bytes; a smaller *size gets 30 back and nothing is written
  // to buffer.
  uint32_t needed = static_cast<uint32_t>(length) + 10;
  if (*size < needed) {
    *size = needed;
    return rc::kBufferTooSmall;
  }
  if (id == kMsgRecordIndex) {
    return platform::Format(buffer, *size, text,
                            static_cast<uint32_t>(GetIndex()));
  }
  return platform::Format(buffer, *size, text, id_);
}

void CSyncRecord::SetPosition(int32_t position) { position_ = position; }
int32_t CSyncRecord::GetPosition() const { return position_; }
