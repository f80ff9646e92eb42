// Result codes of the HotSync home: 0 = success, negative otherwise, so
// that the stand-in libraries can hand them on as their own failures.
#ifndef HOST_HOME_HOME_RESULT_H_
#define HOST_HOME_HOME_RESULT_H_

#include <cstdint>

namespace hs {

constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = -1001;       // no such user, conduit, value or entry
constexpr int32_t kExists = -1002;         // a user or registration already exists
constexpr int32_t kBadArgument = -1003;    // empty name, line break, '=' in a name
constexpr int32_t kCorrupt = -1004;        // a home file holds a malformed line
constexpr int32_t kIoError = -1005;        // the system refused a read or a write
constexpr int32_t kNoHome = -1006;         // no folder can be named as the home
constexpr int32_t kBufferTooSmall = -1007; // the needed size has been stored

}  // namespace hs

#endif  // HOST_HOME_HOME_RESULT_H_
