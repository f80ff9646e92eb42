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
  positions_.Reset(records.size());
  erased_.clear();
  duplicates_ = false;
  max_id_ = 0;
  for (size_t i = 0; i < records.size(); ++i) {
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

size_t CPalmDatabase::CurrentIndex(size_t position) const {
  const auto before =
      std::lower_bound(erased_.begin(), erased_.end(), position);
  return position - static_cast<size_t>(before - erased_.begin());
}

size_t CPalmDatabase::IndexedPosition(size_t index) const {
  // The smallest position not erased whose current index is `index`.
  size_t position = index;
  for (;;) {
    const auto upto =
        std::upper_bound(erased_.begin(), erased_.end(), position);
    const size_t next = index + static_cast<size_t>(upto - erased_.begin());
    if (next == position) return position;
    position = next;
  }
}

int32_t CPalmDatabase::FindRecord(uint32_t id) const {
  if (!IndexFresh()) Reindex();
  const uint32_t found = positions_.Find(id);
  if (found == PositionTable::kNone) return -1;
  const size_t index = CurrentIndex(found);
  if (index < records.size() && records[index].id == id) {
    return static_cast<int32_t>(index);
  }
  // An ID changed in place: look the slow way and index afresh next time.
  indexed_ = false;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

void CPalmDatabase::AppendRecord(PalmRecord record) {
  const bool fresh = IndexFresh();
  const uint32_t id = record.id;
  records.push_back(std::move(record));
  if (!fresh) return;
  const size_t position = records.size() - 1 + erased_.size();
  if (!positions_.Insert(id, static_cast<uint32_t>(position))) {
    duplicates_ = true;
  }
  if (id > max_id_) max_id_ = id;
  indexed_data_ = records.data();
  indexed_size_ = records.size();
}

void CPalmDatabase::EraseRecord(size_t index) {
  if (index >= records.size()) return;
  const bool fresh = IndexFresh() && !duplicates_;
  const uint32_t id = records[index].id;
  if (fresh) {
    const size_t position = IndexedPosition(index);
    positions_.Erase(id);
    erased_.insert(std::upper_bound(erased_.begin(), erased_.end(), position),
                   position);
    if (id == max_id_) max_known_ = false;
  }
  // Shift the later records down by swapping their data buffers: a
  // vector's move assignment would also free each target's old buffer.
  for (size_t i = index; i + 1 < records.size(); ++i) {
    PalmRecord& to = records[i];
    PalmRecord& from = records[i + 1];
    to.id = from.id;
    to.attributes = from.attributes;
    to.category = from.category;
    to.data.swap(from.data);
  }
  records.pop_back();
  indexed_ = fresh;
  indexed_data_ = records.data();
  indexed_size_ = records.size();
}

void CPalmDatabase::EraseRecords(const std::vector<size_t>& indexes) {
  if (indexes.empty()) return;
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
    for (const PalmRecord& record : records) {
      if (record.id > max_id_) max_id_ = record.id;
    }
    max_known_ = true;
  }
  uint32_t next = unique_id_seed & kPdbUniqueIdMask;
  if (!records.empty() && max_id_ >= next) next = max_id_ + 1;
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
