// The native Env: POSIX files with flock, the stand-in registry file of the
// HotSync home, dlopen.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <string>

#include "platform/env.h"

namespace platform {

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;

uint64_t ToFileTime(const struct timespec& t) {
  return kFileTimeEpochOffset + static_cast<uint64_t>(t.tv_sec) * 10000000ull +
         static_cast<uint64_t>(t.tv_nsec) / 100u;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  int32_t Read(void* buffer, uint32_t n, uint32_t* got) override {
    *got = 0;
    char* p = static_cast<char*>(buffer);
    while (*got < n) {
      ssize_t r = ::read(fd_, p + *got, n - *got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *got += static_cast<uint32_t>(r);
    }
    return 0;
  }
  int32_t Write(const void* buffer, uint32_t n, uint32_t* put) override {
    *put = 0;
    const char* p = static_cast<const char*>(buffer);
    while (*put < n) {
      ssize_t r = ::write(fd_, p + *put, n - *put);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      *put += static_cast<uint32_t>(r);
    }
    return 0;
  }
  int32_t Seek(uint64_t position) override {
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? errno
                                                                    : 0;
  }
  int32_t Size(uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  int32_t Sync() override { return ::fsync(fd_) != 0 ? errno : 0; }

 private:
  int fd_;
};

class PosixLibrary : public Library {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { ::dlclose(handle_); }
  void* Symbol(const char* name) override { return ::dlsym(handle_, name); }

 private:
  void* handle_;
};

// The whole content of a file; 0 or the system error (ENOENT when there
// is none; EISDIR for a folder).
int32_t ReadWholeFile(const std::string& path, std::string* content) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EINVAL;  // a FIFO or device is no registry file
  }
  content->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int32_t error = errno;
      ::close(fd);
      return error;
    }
    if (r == 0) break;
    content->append(buffer, static_cast<size_t>(r));
  }
  ::close(fd);
  return 0;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
    --e;
  return s.substr(b, e - b);
}

bool SameKey(const std::string& a, const std::string& b) {
  // Registry key and value names ignore case.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class PosixEnv : public Env {
 public:
  int32_t OpenFile(const std::string& path, FileAccess access,
                   FileDisposition disposition, File** result) override {
    *result = nullptr;
    int flags = O_CLOEXEC;
    switch (access) {
      case FileAccess::kRead: flags |= O_RDONLY; break;
      case FileAccess::kWrite: flags |= O_WRONLY; break;
      case FileAccess::kReadWrite: flags |= O_RDWR; break;
    }
    bool truncate = false;
    switch (disposition) {
      case FileDisposition::kOpenExisting: break;
      case FileDisposition::kCreateAlways: truncate = true; break;
      case FileDisposition::kCreateNew: break;
    }
    if (access == FileAccess::kRead && disposition != FileDisposition::kOpenExisting) {
      // Creating needs no write access to the new file, but truncation does.
      flags = (flags & ~O_ACCMODE) | O_RDWR;
    }
    // An existing file is opened without O_CREAT, so that this open knows
    // whether it made the file: a file it made and then cannot lock or
    // truncate is removed again, never left behind empty.
    int fd = -1;
    bool created = false;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
      if (disposition != FileDisposition::kCreateNew) {
        fd = ::open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT ||
            disposition == FileDisposition::kOpenExisting)
          break;
      }
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        created = true;
        break;
      }
      // Made by someone else between the two opens: open it as it is.
      if (errno != EEXIST || disposition == FileDisposition::kCreateNew) break;
    }
    if (fd < 0) return errno;
    int error = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      // A folder is no file to read, as on Windows.
      error = EISDIR;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    } else if (truncate && !created && ::ftruncate(fd, 0) != 0) {
      // Truncated only once the lock is held, so that a refused open never
      // destroys the holder's data.
      error = errno;
    }
    if (error != 0) {
      if (created) ::unlink(path.c_str());
      ::close(fd);
      return error;
    }
    *result = new PosixFile(fd);
    return 0;
  }

  int32_t CopyFileOver(const std::string& source, const std::string& target,
                       bool fail_if_exists) override {
    File* in = nullptr;
    int32_t rc = OpenFile(source, FileAccess::kRead,
                          FileDisposition::kOpenExisting, &in);
    if (rc != 0) return rc;
    // The copy is written beside the target and put in its place whole, so
    // that a failed copy leaves the old target as it was. A target that
    // someone holds open is refused, as CopyFileA refuses it.
    int held = -1;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
      if (fail_if_exists) rc = EEXIST;
      else if (S_ISDIR(st.st_mode)) rc = EISDIR;
      else {
        held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (held < 0) rc = errno;
        else if (::flock(held, LOCK_EX | LOCK_NB) != 0) rc = EWOULDBLOCK;
      }
    }
    std::string temp = target + ".copying";
    File* out = nullptr;
    if (rc == 0)
      rc = OpenFile(temp, FileAccess::kWrite, FileDisposition::kCreateAlways, &out);
    if (rc == 0) {
      char buffer[65536];
      for (;;) {
        uint32_t got = 0, put = 0;
        rc = in->Read(buffer, sizeof buffer, &got);
        if (rc != 0 || got == 0) break;
        rc = out->Write(buffer, got, &put);
        if (rc != 0) break;
      }
      if (rc == 0) rc = out->Sync();
      delete out;
      if (rc == 0 && ::stat(source.c_str(), &st) == 0) {
        // A copy keeps the source's last write time, as CopyFileA does.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
        ::chmod(temp.c_str(), st.st_mode & 07777);
      }
      if (rc == 0) {
        // link() refuses an existing name, so fail_if_exists holds even
        // against a target that appeared meanwhile.
        if (fail_if_exists) {
          if (::link(temp.c_str(), target.c_str()) != 0) rc = errno;
        } else if (::rename(temp.c_str(), target.c_str()) != 0) {
          rc = errno;
        }
      }
      ::unlink(temp.c_str());
    }
    if (held >= 0) ::close(held);
    delete in;
    return rc;
  }

  int32_t ReplaceFile(const std::string& source,
                      const std::string& target) override {
    // rename() ignores locks; a target that another open holds is refused
    // as Windows refuses it. The lock is kept over the rename, so that no
    // one takes the old file in between.
    int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
      ::close(held);
      return error;
    }
    const int error = ::rename(source.c_str(), target.c_str()) != 0 ? errno : 0;
    if (held >= 0) ::close(held);
    if (error != 0) return error;
    SyncDirectoryOf(target);
    return 0;
  }

  int32_t RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    int error = 0;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                    RENAME_NOREPLACE) != 0)
      error = errno;
#else
    error = ENOSYS;
#endif
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      // A file system (or kernel) without the flag: link() refuses an
      // existing name just as well; the source name then goes.
      error = ::link(source.c_str(), target.c_str()) != 0 ? errno : 0;
      if (error == 0) ::unlink(source.c_str());
    }
    if (error != 0) return error;
    SyncDirectoryOf(target);
    return 0;
  }

  int32_t RemoveFile(const std::string& path) override {
    return ::unlink(path.c_str()) != 0 ? errno : 0;
  }

  int32_t GetFileInfo(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    info->is_directory = S_ISDIR(st.st_mode);
    info->is_regular = S_ISREG(st.st_mode);
    info->size = info->is_directory ? 0 : static_cast<uint64_t>(st.st_size);
    info->last_write = ToFileTime(st.st_mtim);
    return 0;
  }

  int32_t SetFileTime(const std::string& path, uint64_t last_write) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    int64_t units = static_cast<int64_t>(last_write - kFileTimeEpochOffset);
    if (last_write < kFileTimeEpochOffset) units = -static_cast<int64_t>(kFileTimeEpochOffset - last_write);
    int64_t seconds = units / 10000000;
    int64_t rest = units % 10000000;
    if (rest < 0) {
      rest += 10000000;
      --seconds;
    }
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(rest * 100);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ? errno : 0;
  }

  int32_t CreateDirectory(const std::string& path) override {
    return ::mkdir(path.c_str(), 0755) != 0 ? errno : 0;
  }

  int32_t RemoveEmptyDirectory(const std::string& path) override {
    return ::rmdir(path.c_str()) != 0 ? errno : 0;
  }

  int32_t ListDirectory(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) override {
    names->clear();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return errno;
    // Windows matches names without regard to case and reads "*.*" as
    // every name; the native scan does the same so that both builds find
    // the same files. The entries "." and ".." are never listed.
    std::string wanted = pattern == "*.*" ? "*" : pattern;
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      if (::fnmatch(wanted.c_str(), e->d_name, FNM_CASEFOLD) == 0)
        names->push_back(e->d_name);
    }
    ::closedir(d);
    return 0;
  }

  int32_t GetCurrentDirectory(std::string* path) override {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return errno;
    *path = buffer;
    return 0;
  }

  std::string ErrorText(int32_t error) override {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? text : "";
  }

  bool IsNotFound(int32_t error) override { return error == ENOENT; }
  bool IsAlreadyExists(int32_t error) override { return error == EEXIST; }

  int64_t NowUnix() override {
    std::string fixed;
    if (GetVariable("HOTSYNC_NOW", &fixed) && !fixed.empty()) {
      char* end = nullptr;
      long long v = std::strtoll(fixed.c_str(), &end, 10);
      if (end != nullptr && *end == 0) return static_cast<int64_t>(v);
    }
    return static_cast<int64_t>(::time(nullptr));
  }

  int32_t LocalOffset(int64_t unix_utc) override {
    ::tzset();
    time_t t = static_cast<time_t>(unix_utc);
    struct tm local;
    if (::localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
  }

  bool CTimeText(int64_t unix_time, std::string* text) override {
    ::tzset();
    time_t t = static_cast<time_t>(unix_time);
    char buffer[64];
    if (::ctime_r(&t, buffer) == nullptr) return false;
    *text = buffer;
    return true;
  }

  int32_t ReadRegistryString(const std::string& key, const std::string& value,
                             uint32_t capacity, std::string* text) override {
    // No registry file is no value; one that cannot be read or parsed is
    // an error, never "no value".
    std::string all;
    int32_t error = ReadWholeFile(HomeDirectory() + "/registry.ini", &all);
    if (error != 0) return error;
    bool in_key = false;
    bool in_section = false;
    bool found = false;
    std::string found_text;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string trimmed = Trim(line);
      if (trimmed.empty() || trimmed.front() == ';') continue;
      if (trimmed.front() == '[') {
        if (trimmed.size() < 2 || trimmed.back() != ']') return EBADMSG;
        in_key = SameKey(trimmed.substr(1, trimmed.size() - 2), key);
        in_section = true;
        continue;
      }
      size_t eq = line.find('=');
      if (eq == std::string::npos || !in_section ||
          Trim(line.substr(0, eq)).empty()) {
        return EBADMSG;
      }
      if (!in_key || found || !SameKey(Trim(line.substr(0, eq)), value)) continue;
      found = true;
      found_text = line.substr(eq + 1);
    }
    if (!found) return ENOENT;
    // The value and its terminator must fit, as with RegQueryValueExA.
    if (found_text.size() + 1 > capacity) return EOVERFLOW;
    *text = found_text;
    return 0;
  }

  bool StdoutIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }

  std::string CommandLine() override {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
    while (!all.empty() && all.back() == 0) all.pop_back();
    for (char& c : all)
      if (c == 0) c = ' ';
    return all;
  }

  bool GetVariable(const std::string& name, std::string* value) override {
    const char* v = ::getenv(name.c_str());
    if (v == nullptr) return false;
    *value = v;
    return true;
  }

  int32_t SetVariable(const std::string& name,
                      const std::string& value) override {
    // An empty value removes the variable, as on Windows.
    if (value.empty()) return ::unsetenv(name.c_str()) != 0 ? errno : 0;
    return ::setenv(name.c_str(), value.c_str(), 1) != 0 ? errno : 0;
  }

  int32_t LoadLibrary(const std::string& path, Library** result) override {
    *result = nullptr;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // A file that is there but does not load (wrong format, a missing
      // dependency or symbol) is not "not found".
      struct stat st;
      return ::stat(path.c_str(), &st) == 0 ? ENOEXEC : ENOENT;
    }
    *result = new PosixLibrary(handle);
    return 0;
  }

 private:
  // Makes a rename durable: syncs the directory that holds the target.
  static void SyncDirectoryOf(const std::string& target) {
    std::string dir = target;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "."
                                     : (slash == 0 ? "/" : dir.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }

  std::string HomeDirectory() {
    std::string home;
    if (GetVariable("HOTSYNC_HOME", &home) && !home.empty()) return home;
    std::string user;
    if (!GetVariable("HOME", &user)) user = ".";
    return user + "/.local/share/hotsync";
  }
};

}  // namespace

Env* Env::Default() {
  // Built in static storage and never destroyed: a library's Env lives
  // exactly as long as the library, allocates nothing that an unload could
  // leak, and stays usable by destructors that run at exit.
  alignas(PosixEnv) static unsigned char storage[sizeof(PosixEnv)];
  static Env* env = new (storage) PosixEnv;
  return env;
}

char PathSeparator() { return '/'; }
bool IsValueTooLarge(int32_t error) { return error == EOVERFLOW; }

bool FileNamesIgnoreCase() { return false; }
bool DeviceNamesReserved() { return false; }

}  // namespace platform
