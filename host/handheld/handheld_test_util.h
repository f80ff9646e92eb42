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

namespace hhtest {

using Bytes = std::vector<uint8_t>;

// A fresh, empty folder, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() / ("vv_handheld_" + name);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    std::filesystem::create_directories(dir_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path() const { return dir_.string(); }
  std::string File(const std::string& name) const {
    return (dir_ / name).string();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path dir_;
};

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
