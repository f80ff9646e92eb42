/*
 * Judges whether a name can stand as a single path component. CheckName and CheckDbName ask a
 * reason function first: null means the name passes, while a text goes with the would-be path into
 * one log warning and becomes an error code. MakeArchiveNameSafe repairs the caller's buffer
 * instead of refusing. Both routes share the device-name test and apply it only where the platform
 * reserves such names.
 */
#include "sync/file_name_check.h"

#include <cstring>

#include "platform/env.h"
#include "platform/text.h"
#include "support/hotsync_log.h"
#include "support/result_codes.h"

namespace file_name_check {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Length of the stem: the bytes before the first '.'. A dot is never the
// second byte of a double-byte character, so a byte scan is enough.
size_t StemLength(const char* text) {
  // The first dot counts, not the last: "aux.tar.gz" gives 3, so a device name is recognized under
  // several extensions.
  const char* dot = std::strchr(text, '.');
  return dot != nullptr ? static_cast<size_t>(dot - text) : std::strlen(text);
}

}  // namespace

bool IsReservedDeviceName(const char* text, size_t length) {
  if (text == nullptr) return false;
  while (length > 0 && text[length - 1] == ' ') --length;
  char up[5] = {0};
  if (length != 3 && length != 4) return false;
  for (size_t i = 0; i < length; ++i) up[i] = Upper(text[i]);
  if (length == 3) {
    return std::strcmp(up, "CON") == 0 || std::strcmp(up, "PRN") == 0 ||
           std::strcmp(up, "AUX") == 0 || std::strcmp(up, "NUL") == 0;
  }
  bool com = std::strncmp(up, "COM", 3) == 0;
  bool lpt = std::strncmp(up, "LPT", 3) == 0;
  // The digit must be 1 to 9, so "COM0" is an ordinary name; "LPT10" has already left at the
  // length test.
  return (com || lpt) && up[3] >= '1' && up[3] <= '9';
}

const char* UnsafeNameReason(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  bool only_dots = true;
  for (const char* p = name; *p != '\0'; p = platform::CharNext(p)) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Only the first byte of a character can be a separator: a trail byte
    // 0x5C of a double-byte character is no backslash.
    if (c == '/' || c == '\\') {
      return "The database name contains a path separator and cannot be used "
             "as a file name.";
    }
    if (c == ':') {
      return "The database name contains a colon and cannot be used as a file "
             "name.";
    }
    if (IsControl(c)) {
      return "The database name contains a control character and cannot be "
             "used as a file name.";
    }
    if (c != '.') only_dots = false;
  }
  // Still true only when each character was a dot, which covers "." and ".." but also "..."; in
  // "...x" the last letter clears it.
  if (only_dots) {
    return "The database name names a directory and cannot be used as a file "
           "name.";
  }
  if (platform::DeviceNamesReserved() &&
      IsReservedDeviceName(name, StemLength(name))) {
    return "The database name is a reserved device name and cannot be used as "
           "a file name.";
  }
  return nullptr;
}

const char* UnsafeDbNameReason(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    return "The database has no name and cannot be paired with a file.";
  }
  return UnsafeNameReason(name);
}

std::string WouldBePath(const char* directory, const char* name) {
  std::string path = directory != nullptr ? directory : "";
  const char sep = platform::PathSeparator();
  // An empty directory gets no separator, as that would turn a relative name into a path from the
  // root.
  if (!path.empty() && path.back() != sep) path += sep;
  if (name != nullptr) path += name;
  return path;
}

namespace {

// Masks control characters in the log's copy only; the caller's name stays as it was.
int32_t Refuse(const char* directory, const char* name, const char* reason) {
  std::string path = WouldBePath(directory, name);
  // The name itself may hold control characters; they are shown as '?'.
  for (char& c : path) {
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  }
  (void)LogAddFormattedEntry(activity::kWarning, 1, "(%s) %s", path.c_str(),
                             reason);  // a log failure changes nothing
  return rc::kOpenFailed;
}

}  // namespace

int32_t CheckName(const char* directory, const char* name) {
  const char* reason = UnsafeNameReason(name);
  return reason == nullptr ? rc::kOk : Refuse(directory, name, reason);
}

int32_t CheckDbName(const char* directory, const char* name) {
  const char* reason = UnsafeDbNameReason(name);
  return reason == nullptr ? rc::kOk : Refuse(directory, name, reason);
}

bool MakeArchiveNameSafe(char* text, size_t capacity) {
  if (text == nullptr) return true;
  for (char* p = text; *p != '\0'; p = const_cast<char*>(platform::CharNext(p))) {
    if (IsControl(static_cast<unsigned char>(*p))) *p = '_';
  }
  size_t stem = StemLength(text);
  size_t trimmed = stem;
  while (trimmed > 0 && text[trimmed - 1] == ' ') --trimmed;
  if (!platform::DeviceNamesReserved() || !IsReservedDeviceName(text, stem)) {
    return true;
  }
  size_t length = std::strlen(text);
  // One byte for the underscore and one for the terminator: "AUX" needs 5. On failure, control
  // characters have already been replaced.
  if (length + 2 > capacity) return false;
  // The underscore goes before the stem's trailing blanks, and the moved tail includes the
  // terminator. For "NUL " stem is 4 and trimmed is 3, so 2 bytes move and the result is "NUL_ ".
  std::memmove(text + trimmed + 1, text + trimmed, length - trimmed + 1);
  text[trimmed] = '_';
  return true;
}

}  // namespace file_name_check
