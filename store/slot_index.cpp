#include "store/slot_index.h"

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

}  // namespace

bool SlotIndex::Reset(uint32_t slots) {
  size_ = 0;
  open_word_ = 0;
  ids_.clear();
  next_.clear();
  prev_.clear();
  bits_.clear();
  chains_.clear();
  chain_count_ = 0;
  return Grow(slots);
}

bool SlotIndex::Grow(uint32_t slots) {
  if (slots < size_) return false;
  try {
    ids_.resize(slots, 0);
    next_.resize(slots, kNone);
    prev_.resize(slots, kNone);
    bits_.resize(Words(slots), 0);
    if (chains_.empty() && slots > 16) {
      // A store sized for a whole file: the table as large as its IDs
      // will make it, without growing through every size on the way.
      size_t cells = 16;
      while (cells * 3 < size_t{slots} * 4) cells *= 2;
      chains_.assign(cells, Chain{0, kNone});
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
  while (chains_[cell].first != kNone && chains_[cell].id != id) {
    cell = (cell + 1) & mask;
  }
  return cell;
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
  for (const Chain& chain : old) {
    if (chain.first != kNone) chains_[CellOf(chain.id)] = chain;
  }
  return true;
}

void SlotIndex::Vacate(uint32_t cell) {
  const uint32_t mask = static_cast<uint32_t>(chains_.size()) - 1;
  uint32_t hole = cell;
  for (uint32_t at = (hole + 1) & mask; chains_[at].first != kNone;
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
  if (slot >= size_ || filled(slot)) return false;
  uint32_t cell = chains_.empty() ? 0 : CellOf(id);
  if (chains_.empty() || chains_[cell].first == kNone) {
    if (!Reserve()) return false;
    cell = CellOf(id);
    chains_[cell] = Chain{id, slot};
    ++chain_count_;
    next_[slot] = kNone;
    prev_[slot] = slot;
  } else {
    Chain& chain = chains_[cell];
    const uint32_t first = chain.first;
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
      chain.first = slot;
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
  if (chains_.empty()) return;  // cannot be: every filled slot is chained
  const uint32_t cell = CellOf(ids_[slot]);
  if (chains_[cell].first == kNone) return;  // nor this
  Chain& chain = chains_[cell];
  const uint32_t first = chain.first;
  const uint32_t last = prev_[first];
  const uint32_t above = next_[slot];
  if (slot == first) {
    if (above == kNone) {
      Vacate(cell);
    } else {
      prev_[above] = last;
      chain.first = above;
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
  if (chains_.empty()) return kNone;
  return chains_[CellOf(id)].first;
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
