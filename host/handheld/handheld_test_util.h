// Helpers for the virtual handheld's tests: a scratch folder per test,
// whole-file access, and the checked-in test data.
#ifndef HOST_HANDHELD_HANDHELD_TEST_UTIL_H_
#define HOST_HANDHELD_HANDHELD_TEST_UTIL_H_

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/handheld/big_endian.h"
#include "host/handheld/palm_database.h"
#include "host/handheld/pdb_codec.h"
#include "host/handheld/pdb_format.h"
#include "tests/testing/fixture.h"
#include "tests/testing/temp_dir.h"

namespace hhtest {

using Bytes = std::vector<uint8_t>;

using vvtest::TempDir;

inline Bytes ReadBytes(const std::string& path) {
  return vvtest::ReadFixture(path);
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file of the repository (VV_SOURCE_DIR is set by CTest).
inline std::string SourcePath(const std::string& relative) {
  const char* root = std::getenv("VV_SOURCE_DIR");
  std::filesystem::path base = root != nullptr ? root : ".";
  return (base / relative).string();
}

// A file of the build tree (VV_BINARY_DIR is set by CTest).
inline std::string BinaryPath(const std::string& relative) {
  const char* root = std::getenv("VV_BINARY_DIR");
  std::filesystem::path base = root != nullptr ? root : ".";
  return (base / relative).string();
}

// Database files good and bad, each named for what it shows: the layouts
// writers produce (blocks after the records, blocks out of order, a real
// device's files) and one of each kind of damage a check refuses.
struct NamedFile {
  std::string what;
  Bytes bytes;
};
inline std::vector<NamedFile> GoodAndBadDatabaseFiles() {
  hh::CPalmDatabase db;
  db.name = "Cards";
  db.type = 0x44415441;
  db.creator = 0x56764564;
  db.modification_date = 3786912000u;
  db.has_app_info = true;
  db.app_info = {1, 2, 3, 4};
  db.has_sort_info = true;
  db.sort_info = {9, 8};
  for (uint32_t i = 0; i < 600; ++i) {
    db.records.push_back({0x1000 + i, 0, static_cast<uint8_t>(i % 16),
                          Bytes(40, static_cast<uint8_t>(i))});
  }
  Bytes good;
  (void)hh::CPdbCodec::Encode(db, &good, nullptr);
  const uint32_t list_end = hh::kPdbHeaderSize + 600 * hh::kPdbRecordEntrySize;
  auto with = [&good](uint32_t at, uint32_t value, bool wide = true) {
    Bytes b = good;
    if (wide) {
      hh::Put32(b.data() + at, value);
    } else {
      hh::Put16(b.data() + at, static_cast<uint16_t>(value));
    }
    return b;
  };
  std::vector<NamedFile> files;
  files.push_back({"good", good});
  {
    hh::CPalmDatabase plain = db;
    plain.has_app_info = plain.has_sort_info = false;
    Bytes b;
    (void)hh::CPdbCodec::Encode(plain, &b, nullptr);
    files.push_back({"no blocks", b});
  }
  {
    hh::CPalmDatabase empty = db;
    empty.records.clear();
    Bytes b;
    (void)hh::CPdbCodec::Encode(empty, &b, nullptr);
    files.push_back({"no records", b});
    b.resize(hh::kPdbHeaderSize);
    hh::Put32(b.data() + hh::kPdbOffAppInfo, 0);
    hh::Put32(b.data() + hh::kPdbOffSortInfo, 0);
    files.push_back({"a bare header", b});
  }
  {
    // The application block after the records: it runs to the file's end.
    Bytes b = with(hh::kPdbOffAppInfo, static_cast<uint32_t>(good.size()));
    b.insert(b.end(), {7, 7, 7});
    files.push_back({"application block at the end", b});
  }
  files.push_back({"sort block at the end",
                   with(hh::kPdbOffSortInfo,
                        static_cast<uint32_t>(good.size()) - 5)});
  {
    // The sort block before the application block.
    const uint32_t app = hh::Get32(good.data() + hh::kPdbOffAppInfo);
    Bytes b = with(hh::kPdbOffSortInfo, app);
    hh::Put32(b.data() + hh::kPdbOffAppInfo, app + 2);
    files.push_back({"blocks out of order", b});
  }
  {
    // Both blocks at one offset: the application block is empty.
    const uint32_t sort = hh::Get32(good.data() + hh::kPdbOffSortInfo);
    files.push_back({"blocks at one offset", with(hh::kPdbOffAppInfo, sort)});
    // The application block among the records' data, no sort block.
    Bytes b = with(hh::kPdbOffAppInfo,
                   hh::Get32(good.data() + hh::kPdbHeaderSize + 8 * 300) + 3);
    hh::Put32(b.data() + hh::kPdbOffSortInfo, 0);
    files.push_back({"application block among the records", b});
    // No records, the sort block before the application block.
    hh::CPalmDatabase empty = db;
    empty.records.clear();
    Bytes e;
    (void)hh::CPdbCodec::Encode(empty, &e, nullptr);
    const uint32_t app = hh::Get32(e.data() + hh::kPdbOffAppInfo);
    hh::Put32(e.data() + hh::kPdbOffAppInfo, app + 3);
    hh::Put32(e.data() + hh::kPdbOffSortInfo, app);
    files.push_back({"no records, blocks out of order", e});
  }
  {
    // The records in reverse order of their offsets.
    Bytes b = good;
    for (uint32_t i = 0; i < 300; ++i) {
      uint8_t* x = b.data() + hh::kPdbHeaderSize + i * 8;
      uint8_t* y = b.data() + hh::kPdbHeaderSize + (599 - i) * 8;
      const uint32_t offset = hh::Get32(x);
      hh::Put32(x, hh::Get32(y));
      hh::Put32(y, offset);
    }
    files.push_back({"records out of order", b});
  }
  files.push_back({"empty", {}});
  files.push_back({"short header", Bytes(good.begin(), good.begin() + 77)});
  files.push_back({"list cut short", Bytes(good.begin(), good.begin() + 400)});
  {
    Bytes b = good;
    for (uint32_t i = 0; i < hh::kPdbNameSize; ++i) b[i] = 'x';
    files.push_back({"unterminated name", b});
  }
  files.push_back({"list past the end", with(hh::kPdbOffCount, 0xFFFF, false)});
  files.push_back({"chained list", with(hh::kPdbOffNextList, 100)});
  files.push_back({"record offset past the end",
                   with(hh::kPdbHeaderSize + 8 * 599,
                        static_cast<uint32_t>(good.size()) + 1)});
  files.push_back({"record offset inside the list",
                   with(hh::kPdbHeaderSize + 8 * 599, list_end - 8)});
  files.push_back({"application block past the end",
                   with(hh::kPdbOffAppInfo, 0x7FFFFFFF)});
  files.push_back({"sort block inside the header", with(hh::kPdbOffSortInfo, 10)});
  {
    Bytes b = with(hh::kPdbOffAttributes, hh::kPdbAttrResource, false);
    files.push_back({"record file marked as resources", b});
  }
  for (const char* real : {"DatebookDB.pdb", "OnBoard.prc"}) {
    std::ifstream in(SourcePath(std::string("host/handheld/testdata/") + real),
                     std::ios::binary);
    files.push_back({real, Bytes(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>())});
  }
  return files;
}

}  // namespace hhtest

#endif  // HOST_HANDHELD_HANDHELD_TEST_UTIL_H_
