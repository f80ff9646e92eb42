/*
 * Passes its arguments, the sync mode included, unchanged to the backup template, instantiated for
 * CDudozodDesktopDb, so the product's file manager handles the records.
 */
#include "product/dudozod_backup_file.h"

CDudozodBackupFile::CDudozodBackupFile(CSyncLog* log, int32_t flags,
                                       const char* db_name,
                                       const char* file_name,
                                       const char* directory,
                                       int32_t sync_mode)
    : TBackupFile<CDudozodDesktopDb>(log, flags, db_name, file_name,
                                     directory, sync_mode) {}

CDudozodBackupFile::~CDudozodBackupFile() = default;
