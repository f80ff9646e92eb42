/*
 * Answers the sync library's calls from one shared object that works either on a folder of
 * database files or on a handheld reached over a link. With a folder, a handle leads through open_
 * to a name and through held_ to the database in memory, where changes stay until the close or the
 * detach writes the file. A deleted database is only noted in doomed_files_ and its file goes at
 * the detach, so a lost connection leaves it in place. Over a link the same entries pass the work
 * on and keep only handles, counts and progress here. Attach or AttachLink comes first; Enter
 * refuses a call without either and keeps a lost connection lost until the detach.
 */
#include "host/sync/sync_stand_in.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host/handheld/big_endian.h"
#include "host/handheld/file_io.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/pdb_format.h"
#include "platform/env.h"

namespace {

constexpr int32_t kNotFound = 0x4003;
// The raw attribute byte carries these; busy stays on the handheld.
constexpr uint8_t kRawAttributeMask =
    kRawDeleted | kRawModified | kRawPrivate | kRawArchived;
// Keeps the entry count within the 16-bit count that GetRecordCount stores, and the last index at
// 0xFFFE, within RawRecord's 16-bit index.
constexpr uint32_t kMaxEntries = 0xFFFF;
constexpr uint32_t kMaxRecordSize = 0xFFFF;

// Turns the folder classes' status into a library result. A status without a case of its own
// becomes kSyncErrStorage, so a new hh status reads as a storage failure until it gets a case.
int32_t MapFolderStatus(int32_t status) {
  switch (status) {
    case hh::kOk:
      return 0;
    case hh::kNotFound:
      return kNotFound;
    case hh::kCorrupt:
      return kSyncErrCorrupt;
    default:
      return kSyncErrStorage;
  }
}

// A name of at most 31 bytes, terminated within its 32-byte field.
bool ValidName(const char* name) {
  // strnlen looks at 32 bytes at most, so a field without a terminator is refused and not read
  // past its end: 31 bytes and a zero pass, 32 bytes without a zero fail.
  return name != nullptr && name[0] != 0 && strnlen(name, 32) < 32;
}

// Takes an int32_t so that an int16_t category arrives unchanged, negative values included.
// Callers test before they narrow to uint8_t, where 256 would turn into 0.
bool ValidCategory(int32_t category) { return category >= 0 && category < 16; }

// Data of at most a record's size, and present when it has a size.
bool ValidData(const RawRecord& raw) {
  // The size is checked first, and a null pointer passes only with size 0, so the callers may
  // build the range data to data + data_size.
  return raw.data_size <= kMaxRecordSize &&
         (raw.data_size == 0 || raw.data != nullptr);
}

// Resources and records lie in separate lists; an index or a count from a caller refers to the
// list that the database's kind uses.
size_t EntryCount(const hh::CPalmDatabase& db) {
  return db.IsResource() ? db.resources.size() : db.RecordCount();
}

// After entry `erased` went, cursors past it step back, so that iterating
// goes on with the entry that followed.
void EraseAdjust(uint32_t erased, uint32_t* cursor) {
  // A cursor is the index of the next entry to look at. At 5, erasing 2 makes it 4, the same entry
  // as before; erasing 5 leaves it at 5, where the following entry now is.
  if (*cursor > erased) --*cursor;
}

}  // namespace

// Created at the first call and not deleted, so open databases and the observer need no teardown
// order at exit.
CSyncStandIn* CSyncStandIn::Instance() {
  static CSyncStandIn* instance = new CSyncStandIn();  // lives as the library
  return instance;
}

// ---- host control ---------------------------------------------------------

int32_t CSyncStandIn::Attach(const char* folder) {
  if (folder_ != nullptr || link_ != nullptr) (void)Detach();  // its result belongs to the old one
  // Tested after the detach above, so a null or missing folder still ends the earlier attachment
  // and leaves nothing attached.
  if (folder == nullptr) return kSyncErrNotConnected;
  platform::Env* env = platform::Env::Current();
  platform::FileInfo info;
  if (env->GetFileInfo(folder, &info) != 0 || !info.is_directory) {
    return kSyncErrNotConnected;
  }
  dir_ = folder;
  folder_.reset(new hh::CHandheldFolder(env, dir_));
  // interrupted_ is not reset here: an interruption still set makes the first Enter after this
  // attach fail.
  lost_ = false;
  calls_ = 0;
  fail_from_ = 0;
  records_read_ = 0;
  records_written_ = 0;
  last_opened_.clear();
  return 0;
}

// Starts a link session with the same reset as Attach. The detach first keeps the rule that
// folder_ and link_ are not both set; the entries rely on it when they choose their branch by
// link_ alone.
int32_t CSyncStandIn::AttachLink(CHandheldLink* link) {
  if (folder_ != nullptr || link_ != nullptr) (void)Detach();
  if (link == nullptr) return kSyncErrNotConnected;
  link_ = link;
  lost_ = false;
  calls_ = 0;
  fail_from_ = 0;
  records_read_ = 0;
  records_written_ = 0;
  last_opened_.clear();
  return 0;
}

// Ends the session in a fixed order: open changed databases are written first, then deleted files
// are removed, then the state is cleared. It may be called with nothing attached and then returns
// 0.
int32_t CSyncStandIn::Detach() {
  int32_t result = 0;
  if (link_ != nullptr) {
    // The handheld keeps what it was told; only open databases are closed.
    if (!lost_) result = link_->Release();
    link_ = nullptr;
  }
  // interrupted_ is tested besides lost_ because the flag may be set after the last library call,
  // when no Enter has yet turned it into a lost connection.
  if (folder_ != nullptr && !lost_ && interrupted_ == 0) {
    for (auto& entry : open_) {
      // Only open databases are visited, since a closed one was written by CloseDatabase. An
      // unchanged one keeps its file, with its old modification date and number.
      if (!entry.second.changed) continue;
      auto held = held_.find(entry.second.name);
      if (held == held_.end()) continue;
      if (held->second.created) {
        // A database made afresh and never closed is no complete copy: it
        // is dropped, and the file it was to replace stays as it was.
        doomed_files_.erase(held->second.file_name);
        continue;
      }
      // Must run before the removals below: WriteBack takes the file it stored out of
      // doomed_files_, and otherwise the loop would remove the file just written.
      const int32_t status = WriteBack(&held->second);
      // The first failure is kept as the result, and the remaining databases are still written.
      if (result == 0) result = status;
    }
    for (const std::string& file : doomed_files_) {
      std::string error;
      const int32_t status = folder_->Remove(file, &error);
      // A file that is already gone counts as removed.
      if (result == 0 && status != hh::kOk && status != hh::kNotFound) {
        result = kSyncErrStorage;
      }
    }
  }
  // A lost connection writes nothing: the files keep what they held before
  // the interrupted HotSync changed them.
  ForgetLookup();
  // The cached lookup points into open_ and held_, so it is dropped before both are emptied.
  open_.clear();
  held_.clear();
  doomed_files_.clear();
  registrations_.clear();
  folder_.reset();
  dir_.clear();
  lost_ = false;
  // An armed fault does not outlive the session it was set in.
  fail_from_ = 0;
  last_opened_.clear();
  return result;
}

// Restarts the call count, so n counts from now: with n = 3 two calls pass and the third fails. It
// does not clear lost_; a fault that has fired stays in force until the detach, even after n = 0.
void CSyncStandIn::FailFrom(uint32_t n, int32_t code) {
  fail_from_ = n;
  fail_code_ = code != 0 ? code : kSyncErrConnectionLost;
  calls_ = 0;
}

void CSyncStandIn::SetObserver(SyncHostObserverFn observer, void* context) {
  observer_ = observer;
  observer_context_ = context;
}

// Follows the last open alone: after opening A, then B, and closing B, the result is empty
// although A is still open. A null buffer or a capacity of 0 stores nothing and returns 0.
uint32_t CSyncStandIn::OpenDatabaseName(char* buffer,
                                        uint32_t capacity) const {
  const std::string name = IsOpen(last_opened_) ? last_opened_ : "";
  if (buffer == nullptr || capacity == 0) return 0;
  // Leaves room for the terminator: with capacity 8 a name of 10 bytes is cut to 7.
  const uint32_t n =
      std::min<uint32_t>(static_cast<uint32_t>(name.size()), capacity - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return n;
}

// Changes the record in memory only and does not mark the database as changed. The new state
// reaches the file just when something else causes a write of the whole database.
int32_t CSyncStandIn::SetRecordAttributes(const char* database, uint32_t id,
                                          uint8_t attributes,
                                          int16_t category) {
  if (folder_ == nullptr) return kSyncErrNotConnected;
  if (!ValidName(database)) return kSyncErrBadArgument;
  Held* held = nullptr;
  const int32_t status = Hold(database, &held);
  if (status != 0) return status;
  const int32_t index = held->db.FindRecord(id);
  if (index < 0) return kNotFound;
  hh::PalmRecord& record = held->db.Record(index);
  // Stored without kRawAttributeMask, so a test can set the busy bit too, which records delivered
  // to a conduit do not show.
  record.attributes = attributes;
  // A category outside 0-15, such as -1, leaves the record's category as it is.
  if (ValidCategory(category)) record.category = static_cast<uint8_t>(category);
  // Pinned databases survive CloseDatabase and are not read afresh by OpenDatabase; without this
  // the state would be gone at the next close or open.
  held->pinned = true;
  return 0;
}

// Uses the held copy if there is one, else loads the file for this one look. The outputs are
// stored only on success.
int32_t CSyncStandIn::GetRecordAttributes(const char* database, uint32_t id,
                                          uint8_t* attributes,
                                          int16_t* category) {
  if (folder_ == nullptr) return kSyncErrNotConnected;
  if (!ValidName(database) || attributes == nullptr || category == nullptr) {
    return kSyncErrBadArgument;
  }
  Held* held = nullptr;
  const int32_t status = Hold(database, &held);
  if (status != 0) return status;
  const int32_t index = held->db.FindRecord(id);
  // A copy, because the erase below may free the database that the record lives in.
  const hh::PalmRecord record =
      index >= 0 ? held->db.Record(index) : hh::PalmRecord();
  // A look must not keep the database in memory.
  if (!held->pinned && !IsOpen(database)) {
    // Comes before the erase, as the cached lookup may point into held_.
    ForgetLookup();
    held_.erase(database);
  }
  if (index < 0) return kNotFound;
  *attributes = record.attributes;
  *category = record.category;
  return 0;
}

// ---- helpers --------------------------------------------------------------

int32_t CSyncStandIn::Enter() {
  ++calls_;
  // Turns the interruption into a lost connection once. If the connection is lost already, the
  // code of the first fault stays.
  if (interrupted_ != 0 && !lost_) {
    lost_ = true;
    fail_code_ = kSyncErrConnectionLost;
  }
  if (lost_) return fail_code_;
  // With >= the fault also fires if calls_ is already past fail_from_, and lost_ makes it last.
  if (fail_from_ != 0 && calls_ >= fail_from_) {
    lost_ = true;
    return fail_code_;
  }
  if (folder_ == nullptr && link_ == nullptr) return kSyncErrNotConnected;
  return 0;
}

// Finds a database by name in memory, or loads it from the folder into held_. The pointer given
// back belongs to held_ and is good only until that entry is erased.
int32_t CSyncStandIn::Hold(const std::string& name, Held** held) {
  auto found = held_.find(name);
  if (found != held_.end()) {
    *held = &found->second;
    return 0;
  }
  std::vector<hh::FolderEntry> entries;
  std::string error;
  // The names are taken from the file headers, since a file name need not equal the database name.
  // If two files carry one name, the first one listed is used.
  int32_t status = folder_->List(&entries, nullptr, &error);
  if (status != hh::kOk) return MapFolderStatus(status);
  for (const hh::FolderEntry& entry : entries) {
    // A file marked for removal is passed over, so a deleted database is absent at once although
    // its file is still on disk.
    if (entry.header.name != name || doomed_files_.count(entry.file_name)) {
      continue;
    }
    // Loaded into a local first, so a failed load leaves no half-filled entry in held_.
    Held loaded;
    loaded.file_name = entry.file_name;
    status = folder_->Load(entry.file_name, &loaded.db, &error);
    if (status != hh::kOk) return MapFolderStatus(status);
    ForgetLookup();
    Held& slot = held_[name];
    slot = std::move(loaded);
    *held = &slot;
    return 0;
  }
  return kNotFound;
}

// Resolves a handle to its open state and its database, reusing the last answer for the same
// handle. Code that erases from open_ or held_ must call ForgetLookup, or the cached pointers
// would be stale. Works for folders only, as nothing is held over a link.
int32_t CSyncStandIn::Lookup(uint8_t handle, Access access, Target* target) {
  // A conduit names one database many thousand times in a row.
  if (last_open_ == nullptr || last_handle_ != handle) {
    auto found = open_.find(handle);
    if (found == open_.end()) return kSyncErrBadArgument;
    auto db = held_.find(found->second.name);
    if (db == held_.end()) return kSyncErrBadArgument;
    last_handle_ = handle;
    last_open_ = &found->second;
    last_held_ = &db->second;
  }
  target->open = last_open_;
  target->held = last_held_;
  // Tested on each call and outside the cached part, as reads and writes come through the same
  // handle. Only writing is compared with the open mode.
  if (access == kWriting && (target->open->mode & kOpenWrite) == 0) {
    return kSyncErrReadOnly;
  }
  return 0;
}

// Serves the record types that carry a db_handle; the null test has to come before the handle is
// read.
template <typename Record>
int32_t CSyncStandIn::LookupRecord(const Record* record, Access access,
                                   Target* target) {
  if (record == nullptr) return kSyncErrBadArgument;
  return Lookup(record->db_handle, access, target);
}

bool CSyncStandIn::IsOpen(const std::string& name) const {
  for (const auto& entry : open_) {
    if (entry.second.name == name) return true;
  }
  return false;
}

// Gives the lowest unused handle from 1 to 255. 0 is never handed out and means that all are
// taken, so a closed handle's number may soon name another database.
uint8_t CSyncStandIn::FreeHandle() const {
  for (uint32_t h = 1; h <= 255; ++h) {
    if (open_.count(static_cast<uint8_t>(h)) == 0) {
      return static_cast<uint8_t>(h);
    }
  }
  return 0;
}

// Registers a successful open for both kinds of attachment. Callers place the database in held_
// first; a name not found there is taken to be on a link.
void CSyncStandIn::Opened(uint8_t handle, const std::string& name,
                          uint8_t mode, bool changed) {
  Open open;
  open.name = name;
  open.mode = mode;
  open.changed = changed;
  // The handle may have been used before, so a cached answer for it must not survive the new
  // entry.
  ForgetLookup();
  open_[handle] = open;
  last_opened_ = name;
  auto held = held_.find(name);
  if (held == held_.end()) {
    Moved(name);  // over a link: nothing is held here
    return;
  }
  // Progress starts again at each open: the set of records done belongs to the held database,
  // which may be pinned and outlive its last close.
  held->second.done.Clear();
  Moved(name, held->second);
}

// Reads the information file anew at each call, so changes made to it between two calls are seen.
int32_t CSyncStandIn::LoadInfo(hh::CHandheldInfo* handheld) {
  std::string error;
  const int32_t status = handheld->Load(platform::Env::Current(),
                                        hh::JoinPath(dir_, hh::kInfoFileName),
                                        &error);
  // A handheld without its information file answers the defaults.
  if (status != hh::kOk && status != hh::kNotFound) {
    return MapFolderStatus(status);
  }
  return 0;
}

// Gives the local time in the handheld's form. A time at or before the Unix epoch answers
// kPalmEpochDelta, and one beyond 32 bits is held at 0xFFFFFFFF, because the cast alone would wrap
// around to an early date.
uint32_t CSyncStandIn::PalmNow() {
  platform::Env* env = platform::Env::Current();
  const int64_t now = env->NowUnix();
  const int64_t local = now + env->LocalOffset(now);
  if (local <= 0) return hh::kPalmEpochDelta;
  return hh::UnixToPalm(local > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                             : static_cast<uint32_t>(local));
}

// Stores the whole database under its file name. Settle comes first so that records erased with
// EraseLater are gone before the store.
int32_t CSyncStandIn::WriteBack(Held* held) {
  held->db.Settle();
  held->db.modification_date = PalmNow();
  ++held->db.modification_number;
  std::string error;
  const int32_t status = folder_->Store(held->db, held->file_name, &error);
  // On failure created and doomed_files_ stay untouched; CloseDatabase reads created afterwards to
  // decide about the old file.
  if (status != hh::kOk) return kSyncErrStorage;
  held->created = false;
  // The name may still be listed from an earlier delete. Left there, the detach would remove the
  // new database.
  doomed_files_.erase(held->file_name);  // replaced in one step
  return 0;
}

// Names that a new file must not take. Doomed files are still on disk, and a database just created
// has a name but perhaps no file yet, so two created in a row could otherwise get the same one.
std::vector<std::string> CSyncStandIn::ReservedFileNames() const {
  std::vector<std::string> names(doomed_files_.begin(), doomed_files_.end());
  for (const auto& entry : held_) names.push_back(entry.second.file_name);
  return names;
}

void CSyncStandIn::Moved(const std::string& database) {
  // Over a link no count per database is kept here, so the records moved since the attach are
  // given both as done and as total.
  const uint32_t moved = records_read_ + records_written_;
  if (observer_ != nullptr) {
    observer_(observer_context_, database.c_str(), moved, moved);
  }
}

void CSyncStandIn::Moved(const std::string& database, const Held& held) {
  if (observer_ != nullptr) {
    observer_(observer_context_, database.c_str(),
              held.done.count,
              static_cast<uint32_t>(EntryCount(held.db)));
  }
}

// Fills the fields, then copies the data if the caller's buffer holds it. When it is too small,
// data_size already tells the size needed, so the caller can enlarge the buffer and ask again.
void CSyncStandIn::FillRaw(const hh::CPalmDatabase& db, uint32_t index,
                           RawRecord* raw, int32_t* status) {
  const std::vector<uint8_t>* data;
  if (db.IsResource()) {
    const hh::PalmResource& res = db.resources[index];
    // A resource travels with its type as the ID and its resource ID as
    // the category.
    raw->record_id = res.type;
    // The 16-bit ID is carried in a signed field: 40000 arrives as -25536, and WriteResource casts
    // it back to 40000.
    raw->category = static_cast<int16_t>(res.id);
    raw->attributes = 0;
    data = &res.data;
  } else {
    const hh::PalmRecord& record = db.Record(index);
    raw->record_id = record.id;
    raw->category = record.category;
    raw->attributes = record.attributes & kRawAttributeMask;
    data = &record.data;
  }
  raw->index = static_cast<uint16_t>(index);
  raw->data_size = static_cast<uint32_t>(data->size());
  *status = 0;
  // An entry without data succeeds even with a null buffer.
  if (data->empty()) return;
  if (raw->data == nullptr || raw->capacity < data->size()) {
    *status = kSyncErrBufferTooSmall;  // fields and size are there
    return;
  }
  std::memcpy(raw->data, data->data(), data->size());
}

// The common end of the folder reads. Only a complete delivery counts as read and is reported; a
// buffer that is too small changes neither.
int32_t CSyncStandIn::Deliver(Held& held, uint32_t index, RawRecord* raw) {
  int32_t status = 0;
  FillRaw(held.db, index, raw, &status);
  if (status == 0) {
    ++records_read_;
    const uint32_t id = raw->record_id;  // a copy: the record is packed
    // Records are told apart by ID, which stays the same when others are erased. Resources use
    // their index, since several may share one type. An entry read twice counts once in done but
    // twice in records_read_.
    held.done.Insert(held.db.IsResource() ? index : id);
    Moved("", held);
  }
  return status;
}

// Searches on from the cursor chosen by the caller to the next record that match accepts. The
// modified and category searches have separate cursors, so a conduit may mix them on one handle.
template <typename Match>
int32_t CSyncStandIn::ReadNext(RawRecord* record, uint32_t Open::*cursor,
                               Match match) {
  Target target;
  const int32_t status = LookupRecord(record, kReading, &target);
  if (status != 0) return status;
  const hh::CPalmDatabase& db = target.held->db;
  const uint32_t count = static_cast<uint32_t>(db.RecordCount());
  uint32_t& next = target.open->*cursor;
  for (uint32_t i = next; i < count; ++i) {
    if (match(db.Record(i))) {
      // The cursor moves on before the delivery. A record that did not fit the buffer is therefore
      // not found by the next call, but its ID and index are filled in for a direct read.
      next = i + 1;
      return Deliver(*target.held, i, record);
    }
  }
  // Later calls then end at once, unless records have been appended behind this point.
  next = count;
  return kNotFound;
}

// Ends a successful write to a folder database. The key must be of the kind Deliver uses, a
// record's ID or a resource's index, or an entry read and then written would count twice.
void CSyncStandIn::Wrote(const Target& target, uint32_t key) {
  target.open->changed = true;
  ++records_written_;
  target.held->done.Insert(key);
  Moved("", *target.held);
}

void CSyncStandIn::EraseRecord(const Target& target, uint32_t index) {
  // A HotSync deletes records one by one: erased at once, each would move
  // every later record.
  target.held->db.EraseLater(index);
  EraseAdjust(index, &target.open->modified_cursor);
  EraseAdjust(index, &target.open->category_cursor);
  target.open->changed = true;
}

// Passes on a link's result and notes the loss of the connection. Other errors are the handheld's
// answers and leave the session usable; after a loss Enter refuses further calls and Detach does
// not call the link.
int32_t CSyncStandIn::Linked(int32_t status) {
  if (status == kSyncErrConnectionLost) lost_ = true;
  return status;
}

// The link's counterpart of FillRaw and Deliver: fields first, then the size check, then the data.
// An entry with a type of 0 is taken as a record, which is why WriteResource refuses type 0.
int32_t CSyncStandIn::DeliverEntry(const LinkEntry& entry, RawRecord* raw) {
  // A resource travels with its type as the ID and its resource ID as
  // the category, as from a folder.
  if (entry.type != 0) {
    raw->record_id = entry.type;
    raw->category = static_cast<int16_t>(entry.resource_id);
    raw->attributes = 0;
  } else {
    raw->record_id = entry.id;
    raw->category = entry.category;
    raw->attributes = entry.attributes & kRawAttributeMask;
  }
  raw->index = entry.index;
  raw->data_size = static_cast<uint32_t>(entry.data.size());
  if (!entry.data.empty()) {
    if (raw->data == nullptr || raw->capacity < entry.data.size()) {
      return kSyncErrBufferTooSmall;  // fields and size are there
    }
    std::memcpy(raw->data, entry.data.data(), entry.data.size());
  }
  ++records_read_;
  Moved("");
  return 0;
}

int32_t CSyncStandIn::LinkRead(RawRecord* record, CHandheldLink::ReadBy by,
                               uint32_t key) {
  // The one null test for the link reads; the callers pass a key of 0 for a null record and leave
  // the refusal to this line.
  if (record == nullptr) return kSyncErrBadArgument;
  LinkEntry entry;
  const int32_t status = Linked(link_->Read(record->db_handle, by, key, &entry));
  if (status != 0) return status;
  return DeliverEntry(entry, record);
}

// ---- entries --------------------------------------------------------------

int32_t CSyncStandIn::Register(uint32_t* handle) {
  if (handle == nullptr) return kSyncErrBadArgument;
  *handle = next_registration_++;
  // The counter is not set back by a detach, so a handle from an earlier session is not given out
  // again and Unregister answers it with kSyncErrBadArgument.
  registrations_.insert(*handle);
  return 0;
}

int32_t CSyncStandIn::Unregister(uint32_t handle) {
  return registrations_.erase(handle) == 1 ? 0 : kSyncErrBadArgument;
}

int32_t CSyncStandIn::ReadSystemInfo(SystemInfoRecord* info) {
  // A null info falls through to the test after this block, so both kinds of attachment answer it
  // alike.
  if (info != nullptr && link_ != nullptr) {
    LinkIdentity identity;
    const int32_t status = Linked(link_->ReadIdentity(false, &identity));
    if (status != 0) return status;
    info->rom_version = identity.rom_version;
    info->locale = identity.locale;
    // A longer product ID is cut to the capacity. No terminator is added; the length tells the
    // caller where it ends.
    const size_t n = std::min<size_t>(identity.product_id.size(),
                                      info->product_id_capacity);
    info->product_id_length = 0;
    if (info->product_id != nullptr) {
      std::memcpy(info->product_id, identity.product_id.data(), n);
      info->product_id_length = static_cast<uint8_t>(n);
    }
    return 0;
  }
  if (info == nullptr) return kSyncErrBadArgument;
  hh::CHandheldInfo handheld;
  const int32_t status = LoadInfo(&handheld);
  if (status != 0) return status;
  info->rom_version = handheld.rom_version;
  info->locale = handheld.locale;
  const size_t n = std::min<size_t>(handheld.product_id.size(),
                                    info->product_id_capacity);
  // Without a buffer the call still succeeds and gives the other fields, with a length of 0.
  if (info->product_id != nullptr) {
    std::memcpy(info->product_id, handheld.product_id.data(), n);
    info->product_id_length = static_cast<uint8_t>(n);
  } else {
    info->product_id_length = 0;
  }
  return 0;
}

int32_t CSyncStandIn::ReadUser(UserRecord* user) {
  if (user != nullptr && link_ != nullptr) {
    LinkIdentity identity;
    const int32_t status = Linked(link_->ReadIdentity(true, &identity));
    if (status != 0) return status;
    // Clearing the whole record also provides the terminator, since at most size - 1 bytes of the
    // name are copied below.
    std::memset(user, 0, sizeof(*user));
    const size_t n = std::min<size_t>(identity.user_name.size(),
                                      sizeof(user->user_name) - 1);
    std::memcpy(user->user_name, identity.user_name.data(), n);
    user->last_sync_pc = identity.last_sync_pc;
    user->user_id = identity.user_id;
    user->last_sync_time = identity.last_sync_time;
    user->last_success_time = identity.last_success_time;
    return 0;
  }
  if (user == nullptr) return kSyncErrBadArgument;
  hh::CHandheldInfo handheld;
  const int32_t status = LoadInfo(&handheld);
  if (status != 0) return status;
  std::memset(user, 0, sizeof(*user));
  const size_t n =
      std::min<size_t>(handheld.user_name.size(), sizeof(user->user_name) - 1);
  std::memcpy(user->user_name, handheld.user_name.data(), n);
  user->last_sync_pc = handheld.last_sync_pc;
  user->user_id = handheld.user_id;
  user->last_sync_time = handheld.last_sync_time;
  user->last_success_time = handheld.last_success_time;
  return 0;
}

// Opens an existing database and stores the handle only on success. The mode needs at least one of
// the read and write bits.
int32_t CSyncStandIn::OpenDatabase(const char* name, int32_t card,
                                   uint8_t* handle, uint8_t mode) {
  if (!ValidName(name) || handle == nullptr ||
      (mode & (kOpenRead | kOpenWrite)) == 0) {
    return kSyncErrBadArgument;
  }
  if (link_ != nullptr) {
    uint8_t opened = 0;
    const int32_t status =
        Linked(link_->OpenDatabase(name, card, mode, &opened));
    if (status != 0) return status;
    *handle = opened;
    Opened(opened, name, mode, false);
    return 0;
  }
  if (card != 0) return kNotFound;  // a handheld with one memory card
  // One name has at most one handle at a time, so two handles cannot change one held database.
  if (IsOpen(name)) return kSyncErrAlreadyOpen;
  const uint8_t free_handle = FreeHandle();
  if (free_handle == 0) return kSyncErrTooMany;
  Held* held = nullptr;
  // A database not held for tests is read afresh: the file is the truth.
  auto stale = held_.find(name);
  // A copy can be left in memory without being open, for example after a create that failed with
  // kSyncErrExists. It is dropped here, which is harmless to other handles because the name was
  // found not open above.
  if (stale != held_.end() && !stale->second.pinned) {
    ForgetLookup();
    held_.erase(stale);
  }
  const int32_t status = Hold(name, &held);
  if (status != 0) return status;
  *handle = free_handle;
  Opened(free_handle, name, mode, false);
  return 0;
}

// Hides the database at once and leaves the removal of its file to the detach. Until then a
// database created under the same name can take over the file.
int32_t CSyncStandIn::DeleteDatabase(const char* name, int32_t card) {
  if (!ValidName(name)) return kSyncErrBadArgument;
  if (link_ != nullptr) return Linked(link_->DeleteDatabase(name, card));
  if (card != 0) return kNotFound;
  if (IsOpen(name)) return kSyncErrAlreadyOpen;
  Held* held = nullptr;
  const int32_t status = Hold(name, &held);
  if (status != 0) return status;
  // A database still marked as created was never written, so there is no file of its own to
  // remove.
  if (!held->created) doomed_files_.insert(held->file_name);
  ForgetLookup();
  held_.erase(name);
  return 0;
}

// Makes an empty database in memory and opens it for reading and writing. Until the handle is
// assigned nothing shared is changed, so an error return leaves no trace of the new database.
int32_t CSyncStandIn::CreateDatabase(CreateDbRecord* record) {
  if (record == nullptr) return kSyncErrBadArgument;
  char name[32];
  // Copies the whole field of 32 bytes, as it may lack a terminator; ValidName then refuses such a
  // name.
  std::memcpy(name, record->name, sizeof(name));
  if (!ValidName(name)) return kSyncErrBadArgument;
  if (record->card != 0) return kSyncErrBadArgument;
  if (link_ != nullptr) {
    uint8_t created = 0;
    const int32_t status = Linked(link_->CreateDatabase(*record, &created));
    if (status != 0) return status;
    record->db_handle = created;
    Opened(created, name, kOpenReadWrite, true);
    return 0;
  }
  Held* existing = nullptr;
  int32_t status = Hold(name, &existing);
  if (status == 0) return kSyncErrExists;
  // Only kNotFound shows that the name is free. With another failure the folder could not be
  // searched, and creating might double a database.
  if (status != kNotFound) return status;

  Held fresh;
  fresh.created = true;
  // A database of this name deleted since the attach: the new one takes its
  // file and replaces it in one step when it is closed.
  for (const std::string& file : doomed_files_) {
    hh::CPalmDatabase old;
    std::string error;
    // doomed_files_ holds file names only, so each file has to be loaded to learn its database
    // name. One that cannot be loaded is passed over.
    if (folder_->Load(file, &old, &error) == hh::kOk && old.name == name) {
      fresh.file_name = file;
      break;
    }
  }
  hh::CPalmDatabase& db = fresh.db;
  db.name = name;
  db.attributes = static_cast<uint16_t>(record->db_flags & 0xFFFF);
  db.type = record->db_type;
  db.creator = record->creator;
  db.version = record->version;
  db.creation_date = db.modification_date = PalmNow();
  db.unique_id_seed = 1;
  // Only a database that takes over no old file needs a new name; names already promised to others
  // are passed along to be avoided.
  if (fresh.file_name.empty()) {
    std::string error;
    status = folder_->NewFileName(name, db.IsResource(), &fresh.file_name,
                                  &error, ReservedFileNames());
    if (status != hh::kOk) return MapFolderStatus(status);
  }
  const uint8_t free_handle = FreeHandle();
  if (free_handle == 0) return kSyncErrTooMany;
  ForgetLookup();
  held_[name] = std::move(fresh);
  record->db_handle = free_handle;
  // Changed from the start: the file is written when it is closed.
  Opened(free_handle, name, kOpenReadWrite, true);
  return 0;
}

// Writes a changed database and frees the handle. The handle is gone even when the write failed;
// over a link it stays registered only when the connection was lost.
int32_t CSyncStandIn::CloseDatabase(uint8_t handle) {
  if (link_ != nullptr) {
    if (open_.count(handle) == 0) return kSyncErrBadArgument;
    const int32_t status = Linked(link_->CloseDatabase(handle));
    if (status != kSyncErrConnectionLost) {
      ForgetLookup();
      open_.erase(handle);
    }
    return status;
  }
  Target target;
  const int32_t status = Lookup(handle, kReading, &target);
  if (status != 0) return status;
  int32_t result = 0;
  if (target.open->changed) result = WriteBack(target.held);
  // A new copy that could not be written leaves the old file in place.
  if (result != 0 && target.held->created) {
    // Taken off the list so that the detach does not remove the old file, now the only copy left.
    doomed_files_.erase(target.held->file_name);
  }
  // A copy, since erasing the open entry destroys the name it holds. target.held stays usable
  // after that erase, because held_ is touched only afterwards.
  const std::string name = target.open->name;
  ForgetLookup();
  open_.erase(handle);
  // A pinned database stays in memory with its test state; any other is read from the file at the
  // next open.
  if (!target.held->pinned) held_.erase(name);
  return result;
}

// Clears the modified flag of the records. If none had it, changed stays unset and the close does
// not rewrite the file.
int32_t CSyncStandIn::ResetFlags(uint8_t handle) {
  if (link_ != nullptr) return Linked(link_->ResetFlags(handle));
  Target target;
  const int32_t status = Lookup(handle, kWriting, &target);
  if (status != 0) return status;
  hh::CPalmDatabase& db = target.held->db;
  for (size_t i = 0; i < db.RecordCount(); ++i) {
    hh::PalmRecord& record = db.Record(i);
    if ((record.attributes & hh::kAttrModified) != 0) {
      record.attributes &= static_cast<uint8_t>(~hh::kAttrModified);
      target.open->changed = true;
    }
  }
  return 0;
}

// Removes records marked deleted or archived, in one pass over the list.
int32_t CSyncStandIn::PurgeDeleted(uint8_t handle) {
  if (link_ != nullptr) return Linked(link_->PurgeDeleted(handle));
  Target target;
  const int32_t status = Lookup(handle, kWriting, &target);
  if (status != 0) return status;
  // The records the HotSync erased leave first, so that each index below
  // is a place in `records` without a search.
  target.held->db.Settle();
  const hh::CPalmDatabase& db = target.held->db;
  // Filled in ascending order, which the binary search below needs. With 1, 4 and 6 listed, a
  // cursor at 5 has two erased records before it and becomes 3, the new place of old record 5.
  std::vector<size_t> doomed;
  for (size_t i = 0; i < db.RecordCount(); ++i) {
    if ((db.Record(i).attributes & (hh::kAttrDeleted | hh::kAttrArchived)) !=
        0) {
      doomed.push_back(i);
    }
  }
  if (doomed.empty()) return 0;
  // One pass instead of one erase each; a cursor steps back by the records
  // erased before it, as it would erase by erase.
  for (uint32_t* cursor : {&target.open->modified_cursor,
                           &target.open->category_cursor}) {
    *cursor -= static_cast<uint32_t>(
        std::lower_bound(doomed.begin(), doomed.end(), size_t{*cursor}) -
        doomed.begin());
  }
  target.held->db.EraseRecords(doomed);
  target.open->changed = true;
  return 0;
}

// Counts resources in a resource database, else records, including those only marked as deleted.
int32_t CSyncStandIn::GetRecordCount(uint8_t handle, uint16_t* count) {
  if (count == nullptr) return kSyncErrBadArgument;
  if (link_ != nullptr) return Linked(link_->GetRecordCount(handle, count));
  Target target;
  const int32_t status = Lookup(handle, kReading, &target);
  if (status != 0) return status;
  *count = static_cast<uint16_t>(EntryCount(target.held->db));
  return 0;
}

int32_t CSyncStandIn::ReadById(RawRecord* record) {
  if (link_ != nullptr) {
    return LinkRead(record, CHandheldLink::kById,
                    record != nullptr ? record->record_id : 0);
  }
  Target target;
  const int32_t status = LookupRecord(record, kReading, &target);
  if (status != 0) return status;
  const hh::CPalmDatabase& db = target.held->db;
  if (db.IsResource()) {
    for (size_t i = 0; i < db.resources.size(); ++i) {
      // Compares the type alone and gives the first match. Further resources of the same type are
      // reached by index.
      if (db.resources[i].type == record->record_id) {
        return Deliver(*target.held, static_cast<uint32_t>(i), record);
      }
    }
    return kNotFound;
  }
  const int32_t index = db.FindRecord(record->record_id);
  if (index < 0) return kNotFound;
  return Deliver(*target.held, static_cast<uint32_t>(index), record);
}

int32_t CSyncStandIn::ReadByIndex(RawRecord* record) {
  if (link_ != nullptr) {
    return LinkRead(record, CHandheldLink::kByIndex,
                    record != nullptr ? record->index : 0);
  }
  Target target;
  const int32_t status = LookupRecord(record, kReading, &target);
  if (status != 0) return status;
  // The bound is tested here because FillRaw indexes the list without a test. A caller can walk up
  // from 0 until kNotFound.
  if (record->index >= EntryCount(target.held->db)) return kNotFound;
  return Deliver(*target.held, record->index, record);
}

// The caller's raw index is not a start position: each open database keeps
// its own cursor, so that every call moves on.
int32_t CSyncStandIn::ReadNextModified(RawRecord* record) {
  if (link_ != nullptr) return LinkRead(record, CHandheldLink::kNextModified, 0);
  // Reading does not clear the modified flag; ResetFlags does. A record marked deleted is
  // delivered too if it is also modified.
  return ReadNext(record, &Open::modified_cursor,
                  [](const hh::PalmRecord& candidate) {
                    return (candidate.attributes & hh::kAttrModified) != 0;
                  });
}

int32_t CSyncStandIn::ReadNextInCategory(RawRecord* record) {
  if (link_ != nullptr) {
    // No record is of a category outside 0-15.
    if (record != nullptr && !ValidCategory(record->category)) return kNotFound;
    return LinkRead(record, CHandheldLink::kNextInCategory,
                    record != nullptr ? record->category : 0);
  }
  // The lambda reads record only after LookupRecord has refused a null one. The category is
  // compared as given, so one outside 0-15 runs the cursor to the end and answers kNotFound.
  return ReadNext(record, &Open::category_cursor,
                  [record](const hh::PalmRecord& candidate) {
                    return candidate.category == record->category;
                  });
}

// Writes over the record with the given ID or adds a new one, and stores the final ID back into
// the caller's record. Over a link the arguments are tested before anything is sent.
int32_t CSyncStandIn::WriteRecord(RawRecord* record) {
  if (link_ != nullptr) {
    if (record == nullptr) return kSyncErrBadArgument;
    if (!ValidCategory(record->category) ||
        record->record_id > hh::kPdbUniqueIdMask || !ValidData(*record)) {
      return kSyncErrBadArgument;
    }
    LinkEntry entry;
    entry.id = record->record_id;
    entry.attributes = record->attributes & kRawAttributeMask;
    entry.category = static_cast<uint8_t>(record->category);
    entry.data.assign(record->data, record->data + record->data_size);
    uint32_t id = 0;
    const int32_t status =
        Linked(link_->WriteRecord(record->db_handle, entry, &id));
    if (status != 0) return status;
    record->record_id = id;
    ++records_written_;
    Moved("");
    return 0;
  }
  Target target;
  const int32_t status = LookupRecord(record, kWriting, &target);
  if (status != 0) return status;
  hh::CPalmDatabase& db = target.held->db;
  if (db.IsResource() || !ValidCategory(record->category) ||
      record->record_id > hh::kPdbUniqueIdMask || !ValidData(*record)) {
    return kSyncErrBadArgument;
  }
  // ID 0 asks for a new record with an ID chosen here. An ID that is not found is no error: the
  // record is added under that very ID.
  int32_t index = record->record_id == 0 ? -1 : db.FindRecord(record->record_id);
  if (index < 0) {
    if (db.RecordCount() >= kMaxEntries) return kSyncErrTooMany;
    hh::PalmRecord fresh;
    fresh.id = record->record_id != 0 ? record->record_id : db.NewUniqueId();
    db.AppendRecord(std::move(fresh));
    index = static_cast<int32_t>(db.RecordCount() - 1);
  }
  // The reference is taken after a possible append, which may move the records in memory.
  hh::PalmRecord& written = db.Record(index);
  written.attributes = record->attributes & kRawAttributeMask;
  written.category = static_cast<uint8_t>(record->category);
  written.data.assign(record->data, record->data + record->data_size);
  record->record_id = written.id;
  record->index = static_cast<uint16_t>(index);
  Wrote(target, written.id);
  return 0;
}

// A resource is found by type and ID together; record_id carries the type and category the ID. A
// match has its data replaced, otherwise the resource is added at the end.
int32_t CSyncStandIn::WriteResource(RawRecord* record) {
  if (link_ != nullptr) {
    if (record == nullptr) return kSyncErrBadArgument;
    if (record->record_id == 0 || !ValidData(*record)) {
      return kSyncErrBadArgument;
    }
    LinkEntry entry;
    entry.type = record->record_id;
    entry.resource_id = static_cast<uint16_t>(record->category);
    entry.data.assign(record->data, record->data + record->data_size);
    const int32_t status = Linked(link_->WriteResource(record->db_handle, entry));
    if (status != 0) return status;
    ++records_written_;
    Moved("");
    return 0;
  }
  Target target;
  const int32_t status = LookupRecord(record, kWriting, &target);
  if (status != 0) return status;
  hh::CPalmDatabase& db = target.held->db;
  if (!db.IsResource() || record->record_id == 0 || !ValidData(*record)) {
    return kSyncErrBadArgument;
  }
  const uint16_t id = static_cast<uint16_t>(record->category);
  int32_t index = db.FindResource(record->record_id, id);
  if (index < 0) {
    if (db.resources.size() >= kMaxEntries) return kSyncErrTooMany;
    hh::PalmResource fresh;
    fresh.type = record->record_id;
    fresh.id = id;
    db.resources.push_back(fresh);
    index = static_cast<int32_t>(db.resources.size() - 1);
  }
  db.resources[index].data.assign(record->data,
                                  record->data + record->data_size);
  record->index = static_cast<uint16_t>(index);
  Wrote(target, static_cast<uint32_t>(index));
  return 0;
}

// Takes the record out of the database, unlike a write with the deleted attribute, which keeps it
// as a marked record. It does not count as a record written.
int32_t CSyncStandIn::DeleteRecord(RawRecord* record) {
  if (link_ != nullptr) {
    if (record == nullptr) return kSyncErrBadArgument;
    return Linked(link_->DeleteRecord(record->db_handle, record->record_id));
  }
  Target target;
  const int32_t status = LookupRecord(record, kWriting, &target);
  if (status != 0) return status;
  if (target.held->db.IsResource()) return kSyncErrBadArgument;
  const int32_t index = target.held->db.FindRecord(record->record_id);
  if (index < 0) return kNotFound;
  EraseRecord(target, static_cast<uint32_t>(index));
  return 0;
}

int32_t CSyncStandIn::DeleteResource(RawRecord* record) {
  if (link_ != nullptr) {
    if (record == nullptr) return kSyncErrBadArgument;
    return Linked(link_->DeleteResource(
        record->db_handle, record->record_id,
        static_cast<uint16_t>(record->category)));
  }
  Target target;
  const int32_t status = LookupRecord(record, kWriting, &target);
  if (status != 0) return status;
  hh::CPalmDatabase& db = target.held->db;
  if (!db.IsResource()) return kSyncErrBadArgument;
  const int32_t index = db.FindResource(
      record->record_id, static_cast<uint16_t>(record->category));
  if (index < 0) return kNotFound;
  // Later resources move up one index. No cursor is adjusted, since ReadNext walks records only.
  db.resources.erase(db.resources.begin() + index);
  target.open->changed = true;
  return 0;
}

int32_t CSyncStandIn::PurgeCategory(uint8_t handle, int16_t category) {
  if (link_ != nullptr) {
    // Tested before the cast: 256 would become 0 and purge another category on the handheld.
    if (!ValidCategory(category)) return kSyncErrBadArgument;
    return Linked(
        link_->PurgeCategory(handle, static_cast<uint8_t>(category)));
  }
  Target target;
  const int32_t status = Lookup(handle, kWriting, &target);
  if (status != 0) return status;
  if (!ValidCategory(category)) return kSyncErrBadArgument;
  const hh::CPalmDatabase& db = target.held->db;
  // Goes from the last record to the first, so that an erase moves only records already looked at.
  // Going upward would skip the record that follows each erased one.
  for (uint32_t i = static_cast<uint32_t>(db.RecordCount()); i > 0; --i) {
    if (db.Record(i - 1).category == category) EraseRecord(target, i - 1);
  }
  return 0;
}

// Moves the records of one category to another and leaves their modified flags alone. If no record
// is in the first category, the database does not become changed.
int32_t CSyncStandIn::ChangeCategory(uint8_t handle, int16_t from, int16_t to) {
  if (link_ != nullptr) {
    if (!ValidCategory(from) || !ValidCategory(to)) return kSyncErrBadArgument;
    return Linked(link_->ChangeCategory(handle, static_cast<uint8_t>(from),
                                        static_cast<uint8_t>(to)));
  }
  Target target;
  const int32_t status = Lookup(handle, kWriting, &target);
  if (status != 0) return status;
  if (!ValidCategory(from) || !ValidCategory(to)) return kSyncErrBadArgument;
  hh::CPalmDatabase& db = target.held->db;
  for (size_t i = 0; i < db.RecordCount(); ++i) {
    hh::PalmRecord& record = db.Record(i);
    if (record.category == from) {
      record.category = static_cast<uint8_t>(to);
      target.open->changed = true;
    }
  }
  return 0;
}

// Common to the application and sort blocks. The length is stored before the buffer test, so a
// caller can ask with no buffer, learn the size and call again.
int32_t CSyncStandIn::ReadBlock(uint8_t handle, GeneralInfoRecord* record,
                                bool sort) {
  if (record == nullptr) return kSyncErrBadArgument;
  if (link_ != nullptr) {
    std::vector<uint8_t> block;
    const int32_t status = Linked(link_->ReadBlock(handle, sort, &block));
    if (status != 0) return status;
    // data_length has 16 bits; a block of 65536 bytes would be reported as 0, so it is refused.
    if (block.size() > 0xFFFF) return kSyncErrTooMany;
    record->data_length = static_cast<uint16_t>(block.size());
    if (block.empty()) return 0;
    if (record->data == nullptr || record->capacity < block.size()) {
      return kSyncErrBufferTooSmall;
    }
    std::memcpy(record->data, block.data(), block.size());
    return 0;
  }
  Target target;
  const int32_t status = Lookup(handle, kReading, &target);
  if (status != 0) return status;
  const hh::CPalmDatabase& db = target.held->db;
  const bool present = sort ? db.has_sort_info : db.has_app_info;
  const std::vector<uint8_t>& block = sort ? db.sort_info : db.app_info;
  // An absent block answers kNotFound, while one that is present but empty answers 0 with length
  // 0.
  if (!present) return kNotFound;
  if (block.size() > 0xFFFF) return kSyncErrTooMany;
  record->data_length = static_cast<uint16_t>(block.size());
  if (block.empty()) return 0;
  if (record->data == nullptr || record->capacity < block.size()) {
    return kSyncErrBufferTooSmall;  // the length needed is there
  }
  std::memcpy(record->data, block.data(), block.size());
  return 0;
}

int32_t CSyncStandIn::ReadAppBlock(uint8_t handle, GeneralInfoRecord* record) {
  return ReadBlock(handle, record, false);
}

int32_t CSyncStandIn::ReadSortBlock(uint8_t handle, GeneralInfoRecord* record) {
  return ReadBlock(handle, record, true);
}

int32_t CSyncStandIn::WriteAppBlock(uint8_t handle,
                                    GeneralInfoRecord* record) {
  return WriteBlock(handle, record, false);
}

int32_t CSyncStandIn::WriteSortBlock(uint8_t handle,
                                     GeneralInfoRecord* record) {
  return WriteBlock(handle, record, true);
}

// Replaces the whole block. A null pointer is accepted only with length 0, which makes the copied
// range empty.
int32_t CSyncStandIn::WriteBlock(uint8_t handle, GeneralInfoRecord* record,
                                 bool sort) {
  if (record == nullptr) return kSyncErrBadArgument;
  if (link_ != nullptr) {
    if (sort) return kSyncErrBadArgument;  // the library has no such entry
    if (record->data_length > 0 && record->data == nullptr) {
      return kSyncErrBadArgument;
    }
    return Linked(link_->WriteAppBlock(
        handle, std::vector<uint8_t>(record->data,
                                     record->data + record->data_length)));
  }
  Target target;
  const int32_t status = Lookup(handle, kWriting, &target);
  if (status != 0) return status;
  if (record->data_length > 0 && record->data == nullptr) {
    return kSyncErrBadArgument;
  }
  // An empty block removes it, as on a Palm device.
  hh::CPalmDatabase& db = target.held->db;
  (sort ? db.has_sort_info : db.has_app_info) = record->data_length > 0;
  (sort ? db.sort_info : db.app_info)
      .assign(record->data, record->data + record->data_length);
  // Set even if the new block equals the old one, so the close writes the file.
  target.open->changed = true;
  return 0;
}

// Lists record IDs in database order from position first on, so a caller can fetch a long list in
// pieces by raising first by the number read.
int32_t CSyncStandIn::ReadPositionMap(PositionMapRecord* record) {
  if (record != nullptr && link_ != nullptr) {
    record->read = 0;
    const uint16_t wanted = record->wanted, capacity = record->capacity;
    const uint16_t n = std::min(wanted, capacity);
    if (n > 0 && record->ids == nullptr) return kSyncErrBadArgument;
    std::vector<uint32_t> ids;
    const int32_t status =
        Linked(link_->ReadRecordIds(record->db_handle, record->first, n, &ids));
    if (status != 0) return status;
    // Holds the copy to the n that was asked for, even if the link answers with more IDs.
    const size_t k = std::min<size_t>(ids.size(), n);
    for (size_t i = 0; i < k; ++i) {
      hh::Put32(reinterpret_cast<uint8_t*>(&record->ids[i]), ids[i]);
    }
    record->read = static_cast<uint16_t>(k);
    return 0;
  }
  Target target;
  const int32_t status = LookupRecord(record, kReading, &target);
  if (status != 0) return status;
  const hh::CPalmDatabase& db = target.held->db;
  const uint32_t count = static_cast<uint32_t>(db.RecordCount());
  record->read = 0;
  // An empty database is a valid empty answer for any start, while a start past the end of a
  // filled one is kNotFound.
  if (record->first >= count) return count == 0 ? 0 : kNotFound;
  uint32_t n = std::min<uint32_t>(record->wanted, record->capacity);
  // With 10 records, first 8, wanted 5 and capacity 4, the line above gives 4 and this one 2. The
  // subtraction cannot wrap, as first is below count here.
  n = std::min<uint32_t>(n, count - record->first);
  if (n > 0 && record->ids == nullptr) return kSyncErrBadArgument;
  for (uint32_t i = 0; i < n; ++i) {
    // Handheld byte order: most significant byte first in memory.
    hh::Put32(reinterpret_cast<uint8_t*>(&record->ids[i]),
              db.Record(record->first + i).id);
  }
  record->read = static_cast<uint16_t>(n);
  return 0;
}
