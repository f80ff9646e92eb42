// CHandheldFolder: the virtual handheld's storage, a folder of Palm
// database files (.pdb record databases, .prc resource databases) beside
// its information file. Databases are found by the name in their header,
// not by their file name; a new database gets a file name made safe from
// its database name.
#ifndef HOST_HANDHELD_HANDHELD_FOLDER_H_
#define HOST_HANDHELD_HANDHELD_FOLDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/handheld/palm_database.h"
#include "platform/env.h"

namespace hh {

// One database file of the folder: its header (records and resources
// dropped) and how many entries it has.
struct FolderEntry {
  std::string file_name;
  CPalmDatabase header;
  uint32_t entry_count = 0;
};

class CHandheldFolder {
 public:
  // env is not owned and must outlive the folder.
  CHandheldFolder(platform::Env* env, const std::string& dir);

  const std::string& dir() const { return dir_; }
  std::string PathOf(const std::string& file_name) const;

  // Every readable database file, ordered by file name. Files that are not
  // valid databases go to *unreadable (may be null) as "file: reason" and
  // are otherwise left alone. A file listed before is decoded again only
  // when its size or last write time changed, or this folder wrote it.
  int32_t List(std::vector<FolderEntry>* entries,
               std::vector<std::string>* unreadable, std::string* error);
  // The first database (by file name) whose header names it. kNotFound.
  int32_t Find(const std::string& db_name, FolderEntry* entry,
               std::string* error);
  int32_t Load(const std::string& file_name, CPalmDatabase* db,
               std::string* error);
  // Writes db to the file atomically (see WriteFileAtomically).
  int32_t Store(const CPalmDatabase& db, const std::string& file_name,
                std::string* error);
  int32_t Remove(const std::string& file_name, std::string* error);
  // A file name for a new database that no file of the folder has, nor
  // any of also_taken (names not yet written).
  int32_t NewFileName(const std::string& db_name, bool resource,
                      std::string* file_name, std::string* error,
                      const std::vector<std::string>& also_taken = {});
  // Checks that the file at path is a valid database and stores it on the
  // handheld, over the database of the same name if there is one. Nothing
  // changes when the file is not valid.
  int32_t Install(const std::string& path, std::string* db_name,
                  std::string* error);

  // The stem of a file name made from a database name: no path separators
  // or other characters a file system refuses, no control characters, no
  // "..", no leading or trailing dots or blanks, no reserved device name
  // (CON, NUL, COM1, ...). Bytes outside printable ASCII and '%' become
  // %XX, so different names stay different.
  static std::string SafeStem(const std::string& db_name);

 private:
  struct Listed {
    uint64_t size = 0;
    uint64_t last_write = 0;
    FolderEntry entry;
  };

  platform::Env* env_;
  std::string dir_;
  // The entries of the last listing, by file name.
  std::map<std::string, Listed> listed_;
};

}  // namespace hh

#endif  // HOST_HANDHELD_HANDHELD_FOLDER_H_
