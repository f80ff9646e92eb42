// Windows text back end: wvsprintfA, CharNextA and the C runtime's _mbs
// functions, MultiByteToWideChar / WideCharToMultiByte.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Our own names, not the macros of <windows.h>.
#undef CharNext

#include <mbctype.h>
#include <mbstring.h>

#include <cstring>
#include <string>

#include "platform/hand_format.h"
#include "platform/text.h"

namespace platform {

int FormatV(char* out, size_t capacity, const char* format, va_list args) {
  if (out == nullptr || capacity == 0) return 0;
  // wsprintfA fills at most 1024 bytes, its terminator included; one byte
  // more keeps a system that writes a full 1024 characters in bounds.
  char buffer[1025];
  buffer[0] = 0;
  ::wvsprintfA(buffer, format != nullptr ? format : "", args);
  buffer[kFormatLimit] = 0;
  size_t n = std::strlen(buffer);
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(out, buffer, n);
  out[n] = 0;
  return static_cast<int>(n);
}

namespace {

// The C runtime's multibyte functions follow the ANSI code page once asked
// to; the first use of any of them asks.
void UseAnsiCodePage() {
  static bool done = false;
  if (!done) {
    _setmbcp(_MB_CP_ANSI);
    done = true;
  }
}

const unsigned char* U(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}
unsigned char* U(char* p) { return reinterpret_cast<unsigned char*>(p); }

}  // namespace

uint32_t ActiveCodePage() { return ::GetACP(); }

// A Windows process keeps the ANSI code page it started with.
void RereadActiveCodePage() {}

bool IsLeadByte(uint8_t b) { return ::IsDBCSLeadByte(b) != 0; }

const char* CharNext(const char* p) { return ::CharNextA(p); }

size_t FitBytes(const char* text, size_t max_bytes) {
  size_t used = 0;
  while (text[used] != 0) {
    const char* next = ::CharNextA(text + used);
    size_t n = static_cast<size_t>(next - (text + used));
    if (n == 0 || used + n > max_bytes) break;
    used += n;
  }
  return used;
}

int Compare(const char* a, const char* b) {
  UseAnsiCodePage();
  int r = _mbscmp(U(a), U(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareNoCase(const char* a, const char* b) {
  UseAnsiCodePage();
  int r = _mbsicmp(U(a), U(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Case mapping is kept to ASCII letters, as the C runtime applies it in its
// default locale; the bytes of double-byte characters are never touched.
void ToUpper(char* text) {
  for (char* p = text; *p != 0; p = const_cast<char*>(::CharNextA(p)))
    if (*p >= 'a' && *p <= 'z' && ::CharNextA(p) == p + 1) *p = static_cast<char>(*p - 32);
}

void ToLower(char* text) {
  for (char* p = text; *p != 0; p = const_cast<char*>(::CharNextA(p)))
    if (*p >= 'A' && *p <= 'Z' && ::CharNextA(p) == p + 1) *p = static_cast<char>(*p + 32);
}

void Reverse(char* text) {
  UseAnsiCodePage();
  _mbsrev(U(text));
}

long FindText(const char* text, const char* what) {
  // Stepped by characters rather than through _mbsstr: some runtimes
  // (Wine's among them) search bytes there and match inside a double-byte
  // character.
  size_t w = std::strlen(what);
  for (const char* p = text;; p = ::CharNextA(p)) {
    if (std::strncmp(p, what, w) == 0) return static_cast<long>(p - text);
    if (*p == 0) return -1;
  }
}

long FindChar(const char* text, unsigned int ch) {
  UseAnsiCodePage();
  const unsigned char* p = _mbschr(U(text), ch);
  return p != nullptr ? static_cast<long>(p - U(text)) : -1;
}

long FindLastChar(const char* text, unsigned int ch) {
  UseAnsiCodePage();
  const unsigned char* p = _mbsrchr(U(text), ch);
  return p != nullptr ? static_cast<long>(p - U(text)) : -1;
}

namespace {

bool Known(uint32_t cp) {
  return (cp >= 1250 && cp <= 1258) || cp == 932 || cp == kCodePageUtf8;
}

// No strict flags: a byte the code page does not define becomes the
// system's replacement character, as it would for any other program. The
// strict call runs first only to tell whether that happened.
void ToWide(uint32_t cp, const std::string& in, std::wstring* out,
            bool* replaced) {
  out->clear();
  if (in.empty()) return;
  const int size = static_cast<int>(in.size());
  if (::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), size,
                            nullptr, 0) <= 0)
    *replaced = true;
  int n = ::MultiByteToWideChar(cp, 0, in.data(), size, nullptr, 0);
  if (n <= 0) return;
  out->resize(static_cast<size_t>(n));
  n = ::MultiByteToWideChar(cp, 0, in.data(), size, &(*out)[0], n);
  out->resize(n > 0 ? static_cast<size_t>(n) : 0);
}

// A character the code page lacks becomes its default character: no best
// fit, so a look-alike never stands in for the user's character.
void FromWide(uint32_t cp, const std::wstring& in, std::string* out,
              bool* replaced) {
  out->clear();
  if (in.empty()) return;
  const int size = static_cast<int>(in.size());
  const DWORD flags = cp == kCodePageUtf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = cp == kCodePageUtf8 ? nullptr : &used_default;
  int n = ::WideCharToMultiByte(cp, flags, in.data(), size, nullptr, 0,
                                nullptr, used);
  if (n <= 0) return;
  out->resize(static_cast<size_t>(n));
  n = ::WideCharToMultiByte(cp, flags, in.data(), size, &(*out)[0], n,
                            nullptr, used);
  out->resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (used_default) *replaced = true;
  // UTF-16 that is no UTF-16 (a lone surrogate) is replaced on the way to
  // UTF-8.
  if (cp == kCodePageUtf8 &&
      ::WideCharToMultiByte(cp, WC_ERR_INVALID_CHARS, in.data(), size,
                            nullptr, 0, nullptr, nullptr) <= 0)
    *replaced = true;
}

bool Convert(uint32_t from, uint32_t to, const std::string& in,
             std::string* out, bool* replaced) {
  bool lost = false;
  std::wstring wide;
  ToWide(from, in, &wide, &lost);
  FromWide(to, wide, out, &lost);
  if (replaced != nullptr) *replaced = lost;
  return true;
}

}  // namespace

bool ConvertToUtf8(uint32_t code_page, const std::string& in,
                   std::string* out, bool* replaced) {
  if (!Known(code_page)) return false;
  return Convert(code_page, kCodePageUtf8, in, out, replaced);
}

bool ConvertFromUtf8(uint32_t code_page, const std::string& in,
                     std::string* out, bool* replaced) {
  if (!Known(code_page)) return false;
  return Convert(kCodePageUtf8, code_page, in, out, replaced);
}

}  // namespace platform
