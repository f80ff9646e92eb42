/*
 * Loads one conduit library, looks up its three entry points and calls through them. Load() must
 * succeed before the other calls can reach the conduit; without it Name() gives the fallback,
 * Version() 0 and Open() -1. The object owns the library, and the function pointers are valid only
 * as long as it stays loaded.
 */
#include "host/hotsync/conduit_library.h"

namespace hotsync {

namespace {

// The conduit only tests the callback for null; the host shows progress
// from the sync library's traffic instead.
void VV_CDECL IgnoreProgress(const char*) {}

}  // namespace

CConduitLibrary::~CConduitLibrary() { delete library_; }

bool CConduitLibrary::Load(const std::string& path, std::string* error) {
  // The old library goes first, and the pointers into it are cleared with it, so a failed load
  // leaves the object empty and not on the earlier conduit.
  delete library_;
  library_ = nullptr;
  open_ = nullptr;
  name_ = nullptr;
  version_ = nullptr;
  platform::Library* library = nullptr;
  int32_t rc = env_->LoadLibrary(path, &library);
  if (rc != 0 || library == nullptr) {
    *error = "Cannot load conduit library " + path + ": " +
             (rc != 0 ? env_->ErrorText(rc) : std::string("no library"));
    delete library;
    return false;
  }
  // The order matters: found[] is cast by index to the matching function type below.
  static const char* const kRequired[] = {"OpenConduit", "GetConduitName",
                                          "GetConduitVersion"};
  void* found[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    found[i] = library->Symbol(kRequired[i]);
    if (found[i] == nullptr) {
      *error = "Conduit library " + path + " does not export " + kRequired[i];
      delete library;
      return false;
    }
  }
  library_ = library;
  open_ = reinterpret_cast<OpenConduitFn>(found[0]);
  name_ = reinterpret_cast<GetConduitNameFn>(found[1]);
  version_ = reinterpret_cast<GetConduitVersionFn>(found[2]);
  return true;
}

std::string CConduitLibrary::Name(const std::string& fallback) {
  if (name_ == nullptr) return fallback;
  char buffer[256] = {0};
  if (name_(buffer, static_cast<uint32_t>(sizeof(buffer))) != 0 ||
      buffer[0] == '\0') {
    return fallback;
  }
  // Ends the text even if the conduit filled all 256 bytes.
  buffer[sizeof(buffer) - 1] = '\0';
  return buffer;
}

uint32_t CConduitLibrary::Version() {
  return version_ != nullptr ? version_() : 0;
}

int32_t CConduitLibrary::Open(SyncSession* session) {
  if (open_ == nullptr) return -1;
  return open_(&IgnoreProgress, session);
}

}  // namespace hotsync
