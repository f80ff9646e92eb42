/*
 * Reads files whole or only as far as a caller needs, and writes them so that the target changes
 * in a single replacement at the end. The readers share one path: OpenForReading opens and sizes
 * the file and hands over ownership, ReadUpTo fills a buffer, and the reader deletes the file
 * before it returns. Writers go through a temporary file next to the target, which is synced and
 * closed before it takes the target's name. Failures come back as a status, with a message when
 * the caller passed an error string.
 */
#include "host/handheld/file_io.h"

#include <algorithm>

#include "host/handheld/handheld_status.h"

namespace hh {

namespace {

// The platform's code survives only in the message; callers see kIoError whatever the cause. error
// may be null.
int32_t SystemFailure(platform::Env* env, int32_t code, const std::string& what,
                      const std::string& path, std::string* error) {
  if (error != nullptr) *error = what + " " + path + ": " + env->ErrorText(code);
  return kIoError;
}

}  // namespace

std::string JoinPath(const std::string& dir, const std::string& name) {
  // An empty folder yields the bare name; adding a separator would turn a relative name into one
  // at the root.
  if (dir.empty()) return name;
  const char last = dir.back();
  if (last == '/' || last == '\\') return dir + name;
  return dir + platform::PathSeparator() + name;
}

bool HasDatabaseExtension(const std::string& path) {
  // Without this, size() - 4 would wrap around for short names and substr would throw.
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  // Lowers ASCII letters only, so the answer does not depend on the locale: "A.PDB" matches.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".pdb" || extension == ".prc";
}

namespace {

// Opens path for reading and gives its size, with ReadWholeFile's results
// and messages. *file is the caller's to delete on kOk.
int32_t OpenForReading(platform::Env* env, const std::string& path,
                       platform::File** file, uint64_t* size,
                       std::string* error) {
  *file = nullptr;
  int32_t code = env->OpenFile(path, platform::FileAccess::kRead,
                               platform::FileDisposition::kOpenExisting, file);
  if (code != 0) {
    *file = nullptr;
    // Absence has its own status, so callers can tell a missing file from one that cannot be
    // opened.
    if (env->IsNotFound(code)) {
      if (error != nullptr) *error = "no file " + path;
      return kNotFound;
    }
    return SystemFailure(env, code, "cannot open", path, error);
  }
  code = (*file)->Size(size);
  if (code != 0) {
    delete *file;
    *file = nullptr;
    return SystemFailure(env, code, "cannot size", path, error);
  }
  // The limit also keeps the casts to uint32_t in ReadUpTo and to size_t in the readers lossless.
  if (*size > 0x7FFFFFFFull) {
    delete *file;
    *file = nullptr;
    if (error != nullptr) *error = "file too large: " + path;
    return kTooLarge;
  }
  return kOk;
}

// Reads into data[*done..want) until it is full or the file ends.
int32_t ReadUpTo(platform::Env* env, platform::File* file,
                 const std::string& path, uint8_t* data, size_t want,
                 size_t* done, std::string* error) {
  // A read may deliver less than asked, so it is repeated from where the last one stopped.
  while (*done < want) {
    uint32_t got = 0;
    const int32_t code =
        file->Read(data + *done, static_cast<uint32_t>(want - *done), &got);
    if (code != 0) return SystemFailure(env, code, "cannot read", path, error);
    if (got == 0) break;  // the file shrank under us: keep what is there
    *done += got;
  }
  return kOk;
}

}  // namespace

int32_t ReadWholeFile(platform::Env* env, const std::string& path,
                      std::vector<uint8_t>* bytes, std::string* error) {
  platform::File* file = nullptr;
  uint64_t size = 0;
  int32_t status = OpenForReading(env, path, &file, &size, error);
  if (status != kOk) return status;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  size_t done = 0;
  status = ReadUpTo(env, file, path, data.data(), data.size(), &done, error);
  // Deleted before the status is looked at, so both outcomes release the file.
  delete file;
  if (status != kOk) return status;
  // If 100 bytes were announced and 60 came, the result has 60. *bytes is assigned only after
  // success and keeps its old contents on failure.
  data.resize(done);
  *bytes = std::move(data);
  return kOk;
}

int32_t ReadWholeFile(platform::Env* env, const std::string& path,
                      FileBytes* bytes, std::string* error) {
  platform::File* file = nullptr;
  uint64_t size = 0;
  int32_t status = OpenForReading(env, path, &file, &size, error);
  if (status != kOk) return status;
  // An empty file still gets a one-byte array, so data is not null while size is 0.
  const size_t whole = static_cast<size_t>(size);
  // Not value-initialized: the read fills it.
  std::unique_ptr<uint8_t[]> data(new uint8_t[whole == 0 ? 1 : whole]);
  size_t done = 0;
  status = ReadUpTo(env, file, path, data.get(), whole, &done, error);
  delete file;
  if (status != kOk) return status;
  bytes->data = std::move(data);
  // The array is not shrunk: bytes past size are uninitialized and must not be read.
  bytes->size = done;
  return kOk;
}

// want gets the bytes read so far and the file size, and answers how many bytes it needs counted
// from the file's start. The buffer is local and may move between calls, so want has to copy what
// it keeps.
int32_t ReadFileStart(platform::Env* env, const std::string& path,
                      const WantBytes& want, std::string* error) {
  platform::File* file = nullptr;
  uint64_t size = 0;
  int32_t status = OpenForReading(env, path, &file, &size, error);
  if (status != kOk) return status;
  // Each read takes a little more than asked: a small file comes in one
  // read, a header, its entry list and the blocks after it in two.
  constexpr size_t kReadAhead = 4096;
  std::vector<uint8_t> start;
  for (;;) {
    size_t wanted = want(start.data(), start.size(), size);
    // The first call sees an empty buffer. With a file of 10000 bytes and an answer of 78, 4174
    // bytes are read; an answer of 5000 next extends that to 9096. It ends when want is satisfied
    // or the whole file is in.
    if (wanted <= start.size() || start.size() >= size) break;
    wanted = static_cast<size_t>(std::min<uint64_t>(size, wanted + kReadAhead));
    size_t done = start.size();
    start.resize(wanted);
    status = ReadUpTo(env, file, path, start.data(), wanted, &done, error);
    if (status != kOk) break;
    start.resize(done);
    // Lowering size lets want see the true length on the next pass and ends the loop there,
    // instead of asking for the missing bytes again.
    if (done < wanted) size = done;  // it ended early
  }
  delete file;
  return status;
}

int32_t WriteFileAtomically(platform::Env* env, const std::string& path,
                            const std::vector<uint8_t>& bytes,
                            std::string* error) {
  return WriteFileAtomicallyInPieces(
      env, path,
      [&bytes](const AppendBytes& append) {
        (void)append(bytes.data(), bytes.size());  // a failure is seen there
        return kOk;
      },
      error);
}

int32_t WriteFileAtomicallyInPieces(
    platform::Env* env, const std::string& path,
    const std::function<int32_t(const AppendBytes& append)>& produce,
    std::string* error) {
  // Being in the target's folder, the temporary can take its place by a rename. The name is fixed,
  // and kCreateAlways overwrites a leftover.
  const std::string temp = path + ".tmp";
  platform::File* file = nullptr;
  int32_t code = env->OpenFile(temp, platform::FileAccess::kWrite,
                               platform::FileDisposition::kCreateAlways, &file);
  if (code != 0) return SystemFailure(env, code, "cannot create", temp, error);
  bool full = false;
  // code and full are shared with the function below. After the first failure, later pieces are
  // dropped and append returns false, so a producer may ignore the result, as WriteFileAtomically
  // does.
  const AppendBytes append = [&](const uint8_t* data, size_t size) {
    size_t done = 0;
    while (code == 0 && !full && done < size) {
      uint32_t put = 0;
      code = file->Write(data + done, static_cast<uint32_t>(size - done), &put);
      // A device that takes nothing and reports no error is full.
      if (code == 0 && put == 0) full = true;
      done += put;
    }
    return code == 0 && !full;
  };
  const int32_t produced = produce(append);
  if (full) {
    if (error != nullptr) *error = "no room to write " + temp;
    delete file;
    (void)env->RemoveFile(temp);  // best effort: the target is untouched
    return kIoError;
  }
  // A producer's own failure counts only while the writes succeeded; otherwise the write error
  // below is the one reported.
  if (code == 0 && produced != kOk) {
    delete file;
    (void)env->RemoveFile(temp);  // best effort: the target is untouched
    return produced;
  }
  // Synced while the old target is still in place, so a late write error cannot cost the old
  // contents.
  if (code == 0) code = file->Sync();
  // Closed before the removal or replacement, since Windows can refuse both on an open file.
  delete file;
  if (code != 0) {
    const int32_t status = SystemFailure(env, code, "cannot write", temp, error);
    (void)env->RemoveFile(temp);  // best effort: the target is untouched
    return status;
  }
  // The only step that touches the target.
  code = env->ReplaceFile(temp, path);
  if (code != 0) {
    const int32_t status = SystemFailure(env, code, "cannot replace", path, error);
    (void)env->RemoveFile(temp);
    return status;
  }
  return kOk;
}

}  // namespace hh
