// The HotSync log stand-in: keeps every entry in the order it came, with
// its activity code and switch. Single-threaded, as the HotSync Manager
// calls its conduits.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "host/hslog/hslog_host.h"
#include "platform/text.h"
#include "support/hotsync_log.h"

namespace {

struct StoredEntry {
  int32_t activity;
  int32_t switch_value;
  std::string text;
};

std::vector<StoredEntry>& Log() {
  static std::vector<StoredEntry>* log = new std::vector<StoredEntry>;
  return *log;
}

// Where the current conduit's turn began; none until the host says so,
// and then every entry counts.
size_t g_conduit_start = 0;

void Add(int32_t activity, int32_t switch_value, const char* text) {
  Log().push_back({activity, switch_value, text != nullptr ? text : ""});
}

}  // namespace

extern "C" {

int32_t VV_CDECL LogAddFormattedEntry(int32_t activity, int32_t switch_value,
                                      const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = platform::FormatToStringV(format != nullptr ? format : "", args);
  va_end(args);
  Add(activity, switch_value, text.c_str());
  return 0;
}

int32_t VV_CDECL LogAppendText(const char* text, int32_t activity,
                               int32_t value) {
  Add(activity, value, text);
  return 0;
}

int32_t VV_CDECL LogQueryState() {
  const std::vector<StoredEntry>& log = Log();
  size_t since = log.size() - g_conduit_start;
  // The conduit's start entries (19, 20, 19 with empty text) are not its
  // own writing.
  static const int32_t kStart[] = {19, 20, 19};
  size_t skip = 0;
  while (skip < 3 && g_conduit_start + skip < log.size() &&
         log[g_conduit_start + skip].activity == kStart[skip] &&
         log[g_conduit_start + skip].text.empty())
    ++skip;
  return static_cast<int32_t>(since - skip);
}

void VV_CDECL HsLogClear() {
  Log().clear();
  g_conduit_start = 0;
}

uint32_t VV_CDECL HsLogCount() { return static_cast<uint32_t>(Log().size()); }

int32_t VV_CDECL HsLogReadEntry(uint32_t index, int32_t* activity,
                                int32_t* switch_value, char* text,
                                uint32_t capacity) {
  const std::vector<StoredEntry>& log = Log();
  if (index >= log.size()) return -1;
  const StoredEntry& e = log[index];
  if (activity != nullptr) *activity = e.activity;
  if (switch_value != nullptr) *switch_value = e.switch_value;
  if (text != nullptr && capacity > 0) {
    size_t n = e.text.size() < capacity - 1 ? e.text.size() : capacity - 1;
    std::memcpy(text, e.text.data(), n);
    text[n] = 0;
  }
  return static_cast<int32_t>(e.text.size());
}

void VV_CDECL HsLogConduitStarts() { g_conduit_start = Log().size(); }

}  // extern "C"
