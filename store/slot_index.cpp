#include "store/slot_index.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

constexpr uint64_t kFullWord = ~uint64_t{0};

uint32_t Words(uint32_t slots) { return (slots + 63) / 64; }

uint32_t LowestZeroBit(uint64_t word) {
  return static_cast<uint32_t>(__builtin_ctzll(~word));
}

// Record IDs are mostly consecutive: they land a few cells apart, so that
// lookups in ID order walk the table in order instead of jumping about;
// the fold keeps IDs that differ only in their high bits apart.
uint32_t Hash(uint32_t id) {
  const uint32_t folded = id ^ (id >> 16);
  return folded * 5u;
}

// Cells of a table that holds n IDs at most three quarters full.
size_t CellsFor(uint32_t n) {
  size_t cells = 16;
  while (cells * 3 < size_t{n} * 4) cells *= 2;
  return cells;
}

}  // namespace

bool SlotIndex::Reset(uint32_t slots, uint32_t ids) {
  size_ = 0;
  open_word_ = 0;
  ids_.clear();
  next_.clear();
  prev_.clear();
  bits_.clear();
  chains_.clear();
  chain_count_ = 0;
  overflow_.clear();
  // The per-slot links get room for the records to come at once, so that
  // filling them never copies them (room not yet filled is never touched).
  const uint32_t expected = ids != 0 && ids < slots ? ids : slots;
  try {
    if (expected < slots) {
      // Grow would size the table for every slot; the store's records sit
      // at its lowest slots.
      chains_.assign(CellsFor(ids), Chain{0, kNone});
    }
    ids_.reserve(expected);
    next_.reserve(expected);
    prev_.reserve(expected);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Grow(slots);
}

bool SlotIndex::Cover(uint32_t slot) {
  if (slot < ids_.size()) return true;
  // Slots fill mostly upwards: grow by half again, never past the size.
  size_t covered = std::max(size_t{slot} + 1, ids_.size() + ids_.size() / 2);
  if (covered > size_) covered = size_;
  try {
    ids_.resize(covered, 0);
    next_.resize(covered, kNone);
    prev_.resize(covered, kNone);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool SlotIndex::Grow(uint32_t slots) {
  if (slots < size_) return false;
  try {
    // The per-slot links grow as slots are filled (Cover): a handheld's
    // store has twice as many slots as records.
    bits_.resize(Words(slots), 0);
    if (chains_.empty() && slots > 16) {
      // A store sized for a whole file: the table as large as its IDs
      // will make it, without growing through every size on the way.
      chains_.assign(CellsFor(slots), Chain{0, kNone});
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_ = slots;
  return true;
}

uint32_t SlotIndex::CellOf(uint32_t id) const {
  const uint32_t mask = static_cast<uint32_t>(chains_.size()) - 1;
  uint32_t cell = Hash(id) & mask;
  for (uint32_t probe = 0; probe < kMaxProbe; ++probe) {
    if (chains_[cell].first == kNone || chains_[cell].id == id) return cell;
    cell = (cell + 1) & mask;
  }
  return kNone;
}

uint32_t SlotIndex::CellWith(uint32_t id) const {
  if (chains_.empty()) return kNone;
  const uint32_t cell = CellOf(id);
  return cell != kNone && chains_[cell].first != kNone ? cell : kNone;
}

uint32_t* SlotIndex::FirstOf(uint32_t id) {
  const uint32_t cell = CellWith(id);
  if (cell != kNone) return &chains_[cell].first;
  // Not in the table, even with an empty cell within reach now: the chain
  // may have gone to the overflow while the cells were taken.
  if (overflow_.empty()) return nullptr;
  const auto found = overflow_.find(id);
  return found == overflow_.end() ? nullptr : &found->second;
}

bool SlotIndex::AddChain(uint32_t id, uint32_t slot) {
  if (!Reserve()) return false;
  const uint32_t cell = CellOf(id);
  if (cell != kNone) {
    chains_[cell] = Chain{id, slot};
    ++chain_count_;
    return true;
  }
  try {
    overflow_[id] = slot;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool SlotIndex::Reserve() {
  const size_t cells = chains_.size();
  if (cells != 0 && (size_t{chain_count_} + 1) * 4 <= cells * 3) return true;
  std::vector<Chain> old;
  old.swap(chains_);
  try {
    chains_.assign(cells == 0 ? 16 : cells * 2, Chain{0, kNone});
  } catch (const std::bad_alloc&) {
    old.swap(chains_);
    return false;
  }
  chain_count_ = 0;
  for (const Chain& chain : old) {
    if (chain.first == kNone) continue;
    const uint32_t cell = CellOf(chain.id);
    if (cell != kNone) {
      chains_[cell] = chain;
      ++chain_count_;
      continue;
    }
    try {
      overflow_[chain.id] = chain.first;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

void SlotIndex::Vacate(uint32_t cell) {
  const uint32_t mask = static_cast<uint32_t>(chains_.size()) - 1;
  uint32_t hole = cell;
  // A chain sits less than kMaxProbe cells past its home, so none farther
  // past the hole can move into it.
  for (uint32_t at = (hole + 1) & mask;
       chains_[at].first != kNone && ((at - hole) & mask) < kMaxProbe;
       at = (at + 1) & mask) {
    // A chain may fill the hole when its home cell is not cyclically
    // within (hole, at]: lookups for it pass the hole on their way.
    const uint32_t home = Hash(chains_[at].id) & mask;
    const bool stays = hole <= at ? (hole < home && home <= at)
                                  : (hole < home || home <= at);
    if (stays) continue;
    chains_[hole] = chains_[at];
    hole = at;
  }
  chains_[hole].first = kNone;
  --chain_count_;
}

bool SlotIndex::Fill(uint32_t slot, uint32_t id) {
  if (slot >= size_ || filled(slot) ||
      (slot >= ids_.size() && !Cover(slot))) {
    return false;
  }
  // One probe finds the ID's chain, or the cell a new chain would take.
  const uint32_t cell = chains_.empty() ? kNone : CellOf(id);
  uint32_t* chain_first = nullptr;
  if (cell != kNone && chains_[cell].first != kNone) {
    chain_first = &chains_[cell].first;
  } else if (!overflow_.empty()) {
    const auto found = overflow_.find(id);
    if (found != overflow_.end()) chain_first = &found->second;
  }
  if (chain_first == nullptr) {
    // The probed cell serves unless the table must grow first.
    if (cell != kNone &&
        (size_t{chain_count_} + 1) * 4 <= chains_.size() * 3) {
      chains_[cell] = Chain{id, slot};
      ++chain_count_;
    } else if (!AddChain(id, slot)) {
      return false;
    }
    next_[slot] = kNone;
    prev_[slot] = slot;
  } else {
    const uint32_t first = *chain_first;
    const uint32_t last = prev_[first];
    // Records are mostly added above the others: look from the top.
    uint32_t below = last;
    while (below != kNone && below > slot) {
      below = below == first ? kNone : prev_[below];
    }
    if (below == kNone) {
      // The new first slot: it takes over the link to the last one.
      next_[slot] = first;
      prev_[slot] = last;
      prev_[first] = slot;
      *chain_first = slot;
    } else {
      const uint32_t above = next_[below];
      next_[slot] = above;
      prev_[slot] = below;
      next_[below] = slot;
      if (above == kNone) {
        prev_[first] = slot;  // the new last slot
      } else {
        prev_[above] = slot;
      }
    }
  }
  ids_[slot] = id;
  bits_[slot / 64] |= uint64_t{1} << (slot % 64);
  return true;
}

void SlotIndex::Empty(uint32_t slot) {
  if (!filled(slot)) return;
  bits_[slot / 64] &= ~(uint64_t{1} << (slot % 64));
  if (slot / 64 < open_word_) open_word_ = slot / 64;
  const uint32_t id = ids_[slot];
  uint32_t* chain_first = FirstOf(id);
  if (chain_first == nullptr) return;  // cannot be: every filled slot is chained
  const uint32_t first = *chain_first;
  const uint32_t last = prev_[first];
  const uint32_t above = next_[slot];
  if (slot == first) {
    if (above != kNone) {
      prev_[above] = last;
      *chain_first = above;
    } else {
      const uint32_t cell = CellWith(id);
      if (cell != kNone) {
        Vacate(cell);
      } else {
        overflow_.erase(id);
      }
    }
  } else {
    const uint32_t below = prev_[slot];
    next_[below] = above;
    if (above == kNone) {
      prev_[first] = below;  // below is the last slot now
    } else {
      prev_[above] = below;
    }
  }
  next_[slot] = kNone;
  prev_[slot] = kNone;
}

uint32_t SlotIndex::LowestWithId(uint32_t id) const {
  const uint32_t cell = CellWith(id);
  if (cell != kNone) return chains_[cell].first;
  if (overflow_.empty()) return kNone;
  const auto found = overflow_.find(id);
  return found == overflow_.end() ? kNone : found->second;
}

uint32_t SlotIndex::LowestEmpty() {
  const uint32_t words = Words(size_);
  for (uint32_t w = open_word_; w < words; ++w) {
    if (bits_[w] == kFullWord) continue;
    open_word_ = w;
    const uint32_t slot = w * 64 + LowestZeroBit(bits_[w]);
    return slot < size_ ? slot : kNone;
  }
  open_word_ = words;
  return kNone;
}
