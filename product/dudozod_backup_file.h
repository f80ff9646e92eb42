// CDudozodBackupFile: the backup (.BAK) of a Dudozod desktop file, a byte
// copy of the file as it stood after the last HotSync operation, read in
// the product record format: the generic backup's behaviour on top of the
// product's desktop file manager.
#ifndef PRODUCT_DUDOZOD_BACKUP_FILE_H_
#define PRODUCT_DUDOZOD_BACKUP_FILE_H_

#include <cstdint>

#include "product/dudozod_desktop_db.h"
#include "store/backup_file.h"

class CDudozodBackupFile : public TBackupFile<CDudozodDesktopDb> {
 public:
  CDudozodBackupFile(CSyncLog* log, int32_t flags, const char* db_name,
                     const char* file_name, const char* directory,
                     int32_t sync_mode);
  ~CDudozodBackupFile() override;
};

#endif  // PRODUCT_DUDOZOD_BACKUP_FILE_H_
