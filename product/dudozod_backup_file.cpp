#include "product/dudozod_backup_file.h"

#include <cstring>
#include <string>

#include "platform/env.h"
#include "support/result_codes.h"

CDudozodBackupFile::CDudozodBackupFile(CSyncLog* log, int32_t flags,
                                       const char* db_name,
                                       const char* file_name,
                                       const char* directory,
                                       int32_t sync_mode)
    : CDudozodDesktopDb(log, flags, db_name, file_name, directory,
                        sync_mode) {
  source_valid_ = path_valid();
  if (source_valid_) std::strcpy(source_path_, path_);
  SetExtension(".BAK");
}

CDudozodBackupFile::~CDudozodBackupFile() = default;

int32_t CDudozodBackupFile::Close(int32_t) { return CloseFile(0); }

int32_t CDudozodBackupFile::Load() {
  if (loaded_ != 0) return rc::kOk;
  loaded_ = 1;
  if (sync_mode_ != 1) return rc::kOk;
  // A truncated or unreadable backup only costs the comparison with it.
  const int32_t result = RetrieveFile();
  return result == rc::kNoFileOrUnreadable ? rc::kOk : result;
}

int32_t CDudozodBackupFile::Save() {
  CloseFile(0);
  if (!source_valid_ || !path_valid()) return rc::kBackupFailed;
  // Copied to a temporary file first, so that a failed copy leaves the
  // previous backup whole.
  platform::Env* env = platform::Env::Current();
  const std::string target = path_;
  const std::string temporary = target + ".new";
  if (CopyFileTo(source_path_, temporary.c_str(), 0) == 0) {
    env->RemoveFile(temporary);
    return rc::kBackupFailed;
  }
  if (env->ReplaceFile(temporary, target) != 0) {
    env->RemoveFile(temporary);
    return rc::kBackupFailed;
  }
  return rc::kOk;
}

int32_t CDudozodBackupFile::OpenForMode() {
  if (sync_mode_ != 1 || first_open_ == 0) return rc::kOk;
  const int32_t result = OpenWithMode(0);
  if (result == rc::kOpenFailed) {
    return platform::Env::Current()->IsNotFound(last_open_error_) ? rc::kOk
                                                                  : result;
  }
  if (result != rc::kOk) return result;
  return Load();
}
