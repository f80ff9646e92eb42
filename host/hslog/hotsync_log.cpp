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

#ifndef HSLOG_STORES_UTF8
#define HSLOG_STORES_UTF8 0
#endif

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    uint32_t min = 0;
    uint32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1; min = 0x80; c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2; min = 0x800; c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3; min = 0x10000; c = b & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;  // cut short
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t t = static_cast<uint8_t>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A conduit writes its texts in the desktop's code page; the HotSync.log
// and the terminal are UTF-8 here, as the host's own lines and the paths
// are. Under a code page the conversion does not know, the bytes outside
// ASCII are kept as "\xNN", so that nothing of the text is lost.
std::string StoredText(const char* text) {
  std::string in = text != nullptr ? text : "";
  if (!HSLOG_STORES_UTF8 || IsUtf8(in)) return in;
  std::string out;
  if (platform::ConvertToUtf8(platform::ActiveCodePage(), in, &out)) return out;
  out.clear();
  static const char kHex[] = "0123456789ABCDEF";
  for (char b : in) {
    const uint8_t v = static_cast<uint8_t>(b);
    if (v < 0x80) {
      out += b;
      continue;
    }
    out += "\\x";
    out += kHex[v >> 4];
    out += kHex[v & 0x0F];
  }
  return out;
}

void Add(int32_t activity, int32_t switch_value, const char* text) {
  Log().push_back({activity, switch_value, StoredText(text)});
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
