#include "sync/sync_driver.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "handheld/handheld_db.h"
#include "platform/module.h"
#include "platform/text.h"
#include "records/category_table.h"
#include "records/p_category.h"
#include "records/sync_record.h"
#include "store/archive_file.h"
#include "store/backup_file.h"
#include "store/desktop_db.h"
#include "support/hotsync_log.h"
#include "support/result_codes.h"
#include "support/sync_log.h"
#include "sync/file_name_check.h"
#include "sync/sync_rules.h"

namespace {

constexpr uint32_t kAppInfoBufferSize = 65520;
constexpr uint32_t kProductIdSize = 255;
constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr int32_t kHandheldSide = 1;
constexpr int32_t kDesktopSide = 0;
constexpr uint32_t kCategoryAreaSize = 276;
constexpr uint32_t kProductBlockSize = kCategoryAreaSize + 16;

// Sync modes are compared unsigned, so that a negative mode counts as one
// above 7 instead of slipping through every dispatch.
bool ModeInRange(int32_t mode) {
  return static_cast<uint32_t>(mode) <= static_cast<uint32_t>(kModeHighest);
}

// The archive file of a name: the name without its last extension, as the
// archive's .ARC replaces it.
void ArchiveStem(const char* name, char* stem, size_t capacity) {
  size_t n = platform::FitBytes(name, capacity - 1);
  std::memcpy(stem, name, n);
  stem[n] = '\0';
  long dot = platform::FindLastChar(stem, '.');
  if (dot >= 0) stem[dot] = '\0';
}

// The handheld's answer for a database that has no application-information
// block: none at all (the library's "not found"), or one of no bytes (as
// palm-pdb writes it); either way a database without categories.
bool NoHandheldBlock(int32_t result) {
  return result == rc::kSyncNotFound || result == rc::kNoAppInfoData;
}

// True when a desktop block is only the empty form a desktop file keeps for
// a database without one: nothing, or zeros in the shape of a bare category
// area or of the product's block (category area and settings; the card
// file's default). Such a block is not written to a handheld database, which
// then keeps none; any other block came from a handheld and goes back.
bool BlockHoldsNothing(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) return true;
  if (length != kCategoryAreaSize && length != kProductBlockSize) return false;
  for (uint32_t i = 0; i < length; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

}  // namespace

CSyncDriver::CSyncDriver(const SyncSession* session, uint32_t option_flags)
    : option_flags_(option_flags) {
  std::memset(&session_, 0, sizeof(session_));
  if (session != nullptr) std::memcpy(&session_, session, kSyncSessionCopySize);
  db_count_ = session_.remote_count;
  std::memset(&system_info_, 0, sizeof(system_info_));
  for (int32_t& entry : category_map_) entry = -1;
  char name[256] = {0};
  platform::LoadResourceString(platform::ThisModule(), msg::kConduitName, name,
                               sizeof(name));
  // The base version on purpose: a derived driver is not yet constructed.
  log_ = CSyncDriver::CreateLog(name);
}

CSyncDriver::~CSyncDriver() {
  delete handheld_;
  handheld_ = nullptr;
  delete desktop_;
  desktop_ = nullptr;
  delete backup_;
  backup_ = nullptr;
  // Archives still held here belong to a turn that did not finish; what
  // they took in is not written.
  DiscardArchiveFiles();
  delete[] product_id_;
  product_id_ = nullptr;
  system_info_.product_id = nullptr;
  system_info_.product_id_capacity = 0;
  delete own_db_;
  own_db_ = nullptr;
  current_db_ = nullptr;
  if (conduit_handle_ != 0) (void)CSyncDriver::Finish(0);  // nobody to tell
  delete log_;
}

// ---- the HotSync operation ---------------------------------------------

int32_t CSyncDriver::Run() {
  if (!ModeInRange(GetMode())) return rc::kBadModeAtStart;
  if (GetMode() == kModeDoNothing) return rc::kOk;
  int32_t result = ReadSystemInfo();
  if (result != rc::kOk) return result;
  result = RegisterConduit();
  if (result != rc::kOk) return result;

  // One database's failure does not keep the others from their turn: the
  // first failure is the result, and only a lost connection ends the walk.
  for (int32_t i = 0; i < db_count_; ++i) {
    if (SelectRemoteDb(i) != rc::kOk) break;
    if (SkipUnusableDb()) continue;
    int32_t turn = DispatchMode();
    CloseHandheldDb();
    CloseDesktopDb();
    CloseBackupFile();
    (void)CloseArchiveFiles();  // always 0
    if (turn != rc::kOk && result == rc::kOk) result = turn;
    if (LinkLost(turn)) break;
  }

  int32_t finished = Finish(result != rc::kOk ? 1 : 0);
  return result != rc::kOk ? result : finished;
}

int32_t CSyncDriver::ReadSystemInfo() {
  if (product_id_ == nullptr) {
    product_id_ = new (std::nothrow) uint8_t[kProductIdSize];
    if (product_id_ == nullptr) return rc::kNoMemory;
  }
  std::memset(product_id_, 0, kProductIdSize);
  system_info_.product_id = product_id_;
  system_info_.product_id_capacity = static_cast<uint8_t>(kProductIdSize);
  return SyncReadSystemInfo(&system_info_);
}

int32_t CSyncDriver::DispatchCopy() {
  switch (GetMode()) {
    case kModeHandheldOverwrites:
    case kModeHandheldNewer:
      return CopyHandheldToDesktop();
    case kModeDesktopOverwrites:
    case kModeDesktopNewer:
    case kModeDesktopOverwrites7:
      return CopyDesktopToHandheld();
    default:
      return rc::kOk;
  }
}

int32_t CSyncDriver::DispatchMode() {
  int32_t mode = GetMode();
  if (!ModeInRange(mode)) return rc::kBadModeAtOpen;
  if (mode == kModeFast || mode == kModeSlow) {
    int32_t result = mode == kModeFast ? FastSync() : SlowSync();
    // The database's turn continues as a copy in the mode just chosen.
    if (result == rc::kModeChanged) result = DispatchCopy();
    return result;
  }
  return DispatchCopy();
}

int32_t CSyncDriver::SelectRemoteDb(int32_t index) {
  if (index < 0) return rc::kIndexOutOfRange;
  if (session_.remote_list != nullptr) {
    RemoteDbInfo* info = session_.remote_list[index];
    if (info == nullptr) return rc::kNullArgument;
    current_db_ = info;
    return rc::kOk;
  }
  delete own_db_;
  own_db_ = nullptr;
  current_db_ = nullptr;
  // The session has room for 32 names only.
  if (index >= kMaxRemoteNames) return rc::kIndexOutOfRange;
  const char* name = session_.remote_names[index];
  if (name == nullptr) return rc::kNullArgument;
  own_db_ = new (std::nothrow) RemoteDbInfo;
  if (own_db_ == nullptr) return rc::kNoMemory;
  std::memset(own_db_, 0, sizeof(*own_db_));
  own_db_->creator_id = session_.creator_id;
  own_db_->db_type = session_.database_type;
  size_t n = platform::FitBytes(name, sizeof(own_db_->name) - 1);
  std::memcpy(own_db_->name, name, n);
  own_db_->name[n] = '\0';
  current_db_ = own_db_;
  return rc::kOk;
}

int32_t CSyncDriver::RegisterConduit() {
  uint32_t handle = 0;
  int32_t result = SyncRegister(&handle);
  if (result != rc::kOk) return result;
  conduit_handle_ = handle;
  (void)log_->ReportSyncStart();  // reports never fail their caller
  return result;
}

int32_t CSyncDriver::Finish(int32_t failed) {
  if (conduit_handle_ == 0) return rc::kOk;
  (void)log_->ReportSyncEnd(failed);
  int32_t result = SyncUnregister(conduit_handle_);
  conduit_handle_ = 0;
  return result;
}

CSyncLog* CSyncDriver::CreateLog(const char* conduit_name) {
  return new (std::nothrow) CSyncLog(platform::ThisModule(), conduit_name);
}

int32_t CSyncDriver::Reserved() { return rc::kOk; }

// ---- managers ----------------------------------------------------------

void CSyncDriver::ResetCategoryMap() {
  category_map_in_use_ = 0;
  for (int32_t& entry : category_map_) entry = -1;
}

bool CSyncDriver::SkipUnusableDb() {
  if (current_db_ == nullptr) return false;
  if ((current_db_->db_flags & kDbFlagResource) != 0) {
    // An application's own database (a .prc): resources, no records.
    (void)LogAddFormattedEntry(activity::kText, 0,
                               "(%s) Skipped: a resource database is not "
                               "synchronized.",
                               current_db_->name);  // a log failure changes nothing
    return true;
  }
  // A name the handheld allows but no desktop file can carry: the refusal
  // is logged as a failed open, and the HotSync goes on without it.
  return file_name_check::CheckDbName(session_.user_directory,
                                      current_db_->name) != rc::kOk;
}

int32_t CSyncDriver::CheckNames() {
  if (current_db_ == nullptr) return rc::kNullArgument;
  int32_t result =
      file_name_check::CheckDbName(session_.user_directory, current_db_->name);
  if (result == rc::kOk) {
    result = file_name_check::CheckName(session_.user_directory,
                                        session_.local_file_name);
  }
  return result;
}

int32_t CSyncDriver::OpenBothDbs() {
  ResetCategoryMap();
  // A name that is no plain file name is refused before either side opens.
  int32_t result = CheckNames();
  if (result != rc::kOk) return result;
  int32_t mode = GetMode();
  result = OpenHandheldDb();
  if (result == rc::kHandheldMissing && (mode == kModeFast || mode == kModeSlow)) {
    SetMode(kModeDesktopOverwrites);
    return rc::kModeChanged;
  }
  if (result != rc::kOk) return result;
  result = OpenDesktopDb();
  if (result == rc::kDesktopMissing && (mode == kModeFast || mode == kModeSlow)) {
    SetMode(kModeHandheldOverwrites);
    return rc::kModeChanged;
  }
  if (result != rc::kOk) return result;
  return OpenBackupFile();
}

int32_t CSyncDriver::OpenHandheldDb() {
  CloseHandheldDb();
  if (current_db_ == nullptr) return rc::kNullArgument;
  handheld_ = new (std::nothrow) CHandheldDb(
      log_, static_cast<int32_t>(option_flags_), GetMode(), current_db_->name,
      current_db_->creator_id, current_db_->db_type, current_db_->db_flags, 0,
      static_cast<int32_t>(current_db_->card_number));
  if (handheld_ == nullptr) return rc::kNoMemory;
  return handheld_->Open();
}

int32_t CSyncDriver::OpenDesktopDb() {
  CloseDesktopDb();
  if (current_db_ == nullptr) return rc::kNullArgument;
  desktop_ = new (std::nothrow)
      CDesktopDb(log_, static_cast<int32_t>(option_flags_), current_db_->name,
                 session_.local_file_name, session_.user_directory, GetMode());
  if (desktop_ == nullptr) return rc::kNoMemory;
  return desktop_->Open();
}

int32_t CSyncDriver::OpenBackupFile() {
  CloseBackupFile();
  if (current_db_ == nullptr) return rc::kNullArgument;
  backup_ = new (std::nothrow)
      CBackupFile(log_, static_cast<int32_t>(option_flags_), current_db_->name,
                  session_.local_file_name, session_.user_directory, GetMode());
  if (backup_ == nullptr) return rc::kNoMemory;
  return backup_->Open();
}

CDesktopDb* CSyncDriver::CreateArchiveFile(const char* file_name) {
  const char* db_name = current_db_ != nullptr ? current_db_->name : "";
  return new (std::nothrow)
      CArchiveFile(log_, static_cast<int32_t>(option_flags_), db_name, file_name,
                   session_.user_directory);
}

void CSyncDriver::CloseHandheldDb() {
  delete handheld_;
  handheld_ = nullptr;
}

void CSyncDriver::CloseDesktopDb() {
  delete desktop_;
  desktop_ = nullptr;
}

void CSyncDriver::CloseBackupFile() {
  delete backup_;
  backup_ = nullptr;
}

int32_t CSyncDriver::SaveArchiveFiles() {
  for (int i = 0; i < kArchiveSlots; ++i) {
    // A shared archive sits in several slots; its second save finds
    // nothing new to write.
    if (archives_[i] == nullptr) continue;
    int32_t result = archives_[i]->Save();
    if (result != rc::kOk) return result;
  }
  return rc::kOk;
}

int32_t CSyncDriver::SaveAll() {
  // The archives first: a record leaves both sides only once its archive
  // is written.
  int32_t result = SaveArchiveFiles();
  if (result != rc::kOk) return result;
  result = handheld_->Save();
  if (result != rc::kOk) return result;
  result = desktop_->Save();
  if (result != rc::kOk) return result;
  // A backup manager is held whether or not a previous backup existed.
  if (backup_ != nullptr) return backup_->Save();
  return rc::kOk;
}

// ---- record synchronization ----------------------------------------------

int32_t CSyncDriver::FastSync() { return SyncRecords(false); }

int32_t CSyncDriver::SlowSync() { return SyncRecords(true); }

int32_t CSyncDriver::SyncRecords(bool slow) {
  int32_t result = OpenBothDbs();
  if (result != rc::kOk) return result;
  result = SyncAppInfo();
  if (result != rc::kOk) return result;
  result = handheld_->Load();
  if (result == rc::kOk) result = desktop_->Load();
  if (result != rc::kOk) return result;

  int32_t pass = rc::kOk;
  CSyncRecord record;
  int32_t step = slow ? handheld_->FirstRecord(&record)
                      : handheld_->FirstModified(&record);
  while (step == rc::kOk) {
    pass = ProcessHandheldRecord(&record);
    if (pass != rc::kOk) break;
    step = handheld_->NextRecord(&record);
  }
  if (pass == rc::kOk) {
    step = slow ? desktop_->FirstMarked(&record) : desktop_->FirstModified(&record);
    while (step == rc::kOk) {
      pass = ProcessDesktopRecord(&record);
      if (pass != rc::kOk) break;
      step = desktop_->NextRecord(&record);
    }
  }
  if (pass != rc::kOk) return pass;

  // Archived records are written before the handheld is purged of them.
  result = SaveArchiveFiles();
  if (result != rc::kOk) return result;
  result = ReconcileRecordSets();
  if (result != rc::kOk) return result;
  return SaveAll();
}

int32_t CSyncDriver::ProcessHandheldRecord(CSyncRecord* handheld) {
  // Read into the driver's own records, so that their buffers serve every
  // record of the pass.
  CSyncRecord& desktop = counterpart_;
  uint32_t desktop_state = sync_rules::kStateAbsent;
  bool desktop_found =
      desktop_->ReadById(handheld->GetId(), &desktop, 0) == rc::kOk;
  if (desktop_found) {
    desktop_state = static_cast<uint32_t>(desktop.GetSyncState());
  } else {
    desktop.ResetRecord();
  }
  uint32_t handheld_state = static_cast<uint32_t>(handheld->GetSyncState());

  uint32_t actions;
  if (GetMode() != kModeSlow) {
    actions = FastHandheldRule(sync_rules::HandheldKey(handheld_state, desktop_state));
  } else {
    uint32_t mark = 0;
    if (!handheld->IsDeleted() && desktop_found) {
      mark = RecordsDiffer(handheld, &desktop) ? sync_rules::kMarkDiffer
                                               : sync_rules::kMarkEqual;
      // The handheld's change flags cannot be trusted in a slow sync: a
      // record counts as modified when it differs from its copy of the
      // previous synchronization, or when there is no such copy.
      if (!handheld->IsModified() && backup_ != nullptr) {
        CSyncRecord& previous = previous_;
        if (backup_->ReadById(handheld->GetId(), &previous, 0) != rc::kOk ||
            RecordsDiffer(handheld, &previous)) {
          handheld->SetModified(1);
          handheld_state = static_cast<uint32_t>(handheld->GetSyncState());
        }
      }
    }
    actions = SlowHandheldRule(
        sync_rules::HandheldKey(handheld_state, desktop_state) | mark);
  }
  return ApplyActions(actions, handheld, &desktop);
}

int32_t CSyncDriver::ProcessDesktopRecord(CSyncRecord* desktop) {
  CSyncRecord handheld;
  uint32_t actions;
  if (GetMode() == kModeFast) {
    if (desktop->GetId() == 0) {
      desktop->SetPending(1);
    } else {
      int32_t read = handheld_->ReadById(desktop->GetId(), &handheld, 0);
      if (read == rc::kSyncNotFound) {
        desktop->SetPending(1);
      } else if (read != rc::kOk) {
        return read;
      }
    }
    actions = FastDesktopRule(static_cast<uint32_t>(desktop->GetSyncState()));
  } else {
    actions = SlowDesktopRule(static_cast<uint32_t>(desktop->GetSyncState()));
  }
  return ApplyActions(actions, &handheld, desktop);
}

int32_t CSyncDriver::DeleteOnHandheld(CSyncRecord* record) {
  // Archived and deleted records stay until the handheld is purged.
  if (record->IsArchived() || record->IsDeleted()) return rc::kOk;
  return handheld_->RemoveRecord(record);
}

int32_t CSyncDriver::AddToHandheld(CSyncRecord* record) {
  uint32_t id = record->GetId();
  int32_t index = record->GetIndex();
  int32_t result = handheld_->AddRecord(record);
  if (result != rc::kOk) {
    (void)log_->ReportAddFailure(result, *record, kHandheldSide);
    return result;
  }
  // The handheld gave the record its own ID: the desktop copy takes it.
  if (record->GetId() != id) result = desktop_->ModifyRecordAt(index, record);
  return result;
}

int32_t CSyncDriver::ApplyActions(uint32_t actions, CSyncRecord* handheld,
                                  CSyncRecord* desktop) {
  int32_t result = rc::kOk;
  // The set bits alone, lowest first.
  for (uint32_t rest = actions; rest != 0 && result == rc::kOk;
       rest &= rest - 1) {
    const uint32_t bit = rest & (~rest + 1);
    switch (bit) {
      case sync_rules::kRemoveDesktop:
        result = desktop_->RemoveRecord(desktop);
        break;
      case sync_rules::kArchiveRemoveDesktop:
        result = ArchiveRecord(desktop);
        if (result == rc::kOk) result = desktop_->RemoveRecord(desktop);
        break;
      case sync_rules::kDeleteHandheld:
        result = DeleteOnHandheld(handheld);
        break;
      case sync_rules::kArchiveDeleteHandheld:
        result = ArchiveRecord(handheld);
        if (result == rc::kOk) result = DeleteOnHandheld(handheld);
        break;
      case sync_rules::kAddToHandheld:
        result = AddToHandheld(desktop);
        break;
      case sync_rules::kAddToDesktop:
        result = desktop_->AddRecord(handheld);
        if (result != rc::kOk) {
          (void)log_->ReportAddFailure(result, *handheld, kDesktopSide);
        }
        break;
      case sync_rules::kReplaceDesktop:
        result = desktop_->ModifyRecordAt(desktop->GetIndex(), handheld);
        break;
      case sync_rules::kReplaceHandheld:
        result = handheld_->ModifyRecordAt(handheld->GetIndex(), desktop);
        break;
      case sync_rules::kDuplicateIfDifferent:
        result = DuplicateIfDifferent(handheld, desktop);
        break;
      case sync_rules::kResolveHandheldArchived:
        result = ResolveHandheldArchived(handheld, desktop);
        break;
      case sync_rules::kResolveDesktopArchived:
        result = ResolveDesktopArchived(handheld, desktop);
        break;
      case sync_rules::kResolveBothArchived:
        result = ResolveBothArchived(handheld, desktop);
        break;
      case sync_rules::kDuplicate:
        result = DuplicateRecord(handheld, desktop);
        break;
      case sync_rules::kDeleteHandheldById: {
        // Only a lost connection counts: the handheld may never have known
        // the record.
        int32_t removed = handheld_->RemoveRecord(desktop);
        result = rc::IsCommsError(removed) ? removed : rc::kOk;
        break;
      }
      case sync_rules::kLogModifiedDeleted:
        (void)log_->ReportModifiedDeleted(*handheld);
        break;
      default:
        break;
    }
  }
  return result;
}

uint32_t CSyncDriver::SlowHandheldRule(uint32_t key) {
  return sync_rules::SlowHandheld(key);
}
uint32_t CSyncDriver::FastHandheldRule(uint32_t key) {
  return sync_rules::FastHandheld(key);
}
uint32_t CSyncDriver::FastDesktopRule(uint32_t key) {
  return sync_rules::FastDesktop(key);
}
uint32_t CSyncDriver::SlowDesktopRule(uint32_t key) {
  return sync_rules::SlowDesktop(key);
}
uint32_t CSyncDriver::DesktopCopyRule(uint32_t key) {
  return sync_rules::DesktopCopy(key);
}
uint32_t CSyncDriver::HandheldCopyRule(uint32_t key) {
  return sync_rules::HandheldCopy(key);
}

int32_t CSyncDriver::RecordsDiffer(CSyncRecord* a, CSyncRecord* b) {
  return a->CompareContent(*b) != 0 ? 1 : 0;
}

// ---- conflict handlers -----------------------------------------------------

int32_t CSyncDriver::DuplicateRecord(CSyncRecord* handheld, CSyncRecord* desktop) {
  // The handheld version replaces the desktop one...
  handheld->SetIndex(desktop->GetIndex());
  handheld->ResetStatus();
  int32_t result = desktop_->ModifyRecordAt(handheld->GetIndex(), handheld);
  if (result != rc::kOk) return result;
  // ...and the desktop version lives on as a new record on both sides.
  desktop->SetId(0);
  result = handheld_->AddRecord(desktop);
  if (result != rc::kOk) {
    (void)log_->ReportAddFailure(result, *desktop, kHandheldSide);
    return result;
  }
  result = desktop_->AddRecord(desktop);
  if (result != rc::kOk) {
    (void)log_->ReportAddFailure(result, *desktop, kDesktopSide);
  } else {
    (void)log_->ReportBothModified(*handheld);
  }
  return result;
}

int32_t CSyncDriver::DuplicateIfDifferent(CSyncRecord* handheld,
                                          CSyncRecord* desktop) {
  if (RecordsDiffer(handheld, desktop)) return DuplicateRecord(handheld, desktop);
  return rc::kOk;
}

int32_t CSyncDriver::ResolveDesktopArchived(CSyncRecord* handheld,
                                            CSyncRecord* desktop) {
  if (RecordsDiffer(handheld, desktop)) return DuplicateRecord(handheld, desktop);
  int32_t result = ArchiveRecord(desktop);
  if (result == rc::kOk) result = desktop_->RemoveRecord(handheld);
  return result;
}

int32_t CSyncDriver::ResolveHandheldArchived(CSyncRecord* handheld,
                                             CSyncRecord* desktop) {
  if (!RecordsDiffer(handheld, desktop)) {
    int32_t result = ArchiveRecord(desktop);
    if (result == rc::kOk) result = desktop_->RemoveRecord(handheld);
    return result;
  }
  handheld->ResetStatus();
  // Un-archives the handheld copy; the duplicate below carries the change.
  (void)handheld_->ModifyRecordAt(handheld->GetIndex(), handheld);
  return DuplicateRecord(handheld, desktop);
}

int32_t CSyncDriver::ResolveBothArchived(CSyncRecord* handheld,
                                         CSyncRecord* desktop) {
  if (!RecordsDiffer(handheld, desktop)) {
    int32_t result = ArchiveRecord(desktop);
    if (result == rc::kOk) result = desktop_->RemoveRecord(handheld);
    return result;
  }
  int32_t result = ArchiveRecord(desktop);
  if (result == rc::kOk) result = ArchiveRecord(handheld);
  if (result == rc::kOk) result = desktop_->RemoveRecord(desktop);
  return result;
}

// ---- record sets -------------------------------------------------------------

int32_t CSyncDriver::TakeIdFromList(uint32_t* list, uint32_t count, uint32_t id) {
  if (list == nullptr) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] == id) {
      list[i] = kNoId;
      return 1;
    }
  }
  return 0;
}

int32_t CSyncDriver::ReconcileRecordSets() {
  int32_t result = handheld_->PurgeDeleted();
  if (result != rc::kOk) {
    (void)log_->ReportPurgeFailure(result, kHandheldSide);
    return result;
  }
  result = desktop_->PurgeDeleted();
  if (result != rc::kOk) {
    (void)log_->ReportPurgeFailure(result, kDesktopSide);
    return result;
  }
  uint32_t handheld_count = 0;
  uint32_t desktop_count = 0;
  result = handheld_->GetRecordCount(&handheld_count);
  if (result == rc::kOk) result = desktop_->GetRecordCount(&desktop_count);
  if (result != rc::kOk) return result;
  if (handheld_count == desktop_count) return rc::kOk;

  uint32_t* handheld_ids = new (std::nothrow) uint32_t[handheld_count + 1]();
  uint32_t* desktop_ids = new (std::nothrow) uint32_t[desktop_count + 1]();
  if (handheld_ids == nullptr || desktop_ids == nullptr) {
    delete[] handheld_ids;
    delete[] desktop_ids;
    return rc::kNoMemory;
  }
  uint32_t handheld_n = handheld_count + 1;
  uint32_t desktop_n = desktop_count + 1;
  result = handheld_->GetRecordIds(handheld_ids, &handheld_n);
  if (result == rc::kOk) result = desktop_->GetRecordIds(desktop_ids, &desktop_n);
  // Walk only the IDs each side reported, never the spare entry.
  if (handheld_n > handheld_count) handheld_n = handheld_count;
  if (desktop_n > desktop_count + 1) desktop_n = desktop_count + 1;

  // Where each handheld ID is first found among the desktop IDs not taken
  // yet, without walking the list for every ID: (ID, position) pairs in
  // order; the entries of one ID are taken in position order.
  std::vector<std::pair<uint32_t, uint32_t>> by_id;
  std::vector<uint32_t> taken;
  bool indexed = true;
  try {
    by_id.reserve(desktop_n);
    taken.assign(desktop_n, 0);
  } catch (const std::bad_alloc&) {
    indexed = false;
  }
  if (indexed) {
    for (uint32_t k = 0; k < desktop_n; ++k) by_id.emplace_back(desktop_ids[k], k);
    std::sort(by_id.begin(), by_id.end());
  }
  for (uint32_t i = 0; i < handheld_n && result == rc::kOk; ++i) {
    uint32_t* list = desktop_ids;
    uint32_t length = desktop_n;
    if (indexed) {
      // The first entry with the ID is the one TakeIdFromList would take.
      const uint32_t id = handheld_ids[i];
      const size_t start = static_cast<size_t>(
          std::lower_bound(by_id.begin(), by_id.end(),
                           std::make_pair(id, uint32_t{0})) -
          by_id.begin());
      const size_t at = start + (start < by_id.size() ? taken[start] : 0);
      length = 0;
      if (at < by_id.size() && by_id[at].first == id) {
        list = desktop_ids + by_id[at].second;
        length = 1;
        ++taken[start];
      }
    }
    if (length > 0 && TakeIdFromList(list, length, handheld_ids[i])) continue;
    CSyncRecord record;
    result = handheld_->ReadById(handheld_ids[i], &record, 1);
    if (result == rc::kOk) result = desktop_->AddRecord(&record);
  }
  for (uint32_t i = 0; i < desktop_n && result == rc::kOk; ++i) {
    if (desktop_ids[i] == kNoId) continue;
    CSyncRecord record;
    result = desktop_->ReadById(desktop_ids[i], &record, 0);
    if (result != rc::kOk) break;
    result = AddToHandheld(&record);
  }
  delete[] handheld_ids;
  delete[] desktop_ids;
  return result;
}

// ---- archives ------------------------------------------------------------------

int32_t CSyncDriver::ArchiveRecord(CSyncRecord* record) {
  int32_t code = rc::kOk;
  CDesktopDb* archive = GetArchiveFile(record->GetCategory(), &code);
  if (code != rc::kOk) return code;
  if (archive == nullptr) return rc::kNoMemory;
  int32_t index = record->GetIndex();
  int32_t flags = record->GetStatusFlags();
  int32_t result = archive->AddRecord(record);
  record->SetIndex(index);
  record->SetStatusFlags(flags);
  return result;
}

CDesktopDb* CSyncDriver::FindArchiveByName(const char* file_name) {
  char stem[256];
  ArchiveStem(file_name, stem, sizeof(stem));
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (archives_[i] != nullptr &&
        platform::CompareNoCase(archive_names_[i], stem) == 0) {
      return archives_[i];
    }
  }
  return nullptr;
}

CDesktopDb* CSyncDriver::OpenArchive(int32_t slot, const char* file_name,
                                       int32_t* code) {
  // Two names that give the same archive file share one manager, so that
  // the second save does not overwrite what the first archived.
  CDesktopDb* shared = FindArchiveByName(file_name);
  if (shared != nullptr) {
    archives_[slot] = shared;
    ArchiveStem(file_name, archive_names_[slot], sizeof(archive_names_[slot]));
    return shared;
  }
  CDesktopDb* archive = CreateArchiveFile(file_name);
  if (archive == nullptr) {
    *code = rc::kNoMemory;
    return nullptr;
  }
  archives_[slot] = archive;
  ArchiveStem(file_name, archive_names_[slot], sizeof(archive_names_[slot]));
  *code = archive->Open();
  if (*code == rc::kOk) {
    uint32_t count = 0;
    if (archive->GetRecordCount(&count) == rc::kOk && count == 0 &&
        current_db_ != nullptr) {
      (void)archive->SetDbInfo(current_db_->name, current_db_->db_flags,
                               current_db_->db_type, current_db_->creator_id,
                               current_db_->version,
                               current_db_->modification_number,
                               current_db_->creation_time,
                               current_db_->modification_time,
                               current_db_->backup_time);  // as a copy's
    }
  }
  return archive;
}

CDesktopDb* CSyncDriver::LocalArchive(int32_t* code) {
  if (archives_[0] != nullptr) return archives_[0];
  return OpenArchive(0, session_.local_file_name, code);
}

CDesktopDb* CSyncDriver::GetArchiveFile(int32_t category, int32_t* code) {
  *code = rc::kOk;
  if ((option_flags_ & kOptionCategories) == 0) return LocalArchive(code);
  if (category < 0 || category >= kArchiveSlots) {
    *code = rc::kCategoryIndexTooLarge;
    return nullptr;
  }
  if (archives_[category] != nullptr) return archives_[category];

  CCategoryTable* table =
      handheld_ != nullptr ? handheld_->GetCategoryTable() : nullptr;
  if (table == nullptr && handheld_ != nullptr && !archive_categories_tried_) {
    // A whole-database copy has not read the handheld's categories yet.
    // Without any (4368 or no block at all) the archive is the local one.
    archive_categories_tried_ = 1;
    (void)handheld_->LoadCategories();
    table = handheld_->GetCategoryTable();
  }
  if (table == nullptr) return LocalArchive(code);

  CPCategory* found = table->GetAt(category);
  if (found == nullptr) {
    category = 0;
    if (archives_[0] != nullptr) return archives_[0];
    found = table->GetAt(0);
    if (found == nullptr) return LocalArchive(code);
  }
  char name[256] = {0};
  uint32_t size = sizeof(name);
  *code = found->GetFileName(name, &size);
  if (*code != rc::kOk) return nullptr;
  if (!file_name_check::MakeArchiveNameSafe(name, sizeof(name))) {
    *code = rc::kTooLong;
    return nullptr;
  }
  return OpenArchive(category, name, code);
}

void CSyncDriver::ReleaseArchive(CDesktopDb* archive, bool save) {
  if (save) (void)archive->Save();  // the turn is over either way
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (archives_[i] == archive) {
      archives_[i] = nullptr;
      archive_names_[i][0] = '\0';
    }
  }
  delete archive;
}

int32_t CSyncDriver::CloseArchiveFiles() {
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (archives_[i] != nullptr) ReleaseArchive(archives_[i], true);
  }
  archive_categories_tried_ = 0;
  return rc::kOk;
}

void CSyncDriver::DiscardArchiveFiles() {
  for (int i = 0; i < kArchiveSlots; ++i) {
    if (archives_[i] != nullptr) ReleaseArchive(archives_[i], false);
  }
  archive_categories_tried_ = 0;
}

// ---- whole-database copies ------------------------------------------------------

int32_t CSyncDriver::CopyHandheldToDesktop() {
  return CopyHandheldRecords(false);
}

int32_t CSyncDriver::CopyHandheldRecords(bool purge_handheld) {
  int32_t result = OpenBothDbs();
  if (result != rc::kOk) return result;
  (void)desktop_->SetDbInfo(current_db_->name, current_db_->db_flags,
                            current_db_->db_type, current_db_->creator_id,
                            current_db_->version,
                            current_db_->modification_number,
                            current_db_->creation_time,
                            current_db_->modification_time,
                            current_db_->backup_time);  // not examined
  result = handheld_->Load();
  if (result == rc::kOk) result = desktop_->Load();
  if (result != rc::kOk) return result;
  result = CopyAppInfoToDesktop();
  if (result != rc::kOk) return result;

  CSyncRecord handheld;
  int32_t step = handheld_->FirstRecord(&handheld);
  while (step == rc::kOk) {
    CSyncRecord desktop;
    uint32_t key = static_cast<uint32_t>(handheld.GetSyncState()) << 16;
    result = ApplyActions(HandheldCopyRule(key), &handheld, &desktop);
    if (result != rc::kOk) break;
    step = handheld_->NextRecord(&handheld);
  }
  if (result != rc::kOk) {
    // An incomplete copy must not replace the desktop file: the previous
    // one stays, and nothing the copy archived is written either, because
    // the handheld still holds those records for the next attempt.
    DiscardArchiveFiles();
    return result;
  }
  // Archived records are written before the handheld is purged of them: a
  // purge is final on the handheld, an archive that then failed to save
  // would have lost them on both sides.
  result = SaveArchiveFiles();
  if (result != rc::kOk) return result;
  if (purge_handheld) (void)handheld_->PurgeDeleted();  // not examined
  return SaveAll();
}

int32_t CSyncDriver::CopyDesktopToHandheld() {
  // Opening the handheld database in this mode makes it afresh, so the
  // desktop file is opened and read first: one that cannot be read ends the
  // copy while the handheld still holds its records. In these modes a
  // missing side is an error either way, so nothing else changes with the
  // order.
  ResetCategoryMap();
  int32_t result = CheckNames();
  if (result == rc::kOk) result = OpenDesktopDb();
  if (result == rc::kOk) result = desktop_->Load();
  // Likewise the block the copy carries: one the desktop cannot hand over
  // (none, or too large) ends the copy here, with the code the block copy
  // would give.
  if (result == rc::kOk && desktop_->HasAppInfo()) {
    result = ProbeAppInfo(desktop_);
    // A desktop file without a block makes a handheld database without one.
    if (result == rc::kNoAppInfoBlock) result = rc::kOk;
  }
  if (result == rc::kOk) result = OpenHandheldDb();
  if (result == rc::kOk) result = handheld_->Load();
  if (result == rc::kOk) result = OpenBackupFile();
  if (result != rc::kOk) return result;
  result = CopyAppInfoToHandheld();
  if (result != rc::kOk) return result;

  CSyncRecord desktop;
  int32_t step = desktop_->FirstRecord(&desktop);
  while (step == rc::kOk) {
    CSyncRecord handheld;
    uint32_t key = static_cast<uint32_t>(desktop.GetSyncState());
    // A failing action has reported itself; it ends the loop, not the copy.
    if (ApplyActions(DesktopCopyRule(key), &handheld, &desktop) != rc::kOk) break;
    step = desktop_->NextRecord(&desktop);
  }
  return SaveAll();
}

int32_t CSyncDriver::ProbeAppInfo(CDbManager* from) {
  uint8_t* buffer = new (std::nothrow) uint8_t[kAppInfoBufferSize];
  if (buffer == nullptr) return rc::kNoMemory;
  GeneralInfoRecord info;
  std::memset(&info, 0, sizeof(info));
  info.capacity = static_cast<uint16_t>(kAppInfoBufferSize);
  info.data = buffer;
  int32_t result = from->GetAppInfo(&info);
  delete[] buffer;
  return result;
}

int32_t CSyncDriver::CopyAppInfo(CDbManager* from, CDbManager* to) {
  if (!from->HasAppInfo() || !to->HasAppInfo()) return rc::kOk;
  uint8_t* buffer = new (std::nothrow) uint8_t[kAppInfoBufferSize];
  if (buffer == nullptr) return rc::kNoMemory;
  std::memset(buffer, 0, kAppInfoBufferSize);
  GeneralInfoRecord info;
  std::memset(&info, 0, sizeof(info));
  info.capacity = static_cast<uint16_t>(kAppInfoBufferSize);
  info.data = buffer;
  int32_t result = from->GetAppInfo(&info);
  if (from == handheld_) {
    // A handheld database without a block: the desktop gets none either.
    if (NoHandheldBlock(result) || (result == rc::kOk && info.data_length == 0)) {
      delete[] buffer;
      return rc::kOk;
    }
  } else if (to == handheld_) {
    // No block, or one that names no category: nothing is invented on the
    // handheld.
    if (result == rc::kNoAppInfoBlock ||
        (result == rc::kOk && BlockHoldsNothing(info.data, info.data_length))) {
      delete[] buffer;
      return rc::kOk;
    }
  }
  if (result == rc::kOk) result = to->SetAppInfo(&info);
  delete[] buffer;
  return result;
}

int32_t CSyncDriver::CopyAppInfoToDesktop() { return CopyAppInfo(handheld_, desktop_); }

int32_t CSyncDriver::CopyAppInfoToHandheld() { return CopyAppInfo(desktop_, handheld_); }

// ---- categories and application information -------------------------------------

int32_t CSyncDriver::SyncAppInfo() {
  if (!handheld_->HasAppInfo() || !desktop_->HasAppInfo()) return rc::kOk;
  int32_t result = handheld_->LoadCategories();
  // Without a block the handheld database has no categories.
  if (result == rc::kNoCategories || NoHandheldBlock(result)) return rc::kOk;
  if (result != rc::kOk) return result;
  result = desktop_->LoadCategories();
  if (result == rc::kNoCategories) return rc::kOk;
  if (result != rc::kOk) return result;

  if (handheld_->HasCategories() && desktop_->HasCategories()) {
    result = SyncCategories();
    if (result != rc::kOk) return result;
  }

  // The application's own data: the handheld's wins when they disagree.
  bool handheld_has = handheld_->HasExtraAppInfo() != 0;
  bool desktop_has = desktop_->HasExtraAppInfo() != 0;
  if (handheld_has) {
    uint32_t size = static_cast<uint32_t>(handheld_->GetExtraAppInfoSize());
    const uint8_t* data = handheld_->GetExtraAppInfoData();
    bool differ = true;
    if (desktop_has) {
      uint32_t desktop_size = static_cast<uint32_t>(desktop_->GetExtraAppInfoSize());
      const uint8_t* desktop_data = desktop_->GetExtraAppInfoData();
      differ = desktop_size != size || data == nullptr || desktop_data == nullptr ||
               std::memcmp(data, desktop_data, size) != 0;
    }
    if (differ) (void)desktop_->SetExtraAppInfo(size, data);  // not examined
  } else if (desktop_has) {
    uint32_t size = static_cast<uint32_t>(desktop_->GetExtraAppInfoSize());
    (void)handheld_->SetExtraAppInfo(size, desktop_->GetExtraAppInfoData());
  }

  result = handheld_->SaveCategories();
  if (result != rc::kOk) return result;
  return desktop_->SaveCategories();
}

int32_t CSyncDriver::SyncCategories() {
  if ((option_flags_ & kOptionCategories) == 0) return rc::kOk;
  CCategoryTable* desktop = desktop_->GetCategoryTable();
  CCategoryTable* handheld = handheld_->GetCategoryTable();
  if (desktop == nullptr || handheld == nullptr) return rc::kOk;
  if (desktop->IsSameAs(*handheld)) return rc::kOk;

  int32_t result = KeepCategories();
  if (result == rc::kOk) result = RemoveDeletedCategories(desktop, handheld, kDesktopSide);
  if (result == rc::kOk) result = RemoveDeletedCategories(handheld, desktop, kHandheldSide);
  if (result == rc::kOk) result = MatchCategories();
  if (result == rc::kOk) result = AddDesktopOnlyCategories();
  if (result == rc::kOk && category_map_in_use_) {
    result = desktop_->RemapCategories(category_map_);
  }
  if (result != rc::kOk) return result;

  // The desktop table, emptied by the matching, becomes the handheld's. The
  // handheld's own category is handed in (the table stores a copy), so that
  // the insert completes it: a name taken from the desktop above gets its
  // file-name text, which the archives of this turn are named by.
  for (CPCategory* h = handheld->GetFirst(); h != nullptr; h = handheld->GetNext()) {
    (void)desktop->AddCategory(h);  // not examined
  }
  return rc::kOk;
}

int32_t CSyncDriver::KeepCategories() {
  CCategoryTable* desktop = desktop_->GetCategoryTable();
  CCategoryTable* handheld = handheld_->GetCategoryTable();
  bool slow = GetMode() == kModeSlow;
  switch (session_.category_keep_side) {
    case 1:
      if (handheld != nullptr) handheld->MarkAllChanged();
      break;
    case 2:
      if (desktop != nullptr) desktop->MarkAllChanged();
      if (slow && handheld != nullptr) handheld->MarkAllChanged();
      break;
    default:
      if (slow && handheld != nullptr) handheld->MarkAllChanged();
      break;
  }
  return rc::kOk;
}

int32_t CSyncDriver::RemoveDeletedCategories(CCategoryTable* t1, CCategoryTable* t2,
                                             int32_t side) {
  if (session_.category_keep_side == 2) return rc::kOk;
  int32_t result = rc::kOk;
  for (CPCategory* c = t1->GetFirst(); c != nullptr && result == rc::kOk;
       c = t1->GetNext()) {
    if (c->IsChanged()) continue;
    if (t2->FindByName(c->GetNameText()) != nullptr ||
        t2->FindById(c->GetUniqueId()) != nullptr) {
      continue;
    }
    // Deleted on the other side: its records go to "Unfiled".
    int32_t index = c->GetCategoryIndex();
    char name[kCategoryNameSize] = {0};
    if (c->GetNameText() != nullptr) {
      std::strncpy(name, c->GetNameText(), sizeof(name) - 1);
    }
    CDbManager* manager = side == kHandheldSide
                              ? static_cast<CDbManager*>(handheld_)
                              : static_cast<CDbManager*>(desktop_);
    result = manager->MoveCategory(index, 0);
    if (result != rc::kOk) break;
    if (side == kHandheldSide) (void)log_->ReportCategoryDeleted(name, kDesktopSide);
    result = t1->DeleteAt(index);
  }
  return result;
}

int32_t CSyncDriver::MatchCategories() {
  CCategoryTable* desktop = desktop_->GetCategoryTable();
  CCategoryTable* handheld = handheld_->GetCategoryTable();
  int32_t result = rc::kOk;
  for (CPCategory* h = handheld->GetFirst(); h != nullptr && result == rc::kOk;
       h = handheld->GetNext()) {
    int32_t h_index = h->GetCategoryIndex();
    CPCategory* d = desktop->FindByName(h->GetNameText());
    if (d != nullptr && d->GetCategoryIndex() == h_index) {
      if (d->GetUniqueId() != h->GetUniqueId()) {
        CPCategory* d2 = desktop->FindById(h->GetUniqueId());
        if (d2 != nullptr) {
          result = desktop_->MoveCategory(d2->GetCategoryIndex(), h_index);
          if (result == rc::kOk) {
            result = desktop->DeleteAt(d2->GetCategoryIndex());
          } else {
            (void)log_->ReportCategoryNotMoved(d2->GetNameText(), kDesktopSide);
          }
        }
      }
      if (result == rc::kOk) result = desktop->DeleteAt(h_index);
    } else if (d != nullptr) {
      // Same name at another index.
      CPCategory* d2 = desktop->FindById(h->GetUniqueId());
      int32_t d_index = d->GetCategoryIndex();
      MapCategory(d, h);
      if (d2 != nullptr && d2 != d) {
        // The category found by its ID is another one: it follows too.
        MapCategory(d2, h);
        result = desktop->DeleteAt(d2->GetCategoryIndex());
      }
      if (result == rc::kOk) result = desktop->DeleteAt(d_index);
    } else {
      d = desktop->FindById(h->GetUniqueId());
      if (d != nullptr) {
        // A desktop rename wins only over an unchanged handheld category.
        if (!h->IsChanged() && d->IsChanged()) {
          (void)h->SetName(d->GetNameText());  // both fit 15 bytes
          handheld->SetHasChanges(1);
        }
        if (d->GetCategoryIndex() != h_index) MapCategory(d, h);
        result = desktop->DeleteAt(d->GetCategoryIndex());
      } else {
        // New to the desktop. Two handheld categories of the same name are
        // merged into the first.
        for (int32_t j = 0; j < h_index; ++j) {
          CPCategory* g = handheld->GetAt(j);
          if (g == nullptr || g->GetNameText() == nullptr ||
              h->GetNameText() == nullptr ||
              platform::Compare(g->GetNameText(), h->GetNameText()) != 0) {
            continue;
          }
          (void)handheld_->MoveCategory(h_index, j);  // not examined
          (void)handheld->DeleteAt(h_index);
          break;
        }
      }
    }
  }
  return result;
}

int32_t CSyncDriver::AddDesktopOnlyCategories() {
  CCategoryTable* desktop = desktop_->GetCategoryTable();
  CCategoryTable* handheld = handheld_->GetCategoryTable();
  int32_t result = rc::kOk;
  for (CPCategory* d = desktop->GetFirst(); d != nullptr && result == rc::kOk;
       d = desktop->GetNext()) {
    int32_t free_index = handheld->FindFreeIndex();
    int32_t old_index = d->GetCategoryIndex();
    if (free_index == -1) {
      char name[kCategoryNameSize] = {0};
      if (d->GetNameText() != nullptr) {
        std::strncpy(name, d->GetNameText(), sizeof(name) - 1);
      }
      (void)log_->ReportCategoryLimit(name, kDesktopSide);
      result = desktop_->MoveCategory(old_index, 0);
      if (result == rc::kOk) {
        result = desktop->DeleteAt(old_index);
        (void)log_->ReportCategoryDeleted(name, kDesktopSide);
      }
    } else {
      d->SetCategoryIndex(free_index);
      result = handheld->AddCategory(d);
      if (result == rc::kOk) {
        SetCategoryMapEntry(old_index, free_index);
        result = desktop->DeleteAt(old_index);
      }
    }
  }
  return result;
}

int32_t CSyncDriver::SetCategoryMapEntry(int32_t old_index, int32_t new_index) {
  if (old_index >= 0 && old_index < kCategoryMapSize) {
    category_map_[old_index] = new_index;
    category_map_in_use_ = 1;
  }
  return rc::kOk;
}

int32_t CSyncDriver::MapCategory(CPCategory* desktop, CPCategory* handheld) {
  return SetCategoryMapEntry(desktop->GetCategoryIndex(),
                             handheld->GetCategoryIndex());
}
