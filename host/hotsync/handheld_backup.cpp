/*
 * Saves the handheld's database files before a HotSync and sorts the copies out afterwards.
 * Prepare first calls Keep for copies still pending, then fills the pending folder; the Keep after
 * the HotSync compares those copies with the handheld's files, removes the equal ones and passes
 * the rest to Rotate. No state is held in memory between the calls: the pending folder carries it,
 * so a new object, even in a later run, can finish the work.
 */
#include "host/hotsync/handheld_backup.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"

namespace hotsync {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  return dir + platform::PathSeparator() + name;
}

}  // namespace

CHandheldBackup::CHandheldBackup(platform::Env* env,
                                 const std::string& handheld_dir,
                                 const std::string& user_directory)
    : env_(env), handheld_dir_(handheld_dir), user_directory_(user_directory) {}

// Five characters are the least that leave a name before the extension: "a.pdb" passes, ".pdb"
// alone does not.
bool CHandheldBackup::IsDatabaseFile(const std::string& name) {
  return name.size() >= 5 && hh::HasDatabaseExtension(name);
}

std::string CHandheldBackup::Folder() const {
  return Join(user_directory_, "Backup");
}

std::string CHandheldBackup::PendingFolder() const {
  return Join(Folder(), "Pending");
}

std::string CHandheldBackup::Path(const std::string& name,
                                  int generation) const {
  return Join(Folder(), name + "." + std::to_string(generation));
}

// Each step runs only if the one before it succeeded, and one message covers them. On failure the
// target is removed, since a partial copy left pending would differ from the handheld's file and
// be kept as a backup.
bool CHandheldBackup::CopyKeepingTime(const std::string& from,
                                      const std::string& to,
                                      std::string* error) {
  platform::FileInfo info;
  int32_t rc = env_->GetFileInfo(from, &info);
  if (rc == 0) rc = env_->CopyFileOver(from, to, false);
  if (rc == 0) rc = env_->SetFileTime(to, info.last_write);
  if (rc != 0) {
    *error = "cannot copy " + from + " to " + to + ": " + env_->ErrorText(rc);
    (void)env_->RemoveFile(to);
    return false;
  }
  return true;
}

// True lets Keep delete the copy, so doubtful outcomes must give false.
bool CHandheldBackup::Unchanged(const std::string& copy,
                                const std::string& name) {
  platform::File* now = nullptr;
  int32_t rc = env_->OpenFile(Join(handheld_dir_, name),
                              platform::FileAccess::kRead,
                              platform::FileDisposition::kOpenExisting, &now);
  if (rc != 0) return false;  // gone (or unreadable): the copy is all there is
  platform::File* before = nullptr;
  rc = env_->OpenFile(copy, platform::FileAccess::kRead,
                      platform::FileDisposition::kOpenExisting, &before);
  if (rc != 0) {
    delete now;
    // Gone: nothing to keep. Unreadable: it is kept as it is.
    return env_->IsNotFound(rc);
  }
  // Sizes first, then block by block: neither file is held whole. A
  // failure to read either counts as a change, so the copy stays.
  uint64_t now_size = 0, before_size = 0;
  bool same = now->Size(&now_size) == 0 && before->Size(&before_size) == 0 &&
              now_size == before_size;
  constexpr uint32_t kBlock = 64 * 1024;
  std::unique_ptr<uint8_t[]> a(new uint8_t[kBlock]), b(new uint8_t[kBlock]);
  // Fills a block from file, short only at its end.
  auto fill = [](platform::File* file, uint8_t* block, uint32_t* got) {
    *got = 0;
    // A read may return less than was asked for. Without filling the block, two equal files read
    // in different portions would look different.
    while (*got < kBlock) {
      uint32_t part = 0;
      if (file->Read(block + *got, kBlock - *got, &part) != 0) return false;
      if (part == 0) break;
      *got += part;
    }
    return true;
  };
  // A file of 196618 bytes takes three rounds of 65536 and one of 10; two empty files take none
  // and count as equal. Requiring got_a > 0 ends the loop if the files turn out shorter than the
  // size they reported.
  for (uint64_t done = 0; same && done < now_size;) {
    uint32_t got_a = 0, got_b = 0;
    same = fill(now, a.get(), &got_a) && fill(before, b.get(), &got_b) &&
           got_a == got_b && got_a > 0 &&
           std::memcmp(a.get(), b.get(), got_a) == 0;
    done += got_a;
  }
  // Both files are let go before Keep removes or moves the copy.
  delete before;
  delete now;
  return same;
}

// With three generations, .3 is removed, .2 becomes .3, .1 becomes .2, and file becomes .1.
bool CHandheldBackup::Rotate(const std::string& file, const std::string& name,
                             std::string* error) {
  const std::string oldest = Path(name, kGenerations);
  int32_t rc = env_->RemoveFile(oldest);
  if (rc != 0 && !env_->IsNotFound(rc)) {
    *error = "cannot drop " + oldest + ": " + env_->ErrorText(rc);
    return false;
  }
  // Runs from old to new, so that each move goes to a name already vacated; the other way round,
  // .1 would overwrite .2. Missing generations are normal until enough backups exist.
  for (int g = kGenerations - 1; g >= 1; --g) {
    rc = env_->ReplaceFile(Path(name, g), Path(name, g + 1));
    if (rc != 0 && !env_->IsNotFound(rc)) {
      *error = "cannot move " + Path(name, g) + ": " + env_->ErrorText(rc);
      return false;
    }
  }
  rc = env_->ReplaceFile(file, Path(name, 1));
  if (rc != 0) {
    *error = "cannot keep " + Path(name, 1) + ": " + env_->ErrorText(rc);
    return false;
  }
  return true;
}

bool CHandheldBackup::Prepare(std::string* error) {
  // What an interrupted HotSync left pending is kept first.
  std::vector<std::string> kept;
  // Must come before the copying below, which would overwrite pending copies of the same names. If
  // it fails, Prepare stops and leaves them alone.
  if (!Keep(&kept, error)) return false;
  // The parent folder comes first, as Pending lies inside it.
  for (const std::string& folder : {Folder(), PendingFolder()}) {
    const int32_t rc = env_->CreateDirectory(folder);
    if (rc != 0 && !env_->IsAlreadyExists(rc)) {
      *error = "cannot create " + folder + ": " + env_->ErrorText(rc);
      return false;
    }
  }
  std::vector<std::string> names;
  int32_t rc = env_->ListDirectory(handheld_dir_, "*", &names);
  if (rc != 0) {
    *error = "cannot list " + handheld_dir_ + ": " + env_->ErrorText(rc);
    return false;
  }
  for (const std::string& name : names) {
    if (!IsDatabaseFile(name)) continue;
    if (!CopyKeepingTime(Join(handheld_dir_, name),
                         Join(PendingFolder(), name), error)) {
      return false;
    }
  }
  return true;
}

bool CHandheldBackup::Keep(std::vector<std::string>* kept,
                           std::string* error) {
  kept->clear();
  std::vector<std::string> names;
  int32_t rc = env_->ListDirectory(PendingFolder(), "*", &names);
  if (rc != 0) {
    // No pending folder means nothing was prepared, as before a user's first backup.
    if (env_->IsNotFound(rc)) return true;
    *error = "cannot list " + PendingFolder() + ": " + env_->ErrorText(rc);
    return false;
  }
  bool ok = true;
  // A failure on one file does not stop the others. Its copy stays pending for a later Keep, and
  // *error holds the last failure.
  for (const std::string& name : names) {
    if (!IsDatabaseFile(name)) continue;
    const std::string copy = Join(PendingFolder(), name);
    if (Unchanged(copy, name)) {
      rc = env_->RemoveFile(copy);
      // Unchanged also returns true for a copy that is gone, so not finding it here is fine.
      if (rc != 0 && !env_->IsNotFound(rc)) {
        *error = "cannot remove " + copy + ": " + env_->ErrorText(rc);
        ok = false;
      }
      continue;
    }
    if (!Rotate(copy, name, error)) {
      ok = false;
      continue;
    }
    kept->push_back(name);
  }
  return ok;
}

}  // namespace hotsync
