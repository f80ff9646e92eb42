// Native multibyte stepping, comparison and case rules of the active ANSI
// code page. Case mapping touches ASCII letters only, as the C runtime does
// in its default locale; the bytes of a double-byte character are never
// mapped.
#include <cstring>
#include <string>

#include "platform/text.h"

namespace platform {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The code of the character at p and its length in bytes (1 or 2). A lead
// byte before the terminator is a character of its own.
unsigned CharAt(const char* p, size_t* length) {
  uint8_t b = static_cast<uint8_t>(p[0]);
  if (IsLeadByte(b) && p[1] != 0) {
    *length = 2;
    return (static_cast<unsigned>(b) << 8) | static_cast<uint8_t>(p[1]);
  }
  *length = 1;
  return b;
}

int CompareWith(const char* a, const char* b, bool fold) {
  for (;;) {
    size_t la = 0, lb = 0;
    unsigned ca = CharAt(a, &la), cb = CharAt(b, &lb);
    if (fold) {
      if (la == 1) ca = static_cast<uint8_t>(Upper(static_cast<char>(ca)));
      if (lb == 1) cb = static_cast<uint8_t>(Upper(static_cast<char>(cb)));
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    a += la;
    b += lb;
  }
}

void MapCase(char* text, char (*map)(char)) {
  while (*text != 0) {
    size_t n = 0;
    CharAt(text, &n);
    if (n == 1) *text = map(*text);
    text += n;
  }
}

}  // namespace

const char* CharNext(const char* p) {
  if (*p == 0) return p;
  size_t n = 0;
  CharAt(p, &n);
  return p + n;
}

size_t FitBytes(const char* text, size_t max_bytes) {
  size_t used = 0;
  while (text[used] != 0) {
    size_t n = 0;
    CharAt(text + used, &n);
    if (used + n > max_bytes) break;
    used += n;
  }
  return used;
}

int Compare(const char* a, const char* b) { return CompareWith(a, b, false); }
int CompareNoCase(const char* a, const char* b) {
  return CompareWith(a, b, true);
}

void ToUpper(char* text) { MapCase(text, Upper); }
void ToLower(char* text) { MapCase(text, Lower); }

void Reverse(char* text) {
  // Reverse the bytes, then put the two bytes of every double-byte
  // character back in order.
  size_t length = std::strlen(text);
  std::string original(text, length);
  size_t out = length;
  const char* p = original.c_str();
  while (*p != 0) {
    size_t n = 0;
    CharAt(p, &n);
    out -= n;
    std::memcpy(text + out, p, n);
    p += n;
  }
}

long FindText(const char* text, const char* what) {
  size_t w = std::strlen(what);
  for (const char* p = text;; p = CharNext(p)) {
    if (std::strncmp(p, what, w) == 0) return static_cast<long>(p - text);
    if (*p == 0) return -1;
  }
}

long FindChar(const char* text, unsigned int ch) {
  for (const char* p = text;; p = CharNext(p)) {
    size_t n = 0;
    if (CharAt(p, &n) == ch) return static_cast<long>(p - text);
    if (*p == 0) return -1;
  }
}

long FindLastChar(const char* text, unsigned int ch) {
  long last = -1;
  for (const char* p = text;; p = CharNext(p)) {
    size_t n = 0;
    if (CharAt(p, &n) == ch) last = static_cast<long>(p - text);
    if (*p == 0) return last;
  }
}

}  // namespace platform
