// Shows, while a conduit runs on a terminal, which database is being
// synchronized and how many of its records are done. The line is redrawn in
// place and cleared when the conduit ends, so the log printed afterwards
// stands alone. Disabled, it writes nothing at all.
#ifndef HOST_HOTSYNC_PROGRESS_VIEW_H_
#define HOST_HOTSYNC_PROGRESS_VIEW_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "host/hotsync/handheld_port.h"

namespace hotsync {

class CProgressView : public CSyncObserver {
 public:
  CProgressView(std::ostream* out, bool enabled)
      : out_(out), enabled_(enabled) {}

  void BeginConduit(const std::string& conduit_name);
  void EndConduit();

  void OnDatabase(const std::string& name) override;
  void OnRecords(uint32_t records_done, uint32_t record_count) override;

 private:
  void Draw();

  std::ostream* out_;
  bool enabled_;
  std::string conduit_;
  std::string database_;
  uint32_t records_ = 0;  // of the open database
  uint32_t count_ = 0;
  size_t drawn_ = 0;  // length of the line on screen
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_PROGRESS_VIEW_H_
