// Helpers for the store tests: a scratch folder per test and whole-file
// reads and writes through the platform seam.
#ifndef STORE_STORE_TEST_UTIL_H_
#define STORE_STORE_TEST_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/testing/temp_dir.h"

namespace storetest {

using Bytes = std::vector<uint8_t>;

using vvtest::TempDir;

// A zero result from GetFileInfo counts as present; every other result, whatever the cause, reads
// as absent.
inline bool Exists(const std::string& path) {
  platform::FileInfo info;
  return platform::Env::Current()->GetFileInfo(path, &info) == 0;
}

// The whole file; false when it cannot be read.
inline bool ReadAll(const std::string& path, Bytes* out) {
  // Cleared before the open, so a failed call never leaves the caller with bytes from an earlier
  // file.
  out->clear();
  platform::File* file = nullptr;
  if (platform::Env::Current()->OpenFile(path, platform::FileAccess::kRead,
                                         platform::FileDisposition::kOpenExisting,
                                         &file) != 0) {
    return false;
  }
  uint8_t chunk[4096];
  bool ok = true;
  for (;;) {
    uint32_t got = 0;
    if (file->Read(chunk, sizeof chunk, &got) != 0) {
      ok = false;
      break;
    }
    // Only a successful read of zero bytes ends the file; a short read just adds what it got and
    // the loop goes on.
    if (got == 0) break;
    out->insert(out->end(), chunk, chunk + got);
  }
  // Reached after a read error too: the file object is released either way, and the bytes read
  // before the error stay in out.
  delete file;
  return ok;
}

// Drops the success flag, so a file that cannot be opened looks the same as an empty one.
inline Bytes ReadAll(const std::string& path) {
  Bytes bytes;
  ReadAll(path, &bytes);
  return bytes;
}

inline bool WriteAll(const std::string& path, const Bytes& bytes) {
  platform::File* file = nullptr;
  if (platform::Env::Current()->OpenFile(path, platform::FileAccess::kWrite,
                                         platform::FileDisposition::kCreateAlways,
                                         &file) != 0) {
    return false;
  }
  uint32_t put = 0;
  // An empty list skips the write, as the open has already succeeded. Otherwise a short write
  // counts as failure even when Write returns 0.
  const bool ok =
      bytes.empty() ||
      (file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put) ==
           0 &&
       put == bytes.size());
  delete file;
  return ok;
}

// Little-endian appenders for building files byte by byte.
inline void Add8(Bytes* b, uint32_t v) { b->push_back(static_cast<uint8_t>(v)); }
// Add8 keeps just the low 8 bits, so no masking is needed: 0x1234 is appended as 34 12.
inline void Add16(Bytes* b, uint32_t v) {
  Add8(b, v);
  Add8(b, v >> 8);
}
// Low half first: 0x12345678 is appended as 78 56 34 12.
inline void Add32(Bytes* b, uint32_t v) {
  Add16(b, v);
  Add16(b, v >> 16);
}
// Appends exactly field bytes: "abc" in a field of 5 gives 61 62 63 00 00. Longer text is cut at
// the field's end, with no terminating zero.
inline void AddText(Bytes* b, const std::string& text, size_t field) {
  for (size_t i = 0; i < field; ++i) {
    Add8(b, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
}

}  // namespace storetest

#endif  // STORE_STORE_TEST_UTIL_H_
