// The HotSync log as the product tests read it: the entries the conduit
// wrote into the log stand-in, with lookups by activity and text.
#ifndef PRODUCT_SYNC_TEST_LOG_H_
#define PRODUCT_SYNC_TEST_LOG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/hslog/hslog_host.h"

namespace sync_log {

struct Line {
  int32_t activity = 0;
  std::string text;
};

inline void Clear() { hslog_host::Clear(); }

inline std::vector<Line> Lines() {
  std::vector<Line> lines;
  for (const hslog_host::Entry& e : hslog_host::Entries()) {
    lines.push_back({e.activity, e.text});
  }
  return lines;
}

// An entry of exactly this activity and text.
inline bool Has(int32_t activity, const std::string& text) {
  for (const Line& line : Lines()) {
    if (line.activity == activity && line.text == text) return true;
  }
  return false;
}

inline bool Contains(const std::string& part) {
  for (const Line& line : Lines()) {
    if (line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

inline bool ContainsWith(int32_t activity, const std::string& part) {
  for (const Line& line : Lines()) {
    if (line.activity == activity && line.text.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

inline std::string Dump() {
  std::string all = "log:\n";
  for (const Line& line : Lines()) {
    all += "  [" + std::to_string(line.activity) + "] " + line.text + "\n";
  }
  return all;
}

}  // namespace sync_log

#endif  // PRODUCT_SYNC_TEST_LOG_H_
