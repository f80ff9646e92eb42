// Backups of the handheld's databases: the HotSync Manager keeps the
// previous file of every handheld database a HotSync replaces or deletes,
// so that the handheld's data is never the only copy (a copy from the
// desktop over the handheld loses the handheld's categories and record
// IDs).
//
// In the user's directory, Backup/<the folder's file name>.1 is the newest
// previous file, then .2 and .3; the oldest is dropped. Before a HotSync,
// Prepare copies every database file of the handheld folder into
// Backup/Pending/; after it, Keep turns the copy of every file that changed
// or went into generation 1 and drops the others. A HotSync cut short
// leaves Pending/ behind: the next Prepare keeps from it first, so its
// copies still become backups.
#ifndef HOST_HOTSYNC_HANDHELD_BACKUP_H_
#define HOST_HOTSYNC_HANDHELD_BACKUP_H_

#include <string>
#include <vector>

#include "platform/env.h"

namespace hotsync {

class CHandheldBackup {
 public:
  static constexpr int kGenerations = 3;

  // env is not owned.
  CHandheldBackup(platform::Env* env, const std::string& handheld_dir,
                  const std::string& user_directory);

  // Copies every .pdb and .prc file of the handheld folder (their
  // modification times kept) into the pending folder.
  bool Prepare(std::string* error);
  // Keeps the pending copy of every file that differs from the handheld's
  // file now, or whose file is gone, as generation 1 (the file names go to
  // *kept), then empties the pending folder.
  bool Keep(std::vector<std::string>* kept, std::string* error);

  // Makes file (a backup or any database file) generation 1 of name,
  // moving the older generations up. The file is moved, not copied.
  bool Rotate(const std::string& file, const std::string& name,
              std::string* error);

  // user_directory/Backup and a generation's path in it.
  std::string Folder() const;
  std::string Path(const std::string& name, int generation) const;

  // True for a Palm database file name: .pdb or .prc, any letter case.
  static bool IsDatabaseFile(const std::string& name);

 private:
  std::string PendingFolder() const;
  // Does the handheld's file name still hold what copy holds?
  bool Unchanged(const std::string& copy, const std::string& name);
  bool CopyKeepingTime(const std::string& from, const std::string& to,
                       std::string* error);

  platform::Env* env_;
  std::string handheld_dir_;
  std::string user_directory_;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HANDHELD_BACKUP_H_
