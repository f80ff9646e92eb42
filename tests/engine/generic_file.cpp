/*
 * Converts a generic desktop database to and from its little-endian bytes: an 84-byte header, an
 * optional application block, then the records, each behind a 40-byte header of its own. Encode
 * derives the block sizes from the data; Decode checks them against the bytes present. The offsets
 * Decode reads follow from the order of the Put calls in Encode, so a field moved in one must move
 * in the other. WriteBytes and ReadBytes carry the bytes through the current platform environment.
 */
#include "tests/engine/generic_file.h"

#include <cstring>

#include "platform/env.h"

namespace engine_test {
namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// Fills exactly 32 bytes, at most 31 of them characters, so the field ends in a zero and a longer
// name is cut.
void PutName(std::vector<uint8_t>* out, const std::string& name) {
  for (size_t i = 0; i < 32; ++i) {
    out->push_back(i < name.size() && i < 31 ? static_cast<uint8_t>(name[i]) : 0);
  }
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) |
         (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

uint16_t AttributesFromFlags(int flags) {
  uint16_t a = 0;
  if (flags & 4) a |= kFileModified;
  if (flags & 1) a |= kFileDeleted;
  if (flags & 2) a |= kFileArchived;
  if (flags & 8) a |= kFilePending;
  return a;
}

// The area holds two bytes of changed bits, sixteen 16-byte names from offset 2 and their ids from
// 258: name 1 starts at 18 and its id is at 259. Names are cut at 15 characters to keep a closing
// zero, and those past the sixteenth are ignored.
std::vector<uint8_t> CategoryArea(const std::vector<std::string>& names,
                                  const std::vector<uint8_t>& ids,
                                  uint16_t changed_bits) {
  std::vector<uint8_t> area(276, 0);
  area[0] = static_cast<uint8_t>(changed_bits >> 8);  // handheld byte order
  area[1] = static_cast<uint8_t>(changed_bits);
  for (size_t i = 0; i < names.size() && i < 16; ++i) {
    for (size_t j = 0; j < names[i].size() && j < 15; ++j) {
      area[2 + 16 * i + j] = static_cast<uint8_t>(names[i][j]);
    }
    if (i < ids.size()) area[258 + i] = ids[i];
  }
  return area;
}

std::vector<uint8_t> Encode(const GenericFile& file) {
  std::vector<uint8_t> out;
  // The size includes the block's own 56-byte header, so a 276-byte category area gives 332. Zero
  // tells Decode that there is no block.
  uint32_t app_size =
      file.has_app_info ? 56 + static_cast<uint32_t>(file.app_info.size()) : 0;
  Put32(&out, 84);
  Put16(&out, 1);
  PutName(&out, file.db_name);
  Put16(&out, 0);
  Put32(&out, 0);             // version
  Put32(&out, file.creator);
  Put32(&out, file.db_type);
  Put16(&out, 0);             // database flags
  Put16(&out, 0);
  Put32(&out, 0);             // modification time
  Put32(&out, 0);             // modification number
  Put32(&out, 0);             // creation time
  Put32(&out, 0);             // backup time
  Put32(&out, static_cast<uint32_t>(file.records.size()));
  Put32(&out, app_size);
  Put32(&out, 0);             // no sort block
  if (file.has_app_info) {
    Put32(&out, app_size);
    Put16(&out, 0x1002);
    Put16(&out, 0);
    Put32(&out, 56);
    PutName(&out, file.db_name);
    Put32(&out, static_cast<uint32_t>(file.app_info.size()));
    Put32(&out, static_cast<uint32_t>(file.app_info.size()));
    Put32(&out, 0);
    out.insert(out.end(), file.app_info.begin(), file.app_info.end());
  }
  for (const FileRecord& r : file.records) {
    Put32(&out, 40 + static_cast<uint32_t>(r.data.size()));
    Put32(&out, 0x1002);
    Put32(&out, 40);
    Put32(&out, 0);
    Put32(&out, r.id);
    Put32(&out, 0);
    Put16(&out, r.attributes);
    Put16(&out, 0);
    Put32(&out, r.category);
    Put32(&out, 0);
    Put32(&out, static_cast<uint32_t>(r.data.size()));
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  return out;
}

bool Decode(const std::vector<uint8_t>& b, GenericFile* file) {
  *file = GenericFile();
  // An empty file counts as a database with no records and no application block.
  if (b.empty()) return true;
  if (b.size() < 84 || Get32(b, 0) != 84) return false;
  file->db_name = std::string(reinterpret_cast<const char*>(&b[6]),
                              strnlen(reinterpret_cast<const char*>(&b[6]), 32));
  file->creator = Get32(b, 44);
  file->db_type = Get32(b, 48);
  uint32_t count = Get32(b, 72);
  uint32_t app = Get32(b, 76);
  uint32_t sort = Get32(b, 80);
  size_t at = 84;
  if (app > 0) {
    if (app < 56 || at + app > b.size()) return false;
    uint32_t used = Get32(b, at + 48);
    if (56 + used > app) return false;
    file->has_app_info = true;
    file->app_info.assign(b.begin() + at + 56, b.begin() + at + 56 + used);
    at += app;
  }
  if (sort > 0) {
    // Encode writes no sort block, but one that is present is stepped over unread so that the
    // records are found behind it.
    if (at + sort > b.size()) return false;
    at += sort;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 40 > b.size()) return false;
    uint32_t size = Get32(b, at);
    uint32_t length = Get32(b, at + 36);
    // The total and the data length must agree: a record "Hi" has 42 and 2. The lower bound of 40
    // also rejects a length so large that adding 40 wraps around.
    if (size < 40 || size != 40 + length || at + size > b.size()) return false;
    FileRecord r;
    r.id = Get32(b, at + 16);
    r.attributes = Get16(b, at + 24);
    r.category = Get32(b, at + 28);
    r.data.assign(reinterpret_cast<const char*>(&b[at + 40]), length);
    file->records.push_back(r);
    at += size;
  }
  // Bytes left over behind the last record make the result false, although file already holds the
  // records by then.
  return at == b.size();
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::File* f = nullptr;
  if (platform::Env::Current()->OpenFile(path, platform::FileAccess::kWrite,
                                         platform::FileDisposition::kCreateAlways,
                                         &f) != 0) {
    return false;
  }
  uint32_t put = 0;
  // Empty input skips the write and leaves a file of zero bytes; a short write counts as a
  // failure.
  bool ok = bytes.empty() ||
            (f->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put) == 0 &&
             put == bytes.size());
  delete f;
  return ok;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  platform::File* f = nullptr;
  if (platform::Env::Current()->OpenFile(path, platform::FileAccess::kRead,
                                         platform::FileDisposition::kOpenExisting,
                                         &f) != 0) {
    return false;
  }
  uint8_t chunk[4096];
  uint32_t got = 0;
  bool ok = true;
  while (true) {
    if (f->Read(chunk, sizeof(chunk), &got) != 0) {
      ok = false;
      break;
    }
    // A read that yields nothing marks the end of the file. After a failed read, bytes keeps the
    // chunks read before it.
    if (got == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  delete f;
  return ok;
}

bool FileExists(const std::string& path) {
  platform::FileInfo info;
  return platform::Env::Current()->GetFileInfo(path, &info) == 0;
}

}  // namespace engine_test
