/* A preloaded library that counts the calls by which a process changes files
 * and, at one of them, kills the process before the call or fails the call.
 *
 *   VV_FAULT_AT=n      the n-th counted call (1-based); 0 or unset: only count
 *   VV_FAULT_MODE      "kill" (SIGKILL before the call) or "fail" (EIO)
 *   VV_FAULT_COUNT     file that receives the number of calls counted so far
 *   VV_FAULT_TRACE     file that receives one line per counted call
 *
 * Counted: opens that may create or write, write, pwrite, fsync, fdatasync,
 * ftruncate, truncate, rename, renameat, renameat2, link, linkat, unlink,
 * unlinkat, mkdir, and the close of a descriptor opened for writing: every
 * step of a save through a new file and a rename. Reads are not counted.
 * The shim's own output goes through raw system calls and is never counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

/* Descriptors from this number up are not tracked, so their close is passed on without being
   counted. */
enum { kMaxFds = 4096 };

/* Atomic, so calls made at once in several threads each get a number of their own. A forked child
   goes on from a copy of its parent's count. */
static atomic_long counted;
/* -1 means the environment has not been read yet; Setup replaces it on the first counted call. */
static long fault_at = -1;
/* Set only by the exact word "fail"; any other value, or none, means kill. */
static int fail_mode;
static const char* count_file;
static const char* trace_file;
/* Descriptors opened for writing, whose close is a step of a save. */
static atomic_char written[kMaxFds];

/* Runs from Step, so it needs no constructor and works however early the first call comes. The
   file names are kept as pointers into the environment, not copied. An unset VV_FAULT_AT gives 0,
   which no call number equals, as they start at 1. */
static void Setup(void) {
  if (fault_at >= 0) return;
  const char* at = getenv("VV_FAULT_AT");
  const char* mode = getenv("VV_FAULT_MODE");
  fail_mode = mode != NULL && strcmp(mode, "fail") == 0;
  count_file = getenv("VV_FAULT_COUNT");
  trace_file = getenv("VV_FAULT_TRACE");
  fault_at = at != NULL ? atol(at) : 0;
}

/* Uses system calls because open, write and close would land in the wrappers below and so in Step
   again. Errors are ignored: a report that cannot be written must not stop the program under test. */
static void RawWriteFile(const char* file, const char* text, size_t n, int append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const long fd = syscall(SYS_openat, AT_FDCWD, file, flags, 0644);
  if (fd < 0) return;
  syscall(SYS_write, (int)fd, text, n);
  syscall(SYS_close, (int)fd);
}

/* Counts one call; returns 1 when the call is to fail. */
static int Step(const char* what, const char* name) {
  Setup();
  /* The fetch returns the count before the addition, so the first call is number 1. */
  const long n = atomic_fetch_add(&counted, 1) + 1;
  char line[600];
  /* Both reports are written before the fault strikes, so after a kill they already include the
     call that was never carried out. */
  if (count_file != NULL) {
    const int len = snprintf(line, sizeof line, "%ld\n", n);
    RawWriteFile(count_file, line, (size_t)len, 0);
  }
  if (trace_file != NULL) {
    int len = snprintf(line, sizeof line, "%ld %s %s\n", n, what, name != NULL ? name : "");
    /* snprintf returns the length the full text would have had. For a path of 700 characters that
       is more than the buffer holds, so the length is cut to the 599 characters really there. */
    if (len >= (int)sizeof line) len = (int)sizeof line - 1;
    RawWriteFile(trace_file, line, (size_t)len, 1);
  }
  /* Tests for equality, so exactly one call is hit. With VV_FAULT_AT=3 in fail mode the third call
     fails and the fourth goes through, which lets the program's own cleanup run. */
  if (n != fault_at) return 0;
  if (!fail_mode) {
    /* SIGKILL cannot be caught, so no exit handler runs and no buffer is flushed. The loop after
       it makes sure the wrapper never returns and carries out the call. */
    syscall(SYS_kill, (long)syscall(SYS_getpid), SIGKILL);
    for (;;) pause();
  }
  /* Set last, because the system calls for the reports may change errno themselves. */
  errno = EIO;
  return 1;
}

/* Looks the symbol up in the libraries after this one, which is how a wrapper reaches the real
   function instead of itself. */
static void* Next(const char* symbol) { return dlsym(RTLD_NEXT, symbol); }

static const char* FdName(int fd, char* buf, size_t size) {
  snprintf(buf, size, "fd %d", fd);
  return buf;
}

/* A read-only open with O_CREAT counts, since it can leave a new file behind; a plain read-only
   open does not. */
static int Changes(int flags) {
  return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_ACCMODE) != O_RDONLY;
}

/* Also stores 0 for a read-only open, which clears an old mark if the number was used before. A
   failed open returns -1 and is passed over. */
static void Opened(int fd, int flags) {
  if (fd >= 0 && fd < kMaxFds) written[fd] = (char)((flags & O_ACCMODE) != O_RDONLY);
}


/* All the open variants meet here and go out through the real openat, which with AT_FDCWD behaves
   as open does. When the step fails, nothing has been created or truncated. */
static int OpenCommon(const char* which, int dirfd, const char* path, int flags, mode_t mode) {
  typedef int (*openat_t)(int, const char*, int, ...);
  static openat_t real;
  if (real == NULL) real = (openat_t)Next("openat");
  if (Changes(flags) && Step(which, path)) return -1;
  const int fd = real(dirfd, path, flags, mode);
  Opened(fd, flags);
  return fd;
}

/* Callers pass a mode only with these flags, and reading an argument that was not passed would be
   undefined. */
static mode_t ModeArg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap; va_start(ap, flags); mode_t mode = ModeArg(flags, ap); va_end(ap);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list ap; va_start(ap, flags); mode_t mode = ModeArg(flags, ap); va_end(ap);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
/* The _2 forms are the entry points glibc's fortified headers call for an open without a mode.
   Without them such opens would go by uncounted. */
int __open_2(const char* path, int flags) { return OpenCommon("open", AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenCommon("open", AT_FDCWD, path, flags, 0); }
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap; va_start(ap, flags); mode_t mode = ModeArg(flags, ap); va_end(ap);
  return OpenCommon("openat", dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap; va_start(ap, flags); mode_t mode = ModeArg(flags, ap); va_end(ap);
  return OpenCommon("openat", dirfd, path, flags, mode);
}
int __openat_2(int dirfd, const char* path, int flags) {
  return OpenCommon("openat", dirfd, path, flags, 0);
}
int __openat64_2(int dirfd, const char* path, int flags) {
  return OpenCommon("openat", dirfd, path, flags, 0);
}
int creat(const char* path, mode_t mode) {
  return OpenCommon("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
  return OpenCommon("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

/* Output to descriptors 0 to 2 does not use up a number, so an extra message does not shift the
   step at which a fault strikes. */
ssize_t write(int fd, const void* data, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t (*)(int, const void*, size_t))Next("write");
  char buf[32];
  /* The standard streams are the program's messages, not its files. */
  if (fd > 2 && Step("write", FdName(fd, buf, sizeof buf))) return -1;
  return real(fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t (*)(int, const void*, size_t, off_t))Next("pwrite");
  char buf[32];
  if (Step("pwrite", FdName(fd, buf, sizeof buf))) return -1;
  return real(fd, data, n, at);
}
/* Forwards to the wrapper above, so the call is counted once and traced under the name pwrite. */
ssize_t pwrite64(int fd, const void* data, size_t n, off_t at) { return pwrite(fd, data, n, at); }

/* Defines a wrapper for a call that takes only a descriptor. The name serves as the function, the
   symbol to look up and the word in the trace, and each expansion has its own real pointer. */
#define FD_CALL(name)                                                        \
  int name(int fd) {                                                         \
    static int (*real)(int);                                                 \
    if (real == NULL) real = (int (*)(int))Next(#name);                      \
    char buf[32];                                                            \
    if (Step(#name, FdName(fd, buf, sizeof buf))) return -1;                 \
    return real(fd);                                                         \
  }
FD_CALL(fsync)
FD_CALL(fdatasync)

int ftruncate(int fd, off_t size) {
  static int (*real)(int, off_t);
  if (real == NULL) real = (int (*)(int, off_t))Next("ftruncate");
  char buf[32];
  if (Step("ftruncate", FdName(fd, buf, sizeof buf))) return -1;
  return real(fd, size);
}
int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

int truncate(const char* path, off_t size) {
  static int (*real)(const char*, off_t);
  if (real == NULL) real = (int (*)(const char*, off_t))Next("truncate");
  if (Step("truncate", path)) return -1;
  return real(path, size);
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))Next("close");
  int was_written = 0;
  /* Reads and clears the mark in one step, and before the real close. Once the number is released
     another thread may get it from an open, and clearing later would wipe out that new mark. */
  if (fd >= 0 && fd < kMaxFds) was_written = atomic_exchange(&written[fd], 0);
  char buf[32];
  if (was_written && Step("close", FdName(fd, buf, sizeof buf))) {
    /* A close that fails still releases the descriptor, as the kernel's. */
    real(fd);
    /* Set again because the real close may have changed errno. */
    errno = EIO;
    return -1;
  }
  return real(fd);
}

/* The trace names the target, the file a save is replacing. Failing here leaves both names as they
   were. */
int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))Next("rename");
  if (Step("rename", to)) return -1;
  return real(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (real == NULL) real = (int (*)(int, const char*, int, const char*))Next("renameat");
  if (Step("renameat", to)) return -1;
  return real(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (real == NULL) {
    real = (int (*)(int, const char*, int, const char*, unsigned))Next("renameat2");
  }
  if (Step("renameat2", to)) return -1;
  return real(fromdir, from, todir, to, flags);
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))Next("link");
  if (Step("link", to)) return -1;
  return real(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (real == NULL) real = (int (*)(int, const char*, int, const char*, int))Next("linkat");
  if (Step("linkat", to)) return -1;
  return real(fromdir, from, todir, to, flags);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))Next("unlink");
  if (Step("unlink", path)) return -1;
  return real(path);
}

/* Counts the removal of directories too, which reaches this call through its flags. The trace
   shows the path as given, relative to dir. */
int unlinkat(int dir, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (real == NULL) real = (int (*)(int, const char*, int))Next("unlinkat");
  if (Step("unlinkat", path)) return -1;
  return real(dir, path, flags);
}

int mkdir(const char* path, mode_t mode) {
  static int (*real)(const char*, mode_t);
  if (real == NULL) real = (int (*)(const char*, mode_t))Next("mkdir");
  if (Step("mkdir", path)) return -1;
  return real(path, mode);
}
