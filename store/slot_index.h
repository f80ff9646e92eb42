// SlotIndex: what a record store needs to find without walking its slots:
// the lowest slot that holds a given record ID, and the lowest empty slot.
//
// The index knows only what it is told: the store reports every slot it
// fills or empties (and the ID of the record it puts there). Slots holding
// the same ID (new records have ID 0) are chained in ascending slot order.
//
// Every operation that allocates returns false when memory runs out; the
// index is then unusable and the store drops it.
#ifndef STORE_SLOT_INDEX_H_
#define STORE_SLOT_INDEX_H_

#include <cstdint>
#include <map>
#include <vector>

class SlotIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Starts over with `slots` slots, all empty, and room for as many IDs
  // (or for `ids` when given: a store that knows how many it holds).
  [[nodiscard]] bool Reset(uint32_t slots, uint32_t ids = 0);
  // More slots, all empty; the filled ones keep their place.
  [[nodiscard]] bool Grow(uint32_t slots);
  // The slot (below the size, empty so far) now holds a record with the ID.
  [[nodiscard]] bool Fill(uint32_t slot, uint32_t id);
  // The slot (filled so far) is empty now.
  void Empty(uint32_t slot);

  // The lowest filled slot whose record has the ID, or kNone.
  uint32_t LowestWithId(uint32_t id) const;
  // The lowest empty slot, or kNone when every slot is filled.
  uint32_t LowestEmpty();

  uint32_t size() const { return size_; }
  bool filled(uint32_t slot) const {
    return slot < size_ && (bits_[slot / 64] >> (slot % 64) & 1u) != 0;
  }

 private:
  // The slots holding one ID: a cell of the open-addressing table below,
  // empty when first is kNone. The chain's last slot is prev_[first].
  struct Chain {
    uint32_t id;
    uint32_t first;
  };

  // The cell holding the ID's chain; else the empty cell where it would
  // go, or kNone when none is near enough to the ID's home cell.
  uint32_t CellOf(uint32_t id) const;
  // The table cell holding the ID's chain, or kNone.
  uint32_t CellWith(uint32_t id) const;
  // Where the first slot of the ID's chain is kept, or null.
  uint32_t* FirstOf(uint32_t id);
  // A new chain for the ID starting at the slot; false when memory runs
  // out.
  bool AddChain(uint32_t id, uint32_t slot);
  // The per-slot arrays reach the slot; false when memory runs out.
  bool Cover(uint32_t slot);
  // Room for one chain more; false when memory runs out.
  bool Reserve();
  // Empties a cell, moving later cells of its probe run back into place.
  void Vacate(uint32_t cell);

  uint32_t size_ = 0;
  // Per slot up to the highest filled so far: the ID it holds and its
  // neighbours among the slots with the same ID: next_ is kNone at the
  // last; prev_ of the first slot holds the last one (itself when alone),
  // so that a chain is found from both ends.
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> next_;
  std::vector<uint32_t> prev_;
  // One bit per slot, set when filled.
  std::vector<uint64_t> bits_;
  // Every word of bits_ before this one is full.
  uint32_t open_word_ = 0;
  // ID -> its chain, by linear probing: one block, no node per ID. Its
  // size is a power of two (or 0), at most three quarters filled. A chain
  // sits at most kMaxProbe cells past its home cell, so that IDs made to
  // share cells (a hostile file) cannot make every lookup walk the table:
  // a chain with no room that near goes to overflow_ instead.
  static constexpr uint32_t kMaxProbe = 64;
  std::vector<Chain> chains_;
  uint32_t chain_count_ = 0;  // chains in the table
  std::map<uint32_t, uint32_t> overflow_;  // ID -> first slot
};

#endif  // STORE_SLOT_INDEX_H_
