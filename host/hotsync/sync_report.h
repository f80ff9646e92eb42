// The last HotSync as JSON, for scripts and monitoring: when it started
// and ended, per conduit the sync mode the host asked for and the
// conduit's result, per database it opened the records read and written
// through the sync library, and the log entries with their activity codes.
// The host writes it as LastHotSync.json into the user's directory when
// the HotSync ends.
//
// As a sync observer it counts the records of each database (it reads the
// sync library's counters through a function it is given, so that it runs
// against memory in tests) and hands every event on to the next observer.
#ifndef HOST_HOTSYNC_SYNC_REPORT_H_
#define HOST_HOTSYNC_SYNC_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/hotsync/handheld_port.h"
#include "host/hotsync/log_port.h"

namespace hotsync {

class CSyncReport : public CSyncObserver {
 public:
  // The sync library's running counts since the handheld was attached.
  using CountsFn = void (*)(uint32_t* read, uint32_t* written);

  struct Conduit {
    std::string name;
    std::string creator;
    int32_t mode = -1;
    int32_t result = 0;
  };
  struct Database {
    std::string name;
    std::string conduit;
    uint32_t records_read = 0;
    uint32_t records_written = 0;
  };

  explicit CSyncReport(CountsFn counts) : counts_(counts) {}

  // next (not owned, may be null) hears every event too.
  void set_next(CSyncObserver* next) { next_ = next; }

  // The host's side: times are local, as seconds since 1970.
  void Start(int64_t local_time, const std::string& user,
             const std::string& handheld);
  void ConduitStarts(const std::string& name, const std::string& creator,
                     int32_t mode);
  void ConduitEnds(int32_t result);
  void End(int64_t local_time, int exit_status,
           const std::vector<LogEntry>& entries);

  void OnDatabase(const std::string& name) override;
  void OnRecords(uint32_t records_done, uint32_t record_count) override;

  const std::vector<Conduit>& conduits() const { return conduits_; }
  const std::vector<Database>& databases() const { return databases_; }

  std::string Json() const;

  // A string as JSON: quoted, escaped; text that is not UTF-8 is taken
  // as the ANSI code page's.
  static std::string Quote(const std::string& text);
  // "2026-12-26T06:00:00" for local seconds since 1970.
  static std::string TimeText(int64_t local_time);

 private:
  void Count();

  CountsFn counts_;
  CSyncObserver* next_ = nullptr;
  std::string user_;
  std::string handheld_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int exit_status_ = 0;
  std::vector<Conduit> conduits_;
  std::vector<Database> databases_;
  std::vector<LogEntry> entries_;
  size_t current_ = 0;  // index + 1 of the database being counted
  uint32_t read_ = 0;
  uint32_t written_ = 0;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_SYNC_REPORT_H_
