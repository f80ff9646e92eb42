#include "host/hotsync/log_report.h"

#include "support/hotsync_log.h"

namespace hotsync {

namespace {

void AddLine(std::string* out, const std::string& prefix,
             const std::string& text) {
  std::string line = prefix + text;
  // Entries may end in their own line break (the conduit's local-time texts
  // do); one is enough.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  *out += line;
  *out += '\n';
}

}  // namespace

std::string CLogReport::Render(const std::vector<LogEntry>& entries) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& e = entries[i];
    if (e.text.empty() &&
        (e.activity == activity::kStart || e.activity == activity::kSuccess)) {
      // The start mark is three empty entries; show it once.
      if (i == 0 || !entries[i - 1].text.empty() ||
          (entries[i - 1].activity != activity::kStart &&
           entries[i - 1].activity != activity::kSuccess)) {
        // Named after the conduit that ends the turn, when one does.
        std::string name;
        for (size_t j = i + 1; j < entries.size() && name.empty(); ++j) {
          const LogEntry& end = entries[j];
          if (end.text.empty() && (end.activity == activity::kStart ||
                                   end.activity == activity::kSuccess)) {
            if (j > i + 2) break;  // the next conduit's start
            continue;
          }
          if (end.activity == activity::kSuccess ||
              end.activity == activity::kFailed) {
            name = end.text;
          }
        }
        AddLine(&out, "", name.empty() ? "Start" : "Start " + name);
      }
      continue;
    }
    switch (e.activity) {
      case activity::kSuccess:
        AddLine(&out, "OK ", e.text);
        break;
      case activity::kFailed:
        AddLine(&out, "Failed ", e.text);
        break;
      case activity::kWarning:
        AddLine(&out, "Warning: ", e.text);
        break;
      default:
        AddLine(&out, "", e.text);
        break;
    }
  }
  return out;
}

}  // namespace hotsync
