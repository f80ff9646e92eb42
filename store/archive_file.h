// CArchiveFile: the archive (.ARC) beside a desktop database file. Records
// that a synchronization archives are added to it and stay there across
// HotSync operations: the archive is read whole when it is opened and
// written back whole, old and new records together, when it is saved.
#ifndef STORE_ARCHIVE_FILE_H_
#define STORE_ARCHIVE_FILE_H_

#include <cstdint>

#include "store/desktop_db.h"

class CArchiveFile : public CDesktopDb {
 public:
  CArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
               const char* archive_name, const char* directory);
  ~CArchiveFile() override;

  int32_t Load() override;
  int32_t Save() override;
  int32_t OpenForMode() override;
};

#endif  // STORE_ARCHIVE_FILE_H_
