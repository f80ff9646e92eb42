// CArchiveFile: the archive (.ARC) beside a desktop database file. Records
// that a synchronization archives are added to it and stay there across
// HotSync operations: the archive is read whole when it is opened and
// written back whole, old and new records together, when it is saved.
//
// The behaviour lives in TArchiveFile over any desktop manager, so that the
// product's archive (over its own desktop manager and file format) is the
// same code.
#ifndef STORE_ARCHIVE_FILE_H_
#define STORE_ARCHIVE_FILE_H_

#include <cstdint>

#include "platform/env.h"
#include "store/desktop_db.h"
#include "support/result_codes.h"

template <class Base>
class TArchiveFile : public Base {
 public:
  TArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
               const char* archive_name, const char* directory)
      : Base(log, flags, db_name, archive_name, directory, 0) {
    this->SetExtension(".ARC");
  }
  ~TArchiveFile() override = default;

  int32_t Load() override {
    if (this->loaded_ != 0) return rc::kOk;
    this->loaded_ = 1;
    return this->RetrieveFile();
  }

  int32_t Save() override {
    this->first_open_ = 0;
    const int32_t result = this->StoreFile();
    if (result == rc::kOk) this->CloseFile(0);
    return result;
  }

  int32_t OpenForMode() override {
    if (this->first_open_ == 0) return this->OpenWithMode(3);
    const int32_t result = this->OpenWithMode(0);
    if (result == rc::kOpenFailed) {
      // No archive yet: an empty one, nothing to load. Any other failure
      // (held by another program, access denied) must not pass for an
      // empty archive that the next save would write over.
      if (platform::Env::Current()->IsNotFound(this->last_open_error_)) {
        this->loaded_ = 1;
        return rc::kOk;
      }
      return result;
    }
    if (result != rc::kOk) return result;
    uint64_t size = 0;
    const int32_t sized = this->OpenFileSize(&size);
    if (sized != rc::kOk) return sized;
    if (size == 0) {
      // An empty file (what an interrupted first save of an older version
      // left) is an empty archive; the save replaces it.
      this->loaded_ = 1;
      return rc::kOk;
    }
    return Load();
  }
};

class CArchiveFile : public TArchiveFile<CDesktopDb> {
 public:
  CArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
               const char* archive_name, const char* directory);
  ~CArchiveFile() override;
};

#endif  // STORE_ARCHIVE_FILE_H_
