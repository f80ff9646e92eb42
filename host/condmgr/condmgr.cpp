// CONDMGR, the conduit registry of the stand-in HotSync Manager, over the
// conduit registry of the HotSync home.
#include <string>

#include "host/home/conduit_registry.h"
#include "host/home/current_home.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/text_buffer.h"
#include "installer/hotsync_api.h"

namespace {

// Runs work on the registry of the home this process uses.
template <typename Work>
int32_t WithRegistry(Work work) {
  // The registry object is built anew for each call, over the home handed in here, so nothing is
  // carried between two exports except what the registry itself keeps. Whatever work returns goes
  // back to the caller.
  return hs::WithCurrentHome([&](const hs::CHotSyncHome& home) {
    hs::CConduitRegistry registry(home);
    return work(home, registry);
  });
}

// Shared path of the fixed-field setters. Null pointers are refused before the home is looked up;
// an empty string is not null and is passed on to the registry. A creator ID without a
// registration yields kNotFound, so CondCreate has to come first.
int32_t SetField(const char* creator_id, hs::ConduitField field,
                 const char* value) {
  if (creator_id == nullptr || value == nullptr) return hs::kBadArgument;
  return WithRegistry([&](const hs::CHotSyncHome&, hs::CConduitRegistry& r) {
    return r.SetField(creator_id, field, value);
  });
}

// Reads one field of a registration into the caller's buffer. A field
// that was never written counts as absent, except the title (see
// CondGetTitle).
int32_t GetField(const char* creator_id, char* buffer, int32_t* size,
                 std::string hs::ConduitRegistration::*field,
                 bool hs::ConduitRegistration::*written) {
  // size is read and written: the buffer's capacity goes in, a length comes out. A null here
  // leaves nowhere to report to, so the call ends before StoreNoText or StoreText could use it.
  if (creator_id == nullptr || buffer == nullptr || size == nullptr) {
    return hs::kBadArgument;
  }
  return WithRegistry([&](const hs::CHotSyncHome&, hs::CConduitRegistry& r) {
    hs::ConduitRegistration registration;
    int32_t result = r.Find(creator_id, &registration);
    // The flag is looked at only after Find succeeded, since registration holds nothing useful
    // otherwise. A null written skips the test, which is how CondGetTitle returns an empty title
    // with success.
    if (result == hs::kOk && written != nullptr && !(registration.*written)) {
      result = hs::kNotFound;
    }
    // Failures past the argument check go through StoreNoText, so a caller that ignores the result
    // finds an empty string instead of its old buffer contents.
    if (result != hs::kOk) return hs::StoreNoText(result, buffer, size);
    // The result comes from StoreText, so a field that was found can still end in kBufferTooSmall,
    // with the needed size in *size.
    return hs::StoreText(registration.*field, buffer, size);
  });
}

}  // namespace

extern "C" {

int32_t VV_CDECL CondSetLibrary(const char* creator_id, const char* library) {
  return SetField(creator_id, hs::ConduitField::kLibrary, library);
}

int32_t VV_CDECL CondGetLibrary(const char* creator_id, char* buffer,
                                int32_t* size) {
  // Passing has_library separates "registered, but no library set" from a stored text: the first
  // answers kNotFound although the creator ID exists.
  return GetField(creator_id, buffer, size,
                  &hs::ConduitRegistration::library,
                  &hs::ConduitRegistration::has_library);
}

int32_t VV_CDECL CondSetDirectory(const char* creator_id,
                                  const char* directory) {
  return SetField(creator_id, hs::ConduitField::kDirectory, directory);
}

int32_t VV_CDECL CondSetUserName(const char* creator_id,
                                 const char* user_name) {
  return SetField(creator_id, hs::ConduitField::kUserName, user_name);
}

int32_t VV_CDECL CondSetTitle(const char* creator_id, const char* title) {
  return SetField(creator_id, hs::ConduitField::kTitle, title);
}

int32_t VV_CDECL CondGetTitle(const char* creator_id, char* buffer,
                              int32_t* size) {
  // Succeeds for every registered creator ID, titled or not.
  return GetField(creator_id, buffer, size, &hs::ConduitRegistration::title,
                  nullptr);
}

int32_t VV_CDECL CondSetInformation(const char* creator_id,
                                    const char* information) {
  return SetField(creator_id, hs::ConduitField::kInformation, information);
}

int32_t VV_CDECL CondGetInformation(const char* creator_id, char* buffer,
                                    int32_t* size) {
  return GetField(creator_id, buffer, size,
                  &hs::ConduitRegistration::information,
                  &hs::ConduitRegistration::has_information);
}

int32_t VV_CDECL CondRemove(const char* creator_id) {
  if (creator_id == nullptr) return hs::kBadArgument;
  return WithRegistry([&](const hs::CHotSyncHome&, hs::CConduitRegistry& r) {
    const int32_t result = r.Remove(creator_id);
    // Success is 1 here, where the setters and CondCreate give 0. A caller that compares with 0
    // would take a completed removal for a failure; the failure codes are passed through
    // unchanged.
    return result == hs::kOk ? 1 : result;
  });
}

int32_t VV_CDECL CondCreate(const char* creator_id, int32_t kind) {
  if (creator_id == nullptr) return hs::kBadArgument;
  return WithRegistry(
      [&](const hs::CHotSyncHome& home, hs::CConduitRegistry& r) {
        // The home comes first: if it cannot be created, its code is returned and no registration
        // is attempted. An ID that is already registered gives kExists.
        int32_t result = home.Create();
        if (result == hs::kOk) result = r.Create(creator_id, kind);
        return result;
      });
}

int32_t VV_CDECL CondGetManagerPath(char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return WithRegistry([&](const hs::CHotSyncHome& home,
                          hs::CConduitRegistry&) {
    // The Manager's folder exists wherever a HotSync Manager is installed;
    // a home that was never used gets one now, so that conduits can be
    // copied there.
    const int32_t result = home.Create();
    // The buffer is emptied on this failure too, as in GetField.
    if (result != hs::kOk) return hs::StoreNoText(result, buffer, size);
    return hs::StoreText(home.ProgramPath(), buffer, size);
  });
}

int32_t VV_CDECL CondSetValue(const char* creator_id, const char* name,
                              const char* value) {
  // The value's name is free text rather than a ConduitField, so this export cannot go through
  // SetField and makes its own null checks, with the same result.
  if (creator_id == nullptr || name == nullptr || value == nullptr) {
    return hs::kBadArgument;
  }
  return WithRegistry([&](const hs::CHotSyncHome&, hs::CConduitRegistry& r) {
    return r.SetValue(creator_id, name, value);
  });
}

}  // extern "C"
