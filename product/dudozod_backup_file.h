// CDudozodBackupFile: the backup (.BAK) of a Dudozod desktop file, a byte
// copy of the file as it stood after the last HotSync operation, read in
// the product record format. It does what CBackupFile does, on top of the
// product's desktop file manager.
#ifndef PRODUCT_DUDOZOD_BACKUP_FILE_H_
#define PRODUCT_DUDOZOD_BACKUP_FILE_H_

#include <cstdint>

#include "product/dudozod_desktop_db.h"
#include "store/desktop_db.h"

class CDudozodBackupFile : public CDudozodDesktopDb {
 public:
  CDudozodBackupFile(CSyncLog* log, int32_t flags, const char* db_name,
                     const char* file_name, const char* directory,
                     int32_t sync_mode);
  ~CDudozodBackupFile() override;

  int32_t Close(int32_t flag) override;
  int32_t Load() override;
  int32_t Save() override;
  int32_t OpenForMode() override;

  // The desktop file this backup copies.
  const char* source_path() const { return source_path_; }

 protected:
  char source_path_[kDesktopPathSize] = {};
  // False when the desktop file's path did not fit its field.
  bool source_valid_ = true;
};

#endif  // PRODUCT_DUDOZOD_BACKUP_FILE_H_
