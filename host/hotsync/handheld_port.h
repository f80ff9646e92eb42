// What a HotSync operation needs of the virtual handheld: its user record,
// its databases, installing a file, and connecting it to the sync library
// for the length of the conduits' work. The program's adapter answers from
// the virtual handheld (host/handheld) and the sync library's host control
// (host/sync); tests answer from memory.
#ifndef HOST_HOTSYNC_HANDHELD_PORT_H_
#define HOST_HOTSYNC_HANDHELD_PORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "conduit/host_records.h"

namespace hotsync {

struct HandheldUser {
  std::string user_name;
  uint32_t user_id = 0;
  uint32_t last_sync_time = 0;  // seconds since 1970, handheld local time
  uint32_t last_sync_pc = 0;    // 0 when no HotSync has been recorded
};

// Sync library traffic while a conduit runs, for the progress display.
class CSyncObserver {
 public:
  virtual ~CSyncObserver() = default;
  // A database was opened; then, as records move, how many of its records
  // have been read or written (each once) of how many it holds.
  virtual void OnDatabase(const std::string& name) = 0;
  virtual void OnRecords(uint32_t records_done, uint32_t record_count) = 0;
};

class CHandheldPort {
 public:
  virtual ~CHandheldPort() = default;
  // False (and *error) when the handheld folder cannot be opened, or
  // another HotSync holds it. Held for this HotSync alone from now on,
  // until the port is deleted; opening it again changes nothing.
  virtual bool Open(std::string* error) = 0;
  virtual bool ReadUser(HandheldUser* user, std::string* error) = 0;
  virtual bool WriteUser(const HandheldUser& user, std::string* error) = 0;
  // Every database on the handheld, as the sync library describes them.
  // Files that are not valid databases go to *unreadable as "file: reason"
  // and are left alone. False and *error (naming both files) when two files
  // hold databases of the same name.
  virtual bool ListDatabases(std::vector<RemoteDbInfo>* databases,
                             std::vector<std::string>* unreadable,
                             std::string* error) = 0;
  // Checks that path holds a valid .pdb or .prc database and puts it on
  // the handheld (replacing a database of the same name). False and
  // *error when it is not valid or cannot be written; nothing changes then.
  virtual bool InstallFile(const std::string& path, std::string* error) = 0;
  // Connects the handheld to the sync library; observer (may be null)
  // hears of its traffic until Detach.
  virtual bool Attach(CSyncObserver* observer, std::string* error) = 0;
  // Disconnects it; the databases the conduits changed are written back
  // now. False and *error when a write failed.
  virtual bool Detach(std::string* error) = 0;
  // Tells the handheld that a conduit's turn begins (a handheld over the
  // network shows it, and its user may cancel there). False and *error
  // when the turn must not run.
  virtual bool BeginConduit(std::string* error) { return true; }
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HANDHELD_PORT_H_
