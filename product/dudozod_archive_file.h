// CDudozodArchiveFile: the archive (.ARC) of a Dudozod database, in the
// product record format. It does what CArchiveFile does, on top of the
// product's desktop file manager.
#ifndef PRODUCT_DUDOZOD_ARCHIVE_FILE_H_
#define PRODUCT_DUDOZOD_ARCHIVE_FILE_H_

#include <cstdint>

#include "product/dudozod_desktop_db.h"

class CDudozodArchiveFile : public CDudozodDesktopDb {
 public:
  CDudozodArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
                      const char* archive_name, const char* directory);
  ~CDudozodArchiveFile() override;

  int32_t Load() override;
  int32_t Save() override;
  int32_t OpenForMode() override;
};

#endif  // PRODUCT_DUDOZOD_ARCHIVE_FILE_H_
