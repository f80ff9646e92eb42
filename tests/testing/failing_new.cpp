/*
 * Fails nothrow array allocations on request and forwards the rest to the throwing form.
 */
#include "tests/testing/failing_new.h"

#include <new>

namespace vvtest {

int g_fail_countdown = 0;
std::size_t g_failing_size = 0;

}  // namespace vvtest

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (vvtest::g_failing_size != 0 && size == vvtest::g_failing_size) {
    return nullptr;
  }
  // Size matches return above, so they leave the countdown untouched.
  if (vvtest::g_fail_countdown > 0 && --vvtest::g_fail_countdown == 0) {
    return nullptr;
  }
  // An exception escaping this noexcept operator would terminate the program.
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
