/*
 * Binds TArchiveFile to CDesktopDb and forwards the constructor arguments; the template holds all
 * the behaviour.
 */
#include "store/archive_file.h"

CArchiveFile::CArchiveFile(CSyncLog* log, int32_t flags, const char* db_name,
                           const char* archive_name, const char* directory)
    : TArchiveFile<CDesktopDb>(log, flags, db_name, archive_name, directory) {}

CArchiveFile::~CArchiveFile() = default;
