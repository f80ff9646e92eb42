// Text facilities of the operating system: wsprintfA-style formatting, the
// ANSI code page's multibyte stepping and case rules, code-page conversion.
// Stateless apart from the active code page, so plain functions.
#ifndef PLATFORM_TEXT_H_
#define PLATFORM_TEXT_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// ---- wsprintfA-style formatting -------------------------------------
// The rules of Windows wsprintfA: a number after % is a minimum width (never
// an argument position), arguments are consumed in order, %c %d %i %u %x %X
// %s %lu %ld %lx %% and the flags '-' '0' '#'; at most 1023 characters are
// produced (wsprintfA's buffer of 1024 bytes holds the terminator too).
// The output is additionally bounded by capacity (including the
// terminator) and is always terminated when capacity > 0. Returns the
// number of characters stored, without the terminator.
int FormatV(char* out, size_t capacity, const char* format, va_list args);
int Format(char* out, size_t capacity, const char* format, ...);
// The same into a string (at most 1023 characters).
std::string FormatToStringV(const char* format, va_list args);
std::string FormatToString(const char* format, ...);

// ---- ANSI code page: multibyte stepping and case rules ----------------
// The active ANSI code page: GetACP() on Windows, HOTSYNC_ACP natively
// (default 1252). Read once, at the first use, as a Windows process keeps
// the code page it started with; the rules below ask for it at every
// character.
uint32_t ActiveCodePage();
// Natively reads HOTSYNC_ACP again, after a change made inside the process;
// nothing on Windows.
void RereadActiveCodePage();
// True when b starts a double-byte character in the active code page.
bool IsLeadByte(uint8_t b);
// The next character (CharNextA): never steps past the terminator, never
// splits a double-byte character whose second byte is the terminator.
const char* CharNext(const char* p);
// Length in bytes of the longest prefix of text of at most max_bytes bytes
// that does not end inside a double-byte character.
size_t FitBytes(const char* text, size_t max_bytes);
// Multibyte-aware comparisons (_mbscmp / _mbsicmp): <0, 0, >0.
int Compare(const char* a, const char* b);
int CompareNoCase(const char* a, const char* b);
// In-place case mapping and reversal (_mbsupr, _mbslwr, _mbsrev): the bytes
// of a double-byte character are never mapped and keep their order.
void ToUpper(char* text);
void ToLower(char* text);
void Reverse(char* text);
// Multibyte search (_mbsstr, _mbschr, _mbsrchr): byte offset or -1.
long FindText(const char* text, const char* what);
long FindChar(const char* text, unsigned int ch);
long FindLastChar(const char* text, unsigned int ch);

// ---- code pages --------------------------------------------------------
constexpr uint32_t kCodePageUtf8 = 65001;
// Converts text between UTF-8 and a Windows code page (1250-1258, 932)
// through UTF-16, as MultiByteToWideChar and WideCharToMultiByte do without
// strict flags, with the same bytes on every build: a byte or double-byte
// sequence the code page does not define becomes the replacement
// character, a character the code page lacks its default character (never
// a look-alike), broken UTF-8 the replacement character. *replaced (when
// given) tells whether any of that happened. Returns false, leaving *out
// alone, only for a code page outside that set. One addition natively: a
// character that 1255 or 1258 lacks but that earlier native builds wrote
// into files composed from a letter and a combining mark converts back to
// those two (the Windows build never wrote such text).
bool ConvertToUtf8(uint32_t code_page, const std::string& in, std::string* out,
                   bool* replaced = nullptr);
bool ConvertFromUtf8(uint32_t code_page, const std::string& in,
                     std::string* out, bool* replaced = nullptr);

}  // namespace platform

#endif  // PLATFORM_TEXT_H_
