#include "store/record_pool.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "records/sync_record.h"

namespace {

// A cell holds a record, or the link to the next free cell. Blocks come
// from new[], which aligns for any record.
constexpr size_t kCellAlign =
    alignof(CSyncRecord) > alignof(void*) ? alignof(CSyncRecord) : alignof(void*);
static_assert(kCellAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "a block of cells must be aligned for a record");
constexpr size_t kCellSize =
    (std::max(sizeof(CSyncRecord), sizeof(void*)) + kCellAlign - 1) /
    kCellAlign * kCellAlign;

// Blocks grow with the store, so that a large one needs few of them.
constexpr size_t kFirstBlock = 64;
constexpr size_t kLargestBlock = 8192;
// Data blocks likewise, in bytes; data larger than a block gets its own.
constexpr size_t kFirstDataBlock = 4096;
constexpr size_t kLargestDataBlock = size_t{1} << 20;

}  // namespace

CRecordPool::~CRecordPool() {
  for (const Block& block : blocks_) {
    delete[] block.cells;
  }
  for (unsigned char* block : data_blocks_) delete[] block;
}

unsigned char* CRecordPool::NewDataBlock(size_t n) {
  size_t size = std::min(kLargestDataBlock,
                         kFirstDataBlock << std::min<size_t>(data_blocks_.size(), 8));
  if (size < n) size = n;
  try {
    data_blocks_.reserve(data_blocks_.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto* block = new (std::nothrow) unsigned char[size];
  if (block == nullptr) return nullptr;
  data_blocks_.push_back(block);
  data_fresh_ = block + n;
  data_left_ = size - n;
  return block;
}

void CRecordPool::ReleaseData() {
  if (live_ != 0) return;
  for (unsigned char* block : data_blocks_) delete[] block;
  data_blocks_.clear();
  data_fresh_ = nullptr;
  data_left_ = 0;
}

void* CRecordPool::Take() {
  if (free_ != nullptr) {
    void* cell = free_;
    free_ = *static_cast<void**>(cell);
    return cell;
  }
  if (fresh_left_ == 0) {
    const size_t count = std::min(
        kLargestBlock, kFirstBlock << std::min<size_t>(blocks_.size(), 7));
    try {
      blocks_.reserve(blocks_.size() + 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    auto* cells = new (std::nothrow) unsigned char[count * kCellSize];
    if (cells == nullptr) return nullptr;
    const Block block{cells, count};
    blocks_.insert(std::upper_bound(blocks_.begin(), blocks_.end(), block,
                                    [](const Block& a, const Block& b) {
                                      return std::less<const unsigned char*>()(
                                          a.cells, b.cells);
                                    }),
                   block);
    fresh_ = cells;
    fresh_left_ = count;
  }
  void* cell = fresh_;
  fresh_ += kCellSize;
  --fresh_left_;
  return cell;
}

bool CRecordPool::Owns(const void* cell) const {
  const auto* at = static_cast<const unsigned char*>(cell);
  const std::less<const unsigned char*> before;
  const auto inside = [&](const Block& block) {
    return !before(at, block.cells) &&
           before(at, block.cells + block.count * kCellSize);
  };
  // A store gives its records back mostly in the order it made them.
  if (last_block_ < blocks_.size() && inside(blocks_[last_block_])) return true;
  // The last block starting at or below the cell.
  auto found = std::upper_bound(
      blocks_.begin(), blocks_.end(), at,
      [&before](const unsigned char* p, const Block& b) { return before(p, b.cells); });
  if (found == blocks_.begin() || !inside(*--found)) return false;
  last_block_ = static_cast<size_t>(found - blocks_.begin());
  return true;
}

CSyncRecord* CRecordPool::New() {
  void* cell = Take();
  if (cell == nullptr) return nullptr;
  ++live_;
  return new (cell) CSyncRecord();
}

CSyncRecord* CRecordPool::New(CSyncRecord&& from) {
  void* cell = Take();
  if (cell == nullptr) return nullptr;
  ++live_;
  return new (cell) CSyncRecord(std::move(from));
}

void CRecordPool::Delete(CSyncRecord* record) {
  if (record == nullptr) return;
  if (!Owns(record)) {
    delete record;
    return;
  }
  // Every cell holds a CSyncRecord itself, never a subclass: no need to
  // look its destructor up.
  record->CSyncRecord::~CSyncRecord();
  --live_;
  void* cell = record;
  *static_cast<void**>(cell) = free_;
  free_ = cell;
}
