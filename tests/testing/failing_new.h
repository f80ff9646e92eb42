// Allocation failure on demand, for the test programs that link
// tests/testing/failing_new.cpp: it replaces the non-throwing array new,
// the form the records and the record stores allocate with.
#ifndef TESTS_TESTING_FAILING_NEW_H_
#define TESTS_TESTING_FAILING_NEW_H_

#include <cstddef>

namespace vvtest {

// When above 0, the call that counts it down to 0 fails (later calls
// succeed again).
extern int g_fail_countdown;
// When not 0, every call for exactly this many bytes fails: one record's
// data copy, and nothing else.
extern std::size_t g_failing_size;

}  // namespace vvtest

#endif  // TESTS_TESTING_FAILING_NEW_H_
