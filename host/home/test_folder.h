// A fresh folder for one test, under "testdata" beside the test program
// (the build's bin folder), so that tests never reach outside the build
// tree. Left in place afterwards for inspection; every name is new.
#ifndef HOST_HOME_TEST_FOLDER_H_
#define HOST_HOME_TEST_FOLDER_H_

#include <random>
#include <string>

#include "platform/env.h"
#include "platform/module.h"

namespace hs {

inline std::string MakeTestFolder(const std::string& tag) {
  platform::Env* env = platform::Env::Default();
  std::string program;
  std::string folder;
  if (platform::ModuleFileName(platform::ThisModule(), &program)) {
    const size_t cut = program.find_last_of(std::string("/") +
                                            platform::PathSeparator());
    if (cut != std::string::npos) folder = program.substr(0, cut);
  }
  if (folder.empty()) (void)env->GetCurrentDirectory(&folder);
  const std::string parent = folder + platform::PathSeparator() + "testdata";
  (void)env->CreateDirectory(parent);  // may exist already
  std::random_device random;
  for (;;) {
    const std::string folder = parent + platform::PathSeparator() + tag +
                               "-" + std::to_string(env->NowUnix()) + "-" +
                               std::to_string(random() % 1000000u);
    if (env->CreateDirectory(folder) == 0) return folder;
  }
}

// Reads a whole file; "" when it cannot be read.
inline std::string ReadTestFile(const std::string& path) {
  platform::Env* env = platform::Env::Default();
  platform::File* file = nullptr;
  if (env->OpenFile(path, platform::FileAccess::kRead,
                    platform::FileDisposition::kOpenExisting, &file) != 0) {
    return std::string();
  }
  std::string text;
  char buffer[4096];
  uint32_t got = 0;
  while (file->Read(buffer, sizeof buffer, &got) == 0 && got > 0) {
    text.append(buffer, got);
  }
  delete file;
  return text;
}

inline bool WriteTestFile(const std::string& path, const std::string& text) {
  platform::Env* env = platform::Env::Default();
  platform::File* file = nullptr;
  if (env->OpenFile(path, platform::FileAccess::kWrite,
                    platform::FileDisposition::kCreateAlways, &file) != 0) {
    return false;
  }
  uint32_t put = 0;
  const bool ok =
      file->Write(text.data(), static_cast<uint32_t>(text.size()), &put) ==
          0 &&
      put == text.size();
  delete file;
  return ok;
}

inline bool TestFileExists(const std::string& path) {
  platform::FileInfo info;
  return platform::Env::Default()->GetFileInfo(path, &info) == 0;
}

}  // namespace hs

#endif  // HOST_HOME_TEST_FOLDER_H_
