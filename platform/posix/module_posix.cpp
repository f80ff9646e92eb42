// Native module facilities: the string table compiled in, dladdr for the
// module's file, malloc for movable blocks.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/module.h"

namespace platform {

namespace {

// Its address lies in whichever binary this code was linked into.
const char g_module_anchor = 0;

struct StringEntry {
  uint32_t id;
  const char* text;
};

const StringEntry kStrings[] = {
#define VV_STRING(id, text) {id, text},
#include "conduit/resource_texts.inc"
#undef VV_STRING
};

// A movable block: its size ahead of its bytes, so that a resize can
// zero what it adds.
struct BlockHeader {
  size_t size;
  alignas(16) unsigned char data[1];
};

BlockHeader* Header(MemoryBlock block) {
  return static_cast<BlockHeader*>(block);
}

}  // namespace

ModuleHandle ThisModule() {
  return const_cast<char*>(&g_module_anchor);
}

int LoadResourceString(ModuleHandle module, uint32_t id, char* buffer,
                       int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  for (const StringEntry& e : kStrings) {
    if (e.id != id) continue;
    size_t n = std::strlen(e.text);
    if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
    std::memcpy(buffer, e.text, n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return 0;
}

bool ModuleFileName(ModuleHandle module, std::string* path) {
  Dl_info info;
  if (module != nullptr && ::dladdr(module, &info) != 0 &&
      info.dli_fname != nullptr && info.dli_fname[0] != 0) {
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) != nullptr) {
      *path = resolved;
      return true;
    }
  }
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  *path = exe;
  return true;
}

MemoryBlock BlockAlloc(size_t size) {
  void* p = std::calloc(1, offsetof(BlockHeader, data) + size);
  if (p == nullptr) return nullptr;
  Header(p)->size = size;
  return p;
}

void* BlockLock(MemoryBlock block) {
  return block != nullptr ? Header(block)->data : nullptr;
}

void BlockUnlock(MemoryBlock) {}

MemoryBlock BlockResize(MemoryBlock block, size_t size) {
  if (block == nullptr) return nullptr;
  size_t old = Header(block)->size;
  void* p = std::realloc(block, offsetof(BlockHeader, data) + size);
  if (p == nullptr) return nullptr;
  if (size > old) std::memset(Header(p)->data + old, 0, size - old);
  Header(p)->size = size;
  return p;
}

void BlockFree(MemoryBlock block) { std::free(block); }

}  // namespace platform
