// The Windows Env: CreateFileA with share mode 0, the registry of the
// machine, LoadLibraryA.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Our own names, not the macros of <windows.h>.
#undef CreateDirectory
#undef LoadLibrary
#undef GetCurrentDirectory
#undef ReplaceFile
#undef CopyFile

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/env.h"
#include "platform/wildcard.h"

namespace platform {

namespace {

// Widening before the shift keeps the high half: high 1 and low 2 give 4294967298.
uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<uint64_t>(high) << 32) | low;
}

// Call this straight after the failing call, since the next system call may overwrite the thread's
// error code.
int32_t LastError() { return static_cast<int32_t>(::GetLastError()); }

class WinFile : public File {
 public:
  // Takes over the handle, which must be a valid one; the destructor closes it.
  explicit WinFile(HANDLE handle) : handle_(handle) {}
  ~WinFile() override { ::CloseHandle(handle_); }

  // Repeats ReadFile until n bytes are in. A result of 0 with *got below n means the end of the
  // file; on an error *got still counts the bytes read before it.
  int32_t Read(void* buffer, uint32_t n, uint32_t* got) override {
    *got = 0;
    char* p = static_cast<char*>(buffer);
    while (*got < n) {
      DWORD read = 0;
      if (!::ReadFile(handle_, p + *got, n - *got, &read, nullptr))
        return LastError();
      // Success with no bytes is how ReadFile reports the end of a file.
      if (read == 0) break;
      *got += read;
    }
    return 0;
  }
  int32_t Write(const void* buffer, uint32_t n, uint32_t* put) override {
    *put = 0;
    const char* p = static_cast<const char*>(buffer);
    while (*put < n) {
      DWORD written = 0;
      if (!::WriteFile(handle_, p + *put, n - *put, &written, nullptr))
        return LastError();
      // Without this a device that accepts nothing, yet reports success, would keep the loop
      // running for ever.
      if (written == 0) return ERROR_WRITE_FAULT;
      *put += written;
    }
    return 0;
  }
  int32_t Seek(uint64_t position) override {
    LARGE_INTEGER to;
    // The system takes a signed offset, so a position of 2^63 or more turns negative and is
    // refused.
    to.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? 0
                                                               : LastError();
  }
  int32_t Size(uint64_t* size) override {
    LARGE_INTEGER s;
    if (!::GetFileSizeEx(handle_, &s)) return LastError();
    *size = static_cast<uint64_t>(s.QuadPart);
    return 0;
  }
  int32_t Sync() override {
    // FlushFileBuffers needs a handle with write access, so a file opened only for reading gets an
    // error here.
    return ::FlushFileBuffers(handle_) ? 0 : LastError();
  }

 private:
  HANDLE handle_;
};

class WinLibrary : public Library {
 public:
  explicit WinLibrary(HMODULE module) : module_(module) {}
  // Pointers obtained from Symbol must not be used after this, because the module may be unmapped.
  ~WinLibrary() override { ::FreeLibrary(module_); }
  void* Symbol(const char* name) override {
    return reinterpret_cast<void*>(::GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

// The C runtime refuses times before 1970 and 0 itself (and some near
// it, depending on the zone): their text is made here as the native
// build's C library makes it. The calendar and the days of the week repeat
// every 400 years (146,097 days, a whole number of weeks), so the local
// time of the same moment 400 years later, with its year taken back, is
// the local time asked for.
bool CTimeOutsideTheRuntime(int64_t unix_time, std::string* text) {
  // 146097 * 86400 = 12622780800 seconds, the step by which both loops below move the time.
  constexpr int64_t kCycle = 146097ll * 86400;
  constexpr int64_t kRuntimeLast = 32535215999ll;  // 3000-12-31 23:59:59
  int64_t shifted = unix_time;
  int64_t years = 0;
  // Lifts early times to at least one full cycle, well clear of the range the runtime refuses. In
  // a UTC zone, time 0 becomes 12622780800 with years at 400; the calendar then says 2370, and
  // 2370 - 400 prints as 1970. The bound on years stops the loop after 1000 steps; a time still
  // out of range then fails in _localtime64_s.
  while (shifted < kCycle && years < 400ll * 1000) {
    shifted += kCycle;
    years += 400;
  }
  // The same in the other direction: 40000000000 becomes 27377219200 with years at -400, so 400 is
  // added to the printed year. The day of margin leaves room for zones whose local time is ahead
  // of UTC.
  while (shifted > kRuntimeLast - 86400 && years > -400ll * 1000) {
    shifted -= kCycle;
    years -= 400;
  }
  __time64_t t = static_cast<__time64_t>(shifted);
  struct tm local;
  if (_localtime64_s(&local, &t) != 0) return false;
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Both values index the name tables below, so they are checked first.
  if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) {
    return false;
  }
  // The year may take six digits and a sign here, which makes the text longer than the usual 26
  // bytes of ctime.
  char buffer[64];
  // The layout of the native C library's asctime: the day of the month
  // padded with a blank.
  std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld\n",
                kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(local.tm_year) + 1900 - years);
  *text = buffer;
  return true;
}

class WinEnv : public Env {
 public:
  // Share mode 0 makes the open exclusive: while the File lives, another open of the same path for
  // reading or writing fails, even from this process. The caller owns *result, which is null after
  // a failure.
  int32_t OpenFile(const std::string& path, FileAccess access,
                   FileDisposition disposition, File** result) override {
    *result = nullptr;
    DWORD desired = 0;
    switch (access) {
      case FileAccess::kRead: desired = GENERIC_READ; break;
      case FileAccess::kWrite: desired = GENERIC_WRITE; break;
      case FileAccess::kReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD create = OPEN_EXISTING;
    switch (disposition) {
      case FileDisposition::kOpenExisting: create = OPEN_EXISTING; break;
      case FileDisposition::kCreateAlways: create = CREATE_ALWAYS; break;
      case FileDisposition::kCreateNew: create = CREATE_NEW; break;
    }
    // This covers kCreateNew as well as kCreateAlways, so a new file asked for with kRead gets a
    // handle that can also write.
    if (access == FileAccess::kRead && create != OPEN_EXISTING)
      desired |= GENERIC_WRITE;  // truncation needs write access
    HANDLE h = ::CreateFileA(path.c_str(), desired, 0, nullptr, create,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not with null.
    if (h == INVALID_HANDLE_VALUE) return LastError();
    *result = new WinFile(h);
    return 0;
  }

  int32_t CopyFileOver(const std::string& source, const std::string& target,
                       bool fail_if_exists) override {
    return ::CopyFileA(source.c_str(), target.c_str(), fail_if_exists ? TRUE : FALSE)
               ? 0
               : LastError();
  }

  int32_t ReplaceFile(const std::string& source,
                      const std::string& target) override {
    // Write-through holds the return back until the move has reached the disk. Copying is not
    // allowed by the flags, so a target on another volume is an error.
    return ::MoveFileExA(source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }

  int32_t RemoveFile(const std::string& path) override {
    return ::DeleteFileA(path.c_str()) ? 0 : LastError();
  }

  int32_t GetFileInfo(const std::string& path, FileInfo* info) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // On failure *info is left as it was.
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
      return LastError();
    info->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->is_regular = (data.dwFileAttributes &
                        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    info->size = info->is_directory ? 0 : Join(data.nFileSizeHigh, data.nFileSizeLow);
    // The time stays in FILETIME units, 100 nanoseconds counted from 1601, which is the form
    // SetFileTime takes back.
    info->last_write = Join(data.ftLastWriteTime.dwHighDateTime,
                            data.ftLastWriteTime.dwLowDateTime);
    return 0;
  }

  int32_t SetFileTime(const std::string& path, uint64_t last_write) override {
    // Backup semantics let the call open directories as well as files, and FILE_WRITE_ATTRIBUTES
    // is all the access that setting a time needs.
    HANDLE h = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(last_write);
    ft.dwHighDateTime = static_cast<DWORD>(last_write >> 32);
    // The error is fetched before CloseHandle gets a chance to change it.
    int32_t rc = ::SetFileTime(h, nullptr, nullptr, &ft) ? 0 : LastError();
    ::CloseHandle(h);
    return rc;
  }

  int32_t CreateDirectory(const std::string& path) override {
    return ::CreateDirectoryA(path.c_str(), nullptr) ? 0 : LastError();
  }

  int32_t RemoveEmptyDirectory(const std::string& path) override {
    return ::RemoveDirectoryA(path.c_str()) ? 0 : LastError();
  }

  // Lets the system search first, then keeps the names that WildcardMatch accepts too. An existing
  // folder without matches gives 0 and an empty list.
  int32_t ListDirectory(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) override {
    names->clear();
    std::string search = dir;
    // "C:\data" and "*.dat" become "C:\data\*.dat"; a folder that already ends in either slash
    // gets no second one.
    if (!search.empty() && search.back() != '\\' && search.back() != '/') search += '\\';
    search += pattern;
    WIN32_FIND_DATAA data;
    HANDLE h = ::FindFirstFileExA(search.c_str(), FindExInfoBasic, &data,
                                  FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
      // Saved at once, because GetFileAttributesA below may replace it and the original code is
      // what the caller should get.
      DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
        // The folder exists but nothing matches.
        DWORD attributes = ::GetFileAttributesA(dir.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
          return 0;
      }
      return static_cast<int32_t>(error);
    }
    // FindFirstFileExA has already filled data with the first entry, so the body runs before the
    // first FindNextFileA. A continue goes to the loop condition and so still moves on to the next
    // entry.
    do {
      // The system matches 8.3 aliases too ("*.dat" finds "x.data" through
      // X~1.DAT); only a long name that matches by itself counts.
      if (std::strcmp(data.cFileName, ".") == 0 ||
          std::strcmp(data.cFileName, "..") == 0 ||
          !WildcardMatch(pattern, data.cFileName))
        continue;
      names->push_back(data.cFileName);
    } while (::FindNextFileA(h, &data));
    ::FindClose(h);
    return 0;
  }

  int32_t GetCurrentDirectory(std::string* path) override {
    char buffer[MAX_PATH + 1];
    DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n == 0 || n > sizeof buffer) return LastError();
    *path = std::string(buffer, n);
    return 0;
  }

  int32_t RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
    return ::MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }


  std::string ErrorText(int32_t error) override {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer into text, hence the cast of its address,
    // and the memory must go back through LocalFree. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as there are no arguments to fill them.
    DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0,
        nullptr);
    std::string result;
    if (n != 0 && text != nullptr) result.assign(text, n);
    if (text != nullptr) ::LocalFree(text);
    // System messages end in a line break, which callers would otherwise print in the middle of
    // their own text.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
      result.pop_back();
    // Codes without a system text still give something to show, in the form "Error 12345".
    if (result.empty()) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "Error %ld", static_cast<long>(error));
      result = buffer;
    }
    return result;
  }

  bool IsNotFound(int32_t error) override {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  bool IsAlreadyExists(int32_t error) override {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  }

  // HOTSYNC_NOW, when it holds a whole decimal number, takes the place of the clock, which gives
  // repeatable times.
  int64_t NowUnix() override {
    std::string fixed;
    if (GetVariable("HOTSYNC_NOW", &fixed) && !fixed.empty()) {
      char* end = nullptr;
      long long v = std::strtoll(fixed.c_str(), &end, 10);
      // The number must reach the end of the text: "12x" stops at the x, and the real clock is
      // used.
      if (end != nullptr && *end == 0) return static_cast<int64_t>(v);
    }
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    uint64_t units = Join(ft.dwHighDateTime, ft.dwLowDateTime);
    // Moves the origin from 1601 to 1970 and drops the fraction of a second: 116444736010000000
    // units give 1.
    return static_cast<int64_t>((units - 116444736000000000ull) / 10000000ull);
  }

  // Seconds to add to UTC to get local time, positive east of Greenwich. With TZ set to "CET-1"
  // and time 0, the local clock reads 01:00, which read as UTC is 3600; minus 0 this gives 3600.
  int32_t LocalOffset(int64_t unix_utc) override {
    // The C runtime honours TZ ("CET-1"), so tests fix the zone the same
    // way on both builds.
    _tzset();
    __time64_t t = static_cast<__time64_t>(unix_utc);
    struct tm local;
    struct tm utc;
    // A time the runtime cannot convert gets the offset 0, the same answer as for UTC.
    if (_localtime64_s(&local, &t) != 0 || _gmtime64_s(&utc, &t) != 0) return 0;
    // Both broken-down times read as UTC; their difference is the offset.
    local.tm_isdst = 0;
    __time64_t as_local = _mkgmtime64(&local);
    __time64_t as_utc = _mkgmtime64(&utc);
    return static_cast<int32_t>(as_local - as_utc);
  }

  bool CTimeText(int64_t unix_time, std::string* text) override {
    _tzset();
    __time64_t t = static_cast<__time64_t>(unix_time);
    char buffer[64];
    // The runtime's own text is preferred; the cycle arithmetic runs only for times it refuses.
    // Both texts end in a newline.
    if (_ctime64_s(buffer, sizeof buffer, &t) == 0) {
      *text = buffer;
      return true;
    }
    return CTimeOutsideTheRuntime(unix_time, text);
  }

  // Reads a text value below HKEY_LOCAL_MACHINE, and so from the private view while a RegistryView
  // is open. *text changes only on success.
  int32_t ReadRegistryString(const std::string& key, const std::string& value,
                             uint32_t capacity, std::string* text) override {
    HKEY h = nullptr;
    LONG rc = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h);
    if (rc != ERROR_SUCCESS) return static_cast<int32_t>(rc);
    std::string buffer(capacity, '\0');
    DWORD type = 0;
    // Goes in as the room available and comes back as the number of bytes stored.
    DWORD size = capacity;
    rc = ::RegQueryValueExA(h, value.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(&buffer[0]), &size);
    ::RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return static_cast<int32_t>(rc);
    // REG_EXPAND_SZ is accepted, but its %NAME% parts are returned unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // The value counts only when its terminator lies within capacity.
    size_t length = 0;
    while (length < size && buffer[length] != 0) ++length;
    // With capacity 4, "abc" fits with its terminator and "abcd" does not. A value stored without
    // a terminator ends here as well, with the code that IsValueTooLarge recognises.
    if (length >= size) return ERROR_MORE_DATA;
    *text = buffer.substr(0, length);
    return 0;
  }

  bool StdoutIsTerminal() override {
    // A console answers GetConsoleMode; a file or pipe does not.
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }

  std::string CommandLine() override {
    const char* line = ::GetCommandLineA();
    return line != nullptr ? line : "";
  }

  bool GetVariable(const std::string& name, std::string* value) override {
    // A call without a buffer returns the size needed, terminator included.
    DWORD n = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    // Zero alone does not tell a missing variable from an empty one; the error code does.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value->clear();
      return true;
    }
    std::string buffer(n, '\0');
    DWORD got = ::GetEnvironmentVariableA(name.c_str(), &buffer[0], n);
    // On success the count leaves out the terminator and is therefore below n. A larger one means
    // the variable grew between the two calls.
    if (got >= n) return false;
    *value = buffer.substr(0, got);
    return true;
  }

  int32_t SetVariable(const std::string& name,
                      const std::string& value) override {
    // Through the C runtime, so that its copy (TZ for _tzset) changes with
    // the process's; an empty value removes the variable in both.
    if (_putenv_s(name.c_str(), value.c_str()) != 0) return ERROR_INVALID_PARAMETER;
    return 0;
  }

  // The caller owns *result, and deleting it releases the module. After a failure it is null.
  int32_t LoadLibrary(const std::string& path, Library** result) override {
    *result = nullptr;
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) return LastError();
    *result = new WinLibrary(module);
    return 0;
  }
};

}  // namespace

Env* Env::Default() {
  // Built in static storage and never destroyed: a library's Env lives
  // exactly as long as the library, allocates nothing that an unload could
  // leak, and stays usable by destructors that run at exit.
  alignas(WinEnv) static unsigned char storage[sizeof(WinEnv)];
  // Placement new runs once, at the first call; later calls return the same object.
  static Env* env = new (storage) WinEnv;
  return env;
}

char PathSeparator() { return '\\'; }
// Pairs with ReadRegistryString, which returns this code when a value does not fit its capacity.
bool IsValueTooLarge(int32_t error) { return error == ERROR_MORE_DATA; }

bool FileNamesIgnoreCase() { return true; }
bool DeviceNamesReserved() { return true; }

}  // namespace platform
