#include "product/dudozod_sync_driver.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "handheld/handheld_db.h"
#include "handheld/sync_library.h"
#include "platform/env.h"
#include "platform/text.h"
#include "product/dudozod_archive_file.h"
#include "product/card_file.h"
#include "product/dudozod_backup_file.h"
#include "product/dudozod_decision_file.h"
#include "product/dudozod_desktop_db.h"
#include "records/sync_record.h"
#include "store/archive_file.h"
#include "store/backup_file.h"
#include "store/desktop_db.h"
#include "support/hotsync_log.h"
#include "support/name_list.h"
#include "support/result_codes.h"
#include "sync/file_name_check.h"

using platform::Env;

namespace {

// 1970-01-01 00:00:00 in 100-ns units since 1601.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
constexpr uint64_t kFileTimeUnits = 10000000ull;
// The last HotSync time counts from five minutes after it was recorded.
constexpr uint32_t kSyncGrace = 300;
constexpr char kCardExtension[] = ".kkt";
constexpr char kRecordExtension[] = ".dat";

bool ModeInRange(int32_t mode) {
  return static_cast<uint32_t>(mode) <= static_cast<uint32_t>(kModeHighest);
}

// File names as the file system spells them: a file system that ignores
// letter case (Windows) does so when install-list names are compared.
bool SameFileName(const char* a, const char* b) {
  return platform::FileNamesIgnoreCase() ? platform::CompareNoCase(a, b) == 0
                                         : std::strcmp(a, b) == 0;
}

bool EndsWith(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  const std::string tail = name.substr(name.size() - n);
  return SameFileName(tail.c_str(), suffix);
}

std::string TimeText(int32_t value) {
  std::string text;
  // The C library cannot convert every value (a negative one on Windows):
  // such a time is shown as its number.
  if (!Env::Current()->CTimeText(value, &text)) text = std::to_string(value);
  return text;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  std::string path = directory;
  if (path.back() != platform::PathSeparator()) path += platform::PathSeparator();
  return path + name;
}

}  // namespace

CDudozodSyncDriver::CDudozodSyncDriver(const SyncSession* session,
                                       uint32_t option_flags)
    : CSyncDriver(session, option_flags) {
  std::memset(card_path_, 0, sizeof(card_path_));
  verbose_ = 0;
  // Every dash counts, wherever it stands.
  const std::string command_line = Env::Current()->CommandLine();
  for (size_t i = 0; i + 1 < command_line.size(); ++i) {
    if (command_line[i] == '-' &&
        (command_line[i + 1] == 'v' || command_line[i + 1] == 'V')) {
      verbose_ = kVerbose;
    }
  }
}

CDudozodSyncDriver::~CDudozodSyncDriver() = default;

// ---- names ---------------------------------------------------------------

std::string CDudozodSyncDriver::CardFileName(const std::string& path) {
  size_t cut = path.rfind(platform::PathSeparator());
  if (cut == std::string::npos) cut = path.rfind(':');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string CDudozodSyncDriver::CardDirectory(const std::string& path) {
  return path.substr(0, path.size() - CardFileName(path).size());
}

size_t CDudozodSyncDriver::CardStemLength(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name.size() : dot;
}

bool CDudozodSyncDriver::SetLocalName(const std::string& name) {
  if (name.size() >= sizeof(session_.local_file_name)) return false;
  std::memset(session_.local_file_name, 0, sizeof(session_.local_file_name));
  std::memcpy(session_.local_file_name, name.c_str(), name.size());
  return true;
}

bool CDudozodSyncDriver::LocalIsCardFile() const {
  return card_path_[0] != '\0' &&
         CardFileName(card_path_) == session_.local_file_name;
}

std::string CDudozodSyncDriver::PairedPath() const {
  if (LocalIsCardFile()) return card_path_;
  return Join(session_.user_directory, session_.local_file_name);
}

void CDudozodSyncDriver::Verbose(const char* format, const char* text) {
  if (verbose_ == kVerbose) {
    LogAddFormattedEntry(activity::kText, 0, format, text);
  }
}

void CDudozodSyncDriver::LogRefusal(const std::string& path,
                                    const std::string& reason) {
  LogAddFormattedEntry(activity::kWarning, 0, "(%s) %s", path.c_str(),
                       reason.c_str());
}

int32_t CDudozodSyncDriver::ExamineDesktopFile(const std::string& path,
                                               bool* absent,
                                               platform::FileInfo* info) {
  Env* env = Env::Current();
  *absent = false;
  const int32_t error = env->GetFileInfo(path, info);
  if (error != 0) {
    // Only a file that is not there is absent; one that cannot be looked
    // at may well hold the newer data.
    if (env->IsNotFound(error)) {
      *absent = true;
      return rc::kOk;
    }
    LogRefusal(path, env->ErrorText(error));
    return rc::kOpenFailed;
  }
  if (!info->is_regular) {
    LogRefusal(path, "Not a regular file");
    return rc::kOpenFailed;
  }
  return rc::kOk;
}

void CDudozodSyncDriver::CloseAll() {
  CloseHandheldDb();
  CloseDesktopDb();
  CloseBackupFile();
  (void)CloseArchiveFiles();  // always 0
}

// ---- session ---------------------------------------------------------------

int32_t CDudozodSyncDriver::Run() {
  if (!ModeInRange(GetMode())) return rc::kBadModeAtStart;
  if (GetMode() == kModeDoNothing) return rc::kOk;
  int32_t result = ReadSystemInfo();
  if (result != rc::kOk) return result;
  result = RegisterConduit();
  if (result != rc::kOk) return result;

  CNameList* install = new (std::nothrow) CNameList;
  if (install == nullptr) result = rc::kNoMemory;
  if (install != nullptr) {
    result = ReadCardPath(install);
    if (result != rc::kOk) {
      delete install;
      (void)Finish(1);
      return result;
    }
    ScanUserDirectory(install);
  }

  const std::string card_name = CardFileName(card_path_);
  const size_t stem = CardStemLength(card_name);
  // One database's failure does not keep the others, nor the install phase,
  // from their turn: the first failure is the result, and only a lost
  // connection ends the walk.
  bool link_lost = false;
  for (int32_t i = 0; install != nullptr && i < db_count_; ++i) {
    if (SelectRemoteDb(i) != rc::kOk) break;
    const std::string db_name = current_db_->name;
    if (SkipUnusableDb()) {
      // The handheld holds a database of this name: no install may replace
      // it (an application's own database, for one).
      (void)CrossOff(install, (db_name + kRecordExtension).c_str());
      (void)CrossOff(install, (db_name + kCardExtension).c_str());
      continue;
    }
    (void)SetLocalName(db_name + kRecordExtension);  // a name is under 32
    const int32_t mode = GetMode();
    // Without a card file name (no card path, or one ending in a
    // separator or in a bare ".kkt") no database is the card database.
    if (stem > 0 &&
        std::strncmp(session_.local_file_name, card_name.c_str(), stem) == 0) {
      card_db_ = 1;
      (void)SetLocalName(db_name + kCardExtension);
      DecideDirection();
      (void)CrossOff(install, session_.local_file_name);
    } else {
      card_db_ = 0;
      if (CrossOff(install, session_.local_file_name)) {
        SetMode(kModeDesktopOverwrites);
        LogAddFormattedEntry(activity::kText, 0, "Install %s.",
                             session_.local_file_name);
      }
    }
    if (verbose_ == kVerbose) {
      LogAddFormattedEntry(activity::kText, 0, "SyncMode: %d", GetMode());
    }
    const int32_t turn = DispatchProduct();
    CloseAll();
    SetMode(mode);
    if (turn != rc::kOk && result == rc::kOk) result = turn;
    if (LinkLost(turn)) {
      link_lost = true;
      break;
    }
  }

  const int32_t mode = GetMode();
  if (install != nullptr && !link_lost && mode != kModeHandheldOverwrites &&
      mode != kModeHandheldNewer && mode != kModeDoNothing) {
    const int32_t installed = InstallAll(install);
    if (result == rc::kOk) result = installed;
  }

  const int32_t finished = Finish(result != rc::kOk ? 1 : 0);
  delete install;
  return result != rc::kOk ? result : finished;
}

int32_t CDudozodSyncDriver::DispatchProduct() {
  if (refused_ != rc::kOk) {
    const int32_t refused = refused_;
    refused_ = rc::kOk;
    decided_on_times_ = false;
    return refused;
  }
  const int32_t result = DispatchProductMode();
  decided_on_times_ = false;
  return result;
}

int32_t CDudozodSyncDriver::DispatchProductMode() {
  const int32_t mode = GetMode();
  if (!ModeInRange(mode)) return rc::kBadModeAtOpen;
  if (mode != kModeFast && mode != kModeSlow) return DispatchCopy();
  int32_t result = mode == kModeFast ? FastSync() : SlowSync();
  if (result == rc::kDesktopMissing) {
    SetMode(kModeHandheldOverwrites);
    result = rc::kModeChanged;
  }
  if (result != rc::kModeChanged) return result;
  if (verbose_ == kVerbose) {
    LogAddFormattedEntry(activity::kText, 0, "changed SyncMode: %d", GetMode());
  }
  return DispatchCopy();
}

int32_t CDudozodSyncDriver::ReadCardPath(CNameList* install) {
  Env* env = Env::Current();
  std::string path;
  const int32_t error =
      env->ReadRegistryString(kCardPathKey, kCardPathValue, kCardPathSize, &path);
  if (error != 0 && env->IsNotFound(error)) return rc::kOk;  // no card file
  std::string reason;
  if (error != 0) {
    reason = platform::IsValueTooLarge(error)
                 ? "The value does not fit its 512 bytes"
                 : "The value cannot be read: " + env->ErrorText(error);
  } else if (path.size() >= kCardPathSize) {
    reason = "The value does not fit its 512 bytes";
  } else if (path.find('\0') != std::string::npos) {
    reason = "The value holds a NUL character";
  }
  if (!reason.empty()) {
    // Without the card path the card database would be paired with an
    // ordinary record file and its change flags used up: nothing is
    // synchronized until the value can be read.
    const std::string name =
        std::string("HKEY_LOCAL_MACHINE\\") + kCardPathKey + "\\" + kCardPathValue;
    LogRefusal(name, reason);
    return rc::kOpenFailed;
  }
  std::memcpy(card_path_, path.c_str(), path.size() + 1);
  if (path.empty()) return rc::kOk;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.compare(dot, std::string::npos,
                                               kCardExtension) == 0) {
    const std::string name = CardFileName(path);
    (void)install->Add(name.c_str(), static_cast<uint32_t>(name.size() + 1));
    Verbose("RudozeDB: %s", name.c_str());
  }
  return rc::kOk;
}

void CDudozodSyncDriver::ScanUserDirectory(CNameList* install) {
  Env* env = Env::Current();
  std::vector<std::string> names;
  if (env->ListDirectory(session_.user_directory, "*.dat", &names) != 0) return;
  for (const std::string& name : names) {
    // Only the long name counts: "notes.data" may match through an alias.
    if (!EndsWith(name, kRecordExtension)) continue;
    if (file_name_check::UnsafeNameReason(name.c_str()) != nullptr) continue;
    const std::string path = Join(session_.user_directory, name);
    if (path.size() >= kDesktopPathSize) {
      LogAddFormattedEntry(activity::kText, 0, "(%s) %s", path.c_str(),
                           "File name too long");
      continue;
    }
    platform::FileInfo info;
    const int32_t looked = env->GetFileInfo(path, &info);
    if (looked != 0 || !info.is_regular) {
      // Opening a FIFO would wait for a writer for ever.
      if (looked == 0 || !env->IsNotFound(looked)) {
        LogRefusal(path, looked == 0 ? std::string("Not a regular file")
                                     : env->ErrorText(looked));
      }
      continue;
    }
    platform::File* file = nullptr;
    env->OpenFile(path, platform::FileAccess::kRead,
                  platform::FileDisposition::kOpenExisting, &file);
    if (file == nullptr) continue;
    uint8_t first = 0;
    uint32_t got = 0;
    const int32_t read = file->Read(&first, 1, &got);
    delete file;
    if (read != 0) {
      // Whether it is marked is unknown: installing it could overwrite the
      // handheld's changes.
      LogRefusal(path, env->ErrorText(read));
      continue;
    }
    // The desktop program marks a file for installation by the top bit of
    // its first byte.
    if (got == 1 && (first & 0x80) != 0) {
      (void)install->Add(name.c_str(), static_cast<uint32_t>(name.size() + 1));
      Verbose("DesktopDB: %s", name.c_str());
    }
  }
}

bool CDudozodSyncDriver::CrossOff(CNameList* install, const char* name) {
  for (uint32_t i = 0; i < install->Count(); ++i) {
    const char* entry = static_cast<const char*>(install->Get(i));
    if (entry != nullptr && SameFileName(entry, name)) {
      (void)install->Remove(i);
      return true;
    }
  }
  return false;
}

int32_t CDudozodSyncDriver::InstallAll(CNameList* install) {
  const int32_t mode = GetMode();
  RemoteDbInfo* const current = current_db_;
  SetMode(kModeDesktopOverwrites);
  int32_t result = rc::kOk;
  for (uint32_t i = 0; i < install->Count(); ++i) {
    const char* entry = static_cast<const char*>(install->Get(i));
    if (entry == nullptr) continue;
    const std::string name = entry;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    RemoteDbInfo* info = nullptr;
    if (stem.size() >= sizeof(info->name) ||
        name.size() >= sizeof(session_.local_file_name)) {
      // A handheld database name holds 31 bytes: never cut into another.
      LogAddFormattedEntry(activity::kWarning, 0, "(%s) %s", name.c_str(),
                           "Name too long for the handheld");
      result = rc::kTooLong;
      continue;
    }
    info = new (std::nothrow) RemoteDbInfo;
    if (info == nullptr) {
      result = rc::kNoMemory;
      continue;
    }
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->name, stem.c_str(), stem.size());
    info->creator_id = session_.creator_id;
    info->db_type = session_.database_type;
    (void)SetLocalName(name);
    LogAddFormattedEntry(activity::kText, 0, "Install %s.", name.c_str());
    current_db_ = info;
    installing_ = true;
    installing_card_ = LocalIsCardFile();
    result = CopyDesktopToHandheld();
    installing_ = false;
    // The managers may still point at the record's name.
    CloseAll();
    current_db_ = current;
    delete info;
  }
  current_db_ = current;
  CloseAll();
  SetMode(mode);
  return result;
}

void CDudozodSyncDriver::DecideDirection() {
  decided_on_times_ = false;
  const int32_t mode = GetMode();
  if (mode != kModeFast && mode != kModeSlow) return;
  SetMode(kModeHandheldNewer);
  Env* env = Env::Current();
  platform::FileInfo info;
  // The file actually paired: the card file, or a namesake in the user
  // directory (VocabPlus.kkt beside Vocab.kkt).
  const std::string paired = PairedPath();
  bool absent = false;
  const int32_t examined = ExamineDesktopFile(paired, &absent, &info);
  if (examined != rc::kOk) {
    SetMode(kModeDoNothing);
    refused_ = examined;
    return;
  }
  // An empty file is what an interrupted first save of older versions
  // left: it holds no cards and must never overwrite the handheld.
  if (absent || info.size == 0) return;
  const std::string db_name = current_db_ != nullptr ? current_db_->name : "";
  CDudozodDecisionFile decisions(session_.user_directory);
  const bool tracked = CDudozodDecisionFile::IsKeyName(db_name);
  if (tracked) {
    const int32_t loaded = LoadDecisions(&decisions);
    if (loaded == rc::kOk && !decisions.LastDecidedReadable(db_name)) {
      LogRefusal(decisions.path(), "The time kept for " + db_name + " is no number");
      refused_ = rc::kOpenFailed;
    } else if (loaded != rc::kOk) {
      refused_ = loaded;
    }
    if (refused_ != rc::kOk) {
      SetMode(kModeDoNothing);
      return;
    }
    if (decisions.Unfinished(db_name)) {
      // The handheld may hold part of the card file: whatever the times
      // say, the copy is made again.
      SetMode(kModeDesktopNewer);
      LogAddFormattedEntry(activity::kWarning, 0,
                           "(%s) The last copy to the handheld did not "
                           "complete: it is made again.",
                           paired.c_str());
      return;
    }
  }
  const uint64_t seconds = (info.last_write - kUnixEpochFileTime) / kFileTimeUnits;
  // Local time, as the handheld keeps its times, with the offset that
  // held at that moment.
  const uint32_t utc = static_cast<uint32_t>(seconds);
  const int32_t desktop = static_cast<int32_t>(
      utc + static_cast<uint32_t>(env->LocalOffset(static_cast<int64_t>(seconds))));
  int32_t hotsync = 0;
  int64_t last_decided = 0;
  UserRecord user;
  std::memset(&user, 0, sizeof(user));
  if (tracked && decisions.LastDecided(db_name, &last_decided)) {
    // The handheld's last-sync time moves on also when nothing was
    // synchronized ("Do nothing"); this is when the direction was last
    // really decided.
    hotsync = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(last_decided) + kSyncGrace));
  } else if (SyncReadUser(&user) == 0 && user.last_sync_pc != 0) {
    hotsync = static_cast<int32_t>(user.last_sync_time + kSyncGrace);
  }
  const int32_t handheld =
      current_db_ != nullptr ? static_cast<int32_t>(current_db_->modification_time)
                             : 0;
  LogAddFormattedEntry(activity::kText, 0, "Hotsync: %s", TimeText(hotsync).c_str());
  LogAddFormattedEntry(activity::kText, 0, "Desktop: %s", TimeText(desktop).c_str());
  LogAddFormattedEntry(activity::kText, 0, "Handheld: %s",
                       TimeText(handheld).c_str());

  int32_t chosen = kModeDoNothing;
  int32_t kind = activity::kText;
  const char* message = "(%s) Nothing to do.";
  if (hotsync < desktop && hotsync < handheld) {
    kind = activity::kWarning;
    if (desktop < handheld) {
      chosen = kModeHandheldNewer;
      message = "(%s) Both databases are changed since last sync. Handheld "
                "seems to be newer.";
    } else if (desktop > handheld) {
      chosen = kModeDesktopNewer;
      message = "(%s) Both databases are changed since last sync. Desktop "
                "seems to be newer.";
    } else {
      chosen = kModeDoNothing;
      message = "(%s) Both databases are changed since last sync. Can not "
                "decide which one is most current.";
    }
  } else if (hotsync < desktop) {
    chosen = kModeDesktopNewer;
    message = "(%s) Desktop was changed since last sync.";
  } else if (hotsync < handheld) {
    chosen = kModeHandheldNewer;
    message = "(%s) Handheld was changed since last sync.";
  }
  SetMode(chosen);
  decided_on_times_ = chosen == kModeDesktopNewer;
  // Names the file whose time decided: the card path for the card file.
  LogAddFormattedEntry(kind, 0, message, paired.c_str());
  // Both sides are as they were decided: that counts as a decision.
  if (chosen == kModeDoNothing && kind == activity::kText) {
    refused_ = KeepDecision();
  }
}

// ---- decisions ---------------------------------------------------------------

int64_t CDudozodSyncDriver::LocalNow() {
  Env* env = Env::Current();
  const int64_t now = env->NowUnix();
  return now + env->LocalOffset(now);
}

bool CDudozodSyncDriver::TracksDecision() const {
  if (current_db_ == nullptr ||
      !CDudozodDecisionFile::IsKeyName(current_db_->name)) {
    return false;
  }
  return installing_ ? installing_card_ : card_db_ != 0;
}

int32_t CDudozodSyncDriver::LoadDecisions(CDudozodDecisionFile* decisions) {
  std::string reason;
  if (decisions->Load(&reason) == rc::kOk) return rc::kOk;
  // Unreadable is not "nothing decided": the times would be compared with
  // the wrong last HotSync.
  LogRefusal(decisions->path(), reason);
  return rc::kOpenFailed;
}

int32_t CDudozodSyncDriver::MarkCopyUnderWay() {
  CDudozodDecisionFile decisions(session_.user_directory);
  int32_t result = LoadDecisions(&decisions);
  if (result != rc::kOk) return result;
  decisions.SetUnfinished(current_db_->name, LocalNow());
  std::string reason;
  result = decisions.Save(&reason);
  if (result != rc::kOk) LogRefusal(decisions.path(), reason);
  return result;
}

int32_t CDudozodSyncDriver::KeepDecision() {
  CDudozodDecisionFile decisions(session_.user_directory);
  int32_t result = LoadDecisions(&decisions);
  if (result != rc::kOk) return result;
  decisions.SetLastDecided(current_db_->name, LocalNow());
  decisions.ClearUnfinished(current_db_->name);
  std::string reason;
  result = decisions.Save(&reason);
  if (result != rc::kOk) LogRefusal(decisions.path(), reason);
  return result;
}

// ---- factories -------------------------------------------------------------

int32_t CDudozodSyncDriver::OpenHandheldDb() {
  CloseHandheldDb();
  if (current_db_ == nullptr) return rc::kNullArgument;
  handheld_ = new (std::nothrow) CHandheldDb(
      log_, static_cast<int32_t>(option_flags_), GetMode(), current_db_->name,
      current_db_->creator_id, current_db_->db_type, current_db_->db_flags,
      current_db_->version, static_cast<int32_t>(current_db_->card_number));
  if (handheld_ == nullptr) return rc::kNoMemory;
  return handheld_->Open();
}

int32_t CDudozodSyncDriver::OpenDesktopDb() {
  CloseDesktopDb();
  if (current_db_ == nullptr) return rc::kNullArgument;
  platform::FileInfo info;
  const std::string paired = PairedPath();
  // A missing file is the manager's to report; what is there must be a
  // plain file before anything opens it.
  if (Env::Current()->GetFileInfo(paired, &info) == 0 && !info.is_regular) {
    LogRefusal(paired, "Not a regular file");
    return rc::kOpenFailed;
  }
  if (LocalIsCardFile()) {
    const std::string name = CardFileName(card_path_);
    const std::string directory = CardDirectory(card_path_);
    desktop_ = new (std::nothrow) CDudozodDesktopDb(
        log_, static_cast<int32_t>(option_flags_), current_db_->name,
        name.c_str(), directory.c_str(), GetMode());
  } else {
    desktop_ = new (std::nothrow) CDudozodDesktopDb(
        log_, static_cast<int32_t>(option_flags_), current_db_->name,
        session_.local_file_name, session_.user_directory, GetMode());
  }
  if (desktop_ == nullptr) return rc::kNoMemory;
  return desktop_->Open();
}

int32_t CDudozodSyncDriver::OpenBothDbs() { return CSyncDriver::OpenBothDbs(); }

int32_t CDudozodSyncDriver::OpenBackupFile() {
  CloseBackupFile();
  if (current_db_ == nullptr) return rc::kNullArgument;
  CDudozodBackupFile* backup = nullptr;
  if (LocalIsCardFile()) {
    const std::string name = CardFileName(card_path_);
    const std::string directory = CardDirectory(card_path_);
    backup = new (std::nothrow) CDudozodBackupFile(
        log_, static_cast<int32_t>(option_flags_), current_db_->name,
        name.c_str(), directory.c_str(), GetMode());
  } else {
    backup = new (std::nothrow) CDudozodBackupFile(
        log_, static_cast<int32_t>(option_flags_), current_db_->name,
        session_.local_file_name, session_.user_directory, GetMode());
  }
  if (backup == nullptr) return rc::kNoMemory;
  backup_ = backup;
  return backup->Open();
}

CDesktopDb* CDudozodSyncDriver::CreateArchiveFile(const char* file_name) {
  const char* db_name = current_db_ != nullptr ? current_db_->name : "";
  CDudozodArchiveFile* archive = new (std::nothrow) CDudozodArchiveFile(
      log_, static_cast<int32_t>(option_flags_), db_name, file_name,
      session_.user_directory);
  return archive;
}

// ---- copies ----------------------------------------------------------------

int32_t CDudozodSyncDriver::CopyHandheldToDesktop() {
  // The card file's previous version is the copy that the card writer
  // makes right before it replaces the file: no copy of its own here.
  int32_t result = CopyHandheldRecords(true);
  if (result == rc::kOk && TracksDecision()) result = KeepDecision();
  return result;
}

int32_t CDudozodSyncDriver::CopyDesktopToHandheld() {
  ResetCategoryMap();
  // Names from the directory scan and the handheld stay inside their
  // directories.
  int32_t result = CheckNames();
  if (result != rc::kOk) return result;
  const std::string paired = PairedPath();
  if (CDudozodDesktopDb::IsCardFilePath(paired)) {
    result = CheckCardFileForCopy(paired);
    if (result != rc::kOk) return result;
  }
  result = OpenDesktopDb();
  if (result == rc::kOk) result = desktop_->Load();
  if (result != rc::kOk) return result;
  CDudozodDesktopDb* desktop = static_cast<CDudozodDesktopDb*>(desktop_);
  (void)desktop->GetDbInfo(&current_db_->db_flags, nullptr, nullptr,
                           &current_db_->version, nullptr, nullptr, nullptr,
                           nullptr);
  // Rewriting the handheld may stop half-way; until the copy completed,
  // the next HotSync makes it again.
  if (TracksDecision()) {
    result = MarkCopyUnderWay();
    if (result != rc::kOk) return result;
  }
  result = OpenHandheldDb();
  if (result == rc::kOk) result = handheld_->Load();
  if (result == rc::kOk) result = OpenBackupFile();
  if (result != rc::kOk) return result;
  result = CopyAppInfoToHandheld();
  if (result == rc::kNoAppInfoBlock) result = rc::kOk;
  if (result != rc::kOk) return result;

  CSyncRecord record;
  int32_t step = desktop_->FirstRecord(&record);
  while (step == rc::kOk) {
    CSyncRecord handheld;
    const uint32_t key = static_cast<uint32_t>(record.GetSyncState());
    // A failing action has reported itself; it ends the loop, not the copy.
    if (ApplyActions(DesktopCopyRule(key), &handheld, &record) != rc::kOk) break;
    step = desktop_->NextRecord(&record);
  }
  result = desktop_->Save();
  if (result == rc::kOk) result = handheld_->Save();
  if (result == rc::kOk && backup_ != nullptr) result = backup_->Save();
  if (result == rc::kOk && TracksDecision()) result = KeepDecision();
  return result;
}

// ---- card file checks ----------------------------------------------------------

int32_t CDudozodSyncDriver::CheckCardFileForCopy(const std::string& path) {
  Env* env = Env::Current();
  platform::File* file = nullptr;
  (void)env->OpenFile(path, platform::FileAccess::kRead,
                      platform::FileDisposition::kOpenExisting, &file);
  // A file that cannot be opened is the desktop manager's to report.
  if (file == nullptr) return rc::kOk;
  constexpr uint32_t kEntry = CCardFile::kEntrySize;
  constexpr uint32_t kBlockEntries = 64;
  std::string reason;
  uint32_t cards = 0;
  uint64_t size = 0;
  int32_t error = file->Size(&size);
  if (error == 0 && size > 0 && size < kEntry) {
    reason = "The card file is shorter than its header entry";
  } else if (error == 0 && size >= kEntry) {
    error = file->Seek(kEntry);
    std::vector<uint8_t> block(size_t{kEntry} * kBlockEntries);
    uint64_t left = (size - kEntry) / kEntry;  // whole card entries
    while (error == 0 && left > 0 && reason.empty()) {
      const uint32_t entries =
          left < kBlockEntries ? static_cast<uint32_t>(left) : kBlockEntries;
      uint32_t filled = 0;
      while (error == 0 && filled < entries * kEntry) {
        uint32_t got = 0;
        error = file->Read(block.data() + filled, entries * kEntry - filled, &got);
        if (got == 0) break;
        filled += got;
      }
      if (error == 0 && filled < entries * kEntry) {
        reason = "The card file ended while it was read";
        break;
      }
      for (uint32_t e = 0; error == 0 && e < entries; ++e) {
        const uint8_t* entry = block.data() + size_t{e} * kEntry;
        const uint8_t longest =
            entry[CCardFile::kFirstShort] > entry[CCardFile::kSecondShort]
                ? entry[CCardFile::kFirstShort]
                : entry[CCardFile::kSecondShort];
        // Neither Dudozod nor the card writer makes a longer short text;
        // random bytes almost always do.
        if (longest > CCardFile::kShortArea) {
          reason = "The card file is no card file: card " +
                   std::to_string(cards + 1) + " has a short text of " +
                   std::to_string(longest) + " bytes";
          break;
        }
        ++cards;
      }
      left -= entries;
    }
  }
  delete file;
  if (error != 0 && reason.empty()) reason = env->ErrorText(error);
  if (reason.empty() && cards == 0 && size > 0 && decided_on_times_) {
    // The times alone never empty a handheld database: the user may still
    // choose to have the desktop overwrite the handheld.
    uint32_t records = 0;
    const int32_t counted = CountHandheldRecords(&records);
    if (counted != rc::kOk) return counted;
    if (records > 0) reason = "The card file holds no cards";
  }
  if (reason.empty()) return rc::kOk;
  LogRefusal(path, reason);
  return rc::kOpenFailed;
}

int32_t CDudozodSyncDriver::CountHandheldRecords(uint32_t* count) {
  *count = 0;
  if (current_db_ == nullptr) return rc::kOk;
  uint8_t handle = 0;
  int32_t result = SyncOpenDatabase(
      current_db_->name, static_cast<int32_t>(current_db_->card_number), &handle,
      kOpenRead);
  if (result == rc::kSyncNotFound) return rc::kOk;
  if (result != rc::kOk) return result;
  uint16_t n = 0;
  result = SyncGetDBRecordCount(handle, &n);
  const int32_t closed = SyncCloseDatabase(handle);
  if (result == rc::kOk) result = closed;
  if (result == rc::kOk) *count = n;
  return result;
}
