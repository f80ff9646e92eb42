// Forwards every call to another Env, so that a test overrides only the
// call it breaks.
#ifndef PLATFORM_ENV_WRAPPER_H_
#define PLATFORM_ENV_WRAPPER_H_

#include "platform/env.h"

namespace platform {

// Forwards every call to a file it owns, so that a test overrides only the
// call it breaks or watches.
class FileWrapper : public File {
 public:
  // Takes ownership of target, which must come from new and must not be null, since no call checks
  // it. The caller may not delete it afterwards.
  explicit FileWrapper(File* target) : target_(target) {}
  ~FileWrapper() override { delete target_; }
  // A copy would share target_, and both destructors would delete it.
  FileWrapper(const FileWrapper&) = delete;
  FileWrapper& operator=(const FileWrapper&) = delete;

  // The status and the count both come from the target unchanged, so a short read stays visible to
  // the caller.
  int32_t Read(void* buffer, uint32_t n, uint32_t* got) override {
    return target_->Read(buffer, n, got);
  }
  int32_t Write(const void* buffer, uint32_t n, uint32_t* put) override {
    return target_->Write(buffer, n, put);
  }
  int32_t Seek(uint64_t position) override { return target_->Seek(position); }
  int32_t Size(uint64_t* size) override { return target_->Size(size); }
  int32_t Sync() override { return target_->Sync(); }

 private:
  File* target_;
};

// Unlike FileWrapper this does not own its target. Calls the target makes on itself bypass the
// wrapper, so an override sees only calls made from outside.
class EnvWrapper : public Env {
 public:
  // target must not be null and has to outlive this object.
  explicit EnvWrapper(Env* target) : target_(target) {}
  // Lets a test reach the wrapped Env directly, past any override.
  Env* target() const { return target_; }

  // The File comes back as the target made it. A subclass that wants to watch reads and writes
  // must wrap it here itself, for example in a FileWrapper, and hand that out instead.
  int32_t OpenFile(const std::string& path, FileAccess access,
                   FileDisposition disposition, File** result) override {
    return target_->OpenFile(path, access, disposition, result);
  }
  int32_t CopyFileOver(const std::string& source, const std::string& target,
                       bool fail_if_exists) override {
    return target_->CopyFileOver(source, target, fail_if_exists);
  }
  int32_t ReplaceFile(const std::string& source,
                      const std::string& target) override {
    return target_->ReplaceFile(source, target);
  }
  int32_t RemoveFile(const std::string& path) override {
    return target_->RemoveFile(path);
  }
  int32_t GetFileInfo(const std::string& path, FileInfo* info) override {
    return target_->GetFileInfo(path, info);
  }
  int32_t SetFileTime(const std::string& path, uint64_t last_write) override {
    return target_->SetFileTime(path, last_write);
  }
  int32_t CreateDirectory(const std::string& path) override {
    return target_->CreateDirectory(path);
  }
  int32_t RemoveEmptyDirectory(const std::string& path) override {
    return target_->RemoveEmptyDirectory(path);
  }
  int32_t ListDirectory(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) override {
    return target_->ListDirectory(dir, pattern, names);
  }
  int32_t GetCurrentDirectory(std::string* path) override {
    return target_->GetCurrentDirectory(path);
  }
  int32_t RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    return target_->RenameNoReplace(source, target);
  }
  std::string ErrorText(int32_t error) override {
    return target_->ErrorText(error);
  }
  // The target classifies error numbers, so an override that invents an error should use one the
  // target knows.
  bool IsNotFound(int32_t error) override { return target_->IsNotFound(error); }
  bool IsAlreadyExists(int32_t error) override {
    return target_->IsAlreadyExists(error);
  }
  // Overriding this fixes only the current time; LocalOffset and CTimeText work on the time passed
  // to them.
  int64_t NowUnix() override { return target_->NowUnix(); }
  int32_t LocalOffset(int64_t unix_utc) override {
    return target_->LocalOffset(unix_utc);
  }
  bool CTimeText(int64_t unix_time, std::string* text) override {
    return target_->CTimeText(unix_time, text);
  }
  int32_t ReadRegistryString(const std::string& key, const std::string& value,
                             uint32_t capacity, std::string* text) override {
    return target_->ReadRegistryString(key, value, capacity, text);
  }
  std::string CommandLine() override { return target_->CommandLine(); }
  bool StdoutIsTerminal() override { return target_->StdoutIsTerminal(); }
  bool GetVariable(const std::string& name, std::string* value) override {
    return target_->GetVariable(name, value);
  }
  // Changes reach the target and are not undone when the wrapper is destroyed.
  int32_t SetVariable(const std::string& name,
                      const std::string& value) override {
    return target_->SetVariable(name, value);
  }
  int32_t LoadLibrary(const std::string& path, Library** result) override {
    return target_->LoadLibrary(path, result);
  }

 private:
  // Borrowed, never deleted here.
  Env* target_;
};

}  // namespace platform

#endif  // PLATFORM_ENV_WRAPPER_H_
