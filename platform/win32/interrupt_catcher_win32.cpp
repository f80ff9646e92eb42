// Requests to stop through the console's control handler, which Windows
// calls on a thread of its own: Ctrl+C counts as SIGINT, Ctrl+Break, the
// console's closing, logoff and shutdown as SIGTERM. The second request
// ends the process at once.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/interrupt_catcher.h"

namespace platform {

namespace {

volatile LONG g_caught = 0;
InterruptCatcher::Handler g_on_first = nullptr;

BOOL WINAPI OnControl(DWORD type) {
  const LONG number =
      type == CTRL_C_EVENT ? kSignalInterrupt : kSignalTerminate;
  if (::InterlockedCompareExchange(&g_caught, number, 0) != 0) {
    ::TerminateProcess(::GetCurrentProcess(), 128 + number);
  }
  if (g_on_first != nullptr) g_on_first();
  return TRUE;  // handled: the program stops at its own point
}

}  // namespace

InterruptCatcher::InterruptCatcher(Handler on_first) {
  g_caught = 0;
  g_on_first = on_first;
  ::SetConsoleCtrlHandler(&OnControl, TRUE);
}

InterruptCatcher::~InterruptCatcher() {
  ::SetConsoleCtrlHandler(&OnControl, FALSE);
  g_on_first = nullptr;
}

int32_t InterruptCatcher::Caught() { return g_caught; }

void InterruptCatcher::Raise(int32_t signal_number) {
  // The handler runs here rather than on a thread of the system's, so that
  // the request has been taken when this returns.
  (void)OnControl(signal_number == kSignalInterrupt ? CTRL_C_EVENT
                                                    : CTRL_BREAK_EVENT);
}

}  // namespace platform
