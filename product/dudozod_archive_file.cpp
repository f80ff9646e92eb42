#include "product/dudozod_archive_file.h"

#include "platform/env.h"
#include "support/result_codes.h"

CDudozodArchiveFile::CDudozodArchiveFile(CSyncLog* log, int32_t flags,
                                         const char* db_name,
                                         const char* archive_name,
                                         const char* directory)
    : CDudozodDesktopDb(log, flags, db_name, archive_name, directory, 0) {
  SetExtension(".ARC");
}

CDudozodArchiveFile::~CDudozodArchiveFile() = default;

int32_t CDudozodArchiveFile::Load() {
  if (loaded_ != 0) return rc::kOk;
  loaded_ = 1;
  return RetrieveFile();
}

int32_t CDudozodArchiveFile::Save() {
  first_open_ = 0;
  const int32_t result = StoreFile();
  if (result == rc::kOk) CloseFile(0);
  return result;
}

int32_t CDudozodArchiveFile::OpenForMode() {
  if (first_open_ == 0) return OpenWithMode(3);
  const int32_t result = OpenWithMode(0);
  if (result == rc::kOpenFailed) {
    // Only a missing archive is an empty one; an archive that exists but
    // cannot be opened must not be written over by the next save.
    if (platform::Env::Current()->IsNotFound(last_open_error_)) {
      loaded_ = 1;
      return rc::kOk;
    }
    return result;
  }
  if (result != rc::kOk) return result;
  return Load();
}
