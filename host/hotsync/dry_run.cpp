/*
 * Runs a HotSync's file changes against copies and reports what would have happened to the real
 * files. Begin makes the scratch folder and must come first; CopyFolder and CopyFile then fill it
 * and record in copies_ and folders_ which scratch path stands for which real one. Once the copies
 * have been worked on, Changes compares them with the real files, and its two lists feed
 * DesktopRecordChanges, while RecordChanges looks into the handheld's databases. Real turns
 * scratch paths in a text back into real ones. The destructor deletes the scratch folder, so the
 * reports have to be taken before the object goes.
 */
#include "host/hotsync/dry_run.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/palm_database.h"
#include "host/handheld/pdb_codec.h"
#include "host/home/folder_lock.h"
#include "host/hotsync/desktop_record_diff.h"
#include "host/hotsync/handheld_backup.h"

namespace hotsync {

namespace {

// Scratch paths are compared as plain strings later on, so they are put together here in one form.
std::string Join(const std::string& dir, const std::string& name) {
  return dir + platform::PathSeparator() + name;
}

// The character after the folder's name must be a separator: "/a/bc" starts with "/a/b" but is not
// inside it. The size test comes first so that this character exists. A folder does not count as
// inside itself.
bool IsInside(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path[dir.size()] == '/' || path[dir.size()] == '\\');
}

// Compares only the last part of the path, so a lock in a subfolder is recognised too.
bool IsLockFile(const std::string& relative) {
  const size_t cut = relative.find_last_of("/\\");
  return relative.substr(cut == std::string::npos ? 0 : cut + 1) ==
         hs::kLockFileName;
}

}  // namespace

// Begin sets the path only after creating the folder itself, so without a successful Begin there
// is nothing to remove.
CDryRun::~CDryRun() {
  if (!scratch_.empty()) RemoveTree(scratch_);
}

// Makes a new, empty scratch folder in the first temporary folder the environment names, else
// beside base. On failure the scratch path is not set and the error says which folder was tried.
bool CDryRun::Begin(const std::string& base, std::string* error) {
  std::string temp;
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    if (env_->GetVariable(name, &temp) && !temp.empty()) break;
    // Leaves the string empty after a variable that is missing or blank, so the test after the
    // loop can tell that none was usable.
    temp.clear();
  }
  if (temp.empty()) {
    const size_t cut = base.find_last_of("/\\");
    temp = cut == std::string::npos ? base : base.substr(0, cut);
  }
  // Trailing separators are dropped because Join adds one, but a lone "/" is kept, as it is the
  // root folder.
  while (temp.size() > 1 && (temp.back() == '/' || temp.back() == '\\')) {
    temp.pop_back();
  }
  const std::string stem =
      Join(temp, "hotsync-dry-run-" + std::to_string(env_->NowUnix()));
  // Creating the folder is itself the test of whether the name is free, so a folder that already
  // exists is never taken over and later deleted. The suffix runs from 0 to 99.
  for (int n = 0; n < 100; ++n) {
    const std::string folder = stem + "-" + std::to_string(n);
    const int32_t rc = env_->CreateDirectory(folder);
    if (rc == 0) {
      scratch_ = folder;
      return true;
    }
    // Another number helps only against a name already in use; any other error would come back
    // each time, so it ends the search.
    if (!env_->IsAlreadyExists(rc)) {
      *error = "cannot create " + folder + ": " + env_->ErrorText(rc);
      return false;
    }
  }
  *error = "cannot find a free scratch folder at " + stem;
  return false;
}

// Each step runs only if the one before succeeded, and one message covers them all. The time is
// set last because writing the copy would give it a new one.
bool CDryRun::CopyKeepingTime(const std::string& from, const std::string& to,
                              std::string* error) {
  platform::FileInfo info;
  int32_t rc = env_->GetFileInfo(from, &info);
  if (rc == 0) rc = env_->CopyFileOver(from, to, false);
  if (rc == 0) rc = env_->SetFileTime(to, info.last_write);
  if (rc != 0) {
    *error = "cannot copy " + from + ": " + env_->ErrorText(rc);
    return false;
  }
  return true;
}

// Copies a folder and its subfolders. The target is created before the source is listed, so a
// source that does not exist yet still gives an empty scratch folder to work in.
bool CDryRun::CopyTree(const std::string& from, const std::string& to,
                       std::string* error) {
  int32_t rc = env_->CreateDirectory(to);
  if (rc != 0 && !env_->IsAlreadyExists(rc)) {
    *error = "cannot create " + to + ": " + env_->ErrorText(rc);
    return false;
  }
  std::vector<std::string> names;
  rc = env_->ListDirectory(from, "*", &names);
  if (rc != 0) {
    if (env_->IsNotFound(rc)) return true;  // nothing there yet
    *error = "cannot list " + from + ": " + env_->ErrorText(rc);
    return false;
  }
  for (const std::string& name : names) {
    // A lock belongs to the folder it is held in, not to a copy.
    if (name == "." || name == ".." || name == hs::kLockFileName) continue;
    platform::FileInfo info;
    const std::string path = Join(from, name);
    // An entry whose details cannot be had is left out and does not fail the copy.
    if (env_->GetFileInfo(path, &info) != 0) continue;
    if (info.is_directory) {
      if (!CopyTree(path, Join(to, name), error)) return false;
    } else if (info.is_regular) {
      if (!CopyKeepingTime(path, Join(to, name), error)) return false;
    }
  }
  return true;
}

// Maps a real path to its copy: first as a copied path itself, else as something inside a copied
// folder. With "/home/u" copied to "/tmp/s/home", "/home/u/a.dat" becomes "/tmp/s/home/a.dat". An
// empty result means that no copy covers the path.
std::string CDryRun::ScratchOf(const std::string& real) const {
  for (const auto& copy : copies_) {
    if (real == copy.second) return copy.first;
    if (IsInside(real, copy.second)) {
      // The rest of the path begins with its separator, so none has to be added.
      return copy.first + real.substr(copy.second.size());
    }
  }
  return std::string();
}

// A folder that is already covered by an earlier copy is not copied again; the caller gets the
// path inside that copy. Two copies of one folder would drift apart, and changes made in one would
// be missing from the other.
bool CDryRun::CopyFolder(const std::string& real, const std::string& name,
                         std::string* scratch, std::string* error) {
  *scratch = ScratchOf(real);
  if (!scratch->empty()) return true;
  *scratch = Join(scratch_, name);
  if (!CopyTree(real, *scratch, error)) return false;
  // Recorded only after the whole tree was copied, so a failed copy never takes part in the
  // comparison.
  copies_.push_back({*scratch, real});
  return true;
}

// Puts a single file into a subfolder of its own under its own file name, which keeps the
// extension for code that goes by it. A file already covered by a copy is reused as in CopyFolder.
bool CDryRun::CopyFile(const std::string& real, const std::string& name,
                       std::string* scratch, std::string* error) {
  *scratch = ScratchOf(real);
  if (!scratch->empty()) return true;
  const std::string folder = Join(scratch_, name);
  int32_t rc = env_->CreateDirectory(folder);
  if (rc != 0 && !env_->IsAlreadyExists(rc)) {
    *error = "cannot create " + folder + ": " + env_->ErrorText(rc);
    return false;
  }
  const size_t cut = real.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? real : real.substr(cut + 1);
  *scratch = Join(folder, base);
  if (cut != std::string::npos) {
    // Remembers which real folder the subfolder stands for, so that files created beside the copy
    // can be mapped back. Several files from one folder may share the subfolder, and the pair is
    // then kept once.
    const std::pair<std::string, std::string> pair(folder, real.substr(0, cut));
    if (std::find(folders_.begin(), folders_.end(), pair) == folders_.end()) {
      folders_.push_back(pair);
    }
  }
  platform::FileInfo info;
  // A real file that is missing is no error: nothing is copied, but the pair is still recorded
  // below, so a file made there in the run shows up as written.
  if (env_->GetFileInfo(real, &info) == 0 &&
      !CopyKeepingTime(real, *scratch, error)) {
    return false;
  }
  copies_.push_back({*scratch, real});
  return true;
}

// Works on any text, not only on a bare path, so whole messages can be passed through it.
std::string CDryRun::Real(const std::string& text) const {
  std::vector<std::pair<std::string, std::string>> copies = copies_;
  copies.insert(copies.end(), folders_.begin(), folders_.end());
  // Longest first, so that a path inside another copy maps as itself.
  std::sort(copies.begin(), copies.end(),
            [](const std::pair<std::string, std::string>& a,
               const std::pair<std::string, std::string>& b) {
              return a.first.size() > b.first.size();
            });
  std::string out = text;
  for (const auto& copy : copies) {
    // The search goes on behind the text just put in. If a path at position 5 is replaced by one
    // of 7 characters, the next search starts at 12, so the inserted text is not searched again
    // for the same path.
    for (size_t at = out.find(copy.first); at != std::string::npos;
         at = out.find(copy.first, at + copy.second.size())) {
      out.replace(at, copy.first.size(), copy.second);
    }
  }
  return out;
}

// Collects the files below a folder as paths relative to it, so that lists from a copy and from
// the real folder can be compared directly. Folders are entered but not listed themselves, and a
// folder that cannot be listed adds nothing.
void CDryRun::Files(const std::string& dir, const std::string& prefix,
                    std::vector<std::string>* names) {
  std::vector<std::string> entries;
  if (env_->ListDirectory(dir, "*", &entries) != 0) return;
  for (const std::string& name : entries) {
    if (name == "." || name == "..") continue;
    platform::FileInfo info;
    if (env_->GetFileInfo(Join(dir, name), &info) != 0) continue;
    const std::string relative = prefix.empty() ? name : Join(prefix, name);
    if (info.is_directory) {
      Files(Join(dir, name), relative, names);
    } else {
      names->push_back(relative);
    }
  }
}

// Compares the read status as well as the bytes, because a missing file and an empty one both
// leave the buffer empty but are not the same.
bool CDryRun::SameFile(const std::string& a, const std::string& b) {
  std::vector<uint8_t> x, y;
  std::string ignored;
  const int32_t ra = hh::ReadWholeFile(env_, a, &x, &ignored);
  const int32_t rb = hh::ReadWholeFile(env_, b, &y, &ignored);
  return ra == rb && x == y;
}

void CDryRun::Changes(std::vector<std::string>* written,
                      std::vector<std::string>* deleted) {
  written->clear();
  deleted->clear();
  // New files beside the single files copied (a first backup of a card
  // file, say).
  for (const auto& folder : folders_) {
    std::vector<std::string> names;
    Files(folder.first, "", &names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string scratch = Join(folder.first, name);
      bool copied = false;
      // Files copied on purpose are handled in the loop over copies_ below; here only the
      // additional ones matter.
      for (const auto& copy : copies_) copied = copied || copy.first == scratch;
      platform::FileInfo info;
      // Reported only when the real folder has no such file.
      if (!copied && env_->GetFileInfo(Join(folder.second, name), &info) != 0) {
        written->push_back(Join(folder.second, name));
      }
    }
  }
  for (const auto& copy : copies_) {
    platform::FileInfo info;
    // Whether an entry is a folder is asked of the scratch copy. If nothing is there any more, the
    // entry takes the single-file way, which finds the deletion.
    const bool folder =
        env_->GetFileInfo(copy.first, &info) == 0 && info.is_directory;
    if (!folder) {
      const bool was = env_->GetFileInfo(copy.second, &info) == 0;
      const bool is = env_->GetFileInfo(copy.first, &info) == 0;
      // This covers a new file as well, since a missing real file differs from the copy in its
      // read status.
      if (is && !SameFile(copy.first, copy.second)) written->push_back(copy.second);
      if (was && !is) deleted->push_back(copy.second);
      continue;
    }
    std::vector<std::string> now, before;
    Files(copy.first, "", &now);
    Files(copy.second, "", &before);
    // The binary searches below need both lists sorted, and the order also makes the report the
    // same from run to run.
    std::sort(now.begin(), now.end());
    std::sort(before.begin(), before.end());
    for (const std::string& name : now) {
      const std::string real = Join(copy.second, name);
      // Paths in ignored_ are left out of the written files; the list holds real paths, so the
      // name is mapped before the search.
      if (std::find(ignored_.begin(), ignored_.end(), real) != ignored_.end()) {
        continue;
      }
      if (!std::binary_search(before.begin(), before.end(), name) ||
          !SameFile(Join(copy.first, name), real)) {
        written->push_back(real);
      }
    }
    for (const std::string& name : before) {
      // The locks the dry run holds are not copied, and stay.
      if (!std::binary_search(now.begin(), now.end(), name) &&
          !IsLockFile(name)) {
        deleted->push_back(Join(copy.second, name));
      }
    }
  }
}

// Describes the changes to the handheld's databases, one line for each database file that differs.
// Without a copy of that folder there is nothing to compare and the result is empty.
std::vector<std::string> CDryRun::RecordChanges(
    const std::string& real_handheld) {
  std::vector<std::string> lines;
  const std::string scratch = ScratchOf(real_handheld);
  if (scratch.empty()) return lines;
  std::vector<std::string> names, before;
  Files(scratch, "", &names);
  Files(real_handheld, "", &before);
  // Joins the names of both sides, so a database that was deleted from the copy is still looked
  // at.
  for (const std::string& name : before) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Only database files directly in the folder count; a separator in the relative name means
    // that it came from a subfolder.
    if (!CHandheldBackup::IsDatabaseFile(name) ||
        name.find_first_of("/\\") != std::string::npos) {
      continue;
    }
    const std::string now_path = Join(scratch, name);
    const std::string real_path = Join(real_handheld, name);
    // Equal files are passed over before any decoding, so an unreadable database that did not
    // change gives no line.
    if (SameFile(now_path, real_path)) continue;
    hh::CPalmDatabase old_db, new_db;
    std::string old_error, new_error;
    const int32_t was = ReadDatabase(real_path, &old_db, &old_error);
    const int32_t is = ReadDatabase(now_path, &new_db, &new_error);
    // Unreadable is not absent: such a database is named, not counted.
    if (was != hh::kOk && was != hh::kNotFound) {
      lines.push_back(name + ": not counted, the database as it is cannot be "
                      "read: " + old_error);
      continue;
    }
    if (is != hh::kOk && is != hh::kNotFound) {
      lines.push_back(name + ": not counted, the database as the HotSync "
                      "leaves it cannot be read: " + new_error);
      continue;
    }
    const bool had = was == hh::kOk;
    const bool has = is == hh::kOk;
    // A name that is missing on both sides was passed over as equal above, so here the database
    // was there before.
    if (!has) {
      lines.push_back(name + ": the database would be deleted from the handheld");
      continue;
    }
    if (!had) {
      lines.push_back(name + ": database " + new_db.name + " would be added to "
                      "the handheld with " + std::to_string(new_db.records.size()) +
                      " records");
      continue;
    }
    // The map points into old_db.records, which must not change while the map is in use. IDs serve
    // as keys, so the counts rely on their being unique within a database.
    std::map<uint32_t, const hh::PalmRecord*> old_records;
    for (const hh::PalmRecord& r : old_db.records) old_records[r.id] = &r;
    size_t added = 0, changed = 0, deleted = 0;
    for (const hh::PalmRecord& r : new_db.records) {
      auto it = old_records.find(r.id);
      if (it == old_records.end()) {
        ++added;
        continue;
      }
      // The HotSync clears the marks of the changes it took over; only what
      // the user would see counts as a change.
      constexpr uint8_t kMarks = hh::kAttrModified | hh::kAttrBusy;
      if (it->second->data != r.data || it->second->category != r.category ||
          (it->second->attributes & ~kMarks) != (r.attributes & ~kMarks)) {
        ++changed;
      }
      // Taking out each record that was found leaves just the ones the new database no longer has.
      // With old IDs 1, 2, 3 and new IDs 1, 3, 4, one is added and ID 2 remains as deleted.
      old_records.erase(it);
    }
    deleted = old_records.size();
    lines.push_back(name + " (" + new_db.name + "): " + std::to_string(added) +
                    " records added, " + std::to_string(changed) +
                    " changed, " + std::to_string(deleted) +
                    " deleted on the handheld");
  }
  return lines;
}

// Hands back the status of the read unchanged, so the caller can tell a missing file from one that
// cannot be read or decoded.
int32_t CDryRun::ReadDatabase(const std::string& path, hh::CPalmDatabase* db,
                              std::string* error) {
  std::vector<uint8_t> bytes;
  const int32_t rc = hh::ReadWholeFile(env_, path, &bytes, error);
  if (rc != hh::kOk) return rc;
  return hh::CPdbCodec::Decode(bytes.data(), bytes.size(), db, error);
}

// Extends ScratchOf to files that appeared beside a singly copied file. These are not in copies_,
// so the real parent folder is looked up in folders_ and its scratch folder is put in its place.
std::string CDryRun::ScratchFileOf(const std::string& real) const {
  const std::string scratch = ScratchOf(real);
  if (!scratch.empty()) return scratch;
  const size_t cut = real.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  for (const auto& folder : folders_) {
    if (folder.second == real.substr(0, cut)) {
      return folder.first + real.substr(cut);
    }
  }
  return std::string();
}

namespace {

// Adds an "s" except for exactly one: "0 cards", "1 card", "2 cards".
std::string Number(size_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

// Expects the real paths that Changes returned, and reports the written files before the deleted
// ones. Paths that are no record files, or that have no place in the scratch folder, give no line.
std::vector<std::string> CDryRun::DesktopRecordChanges(
    const std::vector<std::string>& written,
    const std::vector<std::string>& deleted) {
  std::vector<std::string> lines;
  std::vector<std::string> files = written;
  files.insert(files.end(), deleted.begin(), deleted.end());
  for (const std::string& real : files) {
    if (!CDesktopRecordDiff::IsRecordFile(real)) continue;
    const std::string scratch = ScratchFileOf(real);
    if (scratch.empty()) continue;
    CDesktopRecordDiff::Counts counts;
    std::string error;
    // The real file is the state before and the scratch copy the state after; swapping them would
    // turn additions into deletions.
    if (!CDesktopRecordDiff::Compare(env_, real, scratch, &counts, &error)) {
      // The error may name the scratch copy, so the whole line is mapped back to real paths.
      lines.push_back(Real(real + ": not counted, " + error));
      continue;
    }
    const char* unit = counts.cards ? "card" : "record";
    // The presence flags decide the wording, not the counts: an empty file that gains records
    // existed before, so it is reported in the last form. If the file is on neither side, no line
    // is added.
    if (!counts.existed && counts.exists) {
      lines.push_back(real + ": would be made with " +
                      Number(counts.after, unit));
    } else if (counts.existed && !counts.exists) {
      lines.push_back(real + ": would be deleted with its " +
                      Number(counts.before, unit));
    } else if (counts.exists) {
      lines.push_back(real + ": " + Number(counts.added, unit) + " added, " +
                      std::to_string(counts.changed) + " changed, " +
                      std::to_string(counts.deleted) + " deleted (" +
                      Number(counts.before, unit) + " before, " +
                      std::to_string(counts.after) + " after)");
    }
  }
  return lines;
}

// Empties a folder from the inside out, because the call at the end removes only empty folders.
// Failures are ignored, so one entry that cannot be removed does not keep the others from going.
void CDryRun::RemoveTree(const std::string& dir) {
  std::vector<std::string> entries;
  if (env_->ListDirectory(dir, "*", &entries) == 0) {
    for (const std::string& name : entries) {
      if (name == "." || name == "..") continue;
      const std::string path = Join(dir, name);
      platform::FileInfo info;
      // An entry whose details cannot be read is treated as a file, so its removal is at least
      // tried.
      if (env_->GetFileInfo(path, &info) == 0 && info.is_directory) {
        RemoveTree(path);
      } else {
        (void)env_->RemoveFile(path);  // what stays is only scratch
      }
    }
  }
  (void)env_->RemoveEmptyDirectory(dir);
}

}  // namespace hotsync
