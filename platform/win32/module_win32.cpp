// Windows module facilities: LoadStringA from the module's string table,
// GetModuleFileNameA, the GlobalAlloc family.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/module.h"

namespace platform {

ModuleHandle ThisModule() {
  // The module whose image holds this function: the conduit DLL when the
  // platform library is linked into it, the program otherwise.
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ThisModule), &module))
    module = ::GetModuleHandleA(nullptr);
  return module;
}

int LoadResourceString(ModuleHandle module, uint32_t id, char* buffer,
                       int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  int n = ::LoadStringA(static_cast<HMODULE>(module), id, buffer, capacity);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  return n;
}

bool ModuleFileName(ModuleHandle module, std::string* path) {
  char buffer[MAX_PATH + 1];
  DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(module), buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  *path = std::string(buffer, n);
  return true;
}

MemoryBlock BlockAlloc(size_t size) {
  return ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
}

void* BlockLock(MemoryBlock block) {
  return block != nullptr ? ::GlobalLock(static_cast<HGLOBAL>(block)) : nullptr;
}

void BlockUnlock(MemoryBlock block) {
  if (block != nullptr) ::GlobalUnlock(static_cast<HGLOBAL>(block));
}

MemoryBlock BlockResize(MemoryBlock block, size_t size) {
  if (block == nullptr) return nullptr;
  return ::GlobalReAlloc(static_cast<HGLOBAL>(block), size,
                         GMEM_MOVEABLE | GMEM_ZEROINIT);
}

void BlockFree(MemoryBlock block) {
  if (block != nullptr) ::GlobalFree(static_cast<HGLOBAL>(block));
}

}  // namespace platform
