// An EnvWrapper that fails file operations on demand, to test how callers
// survive I/O errors: the n-th file operation (counted from 1 after the
// last Arm) fails once, or every operation from the n-th on fails, with a
// chosen system error. Every file operation is counted, whether it fails or
// not, so that a test can run a piece of work with n = 1, 2, ... until no
// fault fires any more.
//
// Counted operations: the Env's OpenFile, CopyFileOver, ReplaceFile,
// RemoveFile, GetFileInfo, SetFileTime, CreateDirectory,
// RemoveEmptyDirectory, ListDirectory, RenameNoReplace, and
// Read, Write, Seek, Size and Sync of every file opened through it. Closing
// a file (deleting it) is not counted and never fails.
//
// A failed Read or Write transfers nothing. A "short" mode makes a faulted
// Write put half of its bytes and a faulted Read deliver half, with result
// 0, as a full disk or a truncated file would.
#ifndef PLATFORM_FAULT_INJECTION_ENV_H_
#define PLATFORM_FAULT_INJECTION_ENV_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/env_wrapper.h"

namespace platform {

class FaultInjectionEnv : public EnvWrapper {
 public:
  enum class Mode {
    kOnce,       // only the n-th operation fails
    kFromThenOn  // the n-th and every later operation fails
  };

  explicit FaultInjectionEnv(Env* target) : EnvWrapper(target) {}

  // Fails the n-th counted operation from now (n >= 1) with error. n = 0
  // disarms. Resets the counters.
  void Arm(uint64_t n, int32_t error, Mode mode = Mode::kOnce,
           bool short_transfer = false) {
    countdown_ = n;
    error_ = error;
    mode_ = mode;
    short_ = short_transfer;
    calls_ = 0;
    faults_ = 0;
  }
  void Disarm() { countdown_ = 0; }

  // Counted operations since the last Arm (or construction).
  uint64_t calls() const { return calls_; }
  // Faults injected since the last Arm.
  uint64_t faults() const { return faults_; }
  // Names of the counted operations, in order ("OpenFile path", "Write").
  const std::vector<std::string>& trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

  // True when the next counted operation is to fail; counts it.
  bool Fault(const std::string& what) {
    ++calls_;
    trace_.push_back(what);
    if (countdown_ == 0) return false;
    const bool hit = mode_ == Mode::kOnce ? calls_ == countdown_
                                          : calls_ >= countdown_;
    if (hit) ++faults_;
    return hit;
  }
  int32_t error() const { return error_; }
  bool short_transfer() const { return short_; }

  int32_t OpenFile(const std::string& path, FileAccess access,
                   FileDisposition disposition, File** result) override {
    if (Fault("OpenFile " + path)) {
      if (result != nullptr) *result = nullptr;
      return error_;
    }
    File* file = nullptr;
    const int32_t status =
        EnvWrapper::OpenFile(path, access, disposition, &file);
    if (status != 0 || file == nullptr) {
      if (result != nullptr) *result = nullptr;
      return status;
    }
    *result = new FaultyFile(this, file);
    return 0;
  }
  int32_t CopyFileOver(const std::string& source, const std::string& target,
                       bool fail_if_exists) override {
    if (Fault("CopyFileOver " + target)) return error_;
    return EnvWrapper::CopyFileOver(source, target, fail_if_exists);
  }
  int32_t ReplaceFile(const std::string& source,
                      const std::string& target) override {
    if (Fault("ReplaceFile " + target)) return error_;
    return EnvWrapper::ReplaceFile(source, target);
  }
  int32_t RemoveFile(const std::string& path) override {
    if (Fault("RemoveFile " + path)) return error_;
    return EnvWrapper::RemoveFile(path);
  }
  int32_t GetFileInfo(const std::string& path, FileInfo* info) override {
    if (Fault("GetFileInfo " + path)) return error_;
    return EnvWrapper::GetFileInfo(path, info);
  }
  int32_t SetFileTime(const std::string& path, uint64_t last_write) override {
    if (Fault("SetFileTime " + path)) return error_;
    return EnvWrapper::SetFileTime(path, last_write);
  }
  int32_t CreateDirectory(const std::string& path) override {
    if (Fault("CreateDirectory " + path)) return error_;
    return EnvWrapper::CreateDirectory(path);
  }
  int32_t RemoveEmptyDirectory(const std::string& path) override {
    if (Fault("RemoveEmptyDirectory " + path)) return error_;
    return EnvWrapper::RemoveEmptyDirectory(path);
  }
  int32_t ListDirectory(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) override {
    if (Fault("ListDirectory " + dir)) return error_;
    return EnvWrapper::ListDirectory(dir, pattern, names);
  }
  int32_t RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    if (Fault("RenameNoReplace " + target)) return error_;
    return EnvWrapper::RenameNoReplace(source, target);
  }

 private:
  // A file whose operations pass through the owner's countdown.
  class FaultyFile : public File {
   public:
    FaultyFile(FaultInjectionEnv* owner, File* file)
        : owner_(owner), file_(file) {}
    ~FaultyFile() override { delete file_; }

    int32_t Read(void* buffer, uint32_t n, uint32_t* got) override {
      if (owner_->Fault("Read")) {
        if (owner_->short_transfer() && n > 1) {
          return file_->Read(buffer, n / 2, got);
        }
        if (got != nullptr) *got = 0;
        return owner_->error();
      }
      return file_->Read(buffer, n, got);
    }
    int32_t Write(const void* buffer, uint32_t n, uint32_t* put) override {
      if (owner_->Fault("Write")) {
        if (owner_->short_transfer() && n > 1) {
          return file_->Write(buffer, n / 2, put);
        }
        if (put != nullptr) *put = 0;
        return owner_->error();
      }
      return file_->Write(buffer, n, put);
    }
    int32_t Seek(uint64_t position) override {
      if (owner_->Fault("Seek")) return owner_->error();
      return file_->Seek(position);
    }
    int32_t Size(uint64_t* size) override {
      if (owner_->Fault("Size")) return owner_->error();
      return file_->Size(size);
    }
    int32_t Sync() override {
      if (owner_->Fault("Sync")) return owner_->error();
      return file_->Sync();
    }

   private:
    FaultInjectionEnv* owner_;
    File* file_;
  };

  uint64_t countdown_ = 0;
  int32_t error_ = 0;
  Mode mode_ = Mode::kOnce;
  bool short_ = false;
  uint64_t calls_ = 0;
  uint64_t faults_ = 0;
  std::vector<std::string> trace_;
};

}  // namespace platform

#endif  // PLATFORM_FAULT_INJECTION_ENV_H_
