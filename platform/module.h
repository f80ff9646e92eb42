// The conduit's own module: its string resources and its file name.
#ifndef PLATFORM_MODULE_H_
#define PLATFORM_MODULE_H_

#include <cstdint>
#include <string>

namespace platform {

// An HMODULE on Windows; natively an opaque non-null token.
using ModuleHandle = void*;

// The module that holds the code calling this (the DLL when called from the
// conduit, the program when linked into a test). Never null.
ModuleHandle ThisModule();

// Attach bookkeeping of a library's entry point (DllMain on Windows, a load
// constructor natively): the first attach records the module handle, every
// attach raises the counter, every detach lowers it.
void RecordModuleAttach(ModuleHandle module);
void RecordModuleDetach();
// The handle recorded at the first attach; ThisModule() before any.
ModuleHandle AttachedModule();
int32_t ModuleAttachCount();

// LoadStringA: copies string resource id into buffer (at most capacity - 1
// characters and a terminator) and returns the number of characters copied,
// 0 when there is no such string (buffer[0] is then 0). Natively the
// resource table compiled into the library answers, whatever the module.
int LoadResourceString(ModuleHandle module, uint32_t id, char* buffer,
                       int capacity);

// GetModuleFileNameA: the full path of the module's file; false when it
// cannot be obtained.
bool ModuleFileName(ModuleHandle module, std::string* path);

// Movable memory for CTextString (the GlobalAlloc family on Windows,
// malloc/realloc natively). Blocks are zero-filled when allocated.
using MemoryBlock = void*;
MemoryBlock BlockAlloc(size_t size);           // null on failure
void* BlockLock(MemoryBlock block);            // null on failure
void BlockUnlock(MemoryBlock block);
MemoryBlock BlockResize(MemoryBlock block, size_t size);  // null on failure
void BlockFree(MemoryBlock block);

}  // namespace platform

#endif  // PLATFORM_MODULE_H_
