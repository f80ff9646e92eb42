// CBackupFile: the backup (.BAK) beside a desktop database file, a byte
// copy of the desktop file as it stood after the last HotSync operation. A
// slow sync reads it to tell which handheld records changed since then;
// every save replaces it with a fresh copy of the saved desktop file.
//
// The behaviour lives in TBackupFile over any desktop manager, so that the
// product's backup (read in its own file format) is the same code.
#ifndef STORE_BACKUP_FILE_H_
#define STORE_BACKUP_FILE_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/env.h"
#include "store/desktop_db.h"
#include "support/result_codes.h"

template <class Base>
class TBackupFile : public Base {
 public:
  TBackupFile(CSyncLog* log, int32_t flags, const char* db_name,
              const char* file_name, const char* directory, int32_t sync_mode)
      : Base(log, flags, db_name, file_name, directory, sync_mode) {
    source_valid_ = this->path_valid();
    if (source_valid_) std::strcpy(source_path_, this->path_);
    this->SetExtension(".BAK");
  }
  ~TBackupFile() override = default;

  int32_t Close(int32_t) override { return this->CloseFile(0); }

  int32_t Load() override {
    if (this->loaded_ != 0) return rc::kOk;
    this->loaded_ = 1;
    if (this->sync_mode_ != 1) return rc::kOk;
    // A truncated or unreadable backup only costs the comparison with it.
    const int32_t result = this->RetrieveFile();
    return result == rc::kNoFileOrUnreadable ? rc::kOk : result;
  }

  int32_t Save() override {
    this->CloseFile(0);
    if (!source_valid_ || !this->path_valid()) return rc::kBackupFailed;
    // The copy goes to a temporary file first, so that a failed copy leaves
    // the previous backup whole.
    platform::Env* env = platform::Env::Current();
    const std::string target = this->path_;
    const std::string temporary = target + ".new";
    if (this->CopyFileTo(source_path_, temporary.c_str(), 0) == 0) {
      env->RemoveFile(temporary);
      return rc::kBackupFailed;
    }
    // A backup that another program holds is not replaced behind its back:
    // refused like an open of it, and logged so.
    const int32_t error = env->ReplaceFile(temporary, target);
    if (error != 0) {
      env->RemoveFile(temporary);
      this->LogFailedReplace(target, error);
      return rc::kBackupFailed;
    }
    return rc::kOk;
  }

  int32_t OpenForMode() override {
    if (this->sync_mode_ != 1 || this->first_open_ == 0) return rc::kOk;
    const int32_t result = this->OpenWithMode(0);
    if (result == rc::kOpenFailed) {
      // No backup yet contributes nothing; a backup that exists but cannot
      // be opened is a failure.
      return platform::Env::Current()->IsNotFound(this->last_open_error_)
                 ? rc::kOk
                 : result;
    }
    if (result != rc::kOk) return result;
    uint64_t size = 0;
    const int32_t sized = this->OpenFileSize(&size);
    if (sized != rc::kOk) return sized;
    if (size == 0) {
      this->loaded_ = 1;  // an empty backup contributes nothing
      return rc::kOk;
    }
    return Load();
  }

  // The desktop file this backup copies.
  const char* source_path() const { return source_path_; }

 protected:
  char source_path_[kDesktopPathSize] = {};
  // False when the desktop file's path did not fit its field.
  bool source_valid_ = true;
};

class CBackupFile : public TBackupFile<CDesktopDb> {
 public:
  CBackupFile(CSyncLog* log, int32_t flags, const char* db_name,
              const char* file_name, const char* directory, int32_t sync_mode);
  ~CBackupFile() override;
};

#endif  // STORE_BACKUP_FILE_H_
