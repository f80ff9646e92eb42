// CDudozodArchiveFile: the archive (.ARC) of a Dudozod database, in the
// product record format: the generic archive's behaviour on top of the
// product's desktop file manager.
#ifndef PRODUCT_DUDOZOD_ARCHIVE_FILE_H_
#define PRODUCT_DUDOZOD_ARCHIVE_FILE_H_

#include <cstdint>

#include "product/dudozod_desktop_db.h"
#include "store/archive_file.h"

class CDudozodArchiveFile : public TArchiveFile<CDudozodDesktopDb> {
 public:
  CDudozodArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
                      const char* archive_name, const char* directory);
  ~CDudozodArchiveFile() override;
};

#endif  // PRODUCT_DUDOZOD_ARCHIVE_FILE_H_
