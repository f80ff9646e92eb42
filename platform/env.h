// The seam between the product and the operating system.
//
// Everything the conduit, setupkit and the stand-in host need from the
// operating system that touches state (files, directories, the clock, the
// time zone, the registry, the process command line, loadable libraries)
// goes through one Env object. Tests replace it with an EnvWrapper that
// overrides the one call they break (see env_wrapper.h).
//
// Result codes of this interface are the system's own error numbers
// (GetLastError on Windows, errno natively), 0 on success. They are never
// the product's result codes: callers map them (IsNotFound, ErrorText).
#ifndef PLATFORM_ENV_H_
#define PLATFORM_ENV_H_

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileAccess { kRead, kWrite, kReadWrite };
enum class FileDisposition {
  kOpenExisting,  // fails when the file does not exist
  kCreateAlways,  // creates, or truncates an existing file
  kCreateNew,     // fails when the file exists
};

// An open file. Every open is exclusive (share mode 0 on Windows, flock
// LOCK_EX natively, readers included): a second open of the same file fails
// until this object is deleted. Deleting the object closes the file.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current position; *got receives the count
  // (0 at the end of the file). Returns 0 or the system error.
  virtual int32_t Read(void* buffer, uint32_t n, uint32_t* got) = 0;
  // Writes n bytes; *put receives the count actually written.
  virtual int32_t Write(const void* buffer, uint32_t n, uint32_t* put) = 0;
  virtual int32_t Seek(uint64_t position) = 0;
  virtual int32_t Size(uint64_t* size) = 0;
  // Flushes written data to the device (fsync / FlushFileBuffers).
  virtual int32_t Sync() = 0;
};

struct FileInfo {
  bool is_directory = false;
  // A plain file: no folder, FIFO, socket or device (opening one of those
  // may block or read endlessly).
  bool is_regular = false;
  uint64_t size = 0;
  // Last write time in UTC, 100-ns units since 1601-01-01 (a Windows
  // FILETIME), on every build.
  uint64_t last_write = 0;
};

// A loadable library (the conduit, the stand-in DLLs).
class Library {
 public:
  virtual ~Library() = default;
  // Returns the address of an export by name, or null.
  virtual void* Symbol(const char* name) = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // The process-wide Env. Never deleted.
  static Env* Default();
  // The Env in use: Default() unless a test installed another one.
  static Env* Current();
  // Installs env (not owned) as Current(); null restores Default().
  static void SetForTesting(Env* env);

  // ---- files --------------------------------------------------------
  // On success stores the new file in *result and returns 0. On failure
  // stores null in *result and returns the system error.
  virtual int32_t OpenFile(const std::string& path, FileAccess access,
                           FileDisposition disposition, File** result) = 0;
  // Copies source over target (replacing it unless fail_if_exists).
  virtual int32_t CopyFileOver(const std::string& source,
                               const std::string& target,
                               bool fail_if_exists) = 0;
  // Puts source in the place of target in one step (rename over it;
  // MoveFileExA with replace and write-through on Windows). A target that
  // another open holds is refused and stays, on both builds, as an open of
  // it would be refused.
  virtual int32_t ReplaceFile(const std::string& source,
                              const std::string& target) = 0;
  virtual int32_t RemoveFile(const std::string& path) = 0;
  virtual int32_t GetFileInfo(const std::string& path, FileInfo* info) = 0;
  // Sets the last write time (100-ns units since 1601, UTC).
  virtual int32_t SetFileTime(const std::string& path, uint64_t last_write) = 0;
  virtual int32_t CreateDirectory(const std::string& path) = 0;
  // Removes a directory that holds nothing (rmdir / RemoveDirectoryA); one
  // that holds anything stays, and the result is the system's error.
  virtual int32_t RemoveEmptyDirectory(const std::string& path) = 0;
  // Names (not paths) of the entries of dir matching a wildcard pattern
  // ("*.dat"), in the order the system lists them. Only names whose whole
  // name matches count (no 8.3 aliases).
  virtual int32_t ListDirectory(const std::string& dir,
                                const std::string& pattern,
                                std::vector<std::string>* names) = 0;
  virtual int32_t GetCurrentDirectory(std::string* path) = 0;
  // Puts source at target in one step only when target does not exist;
  // an existing target (a file another program made meanwhile) stays and
  // the result is the system's "exists" error (see IsAlreadyExists).
  virtual int32_t RenameNoReplace(const std::string& source,
                                  const std::string& target) = 0;

  // ---- errors -------------------------------------------------------
  // The system's message text for an error (FormatMessageA / strerror),
  // without a trailing line break.
  virtual std::string ErrorText(int32_t error) = 0;
  // True for "file not found" and "path not found" only.
  virtual bool IsNotFound(int32_t error) = 0;
  // True for "the file exists" (EEXIST, ERROR_ALREADY_EXISTS and
  // ERROR_FILE_EXISTS).
  virtual bool IsAlreadyExists(int32_t error) = 0;

  // ---- clock and time zone ------------------------------------------
  // Seconds since 1970-01-01 00:00:00 UTC. HOTSYNC_NOW (seconds) fixes it.
  virtual int64_t NowUnix() = 0;
  // Seconds east of UTC in the local time zone at the given UTC moment
  // (TZ natively; the time zone of the system on Windows).
  virtual int32_t LocalOffset(int64_t unix_utc) = 0;
  // The C library's ctime() text of a time value: 24 characters and a line
  // feed. False when the C library cannot convert the value.
  virtual bool CTimeText(int64_t unix_time, std::string* text) = 0;

  // ---- registry (HKEY_LOCAL_MACHINE) ---------------------------------
  // Reads a string value of at most capacity bytes including its
  // terminator. Returns 0 and the text, or a nonzero error: one that
  // IsNotFound accepts when the key or value is absent, one that
  // IsValueTooLarge accepts when the value has no terminator within
  // capacity, any other when it cannot be read. Natively the stand-in
  // registry file of the HotSync home answers: no file is no value, a file
  // that cannot be read or parsed is an error.
  virtual int32_t ReadRegistryString(const std::string& key,
                                     const std::string& value,
                                     uint32_t capacity, std::string* text) = 0;

  // ---- process ------------------------------------------------------
  // The process command line (GetCommandLineA; natively the arguments of
  // /proc/self/cmdline joined by blanks).
  virtual std::string CommandLine() = 0;
  // True when the process's standard output is a terminal (a console on
  // Windows), so that a program may show progress that a log file or pipe
  // should not receive.
  virtual bool StdoutIsTerminal() = 0;
  // Reads an environment variable; false when it is not set.
  virtual bool GetVariable(const std::string& name, std::string* value) = 0;
  // Sets an environment variable; an empty value removes it (both builds).
  virtual int32_t SetVariable(const std::string& name,
                              const std::string& value) = 0;

  // ---- libraries ----------------------------------------------------
  virtual int32_t LoadLibrary(const std::string& path, Library** result) = 0;
};

// The platform's path separator: '\\' on Windows, '/' natively.
char PathSeparator();
// True where the file system ignores the letter case of names (Windows).
bool FileNamesIgnoreCase();
// True for ReadRegistryString's error of a value that does not fit the
// capacity given.
bool IsValueTooLarge(int32_t error);
// True where some file names name devices instead of files (Windows: CON,
// PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension).
bool DeviceNamesReserved();

}  // namespace platform

#endif  // PLATFORM_ENV_H_
