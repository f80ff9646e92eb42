/*
 * Drives one HotSync from reading the handheld's user to the exit code. Run first gathers what it
 * needs and refuses early, then marks the HotSync as under way, runs the registered conduits one
 * after another, installs queued files and writes the report. For each conduit, RunConduit picks a
 * sync mode, has BuildSession filter the handheld's databases into a session, and passes that
 * session to the conduit library. Failures go through Error to both the error stream and the
 * shared log; the boolean results decide whether this HotSync counts as the last one.
 */
#include "host/hotsync/hotsync_operation.h"

#include <algorithm>
#include <cstring>

#include "host/hotsync/conduit_library.h"
#include "host/hotsync/log_report.h"
#include "host/hotsync/result_text.h"
#include "platform/interrupt_catcher.h"
#include "support/hotsync_log.h"

namespace hotsync {

namespace {
// The database attribute of a resource database (.prc).
constexpr uint32_t kResourceDbFlag = 0x0001;
}  // namespace

// Takes the bytes from the highest down, so 0x6D656D6F gives "memo". A byte outside printable
// ASCII becomes '?': 0x6D656D00 gives "mem?". The result is four characters long whatever the ID.
std::string CHotSyncOperation::CreatorText(uint32_t creator_id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((creator_id >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// Fills the session with raw pointers into remote and list, so the caller must keep both alive and
// unchanged until the conduit has returned. Returns false only when the user directory does not
// fit.
bool CHotSyncOperation::BuildSession(
    const std::string& user_directory, int32_t mode,
    const ConduitEntry& conduit, int32_t keep_side,
    const std::vector<RemoteDbInfo>& databases,
    std::vector<RemoteDbInfo>* remote, std::vector<RemoteDbInfo*>* list,
    SyncSession* session) {
  std::memset(session, 0, sizeof(*session));
  // Equal length is refused too, because one byte must remain for the terminator. The copy below
  // adds none and relies on the zero left by memset.
  if (user_directory.size() >= sizeof(session->user_directory)) return false;
  session->sync_mode = mode;
  std::memcpy(session->user_directory, user_directory.data(),
              user_directory.size());
  remote->clear();
  for (const RemoteDbInfo& db : databases) {
    // As a HotSync Manager: the conduit's creator, one of its types, and
    // no resource database (an application is no data).
    if (db.creator_id != conduit.creator_id ||
        (db.db_flags & kResourceDbFlag) != 0) {
      continue;
    }
    const uint32_t type = db.db_type;  // a copy: the record is packed
    // A conduit that registers no types gets the databases of its creator whatever their type.
    if (!conduit.type_ids.empty() &&
        std::find(conduit.type_ids.begin(), conduit.type_ids.end(), type) ==
            conduit.type_ids.end()) {
      continue;
    }
    remote->push_back(db);
  }
  // The session holds a signed 16-bit count.
  if (remote->size() > 0x7FFF) remote->resize(0x7FFF);
  // Pointers are taken only now that remote has its final size; an earlier push_back could have
  // moved the records and left them dangling.
  list->clear();
  for (RemoteDbInfo& db : *remote) {
    // The names are handed on as C strings, so a name that fills its whole field is cut by one
    // character to end it.
    db.name[sizeof(db.name) - 1] = '\0';
    list->push_back(&db);
  }
  // The name array takes the first 32 only, while list and count cover the rest: with 40
  // databases, 32 names are set and remote_count is 40.
  for (size_t i = 0; i < remote->size() && i < 32; ++i) {
    session->remote_names[i] = (*remote)[i].name;
  }
  session->remote_list = list->empty() ? nullptr : list->data();
  session->remote_count = static_cast<int16_t>(remote->size());
  session->creator_id = conduit.creator_id;
  session->database_type = conduit.database_type;
  session->category_keep_side = keep_side;
  return true;
}

// Only reports. It changes no result, so callers set their own flag or return false besides
// calling it.
void CHotSyncOperation::Error(const std::string& text) {
  *err_ << "hotsync: " << text << '\n' << std::flush;
  log_->Add(activity::kWarning, text);
}

// Strips the line end that ctime-style text carries, so the time can stand inside a log line. If
// the conversion fails the text is empty and the log line simply has no time.
std::string CHotSyncOperation::NowText() {
  std::string text;
  if (!env_->CTimeText(env_->NowUnix(), &text)) return std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

int CHotSyncOperation::Run(int32_t override_mode) {
  std::string error;
  if (!handheld_->Open(&error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }
  HandheldUser user;
  if (!handheld_->ReadUser(&user, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }
  if (user.user_name.empty()) {
    *err_ << "hotsync: the handheld has no user name; give it one with "
             "\"hotsync handheld init\" before its first HotSync\n";
    return kExitRefused;
  }
  std::string user_directory;
  if (!home_->FindUser(user.user_name, &user_directory)) {
    *err_ << "hotsync: the handheld's user \"" << user.user_name
          << "\" is not a HotSync user of this desktop; add the user with "
             "\"hotsync users add\"\n";
    return kExitRefused;
  }
  // Locked before the under-way mark and the install queue are touched, so a refusal here leaves
  // both as they were.
  if (!home_->LockUser(user.user_name, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }
  std::vector<RemoteDbInfo> databases;
  std::vector<std::string> unreadable;
  if (!handheld_->ListDatabases(&databases, &unreadable, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }
  std::vector<ConduitEntry> conduits;
  if (!home_->ListConduits(&conduits, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }
  uint32_t desktop_id = 0;
  if (!home_->DesktopId(&desktop_id, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }
  // Set before any conduit runs and taken away only once all succeeded:
  // a HotSync that dies in between, however, leaves it for the next one.
  bool unfinished = false;
  std::string unfinished_since;
  if (!home_->MarkHotSyncUnderWay(user.user_name, &unfinished,
                                  &unfinished_since, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitRefused;
  }

  // Refusals above went straight to the error stream; from here on, problems are logged and the
  // run goes on to its report.
  log_->Clear();
  log_->Add(activity::kText, "HotSync started " + NowText());
  if (unfinished) {
    log_->Add(activity::kText,
              "The last HotSync" +
                  (unfinished_since.empty() ? std::string()
                                            : " (" + unfinished_since + ")") +
                  " did not complete: slow sync in place of fast sync");
  }
  // An unreadable file is a warning that leaves conduits_ok alone, so the HotSync can still count
  // as complete.
  for (const std::string& file : unreadable) {
    Error("Handheld file " + file + "; left alone");
  }
  bool conduits_ok = true;
  if (conduits.empty()) {
    // Nothing is synchronized: not a HotSync to report as done, nor to
    // count as the last one.
    Error("No conduit is registered: no data was synchronized (install one "
          "with setupkit)");
    conduits_ok = false;
  }
  CSyncModeChoice choice(user.last_sync_pc, desktop_id, unfinished);
  if (!handheld_->Attach(progress_, &error)) {
    Error(error);
    conduits_ok = false;
  } else {
    for (const ConduitEntry& conduit : conduits) {
      // Leaving the loop does not clear conduits_ok, which is why the interrupt is tested
      // separately before the last sync is recorded.
      if (platform::InterruptCatcher::Caught() != 0) break;
      if (!RunConduit(conduit, user.user_name, user_directory, choice,
                      override_mode, databases)) {
        conduits_ok = false;
      }
    }
    // Reached after an interrupt as well. A failed detach counts like a failed conduit, so the
    // under-way mark stays.
    if (!handheld_->Detach(&error)) {
      Error(error);
      conduits_ok = false;
    }
  }
  // Queued files are installed whether or not the conduits succeeded, but
  // not once the HotSync is being interrupted.
  bool ok = conduits_ok;
  if (platform::InterruptCatcher::Caught() == 0) {
    // InstallQueue stands first so that && cannot skip it when a conduit has failed.
    ok = InstallQueue(user.user_name) && ok;
  }
  // An interrupted HotSync is no last one: the next is slow.
  const int32_t interrupted = platform::InterruptCatcher::Caught();

  // Only a HotSync whose conduits all succeeded counts as the last one, so
  // that a failed HotSync is followed by a slow one. A refused queued file
  // has nothing to do with the conduits' data.
  if (conduits_ok && interrupted == 0) {
    int64_t now = env_->NowUnix();
    // Stored as local time: a clock of 1000 with an offset of 3600 is written as 4600.
    user.last_sync_time =
        static_cast<uint32_t>(now + env_->LocalOffset(now));
    user.last_sync_pc = desktop_id;
    // The mark is cleared only after the user record is written. If the write fails, the mark
    // remains and the next HotSync is told of an unfinished one.
    if (!handheld_->WriteUser(user, &error)) {
      Error(error);
      ok = false;
    } else if (!home_->ClearHotSyncUnderWay(user.user_name, &error)) {
      Error(error);
      ok = false;
    }
  }
  log_->Add(activity::kText, interrupted != 0 ? "HotSync interrupted"
                             : ok             ? "HotSync completed"
                                              : "HotSync completed with errors");
  std::string report = CLogReport::Render(log_->Entries());
  *out_ << report << std::flush;
  // The report is already rendered, so this failure can reach only the error stream and the exit
  // code.
  if (!home_->AppendLog(user.user_name, report)) {
    *err_ << "hotsync: could not append to the HotSync.log of "
          << user.user_name << '\n';
    ok = false;
  }
  if (interrupted != 0) return kExitInterruptedBase + interrupted;
  return ok ? kExitOk : kExitFailed;
}

bool CHotSyncOperation::RunConduit(const ConduitEntry& conduit,
                                   const std::string& user_name,
                                   const std::string& user_directory,
                                   const CSyncModeChoice& choice,
                                   int32_t override_mode,
                                   const std::vector<RemoteDbInfo>& databases) {
  std::string label = conduit.title.empty() ? CreatorText(conduit.creator_id)
                                            : conduit.title;
  CConduitLibrary library(env_);
  std::string error;
  if (conduit.library_path.empty()) {
    Error(label + ": no conduit library is registered for creator ID " +
          CreatorText(conduit.creator_id));
    return false;
  }
  if (!library.Load(conduit.library_path, &error)) {
    Error(label + ": " + error);
    return false;
  }
  // Tells whether the choice used up the user's action for the next HotSync; that action is reset
  // only after the conduit succeeds, so a failed run keeps it.
  bool next_used = false;
  int32_t mode = choice.Choose(home_->ReadAction(user_name, conduit.creator_id),
                               override_mode, &next_used);
  std::vector<RemoteDbInfo> remote;
  std::vector<RemoteDbInfo*> list;
  SyncSession session;
  if (!BuildSession(user_directory, mode, conduit,
                    home_->KeepSide(user_name, conduit.creator_id), databases,
                    &remote, &list, &session)) {
    Error(label + ": the user directory " + user_directory +
          " is too long for a HotSync session");
    return false;
  }
  std::string name = library.Name(label);
  if (!handheld_->BeginConduit(&error)) {
    Error(name + ": " + error);
    return false;
  }
  log_->MarkConduitStart(name);
  if (progress_ != nullptr) progress_->BeginConduit(name);
  if (report_ != nullptr) {
    report_->ConduitStarts(name, CreatorText(conduit.creator_id), mode);
  }
  int32_t rc = library.Open(&session);
  // Both end calls come before the result is judged, so they match their start calls on failure
  // too.
  if (report_ != nullptr) report_->ConduitEnds(rc);
  if (progress_ != nullptr) progress_->EndConduit();
  if (rc != 0) {
    Error(name + " (" + CreatorText(conduit.creator_id) +
          ") failed with result " + CResultText::WithMeaning(rc));
    return false;
  }
  if (next_used && !home_->ClearNextAction(user_name, conduit.creator_id)) {
    Error(name + ": could not reset the next HotSync action");
    return false;
  }
  return true;
}

namespace {

// Cuts at the last separator of either kind: "a\b/c.prc" gives "c.prc". A path without one is
// returned whole.
std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// One refused file does not stop the others; it makes the result false and stays queued. An
// interrupt alone does not make the result false.
bool CHotSyncOperation::InstallQueue(const std::string& user_name) {
  std::vector<std::string> files;
  if (!home_->ListQueue(user_name, &files)) {
    Error("could not read the install queue of " + user_name);
    return false;
  }
  bool ok = true;
  for (const std::string& file : files) {
    if (platform::InterruptCatcher::Caught() != 0) break;  // the rest waits
    std::string error;
    if (!handheld_->InstallFile(file, &error)) {
      Error("Install " + FileNameOf(file) + " refused: " + error);
      ok = false;
      continue;
    }
    log_->Add(activity::kText, "Installed " + FileNameOf(file));
    // Removed only after the handheld has accepted the file, so a stop in between leaves it queued
    // rather than lost.
    if (!home_->RemoveFromQueue(user_name, file)) {
      Error("could not remove " + FileNameOf(file) + " from the install queue");
      ok = false;
    }
  }
  return ok;
}

}  // namespace hotsync
