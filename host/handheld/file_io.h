// Whole-file reading and atomic whole-file writing through platform::Env.
#ifndef HOST_HANDHELD_FILE_IO_H_
#define HOST_HANDHELD_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace hh {

// Reads the whole file. kOk, kNotFound (no such file) or kIoError, with
// the system's text in *error.
int32_t ReadWholeFile(platform::Env* env, const std::string& path,
                      std::vector<uint8_t>* bytes, std::string* error);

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
