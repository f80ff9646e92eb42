// The host's side of the HotSync log (HSLOG20): what it has gathered, the
// start of a conduit's turn, and the host's own lines.
#ifndef HOST_HOTSYNC_LOG_PORT_H_
#define HOST_HOTSYNC_LOG_PORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/hotsync/log_report.h"

namespace hotsync {

class CLogPort {
 public:
  virtual ~CLogPort() = default;
  // Empties the log for a new HotSync operation.
  virtual void Clear() = 0;
  // A conduit is about to run: from now on its entries count as its own.
  virtual void MarkConduitStart(const std::string& conduit_name) = 0;
  virtual void Add(int32_t activity, const std::string& text) = 0;
  virtual std::vector<LogEntry> Entries() = 0;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_LOG_PORT_H_
