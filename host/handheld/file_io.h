// Whole-file reading and atomic whole-file writing through platform::Env.
#ifndef HOST_HANDHELD_FILE_IO_H_
#define HOST_HANDHELD_FILE_IO_H_

#include <cstdint>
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

// dir + separator + name.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace hh

#endif  // HOST_HANDHELD_FILE_IO_H_
