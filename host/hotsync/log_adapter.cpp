#include "host/hotsync/log_adapter.h"

#include "host/hslog/hslog_host.h"
#include "support/hotsync_log.h"

namespace hotsync {

void CLogAdapter::Clear() { hslog_host::Clear(); }

void CLogAdapter::MarkConduitStart(const std::string& conduit_name) {
  // The log counts a conduit's own entries from here; the name is the
  // conduit's to write in its end entry.
  (void)conduit_name;
  hslog_host::ConduitStarts();
}

void CLogAdapter::Add(int32_t activity, const std::string& text) {
  // Through the format, so that no '%' of the text is taken for a
  // placeholder. The log's result says nothing the host could act on.
  (void)LogAddFormattedEntry(activity, 0, "%s", text.c_str());
}

std::vector<LogEntry> CLogAdapter::Entries() {
  std::vector<LogEntry> entries;
  for (const hslog_host::Entry& e : hslog_host::Entries()) {
    entries.push_back({e.activity, e.text});
  }
  return entries;
}

}  // namespace hotsync
