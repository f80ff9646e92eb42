#include "store/archive_file.h"

#include "platform/env.h"
#include "support/result_codes.h"

CArchiveFile::CArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
                           const char* archive_name, const char* directory)
    : CDesktopDb(log, flags, db_name, archive_name, directory, 0) {
  SetExtension(".ARC");
}

CArchiveFile::~CArchiveFile() = default;

int32_t CArchiveFile::Load() {
  if (loaded_ != 0) return rc::kOk;
  loaded_ = 1;
  return RetrieveFile();
}

int32_t CArchiveFile::Save() {
  first_open_ = 0;
  const int32_t result = StoreFile();
  if (result == rc::kOk) CloseFile(0);
  return result;
}

int32_t CArchiveFile::OpenForMode() {
  if (first_open_ == 0) return OpenWithMode(3);
  const int32_t result = OpenWithMode(0);
  if (result == rc::kOpenFailed) {
    // No archive yet: an empty one, nothing to load. Any other failure (held
    // by another program, access denied) must not pass for an empty archive
    // that the next save would write over.
    if (platform::Env::Current()->IsNotFound(last_open_error_)) {
      loaded_ = 1;
      return rc::kOk;
    }
    return result;
  }
  if (result != rc::kOk) return result;
  return Load();
}
