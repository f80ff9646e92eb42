// CBackupFile: the backup (.BAK) beside a desktop database file, a byte
// copy of the desktop file as it stood after the last HotSync operation. A
// slow sync reads it to tell which handheld records changed since then;
// every save replaces it with a fresh copy of the saved desktop file.
#ifndef STORE_BACKUP_FILE_H_
#define STORE_BACKUP_FILE_H_

#include <cstdint>

#include "store/desktop_db.h"

class CBackupFile : public CDesktopDb {
 public:
  CBackupFile(CSyncLog* log, int32_t flags, const char* db_name,
              const char* file_name, const char* directory, int32_t sync_mode);
  ~CBackupFile() override;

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

#endif  // STORE_BACKUP_FILE_H_
