#include "store/slot_index.h"

#include <new>

namespace {

constexpr uint64_t kFullWord = ~uint64_t{0};

uint32_t Words(uint32_t slots) { return (slots + 63) / 64; }

uint32_t LowestZeroBit(uint64_t word) {
  return static_cast<uint32_t>(__builtin_ctzll(~word));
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
  return Grow(slots);
}

bool SlotIndex::Grow(uint32_t slots) {
  if (slots < size_) return false;
  try {
    ids_.resize(slots, 0);
    next_.resize(slots, kNone);
    prev_.resize(slots, kNone);
    bits_.resize(Words(slots), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_ = slots;
  return true;
}

bool SlotIndex::Fill(uint32_t slot, uint32_t id) {
  if (slot >= size_ || filled(slot)) return false;
  auto found = chains_.find(id);
  if (found == chains_.end()) {
    try {
      chains_.emplace(id, Chain{slot, slot});
    } catch (const std::bad_alloc&) {
      return false;
    }
    next_[slot] = kNone;
    prev_[slot] = kNone;
  } else {
    Chain& chain = found->second;
    // Records are mostly added above the others: look from the top.
    uint32_t below = chain.last;
    while (below != kNone && below > slot) below = prev_[below];
    const uint32_t above = below == kNone ? chain.first : next_[below];
    prev_[slot] = below;
    next_[slot] = above;
    if (below == kNone) {
      chain.first = slot;
    } else {
      next_[below] = slot;
    }
    if (above == kNone) {
      chain.last = slot;
    } else {
      prev_[above] = slot;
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
  auto found = chains_.find(ids_[slot]);
  if (found == chains_.end()) return;  // cannot be: every filled slot is chained
  Chain& chain = found->second;
  const uint32_t below = prev_[slot];
  const uint32_t above = next_[slot];
  if (below == kNone) {
    chain.first = above;
  } else {
    next_[below] = above;
  }
  if (above == kNone) {
    chain.last = below;
  } else {
    prev_[above] = below;
  }
  if (chain.first == kNone) chains_.erase(found);
  next_[slot] = kNone;
  prev_[slot] = kNone;
}

uint32_t SlotIndex::LowestWithId(uint32_t id) const {
  const auto found = chains_.find(id);
  return found == chains_.end() ? kNone : found->second.first;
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
