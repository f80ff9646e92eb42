/*
 * Passes its arguments unchanged to the archive template, instantiated for CDudozodDesktopDb, so
 * that records are handled by the product's own file manager.
 */
#include "product/dudozod_archive_file.h"

CDudozodArchiveFile::CDudozodArchiveFile(CSyncLog* log, int32_t flags,
                                         const char* db_name,
                                         const char* archive_name,
                                         const char* directory)
    : TArchiveFile<CDudozodDesktopDb>(log, flags, db_name, archive_name,
                                      directory) {}

CDudozodArchiveFile::~CDudozodArchiveFile() = default;
