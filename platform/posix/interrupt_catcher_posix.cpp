// Requests to stop through sigaction: the handler stores the signal and
// calls the owner's handler; the second signal ends the process with _exit,
// which a signal handler may call.
#include <signal.h>
#include <unistd.h>

#include "platform/interrupt_catcher.h"

namespace platform {

namespace {

volatile sig_atomic_t g_caught = 0;
InterruptCatcher::Handler g_on_first = nullptr;
struct sigaction g_old_interrupt;
struct sigaction g_old_terminate;

void OnSignal(int number) {
  if (g_caught != 0) _exit(128 + number);
  g_caught = number;
  if (g_on_first != nullptr) g_on_first();
}

}  // namespace

InterruptCatcher::InterruptCatcher(Handler on_first) {
  g_caught = 0;
  g_on_first = on_first;
  struct sigaction action;
  sigemptyset(&action.sa_mask);
  // Both signals wait while the handler runs, so that the first one is
  // recorded before a second is taken for one.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  action.sa_handler = &OnSignal;
  sigaction(SIGINT, &action, &g_old_interrupt);
  sigaction(SIGTERM, &action, &g_old_terminate);
}

InterruptCatcher::~InterruptCatcher() {
  sigaction(SIGINT, &g_old_interrupt, nullptr);
  sigaction(SIGTERM, &g_old_terminate, nullptr);
  g_on_first = nullptr;
}

int32_t InterruptCatcher::Caught() { return g_caught; }

void InterruptCatcher::Raise(int32_t signal_number) {
  raise(signal_number == kSignalInterrupt ? SIGINT : SIGTERM);
}

}  // namespace platform
