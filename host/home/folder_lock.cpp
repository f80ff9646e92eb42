#include "host/home/folder_lock.h"

namespace hs {

const char kLockFileName[] = "HotSync.lock";

bool CFolderLock::Acquire(const std::string& folder, const std::string& what,
                          std::string* error) {
  Release();
  std::string path = folder;
  if (!path.empty() && path.back() != '/' &&
      path.back() != platform::PathSeparator()) {
    path += platform::PathSeparator();
  }
  path += kLockFileName;
  // A lock file left by a killed HotSync is taken over: nobody holds it.
  platform::File* file = nullptr;
  const int32_t rc =
      env_->OpenFile(path, platform::FileAccess::kReadWrite,
                     platform::FileDisposition::kCreateAlways, &file);
  if (rc != 0 || file == nullptr) {
    platform::FileInfo info;
    const bool exists = env_->GetFileInfo(path, &info) == 0;
    *error = exists ? "another HotSync is using " + what +
                          " (its lock file " + path + " is held: " +
                          env_->ErrorText(rc) + "); try again when it ended"
                    : "cannot lock " + what + ": " + path + ": " +
                          env_->ErrorText(rc);
    return false;
  }
  file_ = file;
  path_ = path;
  return true;
}

void CFolderLock::Release() {
  if (file_ == nullptr) return;
  // Natively the file goes while it is still held, so that nobody locks a
  // file that is no longer the folder's; Windows removes no open file, so
  // there it goes once closed. Either failure leaves only an empty file.
  const bool removed = env_->RemoveFile(path_) == 0;
  delete file_;
  file_ = nullptr;
  if (!removed) (void)env_->RemoveFile(path_);
  path_.clear();
}

}  // namespace hs
