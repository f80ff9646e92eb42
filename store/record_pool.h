// CRecordPool: the CSyncRecord objects a store makes for itself, made in
// blocks of many. A store holds tens of thousands of records, and a heap
// block for each one cost more than the records' own work, on loading and
// again on freeing.
//
// A record the pool did not make (a clone, or one a subclass made) may
// come back to Delete as well: it is deleted as usual.
#ifndef STORE_RECORD_POOL_H_
#define STORE_RECORD_POOL_H_

#include <cstddef>
#include <vector>

class CSyncRecord;

class CRecordPool {
 public:
  CRecordPool() = default;
  CRecordPool(const CRecordPool&) = delete;
  CRecordPool& operator=(const CRecordPool&) = delete;
  // Every record it made must be deleted before.
  ~CRecordPool();

  // An empty record, or null when memory runs out.
  CSyncRecord* New();
  // A record that takes every field and the data of `from` (which keeps
  // no data), or null when memory runs out (`from` is then unchanged).
  CSyncRecord* New(CSyncRecord&& from);
  // Destroys a record, made here or with new; null does nothing.
  void Delete(CSyncRecord* record);

  // Room for n bytes of a record's data (CSyncRecord::SetDataIn), or null
  // when memory runs out: a heap block for each record's data cost as much
  // as one for the record. The room lasts until the pool is destroyed or,
  // once no record made here is left, until ReleaseData; only records
  // made here may keep their data in it.
  unsigned char* DataRoom(size_t n) {
    if (n > data_left_) return NewDataBlock(n);
    unsigned char* room = data_fresh_;
    data_fresh_ += n;
    data_left_ -= n;
    return room;
  }
  // Gives the data room back when no record made here is left.
  void ReleaseData();

 private:
  struct Block {
    unsigned char* cells;
    size_t count;
  };
  // Room for one record, or null.
  void* Take();
  // DataRoom from a new block.
  unsigned char* NewDataBlock(size_t n);
  bool Owns(const void* cell) const;

  std::vector<Block> blocks_;  // ascending by address
  mutable size_t last_block_ = 0;  // where Owns found a record last
  void* free_ = nullptr;       // cells given back, linked through themselves
  unsigned char* fresh_ = nullptr;  // the newest block's cells not yet used
  size_t fresh_left_ = 0;
  size_t live_ = 0;            // records made here and not yet deleted

  std::vector<unsigned char*> data_blocks_;
  unsigned char* data_fresh_ = nullptr;  // the newest data block's free room
  size_t data_left_ = 0;
};

#endif  // STORE_RECORD_POOL_H_
