// The rule that keeps every desktop file inside its directory. Names that
// reach the desktop side come from the handheld (database names, category
// names) and from the host; a name that is not a plain file name (a path
// separator, a drive colon, "." or "..", a control character and, where the
// system reserves them (Windows), a device name such as CON or LPT1.dat) is
// refused before anything is opened.
#ifndef SYNC_FILE_NAME_CHECK_H_
#define SYNC_FILE_NAME_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace file_name_check {

// Null when name may be used as a file name inside a directory, else the
// reason it may not, as a text for the log. A null or empty name is no
// path of its own and passes.
const char* UnsafeNameReason(const char* name);

// As UnsafeNameReason for a handheld database's name, which must not be
// empty either: an empty name pairs with no file of its own.
const char* UnsafeDbNameReason(const char* name);

// True when the first length bytes of text, ignoring trailing blanks, are a
// reserved device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9), in any
// letter case.
bool IsReservedDeviceName(const char* text, size_t length);

// The path a name would get in a directory: the directory, a separator
// unless it already ends in one, the name.
std::string WouldBePath(const char* directory, const char* name);

// 0 when name is safe. Otherwise writes the failed-open line to the HotSync
// log (activity 22, switch 1, "(%s) %s" with the would-be path and the
// reason) and returns 4373, the code of a file that could not be opened.
int32_t CheckName(const char* directory, const char* name);
// CheckName with UnsafeDbNameReason.
int32_t CheckDbName(const char* directory, const char* name);

// Makes a category's file-name text safe as an archive file name in place:
// control characters become underscores and, where device names are
// reserved, a device stem gets an underscore appended when capacity allows (text must have room for
// capacity bytes including the terminator). Returns false when the
// underscore did not fit.
bool MakeArchiveNameSafe(char* text, size_t capacity);

}  // namespace file_name_check

#endif  // SYNC_FILE_NAME_CHECK_H_
