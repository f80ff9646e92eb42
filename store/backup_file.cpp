/*
 * Binds TBackupFile to CDesktopDb; the sync mode passed through decides whether Open reads the
 * previous backup.
 */
#include "store/backup_file.h"

CBackupFile::CBackupFile(CSyncLog* log, int32_t flags, const char* db_name,
                         const char* file_name, const char* directory,
                         int32_t sync_mode)
    : TBackupFile<CDesktopDb>(log, flags, db_name, file_name, directory,
                              sync_mode) {}

CBackupFile::~CBackupFile() = default;
