// Builds and reads generic desktop record files byte by byte, independently
// of the store's own reader and writer, so that engine scenarios can start
// from desktop records in any state (the store writes no attribute bits) and
// check what the engine left behind. Little-endian throughout, as the
// desktop writes it.
#ifndef TESTS_ENGINE_GENERIC_FILE_H_
#define TESTS_ENGINE_GENERIC_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace engine_test {

// Attribute bits of a record header.
constexpr uint16_t kFileModified = 0x01;
constexpr uint16_t kFileDeleted = 0x02;
constexpr uint16_t kFileArchived = 0x04;
constexpr uint16_t kFilePending = 0x08;
constexpr uint16_t kFilePrivate = 0x10;

struct FileRecord {
  uint32_t id = 0;
  uint32_t category = 0;
  uint16_t attributes = 0;
  std::string data;
};

struct GenericFile {
  std::string db_name;
  uint32_t creator = 0;
  uint32_t db_type = 0;
  std::vector<uint8_t> app_info;  // data of the block; empty: no block
  bool has_app_info = false;
  std::vector<FileRecord> records;
};

// The sync-state flags (1 deleted, 2 archived, 4 modified, 8 pending) as
// record header attribute bits.
uint16_t AttributesFromFlags(int flags);

// A category area of 276 bytes: names[i] at index i (empty: none), unique
// ID ids[i].
std::vector<uint8_t> CategoryArea(const std::vector<std::string>& names,
                                  const std::vector<uint8_t>& ids,
                                  uint16_t changed_bits = 0);

std::vector<uint8_t> Encode(const GenericFile& file);
// False when the bytes are no complete generic file.
bool Decode(const std::vector<uint8_t>& bytes, GenericFile* file);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes);
bool FileExists(const std::string& path);

}  // namespace engine_test

#endif  // TESTS_ENGINE_GENERIC_FILE_H_
