/*
 * Turns the library's calls into requests on the desktop object and its results into library codes
 * by way of ResultOf. Two maps carry state between calls: attributes by database name, filled by
 * Know and CreateDatabase, and the open handles, each marked as resource or record database from
 * bit 0 of those attributes. Read uses that mark to choose its request, so Know has to run before
 * an existing resource database is opened. Release closes the handles still left in the second
 * map.
 */
#include "host/netsync/dlp_link.h"

#include <algorithm>

#include "host/link/dlp_protocol.h"
#include "host/sync/sync_host.h"

namespace netsync {

using namespace dlp;  // the protocol's names throughout

namespace {

constexpr int32_t kSyncNotFound = 0x4003;
// Handhelds answer at most about this many IDs per request.
constexpr uint16_t kIdsPerRequest = 500;

// Copies record and resource fields alike; which of them mean something depends on the request
// that filled the record.
void ToEntry(const DlpRecord& record, LinkEntry* entry) {
  entry->id = record.id;
  entry->index = record.index;
  entry->attributes = record.attributes;
  entry->category = record.category;
  entry->type = record.type;
  entry->resource_id = record.resource_id;
  entry->data = record.data;
}

}  // namespace

// Link failures are sorted out before the base is subtracted, so the switch deals only with the
// handheld's own errors. A code without a case becomes kSyncErrStorage.
int32_t CDlpLink::ResultOf(int32_t result) {
  if (result == 0) return 0;
  if (IsLinkFailure(result)) return kSyncErrConnectionLost;
  switch (result - kDlpErrorBase) {
    case kErrNotFound:
      return kSyncNotFound;
    case kErrReadOnly:
      return kSyncErrReadOnly;
    case kErrAlreadyExists:
      return kSyncErrExists;
    case kErrDatabaseOpen:
      return kSyncErrAlreadyOpen;
    case kErrTooManyOpen:
      return kSyncErrTooMany;
    case kErrParam:
    case kErrArgMissing:
    case kErrArgSize:
    case kErrBadWrapper:
    case kErrNotSupported:
      return kSyncErrBadArgument;
    case kErrCantOpen:
      return kSyncErrCorrupt;
    case kErrCancelSync:
      // The user ended the HotSync on the handheld.
      return kSyncErrConnectionLost;
    default:
      return kSyncErrStorage;
  }
}

void CDlpLink::Know(const std::vector<DlpDbInfo>& databases) {
  for (const DlpDbInfo& info : databases) attributes_[info.name] = info.attributes;
}

// An unknown handle counts as a record database.
bool CDlpLink::IsResource(uint8_t handle) const {
  auto found = open_.find(handle);
  return found != open_.end() && found->second;
}

int32_t CDlpLink::ReadIdentity(bool with_user, LinkIdentity* identity) {
  const DlpSysInfo& sys = desktop_->sys_info();
  identity->rom_version = sys.rom_version;
  identity->locale = sys.locale;
  identity->product_id = sys.product_id;
  // The system part comes without a status of its own, so failure() is asked whether the link has
  // gone.
  if (!with_user) return desktop_->failure() != 0 ? kSyncErrConnectionLost : 0;
  DlpUserInfo user;
  const int32_t rc = desktop_->ReadUserInfo(&user);
  if (rc != 0) return ResultOf(rc);
  identity->user_name = user.user_name;
  identity->user_id = user.user_id;
  identity->last_sync_pc = user.last_sync_pc;
  identity->last_sync_time = user.last_sync;
  identity->last_success_time = user.last_success;
  return 0;
}

int32_t CDlpLink::OpenDatabase(const std::string& name, int32_t card,
                               uint8_t mode, uint8_t* handle) {
  // The request holds the card in one byte: without this check card 256 would be cut to 0 and
  // reach a database on another card.
  if (card < 0 || card > 255) return kSyncNotFound;
  const int32_t rc =
      desktop_->OpenDB(static_cast<uint8_t>(card), mode, name, handle);
  if (rc != 0) return ResultOf(rc);
  auto known = attributes_.find(name);
  // A name that neither Know nor CreateDatabase has recorded is taken for a record database.
  open_[*handle] = known != attributes_.end() && (known->second & 0x0001) != 0;
  return 0;
}

int32_t CDlpLink::CreateDatabase(const CreateDbRecord& record,
                                 uint8_t* handle) {
  // At most 32 characters are copied, so the zeroed last byte ends the name even when record.name
  // fills all 32.
  char name[33] = {};
  for (int i = 0; i < 32 && record.name[i] != 0; ++i) name[i] = record.name[i];
  const uint16_t attributes = static_cast<uint16_t>(record.db_flags & 0xFFFF);
  const int32_t rc = desktop_->CreateDB(record.creator, record.db_type,
                                        record.card, attributes,
                                        record.version, name, handle);
  if (rc != 0) return ResultOf(rc);
  // Remembered so that opening this name again later finds its kind without a new database list.
  attributes_[name] = attributes;
  open_[*handle] = (attributes & 0x0001) != 0;
  return 0;
}

int32_t CDlpLink::CloseDatabase(uint8_t handle) {
  const int32_t rc = ResultOf(desktop_->CloseDB(handle));
  // The handle is forgotten even if the close failed, or the loop in Release would try it for
  // ever.
  if (rc != kSyncErrConnectionLost) open_.erase(handle);
  return rc;
}

int32_t CDlpLink::DeleteDatabase(const std::string& name, int32_t card) {
  if (card < 0 || card > 255) return kSyncNotFound;
  return ResultOf(desktop_->DeleteDB(static_cast<uint8_t>(card), name));
}

int32_t CDlpLink::ResetFlags(uint8_t handle) {
  return ResultOf(desktop_->ResetSyncFlags(handle));
}

int32_t CDlpLink::PurgeDeleted(uint8_t handle) {
  return ResultOf(desktop_->CleanUpDatabase(handle));
}

int32_t CDlpLink::GetRecordCount(uint8_t handle, uint16_t* count) {
  return ResultOf(desktop_->ReadOpenDBInfo(handle, count));
}

int32_t CDlpLink::Read(uint8_t handle, ReadBy by, uint32_t key,
                       LinkEntry* entry) {
  DlpRecord record;
  int32_t rc;
  const bool resource = IsResource(handle);
  if (resource && by != kByIndex && by != kById) return kSyncNotFound;
  if (resource && by == kById) {
    // A resource is asked for by its type: the first of that type.
    uint16_t count = 0;
    // The resources are read in turn from index 0: a match at index 4 takes the count and five
    // reads. The entry stays untouched if nothing matches or a read fails.
    rc = desktop_->ReadOpenDBInfo(handle, &count);
    for (uint16_t i = 0; rc == 0 && i < count; ++i) {
      rc = desktop_->ReadResourceByIndex(handle, i, &record);
      if (rc == 0 && record.type == key) {
        ToEntry(record, entry);
        return 0;
      }
    }
    return rc != 0 ? ResultOf(rc) : kSyncNotFound;
  }
  switch (by) {
    case kById:
      rc = desktop_->ReadRecordById(handle, key, &record);
      break;
    case kByIndex:
      // The index goes out in 16 bits; 65536 would otherwise read entry 0.
      if (key > 0xFFFF) return kSyncNotFound;
      rc = resource ? desktop_->ReadResourceByIndex(
                          handle, static_cast<uint16_t>(key), &record)
                    : desktop_->ReadRecordByIndex(
                          handle, static_cast<uint16_t>(key), &record);
      break;
    case kNextModified:
      rc = desktop_->ReadNextModified(handle, &record);
      break;
    default:
      // Here key is a category number, 0 to 15.
      if (key > 15) return kSyncErrBadArgument;
      rc = desktop_->ReadNextInCategory(handle, static_cast<uint8_t>(key),
                                        &record);
      break;
  }
  if (rc != 0) return ResultOf(rc);
  ToEntry(record, entry);
  return 0;
}

int32_t CDlpLink::WriteRecord(uint8_t handle, const LinkEntry& entry,
                              uint32_t* id) {
  DlpRecord record;
  record.id = entry.id;
  record.attributes = entry.attributes;
  record.category = entry.category;
  record.data = entry.data;
  return ResultOf(desktop_->WriteRecord(handle, record, id));
}

int32_t CDlpLink::WriteResource(uint8_t handle, const LinkEntry& entry) {
  DlpRecord resource;
  resource.type = entry.type;
  resource.resource_id = entry.resource_id;
  resource.data = entry.data;
  return ResultOf(desktop_->WriteResource(handle, resource));
}

int32_t CDlpLink::DeleteRecord(uint8_t handle, uint32_t id) {
  return ResultOf(desktop_->DeleteRecord(handle, id));
}

int32_t CDlpLink::DeleteResource(uint8_t handle, uint32_t type, uint16_t id) {
  return ResultOf(desktop_->DeleteResource(handle, type, id));
}

int32_t CDlpLink::PurgeCategory(uint8_t handle, uint8_t category) {
  return ResultOf(desktop_->DeleteCategory(handle, category));
}

int32_t CDlpLink::ChangeCategory(uint8_t handle, uint8_t from, uint8_t to) {
  return ResultOf(desktop_->MoveCategory(handle, from, to));
}

int32_t CDlpLink::ReadBlock(uint8_t handle, bool sort,
                            std::vector<uint8_t>* block) {
  return ResultOf(desktop_->ReadBlock(sort, handle, block));
}

int32_t CDlpLink::WriteAppBlock(uint8_t handle,
                                const std::vector<uint8_t>& block) {
  return ResultOf(desktop_->WriteBlock(false, handle, block));
}

int32_t CDlpLink::ReadRecordIds(uint8_t handle, uint16_t first,
                                uint16_t wanted, std::vector<uint32_t>* ids) {
  ids->clear();
  // Kept in 32 bits so that a position past 0xFFFF is noticed below and does not wrap to the start
  // of the list. Asking for 1200 IDs from 0 makes requests for 500 at 0, 500 at 500 and 200 at
  // 1000.
  uint32_t at = first;
  while (ids->size() < wanted) {
    const uint16_t ask = static_cast<uint16_t>(
        std::min<size_t>(kIdsPerRequest, wanted - ids->size()));
    std::vector<uint32_t> part;
    const int32_t rc =
        desktop_->ReadRecordIDList(handle, static_cast<uint16_t>(at), ask, &part);
    // Once some IDs have arrived, a handheld error counts as the end of the list and the call
    // succeeds: after exactly 500 records the next request starts past the end. A link failure is
    // reported in either case.
    if (rc != 0) return ids->empty() ? ResultOf(rc) :
        (IsLinkFailure(rc) ? kSyncErrConnectionLost : 0);
    ids->insert(ids->end(), part.begin(), part.end());
    // Fewer than asked: the database has no more.
    if (part.size() < ask || at + part.size() > 0xFFFF) break;
    at += static_cast<uint32_t>(part.size());
  }
  return 0;
}

int32_t CDlpLink::Release() {
  int32_t result = 0;
  // CloseDatabase takes the handle out of the map unless the connection is lost, so begin() moves
  // on each turn. The first error is kept while the other handles are still closed.
  while (!open_.empty()) {
    const int32_t rc = CloseDatabase(open_.begin()->first);
    if (result == 0) result = rc;
    if (rc == kSyncErrConnectionLost) break;
  }
  open_.clear();
  return result;
}

}  // namespace netsync
