// The entry point of the conduit library: records the module handle at the
// first process attach and counts attaches.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) platform::RecordModuleAttach(instance);
  else if (reason == DLL_PROCESS_DETACH) platform::RecordModuleDetach();
  return TRUE;
}
