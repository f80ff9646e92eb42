// Whole-file reading and atomic whole-file writing through platform::Env.
#ifndef HOST_HANDHELD_FILE_IO_H_
#define HOST_HANDHELD_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace hh {

// Reads the whole file. kOk, kNotFound (no such file) or kIoError, with
// the system's text in *error.
int32_t ReadWholeFile(platform::Env* env, const std::string& path,
                      std::vector<uint8_t>* bytes, std::string* error);

// A file's bytes in memory that is not filled before the read, so that a
// large file is written into once.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};
// The same reading, into a FileBytes.
int32_t ReadWholeFile(platform::Env* env, const std::string& path,
                      FileBytes* bytes, std::string* error);

// Reads the start of a file, as far as a check of it asks: want is given
// the bytes read so far (from the file's start) and the file's size, and
// returns how many leading bytes it needs, or no more than it has when it
// is done. A file that ends before its size (it shrank under us) is then
// given with the bytes that were there as its size. Results and messages
// as ReadWholeFile's.
using WantBytes =
    std::function<size_t(const uint8_t* bytes, size_t available, uint64_t size)>;
int32_t ReadFileStart(platform::Env* env, const std::string& path,
                      const WantBytes& want, std::string* error);

// Writes bytes to path so that path holds either its old content or the new
// one, never a part: a temporary file beside it ("<path>.tmp") is written,
// flushed to the device and then put in path's place. On failure the
// temporary file is removed and path is untouched.
int32_t WriteFileAtomically(platform::Env* env, const std::string& path,
                            const std::vector<uint8_t>& bytes,
                            std::string* error);

// The same for a file made piece by piece: produce is given a function
// that appends bytes to the temporary file (false once a write has failed)
// and returns kOk or its own failure, which is then returned, with the
// temporary file removed and path untouched.
using AppendBytes = std::function<bool(const uint8_t* data, size_t size)>;
int32_t WriteFileAtomicallyInPieces(
    platform::Env* env, const std::string& path,
    const std::function<int32_t(const AppendBytes& append)>& produce,
    std::string* error);

// dir + separator + name.
std::string JoinPath(const std::string& dir, const std::string& name);

// True when a path ends in ".pdb" or ".prc", in any letter case: the files
// that hold a handheld database.
bool HasDatabaseExtension(const std::string& path);

}  // namespace hh

#endif  // HOST_HANDHELD_FILE_IO_H_
