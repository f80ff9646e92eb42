/*
 * Serves a HotSync from a handheld's folder on disk: the information file supplies and receives
 * the user, the database files become the sync library's descriptions, and further files can be
 * installed among them. Open takes the folder lock, which is then held until the adapter is
 * destroyed; the other methods do not check for it, so the caller opens first. Attach routes the
 * sync library's events to the observer, through the tap when one is set, and attached_ tells
 * Detach and the destructor whether there is a connection to end.
 */
#include "host/hotsync/handheld_adapter.h"

#include <cstring>
#include <map>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/handheld_status.h"
#include "host/hotsync/sync_connection.h"

namespace hotsync {

namespace {
// 24107 days of 86400 seconds: 66 years, 17 of them leap years.
constexpr uint32_t kPalmEpochOffset = 2082844800u;  // 1904 to 1970
}  // namespace

CHandheldAdapter::~CHandheldAdapter() {
  std::string ignored;
  // Only reached when the operation did not detach itself.
  (void)Detach(&ignored);
}

std::string CHandheldAdapter::InfoPath() const {
  return dir_ + platform::PathSeparator() + hh::kInfoFileName;
}

// The comparison guards an unsigned subtraction: 2082844860 gives 60, while 2082844799 would wrap
// round to a huge number and gives 0 instead.
uint32_t CHandheldAdapter::PalmToUnix(uint32_t palm_date) {
  return palm_date >= kPalmEpochOffset ? palm_date - kPalmEpochOffset : 0;
}

RemoteDbInfo CHandheldAdapter::Describe(const hh::CPalmDatabase& header,
                                        uint32_t entry_count, uint16_t index) {
  RemoteDbInfo info;
  // Zeroing first also ends the name: strncpy adds no terminator when it cuts a long name, so the
  // last byte must already be 0.
  std::memset(&info, 0, sizeof(info));
  info.db_flags = header.attributes;
  info.db_type = header.type;
  std::strncpy(info.name, header.name.c_str(), sizeof(info.name) - 1);
  info.creator_id = header.creator;
  info.version = header.version;
  info.modification_number = header.modification_number;
  info.index = index;
  info.creation_time = PalmToUnix(header.creation_date);
  info.modification_time = PalmToUnix(header.modification_date);
  info.backup_time = PalmToUnix(header.backup_date);
  info.record_count = entry_count;
  return info;
}

bool CHandheldAdapter::Open(std::string* error) {
  // Opened already (the lock is taken before the backups are made).
  if (lock_.held()) return true;
  platform::FileInfo info;
  int32_t rc = env_->GetFileInfo(dir_, &info);
  // A path that exists but is a file comes here with rc 0, so the message then needs its own words
  // instead of an error text.
  if (rc != 0 || !info.is_directory) {
    *error = "no handheld at " + dir_ + ": " +
             (rc != 0 ? env_->ErrorText(rc) : std::string("not a folder"));
    return false;
  }
  return lock_.Acquire(dir_, "the handheld " + dir_, error);
}

bool CHandheldAdapter::ReadUser(HandheldUser* user, std::string* error) {
  hh::CHandheldInfo info;
  int32_t rc = info.Load(env_, InfoPath(), error);
  // A missing information file is no failure: the user is then filled from info as it stands after
  // Load.
  if (rc != hh::kOk && rc != hh::kNotFound) {
    *error = "the handheld's information file cannot be read: " + *error;
    return false;
  }
  user->user_name = info.user_name;
  user->user_id = info.user_id;
  user->last_sync_time = info.last_sync_time;
  user->last_sync_pc = info.last_sync_pc;
  return true;
}

bool CHandheldAdapter::WriteUser(const HandheldUser& user,
                                 std::string* error) {
  hh::CHandheldInfo info;
  std::string ignored;
  // Keep what the file holds besides the user's HotSync record.
  int32_t rc = info.Load(env_, InfoPath(), &ignored);
  // Only a missing file may be started afresh; saving after another load failure would overwrite
  // contents that were not read.
  if (rc != hh::kOk && rc != hh::kNotFound) {
    *error = "the handheld's information file cannot be read: " + ignored;
    return false;
  }
  info.user_name = user.user_name;
  info.user_id = user.user_id;
  info.last_sync_pc = user.last_sync_pc;
  info.last_sync_time = user.last_sync_time;
  info.last_success_time = user.last_sync_time;
  if (info.Save(env_, InfoPath(), error) != hh::kOk) {
    *error = "the last HotSync cannot be recorded on the handheld: " + *error;
    return false;
  }
  return true;
}

bool CHandheldAdapter::ListDatabases(std::vector<RemoteDbInfo>* databases,
                                     std::vector<std::string>* unreadable,
                                     std::string* error) {
  databases->clear();
  unreadable->clear();
  hh::CHandheldFolder folder(env_, dir_);
  std::vector<hh::FolderEntry> entries;
  if (folder.List(&entries, unreadable, error) != hh::kOk) return false;
  // A handheld cannot hold two databases of one name; which of the two
  // files is the database only the user can say.
  std::map<std::string, std::string> files_by_name;
  // Goes through the whole list before describing a database, so a duplicate leaves *databases
  // empty. emplace does not replace an entry, so seen.first still names the earlier file for the
  // message.
  for (const hh::FolderEntry& e : entries) {
    auto seen = files_by_name.emplace(e.header.name, e.file_name);
    if (!seen.second) {
      *error = "the handheld " + dir_ + " holds two databases named \"" +
               e.header.name + "\": " + seen.first->second + " and " +
               e.file_name + "; remove one of the files";
      databases->clear();
      return false;
    }
  }
  uint16_t index = 0;
  // The index is the position in List's order, counted from 0.
  for (const hh::FolderEntry& e : entries) {
    databases->push_back(Describe(e.header, e.entry_count, index++));
  }
  return true;
}

bool CHandheldAdapter::InstallFile(const std::string& path,
                                   std::string* error) {
  // Only Palm database files are installed: .pdb and .prc, any letter case.
  if (!hh::HasDatabaseExtension(path)) {
    *error = "not a .pdb or .prc file";
    return false;
  }
  hh::CHandheldFolder folder(env_, dir_);
  std::string db_name;
  return folder.Install(path, &db_name, error) == hh::kOk;
}

bool CHandheldAdapter::Attach(CSyncObserver* observer, std::string* error) {
  CSyncObserver* heard = observer;
  // The tap learns its next observer before the connection starts, so that it can hand on events
  // from the first one.
  if (tap_ != nullptr) {
    tap_->set_next(observer);
    heard = tap_;
  }
  if (!CSyncConnection::Attach(dir_, heard, error)) return false;
  attached_ = true;
  return true;
}

bool CHandheldAdapter::Detach(std::string* error) {
  if (!attached_) return true;
  // Cleared before the call, so that the destructor does not repeat a Detach that failed.
  attached_ = false;
  return CSyncConnection::Detach(error);
}

}  // namespace hotsync
