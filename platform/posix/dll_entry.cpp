// The load and unload hooks of the conduit library, in place of DllMain:
// the module handle is the library's own token.
#include "platform/module.h"

namespace {

struct LoadHook {
  LoadHook() { platform::RecordModuleAttach(platform::ThisModule()); }
  ~LoadHook() { platform::RecordModuleDetach(); }
};

LoadHook g_load_hook;

}  // namespace
