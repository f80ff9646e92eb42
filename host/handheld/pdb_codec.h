// CPdbCodec: reads and writes the Palm database file layout of
// pdb_format.h, record and resource databases alike.
#ifndef HOST_HANDHELD_PDB_CODEC_H_
#define HOST_HANDHELD_PDB_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/handheld/palm_database.h"

namespace hh {

class CPdbCodec {
 public:
  // Reads a whole file. On success fills *db and returns kOk; on failure
  // returns kCorrupt, leaves *db as it was and says why in *error.
  static int32_t Decode(const uint8_t* bytes, size_t size, CPalmDatabase* db,
                        std::string* error);
  // The same checks, but *db receives the header and the application and
  // sort blocks only, and *entries the number of records or resources:
  // for a listing, which needs no record.
  static int32_t DecodeHeader(const uint8_t* bytes, size_t size,
                              CPalmDatabase* db, uint32_t* entries,
                              std::string* error);
  // DecodeHeader of a file of file_size bytes given only its first
  // `available` bytes (at most file_size): the same result, *db, *entries
  // and message as DecodeHeader of the whole file, once the bytes it looks
  // at are there. Until then it returns kOk with *needed set to how many
  // leading bytes it must see next (more than available), and *db and
  // *entries untouched; otherwise *needed is 0. The header, the entry list
  // and the two blocks are all it looks at, so a listing need not read the
  // records.
  static int32_t DecodeHeaderOfStart(const uint8_t* bytes, size_t available,
                                     uint64_t file_size, CPalmDatabase* db,
                                     uint32_t* entries, size_t* needed,
                                     std::string* error);
  // Writes the file form of db into *out. The unique-ID seed written is
  // db's, raised above every record ID in use (see SeedAbove). kBadName when the name does not
  // fit its field, kTooLarge when the entries or data exceed what 16-bit
  // counts and 32-bit offsets describe; *out is then unspecified.
  static int32_t Encode(const CPalmDatabase& db, std::vector<uint8_t>* out,
                        std::string* error);
  // The checks of Encode alone: kOk, kBadName or kTooLarge.
  static int32_t Check(const CPalmDatabase& db, std::string* error);
  // The bytes of Encode, given to put in consecutive pieces of about 64 KiB
  // (the header with the entry list first), so that a large database is
  // never held twice. kIoError, without a word in *error, once put returns
  // false.
  using PutPiece = std::function<bool(const std::vector<uint8_t>& piece)>;
  static int32_t EncodeInPieces(const CPalmDatabase& db, const PutPiece& put,
                                std::string* error);

  // db's unique-ID seed, or one above its largest record ID when the seed
  // is not above it, so that a handheld never hands out an ID in use. A
  // resource database, or one without records, keeps its seed.
  static uint32_t SeedAbove(const CPalmDatabase& db);

  // The record attribute byte of a file and the in-memory attributes.
  static uint8_t FileAttributes(const PalmRecord& record);
  static void FromFileAttributes(uint8_t file_attributes, PalmRecord* record);

 private:
  // Decode, or DecodeHeaderOfStart when `entries` is false (a whole
  // file is its own start: available == file_size).
  static int32_t DecodeAs(const uint8_t* bytes, size_t available,
                          uint64_t file_size, bool entries, CPalmDatabase* db,
                          uint32_t* count, size_t* needed, std::string* error);
};

}  // namespace hh

#endif  // HOST_HANDHELD_PDB_CODEC_H_
