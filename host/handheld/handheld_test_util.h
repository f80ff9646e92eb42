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

#include "tests/testing/temp_dir.h"

namespace hhtest {

using Bytes = std::vector<uint8_t>;

using vvtest::TempDir;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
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

}  // namespace hhtest

#endif  // HOST_HANDHELD_HANDHELD_TEST_UTIL_H_
