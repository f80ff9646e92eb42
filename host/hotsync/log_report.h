// Turns the entries of the HotSync log into the text the user reads: on
// the terminal after a HotSync operation and appended to the user's
// HotSync.log.
#ifndef HOST_HOTSYNC_LOG_REPORT_H_
#define HOST_HOTSYNC_LOG_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace hotsync {

struct LogEntry {
  int32_t activity = -1;
  std::string text;
};

class CLogReport {
 public:
  // One line per entry. The conduit's three empty start entries (19, 20,
  // 19) become one "Start" line, named after the conduit whose end entry
  // follows; an end entry names the conduit with "OK"
  // after success (20) and "Failed" after failure (21); warnings (22) are
  // marked as such. Line breaks inside an entry are kept, each line ending
  // in "\n".
  static std::string Render(const std::vector<LogEntry>& entries);
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_LOG_REPORT_H_
