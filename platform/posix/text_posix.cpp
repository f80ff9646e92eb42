// Native text back end: the hand-written formatter, the multibyte rules of
// the code page named by HOTSYNC_ACP, iconv for code-page conversion.
#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hand_format.h"
#include "platform/mbcs_rules.h"
#include "platform/text.h"

namespace platform {

int FormatV(char* out, size_t capacity, const char* format, va_list args) {
  return HandFormatV(out, capacity, format, args);
}

uint32_t ActiveCodePage() {
  const char* acp = std::getenv("HOTSYNC_ACP");
  if (acp == nullptr || *acp == 0) return 1252;
  char* end = nullptr;
  unsigned long v = std::strtoul(acp, &end, 10);
  if (end == nullptr || *end != 0 || v == 0 || v > 65535) return 1252;
  return static_cast<uint32_t>(v);
}

bool IsLeadByte(uint8_t b) { return IsLeadByteIn(ActiveCodePage(), b); }

namespace {

bool ConvertWithIconv(const char* to, const char* from, const std::string& in,
                      std::string* out) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  result.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = &result[0];
  size_t dst_left = result.size();
  bool ok = true;
  while (src_left > 0) {
    size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        size_t used = result.size() - dst_left;
        result.resize(result.size() * 2);
        dst = &result[used];
        dst_left = result.size() - used;
        continue;
      }
      ok = false;
      break;
    }
    // glibc counts characters it replaced or transliterated; none may be.
    if (r != 0) {
      ok = false;
      break;
    }
  }
  if (ok && ::iconv(cd, nullptr, nullptr, &dst, &dst_left) ==
                static_cast<size_t>(-1))
    ok = false;
  ::iconv_close(cd);
  if (!ok) return false;
  result.resize(result.size() - dst_left);
  *out = result;
  return true;
}

// The iconv name of a Windows code page, or null.
const char* IconvName(uint32_t cp) {
  switch (cp) {
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 932: return "CP932";
    case kCodePageUtf8: return "UTF-8";
    default: return nullptr;
  }
}

bool ValidUtf8(const std::string& s) {
  std::string ignored;
  return ConvertWithIconv("UTF-16LE", "UTF-8", s, &ignored);
}

}  // namespace

bool ConvertToUtf8(uint32_t code_page, const std::string& in,
                   std::string* out) {
  const char* name = IconvName(code_page);
  if (name == nullptr) return false;
  if (code_page == kCodePageUtf8) {
    if (!ValidUtf8(in)) return false;
    *out = in;
    return true;
  }
  return ConvertWithIconv("UTF-8", name, in, out);
}

bool ConvertFromUtf8(uint32_t code_page, const std::string& in,
                     std::string* out) {
  const char* name = IconvName(code_page);
  if (name == nullptr) return false;
  if (code_page == kCodePageUtf8) {
    if (!ValidUtf8(in)) return false;
    *out = in;
    return true;
  }
  return ConvertWithIconv(name, "UTF-8", in, out);
}

}  // namespace platform
