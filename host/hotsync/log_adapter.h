// The HotSync log of this process (the HSLOG20 library the conduit logs
// into), seen through its host control.
#ifndef HOST_HOTSYNC_LOG_ADAPTER_H_
#define HOST_HOTSYNC_LOG_ADAPTER_H_

#include <string>
#include <vector>

#include "host/hotsync/log_port.h"

namespace hotsync {

class CLogAdapter : public CLogPort {
 public:
  void Clear() override;
  void MarkConduitStart(const std::string& conduit_name) override;
  void Add(int32_t activity, const std::string& text) override;
  std::vector<LogEntry> Entries() override;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_LOG_ADAPTER_H_
