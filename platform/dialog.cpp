/*
 * Selects the dialog system that callers get.
 */
#include "platform/dialog.h"

namespace platform {

namespace {
DialogSystem* g_current = nullptr;
}  // namespace

DialogSystem* DialogSystem::Current() {
  // Checked on every call, so Default() runs only while nothing is installed.
  return g_current != nullptr ? g_current : Default();
}

void DialogSystem::SetForTesting(DialogSystem* system) { g_current = system; }

}  // namespace platform
