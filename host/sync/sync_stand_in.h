// CSyncStandIn: the state behind the sync library stand-in. The entries of
// handheld/sync_library.h and host/sync/sync_host.h forward to the one
// instance of this class.
//
// A database is read from its file when opened and held in memory while
// open; its changes are written back atomically when it is closed.
// Deleting a database only marks its file while the handheld is attached: the
// file goes at the detach, or is replaced in one step when a database of
// the same name is created and closed, so that an interrupted HotSync
// leaves every file as it was before or as it is after.
#ifndef HOST_SYNC_SYNC_STAND_IN_H_
#define HOST_SYNC_SYNC_STAND_IN_H_

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "handheld/sync_library.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/palm_database.h"
#include "host/sync/handheld_link.h"
#include "host/sync/sync_host.h"

class CSyncStandIn {
 public:
  // The library's own instance; a handheld simulator makes its own.
  static CSyncStandIn* Instance();
  CSyncStandIn() = default;

  // Host control.
  int32_t Attach(const char* folder);
  // A handheld over a connection instead of a folder (not owned).
  int32_t AttachLink(CHandheldLink* link);
  int32_t Detach();
  void FailFrom(uint32_t n, int32_t code);
  // Safe in a signal handler: one store.
  void Interrupt(bool on) { interrupted_ = on ? 1 : 0; }
  uint32_t calls() const { return calls_; }
  void SetObserver(SyncHostObserverFn observer, void* context);
  uint32_t records_read() const { return records_read_; }
  uint32_t records_written() const { return records_written_; }
  uint32_t OpenDatabaseName(char* buffer, uint32_t capacity) const;
  int32_t SetRecordAttributes(const char* database, uint32_t id,
                              uint8_t attributes, int16_t category);
  int32_t GetRecordAttributes(const char* database, uint32_t id,
                              uint8_t* attributes, int16_t* category);

  // Every library entry starts here: counts the call and answers the
  // injected fault or the missing handheld. 0 lets the entry go on.
  int32_t Enter();

  // The entries.
  int32_t Register(uint32_t* handle);
  int32_t Unregister(uint32_t handle);
  int32_t ReadSystemInfo(SystemInfoRecord* info);
  int32_t ReadUser(UserRecord* user);
  int32_t OpenDatabase(const char* name, int32_t card, uint8_t* handle,
                       uint8_t mode);
  int32_t DeleteDatabase(const char* name, int32_t card);
  int32_t CreateDatabase(CreateDbRecord* record);
  int32_t CloseDatabase(uint8_t handle);
  int32_t ResetFlags(uint8_t handle);
  int32_t PurgeDeleted(uint8_t handle);
  int32_t GetRecordCount(uint8_t handle, uint16_t* count);
  int32_t ReadById(RawRecord* record);
  int32_t ReadByIndex(RawRecord* record);
  int32_t ReadNextModified(RawRecord* record);
  int32_t ReadNextInCategory(RawRecord* record);
  int32_t WriteRecord(RawRecord* record);
  int32_t WriteResource(RawRecord* record);
  int32_t DeleteRecord(RawRecord* record);
  int32_t DeleteResource(RawRecord* record);
  int32_t PurgeCategory(uint8_t handle, int16_t category);
  int32_t ChangeCategory(uint8_t handle, int16_t from, int16_t to);
  int32_t ReadAppBlock(uint8_t handle, GeneralInfoRecord* record);
  int32_t WriteAppBlock(uint8_t handle, GeneralInfoRecord* record);
  int32_t ReadSortBlock(uint8_t handle, GeneralInfoRecord* record);
  // Not a library entry: what a handheld does for the desktop.
  int32_t WriteSortBlock(uint8_t handle, GeneralInfoRecord* record);
  int32_t ReadPositionMap(PositionMapRecord* record);

 private:
  // A set of record IDs (or resource indexes) as bits, 64 keys a word:
  // a database's IDs mostly lie close together.
  struct KeySet {
    std::unordered_map<uint32_t, uint64_t> words;
    uint32_t count = 0;

    void Insert(uint32_t key) {
      uint64_t& word = words[key / 64];
      const uint64_t bit = uint64_t{1} << (key % 64);
      if ((word & bit) == 0) ++count;
      word |= bit;
    }
    void Clear() {
      words.clear();
      count = 0;
    }
  };
  // A database held in memory.
  struct Held {
    // Records erased later stay in it until it is written back: its
    // records are reached through RecordCount and Record.
    hh::CPalmDatabase db;
    std::string file_name;
    bool pinned = false;   // holds test states: kept until the detach
    bool created = false;  // no file yet
    // The records (resources: indexes) read or written since it was opened,
    // for the progress of the open database.
    KeySet done;
  };
  struct Open {
    std::string name;
    uint8_t mode = 0;
    bool changed = false;
    uint32_t modified_cursor = 0;  // next index to look at
    uint32_t category_cursor = 0;
  };

  // What a handle leads to: its open state and the database it holds.
  struct Target {
    Open* open = nullptr;
    Held* held = nullptr;
  };
  enum Access { kReading, kWriting };

  // The held database of that name, loading it from its file when needed.
  int32_t Hold(const std::string& name, Held** held);
  // kWriting also asks for a handle opened for writing.
  int32_t Lookup(uint8_t handle, Access access, Target* target);
  // The same for an entry that names the handle in its record; a missing
  // record is a bad argument.
  template <typename Record>
  int32_t LookupRecord(const Record* record, Access access, Target* target);
  bool IsOpen(const std::string& name) const;
  // 0 when all are taken.
  uint8_t FreeHandle() const;
  // Hands out the handle and tells the observer.
  void Opened(uint8_t handle, const std::string& name, uint8_t mode,
              bool changed);
  int32_t LoadInfo(hh::CHandheldInfo* handheld);
  int32_t WriteBack(Held* held);
  void FillRaw(const hh::CPalmDatabase& db, uint32_t index, RawRecord* raw,
               int32_t* status);
  int32_t Deliver(Held& held, uint32_t index, RawRecord* raw);
  // The next record from the open database's cursor on that matches.
  template <typename Match>
  int32_t ReadNext(RawRecord* record, uint32_t Open::*cursor, Match match);
  // Counts a written record (key: its ID, a resource's index) and tells
  // the observer.
  void Wrote(const Target& target, uint32_t key);
  void EraseRecord(const Target& target, uint32_t index);
  int32_t ReadBlock(uint8_t handle, GeneralInfoRecord* record, bool sort);
  // Tells the observer: a database opened (its name) or records moved ("")
  // in the database held.
  void Moved(const std::string& database, const Held& held);
  // The same over a link, where the database's records are not at hand:
  // the records moved since the attach, of as many.
  void Moved(const std::string& database);
  uint32_t PalmNow();
  std::vector<std::string> ReservedFileNames() const;
  // Over a link: a lost connection stays lost.
  int32_t Linked(int32_t status);
  // What the link read, into the caller's record, counted.
  int32_t DeliverEntry(const LinkEntry& entry, RawRecord* raw);
  int32_t LinkRead(RawRecord* record, CHandheldLink::ReadBy by, uint32_t key);
  int32_t WriteBlock(uint8_t handle, GeneralInfoRecord* record, bool sort);

  std::unique_ptr<hh::CHandheldFolder> folder_;
  CHandheldLink* link_ = nullptr;  // instead of the folder
  std::string dir_;
  bool lost_ = false;
  volatile sig_atomic_t interrupted_ = 0;
  uint32_t calls_ = 0;
  uint32_t fail_from_ = 0;
  int32_t fail_code_ = kSyncErrConnectionLost;
  SyncHostObserverFn observer_ = nullptr;
  void* observer_context_ = nullptr;
  uint32_t records_read_ = 0;
  uint32_t records_written_ = 0;
  std::string last_opened_;
  std::set<uint32_t> registrations_;
  uint32_t next_registration_ = 1;
  std::map<std::string, Held> held_;     // by database name
  std::map<uint8_t, Open> open_;         // by handle
  // The last handle Lookup found, with its entries; forgotten whenever an
  // entry of held_ or open_ comes or goes.
  void ForgetLookup() { last_open_ = nullptr; }
  uint8_t last_handle_ = 0;
  Open* last_open_ = nullptr;
  Held* last_held_ = nullptr;
  std::set<std::string> doomed_files_;   // deleted since the attach
};

#endif  // HOST_SYNC_SYNC_STAND_IN_H_
