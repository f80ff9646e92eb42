// The layout of a Palm database file (.pdb record database, .prc resource
// database), most significant byte first:
//
//   0   name, 32 bytes, NUL-terminated
//   32  attributes (16)         34  version (16)
//   36  creation date (32)      40  modification date (32)
//   44  last backup date (32)   48  modification number (32)
//   52  application-information offset (32, 0 = none)
//   56  sort-information offset (32, 0 = none)
//   60  type (32)  64 creator (32)  68 unique ID seed (32)
//   72  next record list (32, 0: this writer never chains lists)
//   76  number of entries (16)
//   78  the entry list, then two bytes of padding, then the blocks and the
//       record or resource data at the offsets the header and entries give.
//
// Record entry, 8 bytes: data offset (32), attribute byte, unique ID (24).
// Resource entry, 10 bytes: type (32), resource ID (16), data offset (32).
//
// Dates count seconds since 1904-01-01 00:00:00 in the handheld's local
// time, as a Palm device keeps them.
#ifndef HOST_HANDHELD_PDB_FORMAT_H_
#define HOST_HANDHELD_PDB_FORMAT_H_

#include <cstdint>

namespace hh {

constexpr uint32_t kPdbHeaderSize = 78;
constexpr uint32_t kPdbNameSize = 32;
constexpr uint32_t kPdbRecordEntrySize = 8;
constexpr uint32_t kPdbResourceEntrySize = 10;
constexpr uint32_t kPdbListPadding = 2;

constexpr uint32_t kPdbOffName = 0;
constexpr uint32_t kPdbOffAttributes = 32;
constexpr uint32_t kPdbOffVersion = 34;
constexpr uint32_t kPdbOffCreated = 36;
constexpr uint32_t kPdbOffModified = 40;
constexpr uint32_t kPdbOffBackedUp = 44;
constexpr uint32_t kPdbOffModNumber = 48;
constexpr uint32_t kPdbOffAppInfo = 52;
constexpr uint32_t kPdbOffSortInfo = 56;
constexpr uint32_t kPdbOffType = 60;
constexpr uint32_t kPdbOffCreator = 64;
constexpr uint32_t kPdbOffSeed = 68;
constexpr uint32_t kPdbOffNextList = 72;
constexpr uint32_t kPdbOffCount = 76;

// Database attribute: a resource database (.prc).
constexpr uint16_t kPdbAttrResource = 0x0001;

// Record attribute byte in a file (Palm OS convention): the high nibble
// holds flags, the low nibble the category, except that for a deleted (or
// busy) record bit 0x08 of the low nibble marks it archived.
constexpr uint8_t kPdbRecDelete = 0x80;
constexpr uint8_t kPdbRecDirty = 0x40;
constexpr uint8_t kPdbRecBusy = 0x20;
constexpr uint8_t kPdbRecSecret = 0x10;
constexpr uint8_t kPdbRecArchive = 0x08;
constexpr uint8_t kPdbRecCategoryMask = 0x0F;

// Unique IDs are 24 bits wide.
constexpr uint32_t kPdbUniqueIdMask = 0x00FFFFFF;

// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint32_t kPalmEpochDelta = 2082844800u;

// Palm date (since 1904) to seconds since 1970, both in the same local
// time. Dates before 1970 become 0.
inline uint32_t PalmToUnix(uint32_t palm) {
  return palm >= kPalmEpochDelta ? palm - kPalmEpochDelta : 0;
}
inline uint32_t UnixToPalm(uint32_t unix_time) {
  const uint64_t palm = static_cast<uint64_t>(unix_time) + kPalmEpochDelta;
  return palm > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(palm);
}

}  // namespace hh

#endif  // HOST_HANDHELD_PDB_FORMAT_H_
