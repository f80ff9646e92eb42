// Catches the requests to stop the program - SIGINT and SIGTERM natively;
// Ctrl+C, Ctrl+Break and the console's closing on Windows - for as long as
// an InterruptCatcher lives, so that a program can stop at a point of its
// own choosing. The first request is only recorded (and told to a handler);
// a second one ends the process at once with status 128 + its number.
#ifndef PLATFORM_INTERRUPT_CATCHER_H_
#define PLATFORM_INTERRUPT_CATCHER_H_

#include <cstdint>

namespace platform {

constexpr int32_t kSignalInterrupt = 2;   // SIGINT, Ctrl+C
constexpr int32_t kSignalTerminate = 15;  // SIGTERM and every other request

class InterruptCatcher {
 public:
  // Told of the first request. Natively it runs inside the signal handler,
  // so it may only do what a signal handler may (store to a flag).
  using Handler = void (*)();

  // Catches from now on; on_first may be null. Forgets an earlier request.
  // One catcher at a time.
  explicit InterruptCatcher(Handler on_first);
  // The system's handling of the requests is back.
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // 0 while no request came; else the first request's number
  // (kSignalInterrupt or kSignalTerminate).
  static int32_t Caught();
  // Delivers a request to this process as the system would (raise
  // natively; the console's handler on Windows), for tests.
  static void Raise(int32_t signal_number);
};

}  // namespace platform

#endif  // PLATFORM_INTERRUPT_CATCHER_H_
