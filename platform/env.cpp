/*
 * Selects the Env that callers get.
 */
#include "platform/env.h"

namespace platform {

namespace {
Env* g_current = nullptr;
}  // namespace

Env* Env::Current() { return g_current != nullptr ? g_current : Default(); }

// Pointers already taken from Current() still refer to the earlier Env.
void Env::SetForTesting(Env* env) { g_current = env; }

}  // namespace platform
