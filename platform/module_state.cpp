// Attach bookkeeping of a library, the same on every build.
#include "platform/module.h"

namespace platform {

namespace {
ModuleHandle g_module = nullptr;
int32_t g_attach_count = 0;
}  // namespace

void RecordModuleAttach(ModuleHandle module) {
  if (g_attach_count == 0) g_module = module;
  ++g_attach_count;
}

void RecordModuleDetach() { --g_attach_count; }

ModuleHandle AttachedModule() {
  return g_module != nullptr ? g_module : ThisModule();
}

int32_t ModuleAttachCount() { return g_attach_count; }

}  // namespace platform
