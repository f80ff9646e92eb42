// The host's control of the HotSync log stand-in (HSLOG20): what the
// conduits have written, in order, and the start of each conduit's turn.
// The C entries cross the library boundary; the inline helpers below wrap
// them for C++ callers (tests and the hotsync program).
#ifndef HOST_HSLOG_HSLOG_HOST_H_
#define HOST_HSLOG_HSLOG_HOST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/hotsync_log.h"

extern "C" {

// Forgets every entry and the start of the current conduit.
HSLOG20_API void VV_CDECL HsLogClear();
// Number of entries kept.
HSLOG20_API uint32_t VV_CDECL HsLogCount();
// Copies entry index: its activity code, switch and text (at most
// capacity - 1 bytes and a terminator). Returns the full length of the
// text, or -1 when there is no such entry.
HSLOG20_API int32_t VV_CDECL HsLogReadEntry(uint32_t index, int32_t* activity,
                                            int32_t* switch_value, char* text,
                                            uint32_t capacity);
// A conduit starts now: LogQueryState counts what it writes after its
// three start entries (activity 19, 20, 19).
HSLOG20_API void VV_CDECL HsLogConduitStarts();

}  // extern "C"

namespace hslog_host {

struct Entry {
  int32_t activity = 0;
  int32_t switch_value = 0;
  std::string text;
};

inline void Clear() { HsLogClear(); }
inline void Reset() { HsLogClear(); }
inline void ConduitStarts() { HsLogConduitStarts(); }
inline uint32_t Count() { return HsLogCount(); }

inline bool ReadEntry(uint32_t index, Entry* entry) {
  int32_t length = HsLogReadEntry(index, &entry->activity,
                                  &entry->switch_value, nullptr, 0);
  if (length < 0) return false;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  HsLogReadEntry(index, &entry->activity, &entry->switch_value, &text[0],
                 static_cast<uint32_t>(text.size()));
  text.resize(static_cast<size_t>(length));
  entry->text = text;
  return true;
}

inline std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  uint32_t n = Count();
  for (uint32_t i = 0; i < n; ++i) {
    Entry e;
    if (ReadEntry(i, &e)) entries.push_back(e);
  }
  return entries;
}

}  // namespace hslog_host

#endif  // HOST_HSLOG_HSLOG_HOST_H_
