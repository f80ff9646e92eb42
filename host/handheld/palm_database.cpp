#include "host/handheld/palm_database.h"

#include <algorithm>
#include <utility>

#include "host/handheld/pdb_format.h"

namespace hh {

namespace {

// Erases between two indexings; more make the next lookup index afresh.
constexpr size_t kErasedLimit = 64;

}  // namespace

bool CPalmDatabase::IndexFresh() const {
  return indexed_ && indexed_data_ == records.data() &&
         indexed_size_ == records.size() && erased_.size() <= kErasedLimit;
}

void CPalmDatabase::Reindex() const {
  positions_.clear();
  erased_.clear();
  duplicates_ = false;
  max_id_ = 0;
  positions_.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (!positions_.emplace(records[i].id, i).second) duplicates_ = true;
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
  const auto found = positions_.find(id);
  if (found == positions_.end()) return -1;
  const size_t index = CurrentIndex(found->second);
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
  if (!positions_.emplace(id, position).second) duplicates_ = true;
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
    positions_.erase(id);
    erased_.insert(std::upper_bound(erased_.begin(), erased_.end(), position),
                   position);
    if (id == max_id_) max_known_ = false;
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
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
  while (next == 0 || positions_.count(next) != 0) {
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
