// CPalmDatabase: one Palm database held in memory, record or resource
// database, as the virtual handheld keeps it while it is loaded.
//
// Record attributes are kept as the sync library reports them: deleted
// 0x80, modified 0x40, busy 0x20, private 0x10, archived 0x08, with the
// category (0-15) beside them. This can hold states that a file cannot
// (archived without deleted); CPdbCodec documents what a file keeps.
#ifndef HOST_HANDHELD_PALM_DATABASE_H_
#define HOST_HANDHELD_PALM_DATABASE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hh {

constexpr uint8_t kAttrDeleted = 0x80;
constexpr uint8_t kAttrModified = 0x40;
constexpr uint8_t kAttrBusy = 0x20;
constexpr uint8_t kAttrPrivate = 0x10;
constexpr uint8_t kAttrArchived = 0x08;

struct PalmRecord {
  uint32_t id = 0;          // 24-bit unique ID
  uint8_t attributes = 0;   // kAttr* bits
  uint8_t category = 0;     // 0-15
  std::vector<uint8_t> data;
};

struct PalmResource {
  uint32_t type = 0;
  uint16_t id = 0;
  std::vector<uint8_t> data;
};

class CPalmDatabase {
 public:
  bool IsResource() const { return (attributes & 0x0001) != 0; }

  // Index of the record with the ID, or -1.
  int32_t FindRecord(uint32_t id) const;
  // Index of the resource with type and ID, or -1.
  int32_t FindResource(uint32_t type, uint16_t id) const;
  // A 24-bit ID no record has yet, never 0; advances the seed.
  uint32_t NewUniqueId();
  // Appends a record, or erases the one at an index, keeping FindRecord
  // and NewUniqueId quick. Changing `records` directly works as well; the
  // next lookup then indexes the records afresh.
  void AppendRecord(PalmRecord record);
  void EraseRecord(size_t index);
  // Erases the records at the indexes (ascending) in one pass.
  void EraseRecords(const std::vector<size_t>& indexes);

  // Erasing records one by one moves every later record each time. A
  // record erased later is gone at once for every index and lookup here
  // (FindRecord, NewUniqueId, RecordCount, Record and the indexes the
  // erases take) but stays in `records` until Settle takes all such out
  // in one pass. While any stays, `records` is not the database: Settle
  // before using or changing it directly.
  void EraseLater(size_t index);
  void Settle();
  // The records not erased later, and the one at an index among them.
  size_t RecordCount() const { return records.size() - pending_.size(); }
  PalmRecord& Record(size_t index) { return records[StoredAt(index)]; }
  const PalmRecord& Record(size_t index) const {
    return records[StoredAt(index)];
  }

  std::string name;  // at most 31 bytes
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creation_date = 0;      // Palm dates: seconds since 1904, local
  uint32_t modification_date = 0;
  uint32_t backup_date = 0;
  uint32_t modification_number = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t unique_id_seed = 0;
  bool has_app_info = false;
  std::vector<uint8_t> app_info;
  bool has_sort_info = false;
  std::vector<uint8_t> sort_info;
  std::vector<PalmRecord> records;      // record database, handheld order
  std::vector<PalmResource> resources;  // resource database

 private:
  // The index belongs to records as they stood after the last indexed
  // change: same place in memory, same size.
  bool IndexFresh() const;
  void Reindex() const;
  // Where in `records` the record at an index is, and back.
  size_t StoredAt(size_t index) const;
  size_t IndexOfStored(size_t stored) const;
  // The index's position of the record now at a place in `records`.
  size_t IndexedPosition(size_t stored) const;
  // The place in `records` of an index's position.
  size_t StoredOfPosition(size_t position) const;

  // ID -> position, by linear probing in one block (a node per record
  // would cost more than the records' own entries). An ID sits at most
  // kMaxProbe cells past its home cell, so that IDs made to share cells (a
  // hostile file) cannot make every lookup walk the table: one with no
  // room that near goes to a small overflow map instead.
  class PositionTable {
   public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Empty, with room for n IDs.
    void Reset(size_t n);
    // False when the ID is there already (its position stays).
    bool Insert(uint32_t id, uint32_t position);
    uint32_t Find(uint32_t id) const;
    void Erase(uint32_t id);

   private:
    struct Cell {
      uint32_t id;
      uint32_t position;  // kNone: an empty cell
    };
    static constexpr size_t kMaxProbe = 64;
    static constexpr size_t kNoCell = ~size_t{0};
    // The cell holding the ID, else the empty cell where it would go, or
    // kNoCell when none is near enough to its home.
    size_t CellOf(uint32_t id) const;
    void Grow();

    std::vector<Cell> cells_;  // a power of two, at most half filled
    size_t used_ = 0;          // cells filled
    std::map<uint32_t, uint32_t> overflow_;  // ID -> position
  };

  // ID -> position of its first record. Positions count erased records
  // too, so that an erase does not renumber the index: the records now
  // in `records` before a position are the position minus the erased ones
  // taken out before it.
  mutable PositionTable positions_;
  mutable std::vector<size_t> erased_;  // ascending
  // Places in `records` of the records erased later, ascending. They are
  // not in the index.
  std::vector<size_t> pending_;
  mutable const PalmRecord* indexed_data_ = nullptr;
  mutable size_t indexed_size_ = 0;
  mutable bool indexed_ = false;
  mutable bool duplicates_ = false;  // two records share an ID
  mutable uint32_t max_id_ = 0;
  mutable bool max_known_ = false;
};

// Four-character code as text ("DATA"), and back; false when the text is
// not four characters.
std::string FourCcText(uint32_t code);
bool FourCcFromText(const std::string& text, uint32_t* code);

}  // namespace hh

#endif  // HOST_HANDHELD_PALM_DATABASE_H_
