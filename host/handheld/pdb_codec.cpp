#include "host/handheld/pdb_codec.h"

#include <algorithm>

#include "host/handheld/big_endian.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/pdb_format.h"

namespace hh {

namespace {

int32_t Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return kCorrupt;
}

// Where chunk k of the file's logical order (application block, sort
// block, then the entries) ends: where the next chunk starts, as Palm tools
// read it, so that an empty chunk followed by one at the same offset stays
// empty. A writer that put the chunks out of order still gives each chunk
// the bytes up to the next larger offset, or the end of the file.
uint32_t ChunkEnd(size_t k, const std::vector<uint32_t>& logical,
                  const std::vector<uint32_t>& sorted, uint32_t file_size) {
  const uint32_t start = logical[k];
  if (k + 1 < logical.size() && logical[k + 1] >= start) return logical[k + 1];
  auto next = std::upper_bound(sorted.begin(), sorted.end(), start);
  return next == sorted.end() ? file_size : *next;
}

}  // namespace

// The in-memory attributes keep deleted, modified, busy, private and
// archived as separate bits beside the category. In a file (Palm OS):
//   0x80 delete, 0x40 dirty, 0x20 busy, 0x10 secret: the same bits;
//   low nibble: the category, unless the record is deleted or busy; then
//   bit 0x08 is "archive" and the low three bits keep categories 0-7.
// An archived record that is neither deleted nor busy has no form in a
// file: it is written without the archive mark.
uint8_t CPdbCodec::FileAttributes(const PalmRecord& record) {
  uint8_t byte = record.attributes &
                 (kPdbRecDelete | kPdbRecDirty | kPdbRecBusy | kPdbRecSecret);
  if ((byte & (kPdbRecDelete | kPdbRecBusy)) != 0) {
    if ((record.attributes & kAttrArchived) != 0) byte |= kPdbRecArchive;
    byte |= record.category & 0x07;
  } else {
    byte |= record.category & kPdbRecCategoryMask;
  }
  return byte;
}

void CPdbCodec::FromFileAttributes(uint8_t file_attributes,
                                   PalmRecord* record) {
  record->attributes = file_attributes & (kPdbRecDelete | kPdbRecDirty |
                                          kPdbRecBusy | kPdbRecSecret);
  if ((file_attributes & (kPdbRecDelete | kPdbRecBusy)) != 0) {
    if ((file_attributes & kPdbRecArchive) != 0) {
      record->attributes |= kAttrArchived;
    }
    record->category = file_attributes & 0x07;
  } else {
    record->category = file_attributes & kPdbRecCategoryMask;
  }
}

int32_t CPdbCodec::Decode(const uint8_t* bytes, size_t size, CPalmDatabase* db,
                          std::string* error) {
  size_t needed = 0;
  return DecodeAs(bytes, size, size, true, db, nullptr, &needed, error);
}

int32_t CPdbCodec::DecodeHeader(const uint8_t* bytes, size_t size,
                                CPalmDatabase* db, uint32_t* entries,
                                std::string* error) {
  size_t needed = 0;
  return DecodeAs(bytes, size, size, false, db, entries, &needed, error);
}

int32_t CPdbCodec::DecodeHeaderOfStart(const uint8_t* bytes, size_t available,
                                       uint64_t file_size, CPalmDatabase* db,
                                       uint32_t* entries, size_t* needed,
                                       std::string* error) {
  return DecodeAs(bytes, available, file_size, false, db, entries, needed,
                  error);
}

// Every check reads only bytes below `available`; where it would read
// further it first asks for them (*needed), so that a check of the start
// of a file gives the verdict of the whole file.
int32_t CPdbCodec::DecodeAs(const uint8_t* bytes, size_t available,
                            uint64_t size, bool entries, CPalmDatabase* db,
                            uint32_t* entry_count, size_t* needed,
                            std::string* error) {
  *needed = 0;
  auto lacks = [&](uint64_t end) {
    if (end <= available) return false;
    *needed = static_cast<size_t>(end);
    return true;
  };
  if (size < kPdbHeaderSize) {
    return Fail(error, "file shorter than a database header (" +
                           std::to_string(size) + " bytes)");
  }
  if (size > 0xFFFFFFFFu) return Fail(error, "file larger than 4 GiB");
  const uint32_t file_size = static_cast<uint32_t>(size);
  if (lacks(kPdbHeaderSize)) return kOk;

  CPalmDatabase out;
  const uint8_t* name = bytes + kPdbOffName;
  const uint8_t* nul =
      static_cast<const uint8_t*>(std::find(name, name + kPdbNameSize, 0));
  if (nul == name + kPdbNameSize) {
    return Fail(error, "database name is not terminated within 32 bytes");
  }
  out.name.assign(reinterpret_cast<const char*>(name), nul - name);
  out.attributes = Get16(bytes + kPdbOffAttributes);
  out.version = Get16(bytes + kPdbOffVersion);
  out.creation_date = Get32(bytes + kPdbOffCreated);
  out.modification_date = Get32(bytes + kPdbOffModified);
  out.backup_date = Get32(bytes + kPdbOffBackedUp);
  out.modification_number = Get32(bytes + kPdbOffModNumber);
  const uint32_t app_offset = Get32(bytes + kPdbOffAppInfo);
  const uint32_t sort_offset = Get32(bytes + kPdbOffSortInfo);
  out.type = Get32(bytes + kPdbOffType);
  out.creator = Get32(bytes + kPdbOffCreator);
  out.unique_id_seed = Get32(bytes + kPdbOffSeed);
  if (Get32(bytes + kPdbOffNextList) != 0) {
    return Fail(error, "chained entry lists are not supported");
  }
  const uint32_t count = Get16(bytes + kPdbOffCount);
  const bool resource = out.IsResource();
  const uint32_t entry_size =
      resource ? kPdbResourceEntrySize : kPdbRecordEntrySize;
  const uint32_t list_end = kPdbHeaderSize + count * entry_size;
  if (list_end > file_size) {
    return Fail(error, "entry list of " + std::to_string(count) +
                           " entries runs past the end of the file");
  }
  if (lacks(list_end)) return kOk;

  auto outside = [&](uint32_t offset) {
    return offset < list_end || offset > file_size;
  };
  auto refuse = [&](uint32_t offset) {
    return Fail(error, "chunk offset " + std::to_string(offset) +
                           " lies outside the data area (" +
                           std::to_string(list_end) + ".." +
                           std::to_string(file_size) + ")");
  };
  auto entry_offset = [&](uint32_t i) {
    const uint8_t* entry = bytes + kPdbHeaderSize + i * entry_size;
    return resource ? Get32(entry + 6) : Get32(entry);
  };
  if (!entries) {
    // The checks and chunk ends of a whole decode, in one pass over the
    // entry list and without a list of its offsets.
    uint32_t blocks[2];
    size_t block_count = 0;
    if (app_offset != 0) blocks[block_count++] = app_offset;
    if (sort_offset != 0) blocks[block_count++] = sort_offset;
    for (size_t b = 0; b < block_count; ++b) {
      if (outside(blocks[b])) return refuse(blocks[b]);
    }
    // As ChunkEnd: a block ends where the next chunk in logical order
    // starts, unless that lies below it (a writer that put the chunks out
    // of order); then at the next larger start of any chunk, or the end of
    // the file.
    uint32_t ends[2] = {file_size, file_size};
    bool search[2] = {false, false};
    for (size_t b = 0; b < block_count; ++b) {
      const bool has_next = b + 1 < block_count || count > 0;
      const uint32_t next = b + 1 < block_count
                                ? blocks[b + 1]
                                : (count > 0 ? entry_offset(0) : 0);
      if (has_next && next >= blocks[b]) {
        ends[b] = next;
      } else {
        search[b] = true;
      }
    }
    auto see = [&](uint32_t offset) {
      for (size_t b = 0; b < block_count; ++b) {
        if (search[b] && offset > blocks[b] && offset < ends[b]) {
          ends[b] = offset;
        }
      }
    };
    const bool searching = search[0] || search[1];
    if (searching) {
      for (size_t b = 0; b < block_count; ++b) see(blocks[b]);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = entry_offset(i);
      if (outside(offset)) return refuse(offset);
      if (searching) see(offset);
    }
    uint32_t blocks_end = list_end;
    for (size_t b = 0; b < block_count; ++b) {
      blocks_end = std::max(blocks_end, ends[b]);
    }
    if (lacks(blocks_end)) return kOk;
    size_t b = 0;
    if (app_offset != 0) {
      out.has_app_info = true;
      out.app_info.assign(bytes + blocks[b], bytes + ends[b]);
      ++b;
    }
    if (sort_offset != 0) {
      out.has_sort_info = true;
      out.sort_info.assign(bytes + blocks[b], bytes + ends[b]);
    }
    if (entry_count != nullptr) *entry_count = count;
    *db = std::move(out);
    return kOk;
  }

  // Chunk starts in logical order, and sorted, to find where each ends.
  std::vector<uint32_t> logical;
  logical.reserve(count + 2);
  if (app_offset != 0) logical.push_back(app_offset);
  if (sort_offset != 0) logical.push_back(sort_offset);
  const size_t first_entry = logical.size();
  for (uint32_t i = 0; i < count; ++i) logical.push_back(entry_offset(i));
  for (uint32_t offset : logical) {
    if (outside(offset)) return refuse(offset);
  }
  // Files written in order (nearly all) need no sorted copy.
  std::vector<uint32_t> reordered;
  const bool in_order = std::is_sorted(logical.begin(), logical.end());
  if (!in_order) {
    reordered = logical;
    std::sort(reordered.begin(), reordered.end());
  }
  const std::vector<uint32_t>& sorted = in_order ? logical : reordered;
  auto chunk = [&](size_t k, std::vector<uint8_t>* data) {
    data->assign(bytes + logical[k],
                 bytes + ChunkEnd(k, logical, sorted, file_size));
  };

  size_t k = 0;
  if (app_offset != 0) {
    out.has_app_info = true;
    chunk(k++, &out.app_info);
  }
  if (sort_offset != 0) {
    out.has_sort_info = true;
    chunk(k++, &out.sort_info);
  }
  if (entry_count != nullptr) *entry_count = count;
  if (resource) {
    out.resources.reserve(count);
  } else {
    // Room for the records a HotSync adds: a vector of 60,000 records that
    // grows doubles, copies them all and leaves the old block behind.
    out.records.reserve(size_t{count} + count / 16 + 16);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + kPdbHeaderSize + i * entry_size;
    if (resource) {
      PalmResource res;
      res.type = Get32(entry);
      res.id = Get16(entry + 4);
      chunk(first_entry + i, &res.data);
      out.resources.push_back(std::move(res));
    } else {
      PalmRecord record;
      FromFileAttributes(entry[4], &record);
      record.id = Get24(entry + 5);
      chunk(first_entry + i, &record.data);
      out.records.push_back(std::move(record));
    }
  }
  *db = std::move(out);
  return kOk;
}

uint32_t CPdbCodec::SeedAbove(const CPalmDatabase& db) {
  if (db.IsResource() || db.records.empty()) return db.unique_id_seed;
  uint32_t largest = 0;
  for (const PalmRecord& record : db.records) {
    largest = std::max(largest, record.id & kPdbUniqueIdMask);
  }
  // Past the 24-bit space there is no seed above: NewUniqueId searches.
  if (db.unique_id_seed > largest || largest >= kPdbUniqueIdMask) {
    return db.unique_id_seed;
  }
  return largest + 1;
}

int32_t CPdbCodec::Check(const CPalmDatabase& db, std::string* error) {
  if (db.name.size() >= kPdbNameSize ||
      db.name.find('\0') != std::string::npos) {
    if (error != nullptr) *error = "database name longer than 31 bytes";
    return kBadName;
  }
  const bool resource = db.IsResource();
  const size_t count = resource ? db.resources.size() : db.records.size();
  if (count > 0xFFFF) {
    if (error != nullptr) *error = "more than 65535 entries";
    return kTooLarge;
  }
  const uint32_t entry_size =
      resource ? kPdbResourceEntrySize : kPdbRecordEntrySize;
  uint64_t total = kPdbHeaderSize + count * entry_size + kPdbListPadding;
  if (db.has_app_info) total += db.app_info.size();
  if (db.has_sort_info) total += db.sort_info.size();
  for (const PalmRecord& r : db.records) total += resource ? 0 : r.data.size();
  for (const PalmResource& r : db.resources) {
    total += resource ? r.data.size() : 0;
  }
  if (total > 0xFFFFFFFFull) {
    if (error != nullptr) *error = "database larger than 4 GiB";
    return kTooLarge;
  }
  return kOk;
}

int32_t CPdbCodec::Encode(const CPalmDatabase& db, std::vector<uint8_t>* out,
                          std::string* error) {
  out->clear();
  return EncodeInPieces(
      db,
      [out](const std::vector<uint8_t>& piece) {
        out->insert(out->end(), piece.begin(), piece.end());
        return true;
      },
      error);
}

int32_t CPdbCodec::EncodeInPieces(const CPalmDatabase& db, const PutPiece& put,
                                  std::string* error) {
  const int32_t status = Check(db, error);
  if (status != kOk) return status;
  const bool resource = db.IsResource();
  const size_t count = resource ? db.resources.size() : db.records.size();
  const uint32_t entry_size =
      resource ? kPdbResourceEntrySize : kPdbRecordEntrySize;
  const size_t head_size =
      kPdbHeaderSize + count * entry_size + kPdbListPadding;

  std::vector<uint8_t> piece(head_size, 0);
  uint8_t* p = piece.data();
  std::copy(db.name.begin(), db.name.end(), p + kPdbOffName);
  Put16(p + kPdbOffAttributes, db.attributes);
  Put16(p + kPdbOffVersion, db.version);
  Put32(p + kPdbOffCreated, db.creation_date);
  Put32(p + kPdbOffModified, db.modification_date);
  Put32(p + kPdbOffBackedUp, db.backup_date);
  Put32(p + kPdbOffModNumber, db.modification_number);
  Put32(p + kPdbOffType, db.type);
  Put32(p + kPdbOffCreator, db.creator);
  Put32(p + kPdbOffSeed, SeedAbove(db));
  Put32(p + kPdbOffNextList, 0);
  Put16(p + kPdbOffCount, static_cast<uint16_t>(count));

  // The data follow the entry list in this order: application block, sort
  // block, then the entries'.
  uint32_t offset = static_cast<uint32_t>(head_size);
  auto place = [&](const std::vector<uint8_t>& data) {
    const uint32_t at = offset;
    offset += static_cast<uint32_t>(data.size());
    return at;
  };
  if (db.has_app_info) Put32(p + kPdbOffAppInfo, place(db.app_info));
  if (db.has_sort_info) Put32(p + kPdbOffSortInfo, place(db.sort_info));
  for (size_t i = 0; i < count; ++i) {
    uint8_t* entry = p + kPdbHeaderSize + i * entry_size;
    if (resource) {
      const PalmResource& res = db.resources[i];
      Put32(entry, res.type);
      Put16(entry + 4, res.id);
      Put32(entry + 6, place(res.data));
    } else {
      const PalmRecord& record = db.records[i];
      Put32(entry, place(record.data));
      entry[4] = FileAttributes(record);
      Put24(entry + 5, record.id & kPdbUniqueIdMask);
    }
  }
  if (!put(piece)) return kIoError;

  constexpr size_t kPieceSize = 64 * 1024;
  piece.clear();
  piece.reserve(kPieceSize);
  auto add = [&](const std::vector<uint8_t>& data) {
    piece.insert(piece.end(), data.begin(), data.end());
    if (piece.size() < kPieceSize) return true;
    const bool put_ok = put(piece);
    piece.clear();
    return put_ok;
  };
  if (db.has_app_info && !add(db.app_info)) return kIoError;
  if (db.has_sort_info && !add(db.sort_info)) return kIoError;
  for (size_t i = 0; i < count; ++i) {
    if (!add(resource ? db.resources[i].data : db.records[i].data)) {
      return kIoError;
    }
  }
  if (!piece.empty() && !put(piece)) return kIoError;
  return kOk;
}

}  // namespace hh
