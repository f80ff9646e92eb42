// A scratch folder for one test: fresh and empty when made, removed with
// everything in it at the end. Its name is unique, so that runs of the same
// test side by side (both builds, repeated runs) never share a folder.
#ifndef TESTS_TESTING_TEMP_DIR_H_
#define TESTS_TESTING_TEMP_DIR_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace vvtest {

class TempDir {
 public:
  explicit TempDir(const std::string& name = "test") {
    static std::atomic<uint32_t> counter{0};
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate =
          base / ("vv_" + name + "_" + std::to_string(random()) + "_" +
                  std::to_string(counter++));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error) && !error) {
        dir_ = candidate;
        return;
      }
    }
  }
  ~TempDir() {
    if (dir_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  std::string path() const { return dir_.string(); }
  // A path inside the folder.
  std::string File(const std::string& name) const {
    return (dir_ / name).string();
  }
  // Names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir_, ignored)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vvtest

#endif  // TESTS_TESTING_TEMP_DIR_H_
