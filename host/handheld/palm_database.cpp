#include "host/handheld/palm_database.h"

#include <algorithm>
#include <utility>

#include "host/handheld/pdb_format.h"

namespace hh {

namespace {

// Erases between two indexings; more make the next lookup index afresh.
// An erase moves every later record anyway, so a list of erases up to a
// sixteenth of the records costs less than indexing them all again.
constexpr size_t kErasedLimit = 64;
constexpr size_t kErasedShare = 16;
// Records erased later before they are taken out anyway: each one more
// costs every later erase a longer move in the sorted list of them.
constexpr size_t kPendingLimit = 1024;

// Of a set of places `taken` (ascending) and the places not taken: where
// the n-th place not taken is, and back. taken[j] - j does not fall as j
// grows, so the taken places before the n-th other are the first j with
// taken[j] - j > n.
size_t Expand(const std::vector<size_t>& taken, size_t n) {
  size_t low = 0;
  size_t high = taken.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (taken[middle] - middle > n) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return n + low;
}

size_t Shrink(const std::vector<size_t>& taken, size_t place) {
  const auto before = std::lower_bound(taken.begin(), taken.end(), place);
  return place - static_cast<size_t>(before - taken.begin());
}

// Record IDs are mostly consecutive: they land a few cells apart, so that
// lookups in ID order walk the table in order instead of jumping about;
// the fold keeps IDs that differ only in their high bits apart.
size_t Spread(uint32_t id) {
  const uint32_t folded = id ^ (id >> 16);
  return folded * 5u;
}

}  // namespace

void CPalmDatabase::PositionTable::Reset(size_t n) {
  size_t cells = 16;
  while (cells < 2 * n) cells *= 2;
  cells_.assign(cells, Cell{0, kNone});
  used_ = 0;
  overflow_.clear();
}

size_t CPalmDatabase::PositionTable::CellOf(uint32_t id) const {
  const size_t mask = cells_.size() - 1;
  size_t cell = Spread(id) & mask;
  for (size_t probe = 0; probe < kMaxProbe; ++probe) {
    if (cells_[cell].position == kNone || cells_[cell].id == id) return cell;
    cell = (cell + 1) & mask;
  }
  return kNoCell;
}

void CPalmDatabase::PositionTable::Grow() {
  std::vector<Cell> old;
  old.swap(cells_);
  cells_.assign(old.empty() ? 16 : old.size() * 2, Cell{0, kNone});
  used_ = 0;
  for (const Cell& cell : old) {
    if (cell.position == kNone) continue;
    const size_t at = CellOf(cell.id);
    if (at == kNoCell) {
      overflow_[cell.id] = cell.position;
    } else {
      cells_[at] = cell;
      ++used_;
    }
  }
}

bool CPalmDatabase::PositionTable::Insert(uint32_t id, uint32_t position) {
  if (2 * (used_ + 1) > cells_.size()) Grow();
  const size_t cell = CellOf(id);
  if (cell != kNoCell && cells_[cell].position != kNone) return false;
  if (!overflow_.empty() && overflow_.count(id) != 0) return false;
  if (cell == kNoCell) {
    overflow_[id] = position;
    return true;
  }
  cells_[cell] = Cell{id, position};
  ++used_;
  return true;
}

uint32_t CPalmDatabase::PositionTable::Find(uint32_t id) const {
  if (cells_.empty()) return kNone;
  const size_t cell = CellOf(id);
  if (cell != kNoCell && cells_[cell].position != kNone) {
    return cells_[cell].position;
  }
  // An empty cell within reach now does not rule out a position that went
  // to the overflow while the cells were taken.
  if (overflow_.empty()) return kNone;
  const auto found = overflow_.find(id);
  return found == overflow_.end() ? kNone : found->second;
}

void CPalmDatabase::PositionTable::Erase(uint32_t id) {
  if (cells_.empty()) return;
  size_t hole = CellOf(id);
  if (hole == kNoCell || cells_[hole].position == kNone) {
    overflow_.erase(id);
    return;
  }
  const size_t mask = cells_.size() - 1;
  // A cell sits less than kMaxProbe cells past its home, so none farther
  // past the hole can move into it.
  for (size_t at = (hole + 1) & mask;
       cells_[at].position != kNone && ((at - hole) & mask) < kMaxProbe;
       at = (at + 1) & mask) {
    // A cell may fill the hole when its home is not cyclically within
    // (hole, at]: lookups for it pass the hole on their way.
    const size_t home = Spread(cells_[at].id) & mask;
    const bool stays = hole <= at ? (hole < home && home <= at)
                                  : (hole < home || home <= at);
    if (stays) continue;
    cells_[hole] = cells_[at];
    hole = at;
  }
  cells_[hole].position = kNone;
  --used_;
}

bool CPalmDatabase::IndexFresh() const {
  return indexed_ && indexed_data_ == records.data() &&
         indexed_size_ == records.size() &&
         erased_.size() <= std::max(kErasedLimit, records.size() / kErasedShare);
}

void CPalmDatabase::Reindex() const {
  positions_.Reset(RecordCount());
  erased_.clear();
  duplicates_ = false;
  max_id_ = 0;
  size_t skip = 0;  // pending_[skip]: the next record erased later
  for (size_t i = 0; i < records.size(); ++i) {
    if (skip < pending_.size() && pending_[skip] == i) {
      ++skip;
      continue;
    }
    if (!positions_.Insert(records[i].id, static_cast<uint32_t>(i))) {
      duplicates_ = true;
    }
    if (records[i].id > max_id_) max_id_ = records[i].id;
  }
  max_known_ = true;
  indexed_data_ = records.data();
  indexed_size_ = records.size();
  indexed_ = true;
}

size_t CPalmDatabase::StoredAt(size_t index) const {
  return Expand(pending_, index);
}

size_t CPalmDatabase::IndexOfStored(size_t stored) const {
  return Shrink(pending_, stored);
}

size_t CPalmDatabase::StoredOfPosition(size_t position) const {
  return Shrink(erased_, position);
}

size_t CPalmDatabase::IndexedPosition(size_t stored) const {
  return Expand(erased_, stored);
}

int32_t CPalmDatabase::FindRecord(uint32_t id) const {
  if (!IndexFresh()) Reindex();
  const uint32_t found = positions_.Find(id);
  if (found == PositionTable::kNone) return -1;
  const size_t stored = StoredOfPosition(found);
  if (stored < records.size() && records[stored].id == id) {
    return static_cast<int32_t>(IndexOfStored(stored));
  }
  // An ID changed in place: look the slow way and index afresh next time.
  indexed_ = false;
  size_t skip = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (skip < pending_.size() && pending_[skip] == i) {
      ++skip;
      continue;
    }
    if (records[i].id == id) return static_cast<int32_t>(i - skip);
  }
  return -1;
}

void CPalmDatabase::AppendRecord(PalmRecord record) {
  const bool fresh = IndexFresh();
  const uint32_t id = record.id;
  records.push_back(std::move(record));
  if (!fresh) return;
  // Past every position, erased or not.
  const size_t position = records.size() - 1 + erased_.size();
  if (!positions_.Insert(id, static_cast<uint32_t>(position))) {
    duplicates_ = true;
  }
  if (id > max_id_) max_id_ = id;
  indexed_data_ = records.data();
  indexed_size_ = records.size();
}

void CPalmDatabase::EraseRecord(size_t index) {
  EraseLater(index);
  Settle();
}

void CPalmDatabase::EraseLater(size_t index) {
  if (index >= RecordCount()) return;
  const size_t stored = StoredAt(index);
  // With two records of one ID the index cannot drop just this one.
  const bool fresh = IndexFresh() && !duplicates_;
  if (fresh) {
    const uint32_t id = records[stored].id;
    positions_.Erase(id);
    if (id == max_id_) max_known_ = false;
  }
  pending_.insert(std::upper_bound(pending_.begin(), pending_.end(), stored),
                  stored);
  indexed_ = fresh;
  if (pending_.size() > kPendingLimit) Settle();
}

void CPalmDatabase::Settle() {
  if (pending_.empty()) return;
  const bool fresh = IndexFresh();
  if (fresh) {
    // The records taken out join the erased positions, so that the index
    // stays as it is.
    std::vector<size_t> taken;
    taken.reserve(pending_.size());
    for (size_t stored : pending_) taken.push_back(IndexedPosition(stored));
    const size_t before = erased_.size();
    erased_.insert(erased_.end(), taken.begin(), taken.end());
    std::inplace_merge(erased_.begin(),
                       erased_.begin() + static_cast<std::ptrdiff_t>(before),
                       erased_.end());
  }
  // Shift the records kept down by swapping their data buffers: a
  // vector's move assignment would also free each target's old buffer.
  size_t kept = pending_.front();
  size_t skip = 0;
  for (size_t i = kept; i < records.size(); ++i) {
    if (skip < pending_.size() && pending_[skip] == i) {
      ++skip;
      continue;
    }
    PalmRecord& to = records[kept++];
    PalmRecord& from = records[i];
    to.id = from.id;
    to.attributes = from.attributes;
    to.category = from.category;
    to.data.swap(from.data);
  }
  records.resize(kept);
  pending_.clear();
  if (fresh) {
    indexed_data_ = records.data();
    indexed_size_ = records.size();
  } else {
    indexed_ = false;
  }
}

void CPalmDatabase::EraseRecords(const std::vector<size_t>& indexes) {
  if (indexes.empty()) return;
  Settle();
  size_t kept = 0;
  size_t next = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (next < indexes.size() && indexes[next] == i) {
      ++next;
      continue;
    }
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.resize(kept);
  indexed_ = false;  // most positions moved: index afresh
}

int32_t CPalmDatabase::FindResource(uint32_t type_code, uint16_t id) const {
  for (size_t i = 0; i < resources.size(); ++i) {
    if (resources[i].type == type_code && resources[i].id == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

uint32_t CPalmDatabase::NewUniqueId() {
  // Start past every ID in use, so that IDs are not handed out twice even
  // when a file's seed lags behind its records.
  if (!IndexFresh()) Reindex();
  if (!max_known_) {
    max_id_ = 0;
    size_t skip = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      if (skip < pending_.size() && pending_[skip] == i) {
        ++skip;
        continue;
      }
      if (records[i].id > max_id_) max_id_ = records[i].id;
    }
    max_known_ = true;
  }
  uint32_t next = unique_id_seed & kPdbUniqueIdMask;
  if (RecordCount() != 0 && max_id_ >= next) next = max_id_ + 1;
  next &= kPdbUniqueIdMask;
  // The 24-bit space wrapped: search from 1 for a free ID.
  while (next == 0 || positions_.Find(next) != PositionTable::kNone) {
    next = (next + 1) & kPdbUniqueIdMask;
  }
  unique_id_seed = (next + 1) & kPdbUniqueIdMask;
  return next;
}

std::string FourCcText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
  }
  return text;
}

bool FourCcFromText(const std::string& text, uint32_t* code) {
  if (text.size() != 4) return false;
  uint32_t value = 0;
  for (char c : text) value = (value << 8) | static_cast<uint8_t>(c);
  *code = value;
  return true;
}

}  // namespace hh
