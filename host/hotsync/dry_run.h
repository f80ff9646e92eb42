// A dry run of a HotSync: the whole operation runs on scratch copies of
// the HotSync home, the handheld folder and the card file, so that the
// conduits decide as they would for real, and leaves every real file as
// it was. The copies keep their modification times (the conduit compares
// them with its last-decided times). Afterwards the plan is told with the
// real paths in place of the scratch ones: the files the HotSync would
// write or delete, and the records it would add, change and delete in each
// database of the handheld and in each desktop record file.
#ifndef HOST_HOTSYNC_DRY_RUN_H_
#define HOST_HOTSYNC_DRY_RUN_H_

#include <string>
#include <utility>
#include <vector>

#include "host/handheld/palm_database.h"
#include "platform/env.h"

namespace hotsync {

class CDryRun {
 public:
  // env is not owned.
  explicit CDryRun(platform::Env* env) : env_(env) {}
  // Removes the scratch folder with everything in it, also after a
  // failure half way.
  ~CDryRun();

  // Makes the scratch folder in the temporary folder (TMPDIR, TEMP or TMP,
  // else base's folder). False and *error when it cannot.
  bool Begin(const std::string& base, std::string* error);

  // Copies a real folder with everything in it, or one file, to the
  // scratch folder under name; *scratch is the copy's path. A real path
  // inside one copied already maps into that copy and copies nothing.
  bool CopyFolder(const std::string& real, const std::string& name,
                  std::string* scratch, std::string* error);
  bool CopyFile(const std::string& real, const std::string& name,
                std::string* scratch, std::string* error);
  // Where a real path is in the scratch copies ("" when not copied).
  std::string ScratchOf(const std::string& real) const;

  // A real file whose copy the dry run itself changes (the registry that
  // names the scratch card file): not told as written.
  void Ignore(const std::string& real) { ignored_.push_back(real); }

  // text with every scratch path replaced by its real path.
  std::string Real(const std::string& text) const;

  // The real files the HotSync would write (changed or new) and delete.
  void Changes(std::vector<std::string>* written,
               std::vector<std::string>* deleted);
  // For every database file of the handheld folder that would change: its
  // name and the records it would gain, change and lose, as lines.
  std::vector<std::string> RecordChanges(const std::string& real_handheld);
  // For every desktop record file among the real files written and
  // deleted (Changes): its real path and the records (a card file's
  // cards) it would gain, change and lose, as lines. A file that cannot be
  // read is named with the reason, and nothing counted.
  std::vector<std::string> DesktopRecordChanges(
      const std::vector<std::string>& written,
      const std::vector<std::string>& deleted);

 private:
  bool CopyTree(const std::string& from, const std::string& to,
                std::string* error);
  bool CopyKeepingTime(const std::string& from, const std::string& to,
                       std::string* error);
  void Files(const std::string& dir, const std::string& prefix,
             std::vector<std::string>* names);
  void RemoveTree(const std::string& dir);
  bool SameFile(const std::string& a, const std::string& b);
  // Reads and decodes a handheld database: hh::kOk, hh::kNotFound, or
  // another code with *error.
  int32_t ReadDatabase(const std::string& path, hh::CPalmDatabase* db,
                       std::string* error);
  // Where a real file is, or would be, among the scratch copies, also
  // beside a single file copied ("" when nowhere).
  std::string ScratchFileOf(const std::string& real) const;

  platform::Env* env_;
  std::string scratch_;
  // (scratch, real) of every copy, and of the folders single files were
  // copied from (what else the HotSync writes there is told too).
  std::vector<std::pair<std::string, std::string>> copies_;
  std::vector<std::pair<std::string, std::string>> folders_;
  std::vector<std::string> ignored_;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_DRY_RUN_H_
