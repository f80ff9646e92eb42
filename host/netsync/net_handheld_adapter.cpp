/*
 * Carries out the steps of a HotSync as desktop link protocol requests through desktop_, turning a
 * link failure or a handheld's error into false and a readable sentence. ReadUser keeps the full
 * user information in user_, which WriteUser later builds on. ListDatabases passes its list to
 * link_, the connection that Attach lends to the sync library until Detach. Once the link has
 * failed, Open and End report that failure and AddToLog sends nothing.
 */
#include "host/netsync/net_handheld_adapter.h"

#include <cstring>

#include "host/handheld/file_io.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/palm_database.h"
#include "host/handheld/pdb_codec.h"
#include "host/link/dlp_protocol.h"
#include "host/link/link_status.h"
#include "host/sync/sync_host.h"

namespace netsync {

namespace {

// The handheld's HotSync log holds a few kilobytes.
constexpr size_t kLogLimit = 2000;

// The context is the observer registered by Attach, which installs this function only when there
// is one, so it is not null here. A null or empty database name means that only the record counts
// have moved.
void VV_CDECL Observe(void* context, const char* database,
                      uint32_t records_done, uint32_t record_count) {
  hotsync::CSyncObserver* observer = static_cast<hotsync::CSyncObserver*>(context);
  if (database != nullptr && database[0] != '\0') observer->OnDatabase(database);
  observer->OnRecords(records_done, record_count);
}

// Link failures and the handheld's own errors share one integer. The latter are offset by
// kDlpErrorBase, so kDlpErrorBase + 5 reads as "the handheld answered error 5". Callers pass
// nonzero results only.
std::string ResultText(int32_t rc) {
  if (dlp::IsLinkFailure(rc)) return dlp::LinkStatusText(rc);
  return "the handheld answered error " + std::to_string(rc - dlp::kDlpErrorBase);
}

}  // namespace

// Detaches so that the sync library does not keep using link_ after it is destroyed; a failure has
// nobody left to hear it.
CNetHandheldAdapter::~CNetHandheldAdapter() {
  std::string ignored;
  (void)Detach(&ignored);
}

bool CNetHandheldAdapter::Failed(const std::string& what, int32_t rc,
                                 std::string* error) {
  *error = what + ": " + ResultText(rc);
  // The constant false lets a caller report and leave in one return statement.
  return false;
}

// The top byte is the major version and the next two half-bytes are the minor and the fix number,
// the last left out when zero. 0x03523000 gives "Palm OS 3.5.2" and 0x04103000 gives "Palm OS
// 4.1"; the low 16 bits are ignored.
std::string CNetHandheldAdapter::OsVersionText(uint32_t rom_version) {
  return "Palm OS " + std::to_string(rom_version >> 24 & 0xFF) + "." +
         std::to_string(rom_version >> 20 & 0x0F) +
         ((rom_version >> 16 & 0x0F) != 0
              ? "." + std::to_string(rom_version >> 16 & 0x0F)
              : std::string());
}

RemoteDbInfo CNetHandheldAdapter::Describe(const dlp::DlpDbInfo& info) {
  RemoteDbInfo remote;
  std::memset(&remote, 0, sizeof(remote));
  remote.db_flags = info.attributes;
  remote.db_type = info.type;
  // Copies at most one byte less than the field holds, so the zero left by memset always ends the
  // name; a longer name is cut.
  std::strncpy(remote.name, info.name.c_str(), sizeof(remote.name) - 1);
  remote.creator_id = info.creator;
  remote.version = info.version;
  remote.modification_number = info.modification_number;
  remote.index = info.index;
  remote.creation_time = info.created;
  remote.modification_time = info.modified;
  remote.backup_time = info.backed_up;
  return remote;
}

// Sends nothing: the connection already exists, and only a failure it has met so far is reported.
bool CNetHandheldAdapter::Open(std::string* error) {
  if (desktop_->failure() != 0) {
    return Failed("the handheld's connection", desktop_->failure(), error);
  }
  return true;
}

bool CNetHandheldAdapter::ReadUser(hotsync::HandheldUser* user,
                                   std::string* error) {
  const int32_t rc = desktop_->ReadUserInfo(&user_);
  if (rc != 0) return Failed("the handheld's user cannot be read", rc, error);
  user->user_name = user_.user_name;
  user->user_id = user_.user_id;
  user->last_sync_time = user_.last_sync;
  user->last_sync_pc = user_.last_sync_pc;
  return true;
}

bool CNetHandheldAdapter::WriteUser(const hotsync::HandheldUser& user,
                                    std::string* error) {
  // Starting from what ReadUser kept preserves the fields that HandheldUser does not carry.
  dlp::DlpUserInfo written = user_;
  written.user_name = user.user_name;
  written.user_id = user.user_id;
  written.last_sync_pc = user.last_sync_pc;
  written.last_sync = user.last_sync_time;
  // The flags name the four fields set above as the ones to change.
  const int32_t rc = desktop_->WriteUserInfo(
      written, dlp::kUserModifyId | dlp::kUserModifyPc |
                   dlp::kUserModifyDate | dlp::kUserModifyName);
  if (rc != 0) {
    return Failed("the last HotSync cannot be recorded on the handheld", rc,
                  error);
  }
  // Updated only after the handheld accepted the change, so a failed write leaves user_ as it was.
  user_ = written;
  return true;
}

bool CNetHandheldAdapter::ListDatabases(std::vector<RemoteDbInfo>* databases,
                                        std::vector<std::string>* unreadable,
                                        std::string* error) {
  databases->clear();
  // Stays empty on return: the listing succeeds or fails as a whole, and no single database is
  // reported as unreadable.
  unreadable->clear();
  std::vector<dlp::DlpDbInfo> list;
  const int32_t rc = desktop_->ReadDatabases(&list);
  if (rc != 0) return Failed("the handheld's databases cannot be listed", rc, error);
  // The link gets the full protocol entries from this same listing, before they are reduced to
  // RemoteDbInfo for the caller.
  link_.Know(list);
  for (const dlp::DlpDbInfo& info : list) databases->push_back(Describe(info));
  return true;
}

bool CNetHandheldAdapter::InstallFile(const std::string& path,
                                      std::string* error) {
  if (!hh::HasDatabaseExtension(path)) {
    *error = "not a .pdb or .prc file";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (hh::ReadWholeFile(env_, path, &bytes, error) != hh::kOk) return false;
  hh::CPalmDatabase db;
  // The file is read and decoded in full before the first request, so an unreadable or malformed
  // one leaves the handheld's existing database alone.
  if (hh::CPdbCodec::Decode(bytes.data(), bytes.size(), &db, error) !=
      hh::kOk) {
    return false;
  }
  // Over any database of the same name, as a folder install does.
  int32_t rc = desktop_->DeleteDB(0, db.name);
  // Not found is the normal answer for a first install; any other error stops before anything is
  // created.
  if (rc != 0 && rc != dlp::kDlpErrorBase + dlp::kErrNotFound) {
    return Failed("the old database cannot be replaced", rc, error);
  }
  uint8_t handle = 0;
  rc = desktop_->CreateDB(db.creator, db.type, 0, db.attributes, db.version,
                          db.name, &handle);
  if (rc != 0) return Failed("the database cannot be created", rc, error);
  // From here rc holds the first failure, and each later write runs only while it is still 0.
  if (db.has_app_info) rc = desktop_->WriteBlock(false, handle, db.app_info);
  if (rc == 0 && db.has_sort_info) {
    rc = desktop_->WriteBlock(true, handle, db.sort_info);
  }
  for (const hh::PalmRecord& record : db.records) {
    if (rc != 0) break;
    dlp::DlpRecord r;
    r.id = record.id;
    r.attributes = record.attributes;
    r.category = record.category;
    r.data = record.data;
    // Receives the ID the handheld reports for the record; nothing here needs it.
    uint32_t id = 0;
    rc = desktop_->WriteRecord(handle, r, &id);
  }
  for (const hh::PalmResource& resource : db.resources) {
    if (rc != 0) break;
    dlp::DlpRecord r;
    r.type = resource.type;
    r.resource_id = resource.id;
    r.data = resource.data;
    rc = desktop_->WriteResource(handle, r);
  }
  // Closes even after a failed write, so the handle does not stay open. The write's error is the
  // one reported, and the close result counts only when all writes succeeded.
  const int32_t closed = desktop_->CloseDB(handle);
  if (rc == 0) rc = closed;
  if (rc != 0) return Failed("the database cannot be written", rc, error);
  return true;
}

bool CNetHandheldAdapter::Attach(hotsync::CSyncObserver* observer,
                                 std::string* error) {
  const int32_t rc = SyncHostAttachLink(&link_);
  if (rc != 0) {
    *error = "the sync library cannot attach the handheld's connection (" +
             std::to_string(rc) + ")";
    return false;
  }
  SyncHostSetObserver(observer != nullptr ? &Observe : nullptr, observer);
  // Set only on success, so after a failed attach Detach has nothing to undo.
  attached_ = true;
  return true;
}

bool CNetHandheldAdapter::Detach(std::string* error) {
  if (!attached_) return true;
  // Cleared before the outcome is known, so a second call, such as the destructor's, returns true
  // without detaching again.
  attached_ = false;
  SyncHostSetObserver(nullptr, nullptr);
  const int32_t rc = SyncHostDetach();
  if (rc != 0) {
    *error = "the handheld's open databases could not all be closed (" +
             std::to_string(rc) + ")";
    return false;
  }
  return true;
}

bool CNetHandheldAdapter::BeginConduit(std::string* error) {
  const int32_t rc = desktop_->OpenConduit();
  // A cancel by the user gets its own sentence in place of an error number.
  if (rc == dlp::kDlpErrorBase + dlp::kErrCancelSync) {
    *error = "the HotSync was cancelled on the handheld";
    return false;
  }
  if (rc != 0) return Failed("the handheld refused the conduit", rc, error);
  return true;
}

void CNetHandheldAdapter::AddToLog(const std::string& text) {
  // Limits the text to 2000 bytes and then drops a line cut in half. If the last newline within
  // the limit is at offset 1980, 1981 bytes are sent; with no newline all 2000 are.
  std::string part = text.substr(0, kLogLimit);
  if (part.size() < text.size()) {
    const size_t cut = part.find_last_of('\n');
    if (cut != std::string::npos) part.resize(cut + 1);
  }
  // The log is optional to the HotSync: a refused entry is ignored, and a failed link is not used
  // again.
  if (desktop_->failure() == 0) (void)desktop_->AddSyncLogEntry(part);
}

bool CNetHandheldAdapter::End(bool failed, std::string* error) {
  if (desktop_->failure() != 0) {
    return Failed("the HotSync ended early", desktop_->failure(), error);
  }
  // The argument changes only the termination code, 0 being a normal end. The return value tells
  // whether the handheld accepted the request, so ending a failed HotSync can still return true.
  const int32_t rc = desktop_->EndOfSync(failed ? 3 : 0);
  if (rc != 0) return Failed("the HotSync could not be ended", rc, error);
  return true;
}

}  // namespace netsync
