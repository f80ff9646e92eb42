// One conduit library, loaded the way the HotSync Manager loads it: by the
// path setupkit registered, through the platform's library loader, with
// its exports checked before anything is called.
#ifndef HOST_HOTSYNC_CONDUIT_LIBRARY_H_
#define HOST_HOTSYNC_CONDUIT_LIBRARY_H_

#include <cstdint>
#include <string>

#include "conduit/host_records.h"
#include "platform/env.h"
#include "platform/exports.h"

namespace hotsync {

// The progress callback handed to OpenConduit.
using ConduitProgressFn = void(VV_CDECL*)(const char* text);
using OpenConduitFn = int32_t(VV_CDECL*)(ConduitProgressFn progress,
                                         SyncSession* session);
using GetConduitNameFn = int32_t(VV_CDECL*)(char* buffer, uint32_t capacity);
using GetConduitVersionFn = uint32_t(VV_CDECL*)();

class CConduitLibrary {
 public:
  explicit CConduitLibrary(platform::Env* env) : env_(env) {}
  ~CConduitLibrary();
  CConduitLibrary(const CConduitLibrary&) = delete;
  CConduitLibrary& operator=(const CConduitLibrary&) = delete;

  // Loads the library and checks that it exports OpenConduit,
  // GetConduitName and GetConduitVersion. False and *error (naming the
  // library and what is wrong) otherwise; the library is then unloaded.
  bool Load(const std::string& path, std::string* error);

  // The conduit's name (GetConduitName), or fallback when it gives none.
  std::string Name(const std::string& fallback);
  uint32_t Version();
  // Runs the conduit's share of the HotSync operation.
  int32_t Open(SyncSession* session);

 private:
  platform::Env* env_;
  platform::Library* library_ = nullptr;
  OpenConduitFn open_ = nullptr;
  GetConduitNameFn name_ = nullptr;
  GetConduitVersionFn version_ = nullptr;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_CONDUIT_LIBRARY_H_
