/*
 * Answers the questions of a HotSync operation from the files of one HotSync home. A call that
 * takes a user name looks the user up afresh, so only the desktop ID and the folder lock of the
 * user are kept between calls. MarkHotSyncUnderWay and ClearHotSyncUnderWay work as a pair: a mark
 * that is still there at the next Mark call is reported as an unfinished HotSync. Failures come
 * back as false, -1 or an empty string, with a text in *error where the call has that parameter.
 */
#include "host/hotsync/home_adapter.h"

#include <cstdlib>

#include "host/home/conduit_registry.h"
#include "host/home/conduit_settings.h"
#include "host/home/home_result.h"
#include "host/home/ini_file.h"
#include "host/home/install_queue.h"
#include "host/home/user_list.h"

namespace hotsync {

// The header declares these extern, which gives the constants external linkage. The configure and
// restore commands store settings under the same keys that ReadAction and KeepSide read here, so a
// renamed key loses the settings already stored.
const char kNextActionKey[] = "NextAction";
const char kDefaultActionKey[] = "DefaultAction";
const char kKeepSideKey[] = "CategoryKeepSide";

namespace {

// The program's own file in the home: this desktop's identity.
const char kDesktopFile[] = "hotsync.ini";
const char kDesktopSection[] = "Desktop";
const char kDesktopIdKey[] = "ID";

// In a user's directory while a HotSync is under way: a HotSync that finds
// it knows the last one did not complete.
const char kUnderWayFile[] = "HotSync.underway";
const char kUnderWaySection[] = "HotSync";
const char kUnderWayStartedKey[] = "Started";

// Accepts plain decimal digits with an optional leading minus and nothing else: "+5", " 5" and
// "12ab" fail. The limit of 10 characters, sign included, keeps v far below the int64_t range, so
// the loop cannot overflow; 4294967295, the largest desktop ID, just fits. *value is written on
// success only.
bool ParseNumber(const std::string& text, int64_t low, int64_t high,
                 int64_t* value) {
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  size_t i = 0;
  bool negative = text[0] == '-';
  if (negative) i = 1;
  // A lone "-" has no digits and would otherwise pass as 0.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

}  // namespace

bool CHomeAdapter::CreatorFromText(const std::string& text,
                                   uint32_t* creator_id) {
  if (text.size() != 4) return false;
  uint32_t v = 0;
  // The cast to uint8_t matters where char is signed: a byte such as 0xE4 would be extended to
  // 0xFFFFFFE4 and overwrite the characters already shifted up.
  for (char c : text) v = (v << 8) | static_cast<uint8_t>(c);
  *creator_id = v;
  return true;
}

std::string CHomeAdapter::CreatorToText(uint32_t creator_id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += static_cast<char>((creator_id >> shift) & 0xFF);
  }
  return text;
}

bool CHomeAdapter::FindUser(const std::string& user_name,
                            std::string* user_directory) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) {
    return false;
  }
  *user_directory = user.path;
  return true;
}

bool CHomeAdapter::ListConduits(std::vector<ConduitEntry>* conduits,
                                std::string* error) {
  conduits->clear();
  hs::CConduitRegistry registry(home_);
  std::vector<hs::ConduitRegistration> registrations;
  if (registry.List(&registrations) != hs::kOk) {
    *error = "the conduit registry " + home_.Path("conduits.ini") +
             " cannot be read";
    return false;
  }
  for (const hs::ConduitRegistration& r : registrations) {
    ConduitEntry entry;
    // A registration whose creator ID is not four characters long is left out of the list; it does
    // not make the whole call fail.
    if (!CreatorFromText(r.creator_id, &entry.creator_id)) continue;
    for (const auto& value : r.values) {
      if (value.first != "TypeID") continue;
      // Several types are separated by commas or blanks; the session
      // carries the first. A piece that is not four characters names none.
      const std::string& text = value.second;
      size_t start = 0;
      // Each round cuts one piece at the next separator. "DATA, Card" gives "DATA" (0 to 4), then
      // an empty piece at 5, which CreatorFromText refuses for its length, then "Card" (6 to 10).
      // Runs of separators therefore need no special handling.
      while (start < text.size()) {
        size_t end = text.find_first_of(", \t", start);
        if (end == std::string::npos) end = text.size();
        uint32_t type = 0;
        if (CreatorFromText(text.substr(start, end - start), &type)) {
          entry.type_ids.push_back(type);
        }
        start = end + 1;
      }
      // Without a usable piece database_type stays 0 and type_ids stays empty, which the session
      // takes as every type.
      if (!entry.type_ids.empty()) entry.database_type = entry.type_ids[0];
    }
    entry.title = r.title;
    entry.library_path = r.has_library ? registry.LibraryPath(r) : "";
    conduits->push_back(entry);
  }
  return true;
}

// An unknown user, a missing setting and a malformed one all give -1. The range ends at 0x7FFFFFFF
// so that the cast to int32_t cannot turn a stored number negative and make it look like "not
// set".
int32_t CHomeAdapter::ReadNumber(const std::string& user_name,
                                 uint32_t creator_id, const char* key) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) return -1;
  std::string text;
  if (hs::CConduitSettings(home_, user)
          .Get(CreatorToText(creator_id), key, &text) != hs::kOk) {
    return -1;
  }
  int64_t v = 0;
  if (!ParseNumber(text, 0, 0x7FFFFFFF, &v)) return -1;
  return static_cast<int32_t>(v);
}

ConfiguredAction CHomeAdapter::ReadAction(const std::string& user_name,
                                          uint32_t creator_id) {
  ConfiguredAction action;
  action.next_action = ReadNumber(user_name, creator_id, kNextActionKey);
  action.default_action = ReadNumber(user_name, creator_id, kDefaultActionKey);
  return action;
}

bool CHomeAdapter::ClearNextAction(const std::string& user_name,
                                   uint32_t creator_id) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) {
    return false;
  }
  int32_t rc = hs::CConduitSettings(home_, user)
                   .Remove(CreatorToText(creator_id), kNextActionKey);
  // A next action that was never set is as good as one removed, so clearing twice succeeds.
  return rc == hs::kOk || rc == hs::kNotFound;
}

int32_t CHomeAdapter::KeepSide(const std::string& user_name,
                               uint32_t creator_id) {
  int32_t side = ReadNumber(user_name, creator_id, kKeepSideKey);
  // Turns "not set" into 0, which means neither side; other stored numbers are passed on as they
  // are.
  return side < 0 ? 0 : side;
}

bool CHomeAdapter::DesktopId(uint32_t* id, std::string* error) {
  // 0 serves as "not looked up yet", which works because 0 is refused as an ID below and never
  // made.
  if (desktop_id_ != 0) {
    *id = desktop_id_;
    return true;
  }
  std::string path = home_.Path(kDesktopFile);
  platform::Env* env = home_.env();
  platform::FileInfo info;
  int32_t rc = env->GetFileInfo(path, &info);
  if (rc == 0) {
    // An ID file that cannot be read is no new desktop: a new ID would make
    // every handheld's next HotSync slow and lose the old one for good.
    hs::CIniFile file;
    std::string text;
    int64_t value = 0;
    int32_t loaded = home_.Load(path, &file);
    if (loaded != hs::kOk) {
      *error = "this desktop's ID file " + path +
               (loaded == hs::kCorrupt ? " is malformed" : " cannot be read");
      return false;
    }
    // The lower bound of 1 refuses "ID=0", and the upper bound lets the value fit the uint32_t it
    // is cast to.
    if (!file.Get(kDesktopSection, kDesktopIdKey, &text) ||
        !ParseNumber(text, 1, 0xFFFFFFFFLL, &value)) {
      *error = "this desktop's ID file " + path + " holds no valid ID";
      return false;
    }
    desktop_id_ = static_cast<uint32_t>(value);
    *id = desktop_id_;
    return true;
  }
  if (!env->IsNotFound(rc)) {
    *error = "this desktop's ID file " + path + " cannot be read: " +
             env->ErrorText(rc);
    return false;
  }
  // A new desktop: an ID from the clock, never 0 (0 means "no desktop").
  hs::CIniFile file;
  // Setting the lowest bit gives an odd number, hence not 0: a clock of 1700000000 gives the ID
  // 1700000001.
  uint32_t fresh = static_cast<uint32_t>(env->NowUnix()) | 1u;
  // The ID is remembered in desktop_id_ only once it is on disk. After a failed save the next call
  // looks for the file again and takes a new ID from the clock.
  if (file.Set(kDesktopSection, kDesktopIdKey, std::to_string(fresh)) ==
          hs::kOk &&
      home_.Save(path, file) == hs::kOk) {
    desktop_id_ = fresh;
  }
  // When the ID cannot be kept every HotSync is slow, which is safe.
  *id = fresh;
  return true;
}

bool CHomeAdapter::ListQueue(const std::string& user_name,
                             std::vector<std::string>* files) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) {
    return false;
  }
  return hs::CInstallQueue(home_, user).List(files) == hs::kOk;
}

bool CHomeAdapter::RemoveFromQueue(const std::string& user_name,
                                   const std::string& file) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) {
    return false;
  }
  return hs::CInstallQueue(home_, user).Remove(file) == hs::kOk;
}

std::string CHomeAdapter::LogPath(const std::string& user_name) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) return "";
  return user.path + platform::PathSeparator() + "HotSync.log";
}

bool CHomeAdapter::AppendLog(const std::string& user_name,
                             const std::string& text) {
  std::string path = LogPath(user_name);
  if (path.empty()) return false;
  platform::Env* env = home_.env();
  platform::File* file = nullptr;
  int32_t rc = env->OpenFile(path, platform::FileAccess::kReadWrite,
                             platform::FileDisposition::kOpenExisting, &file);
  // Opening the existing log first keeps its content; a new file is made only when there is none.
  // Any other open error is not answered by creating a file.
  if (rc != 0 && env->IsNotFound(rc)) {
    rc = env->OpenFile(path, platform::FileAccess::kReadWrite,
                       platform::FileDisposition::kCreateNew, &file);
  }
  if (rc != 0 || file == nullptr) return false;
  uint64_t size = 0;
  uint32_t put = 0;
  // The chain stops at the first failure. Seeking to the current size makes the write an append,
  // and a short write or a failed Sync counts as failure. The file is deleted below in either
  // case.
  bool ok = file->Size(&size) == 0 && file->Seek(size) == 0 &&
            file->Write(text.data(), static_cast<uint32_t>(text.size()),
                        &put) == 0 &&
            put == text.size() && file->Sync() == 0;
  delete file;
  return ok;
}

}  // namespace hotsync

namespace hotsync {

bool CHomeAdapter::LockUser(const std::string& user_name, std::string* error) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) {
    *error = "no HotSync user \"" + user_name + "\"";
    return false;
  }
  // The lock belongs to the adapter, so it lasts until the adapter is destroyed, not just for this
  // call.
  return user_lock_.Acquire(user.path,
                            "the desktop directory of " + user_name, error);
}

std::string CHomeAdapter::UnderWayPath(const std::string& user_name) {
  hs::HotSyncUser user;
  if (hs::CUserList(home_).FindByName(user_name, &user) != hs::kOk) return "";
  return user.path + platform::PathSeparator() + kUnderWayFile;
}

bool CHomeAdapter::MarkHotSyncUnderWay(const std::string& user_name,
                                       bool* unfinished, std::string* since,
                                       std::string* error) {
  *unfinished = false;
  since->clear();
  const std::string path = UnderWayPath(user_name);
  if (path.empty()) {
    *error = "no HotSync user \"" + user_name + "\"";
    return false;
  }
  platform::Env* env = home_.env();
  platform::FileInfo info;
  // The old mark must be examined before the new one is saved, since both use the same path and
  // saving overwrites the old start time. An error other than "not found" stops here, because
  // guessing could hide an unfinished HotSync.
  int32_t rc = env->GetFileInfo(path, &info);
  if (rc != 0 && !env->IsNotFound(rc)) {
    *error = "cannot tell whether the last HotSync completed: " + path +
             ": " + env->ErrorText(rc);
    return false;
  }
  if (rc == 0) {
    // The mark counts whatever it holds; its time is only for the log.
    *unfinished = true;
    hs::CIniFile old;
    std::string text;
    int64_t started = 0;
    // If any of these steps fails, *since stays empty while *unfinished is still true.
    if (old.Load(env, path) == hs::kOk &&
        old.Get(kUnderWaySection, kUnderWayStartedKey, &text) &&
        ParseNumber(text, 0, 0x7FFFFFFFLL, &started)) {
      std::string when;
      if (env->CTimeText(started, &when)) {
        // The time text may end in a line break, as ctime's does, which would split the log line
        // it is put into.
        while (!when.empty() && (when.back() == '\n' || when.back() == '\r')) {
          when.pop_back();
        }
        *since = when;
      }
    }
  }
  hs::CIniFile mark;
  if (mark.Set(kUnderWaySection, kUnderWayStartedKey,
               std::to_string(env->NowUnix())) != hs::kOk ||
      mark.Save(env, path) != hs::kOk) {
    *error = "cannot mark the HotSync as under way: " + path +
             " cannot be written";
    return false;
  }
  return true;
}

bool CHomeAdapter::ClearHotSyncUnderWay(const std::string& user_name,
                                        std::string* error) {
  const std::string path = UnderWayPath(user_name);
  platform::Env* env = home_.env();
  // The -1 only stands for "no such user" and is not a platform error code, so the lines below
  // test path.empty() before they ask env about rc.
  int32_t rc = path.empty() ? -1 : env->RemoveFile(path);
  if (rc == 0 || (!path.empty() && env->IsNotFound(rc))) return true;
  *error = "cannot take away the mark of a HotSync under way " + path +
           (path.empty() ? std::string() : ": " + env->ErrorText(rc)) +
           "; the next HotSync is slow";
  return false;
}

}  // namespace hotsync
