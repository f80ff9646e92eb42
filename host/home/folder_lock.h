// CFolderLock: one HotSync at a time in a folder (a virtual handheld, a
// user's desktop directory). The lock is a file of the folder held open
// exclusively, which the Env's every open is (flock natively, share mode 0
// on Windows); a process that ends in any way lets go of it. The file goes
// again when the lock is released, so that a folder looks as before.
#ifndef HOST_HOME_FOLDER_LOCK_H_
#define HOST_HOME_FOLDER_LOCK_H_

#include <string>

#include "platform/env.h"

namespace hs {

extern const char kLockFileName[];

class CFolderLock {
 public:
  // env is not owned and must outlive the lock.
  explicit CFolderLock(platform::Env* env) : env_(env) {}
  ~CFolderLock() { Release(); }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

  // Takes the lock of folder, at once or not at all: false and *error
  // (naming what holds it) when another holder has it or the lock file
  // cannot be made. A lock already held is released first.
  bool Acquire(const std::string& folder, const std::string& what,
               std::string* error);
  void Release();
  bool held() const { return file_ != nullptr; }

 private:
  platform::Env* env_;
  platform::File* file_ = nullptr;
  std::string path_;
};

}  // namespace hs

#endif  // HOST_HOME_FOLDER_LOCK_H_
