// Results of the virtual handheld's operations: 0 success, a small positive
// kind otherwise; the caller also gets a text that says what went wrong.
#ifndef HOST_HANDHELD_HANDHELD_STATUS_H_
#define HOST_HANDHELD_HANDHELD_STATUS_H_

#include <cstdint>

namespace hh {

constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = 1;   // no such file or database
constexpr int32_t kCorrupt = 2;    // the file is not a valid database or text
constexpr int32_t kIoError = 3;    // the system refused a file operation
constexpr int32_t kBadName = 4;    // a name that cannot be stored
constexpr int32_t kTooLarge = 5;   // more than the format can describe

}  // namespace hh

#endif  // HOST_HANDHELD_HANDHELD_STATUS_H_
