// Layout of the generic desktop record file, which is also the in-memory
// form of every desktop manager's database header and information blocks.
// All numbers little-endian.
//
//   database header      84 bytes
//   application block    header's app-info size bytes (0 = none)
//   sort block           header's sort-info size bytes (0 = none)
//   records              header's record count, each a 40-byte record
//                        header followed by its data
#ifndef STORE_RECORD_FILE_FORMAT_H_
#define STORE_RECORD_FILE_FORMAT_H_

#include <cstdint>

namespace recfile {

constexpr char kDefaultFileName[] = "GenericDB.DAT";
constexpr uint32_t kTag = 0x1002;

// Database header.
constexpr uint32_t kHeaderSize = 84;
constexpr uint32_t kHdrSize = 0;
constexpr uint32_t kHdrVersion = 4;        // 2 bytes
constexpr uint32_t kHdrName = 6;           // 32 bytes
constexpr uint32_t kHdrDbVersion = 40;
constexpr uint32_t kHdrCreator = 44;
constexpr uint32_t kHdrType = 48;
constexpr uint32_t kHdrFlags = 52;         // 2 bytes
constexpr uint32_t kHdrModified = 56;
constexpr uint32_t kHdrModNumber = 60;
constexpr uint32_t kHdrCreated = 64;
constexpr uint32_t kHdrBackedUp = 68;
constexpr uint32_t kHdrRecordCount = 72;
constexpr uint32_t kHdrAppInfoSize = 76;
constexpr uint32_t kHdrSortInfoSize = 80;

// Information block.
constexpr uint32_t kBlockDataOffset = 56;
constexpr uint32_t kBlkSize = 0;
constexpr uint32_t kBlkTag = 4;            // 2 bytes
constexpr uint32_t kBlkDataOffset = 8;
constexpr uint32_t kBlkName = 12;          // 32 bytes
constexpr uint32_t kBlkCapacity = 44;
constexpr uint32_t kBlkUsed = 48;
constexpr uint32_t kBlkExtra = 52;
constexpr uint32_t kNameSize = 32;

// Record header.
constexpr uint32_t kRecordHeaderSize = 40;
constexpr uint32_t kRecSize = 0;
constexpr uint32_t kRecTag = 4;
constexpr uint32_t kRecDataOffset = 8;
constexpr uint32_t kRecId = 16;
constexpr uint32_t kRecAttributes = 24;    // 2 bytes
constexpr uint32_t kRecCategory = 28;
constexpr uint32_t kRecDataLength = 36;

// Attribute bits of a record header.
constexpr uint16_t kAttrModified = 0x01;
constexpr uint16_t kAttrDeleted = 0x02;
constexpr uint16_t kAttrArchived = 0x04;
constexpr uint16_t kAttrPending = 0x08;
constexpr uint16_t kAttrPrivate = 0x10;

// A record image, header included, fits in this many bytes.
constexpr uint32_t kMaxRecordImage = 65520;
constexpr uint32_t kMaxRecordData = kMaxRecordImage - kRecordHeaderSize;

// Category area at the start of the application-information data.
constexpr uint32_t kCategoryAreaSize = 276;

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace recfile

#endif  // STORE_RECORD_FILE_FORMAT_H_
