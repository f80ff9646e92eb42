// What the tests that run the conduit whole (OpenConduit over the sync
// library stand-in) share: the export, a progress callback, the product's
// creator and type, and an Env whose registry names the card file.
#ifndef TESTS_TESTING_CONDUIT_RUN_H_
#define TESTS_TESTING_CONDUIT_RUN_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conduit/host_records.h"
#include "platform/env_wrapper.h"
#include "platform/exports.h"

extern "C" int32_t VV_CDECL OpenConduit(void(VV_CDECL* progress)(const char*),
                                        SyncSession* session);

namespace vvtest {

constexpr uint32_t kCreator = 0x4D496E64;  // MInd
constexpr uint32_t kType = 0x44415441;     // DATA
constexpr uint32_t kPalmEpoch = 2082844800u;

inline void VV_CDECL Progress(const char*) {}

// A fast-sync session of the product's databases for user_directory that
// names remote; *pointers holds the list the session points to.
inline SyncSession SessionOf(const std::string& user_directory,
                             std::vector<RemoteDbInfo>* remote,
                             std::vector<RemoteDbInfo*>* pointers) {
  SyncSession session;
  std::memset(&session, 0, sizeof(session));
  std::strncpy(session.user_directory, user_directory.c_str(),
               sizeof(session.user_directory) - 1);
  pointers->clear();
  for (RemoteDbInfo& info : *remote) pointers->push_back(&info);
  session.remote_list = pointers->data();
  session.remote_count = static_cast<int16_t>(remote->size());
  session.creator_id = kCreator;
  session.database_type = kType;
  return session;
}

// The registry names card_path as the card file; the command line is the
// HotSync Manager's, without -v.
class RegistryEnv : public platform::EnvWrapper {
 public:
  explicit RegistryEnv(platform::Env* target) : EnvWrapper(target) {}
  int32_t ReadRegistryString(const std::string&, const std::string&,
                             uint32_t capacity, std::string* text) override {
    if (card_path.size() + 1 > capacity) return 234;  // ERROR_MORE_DATA
    *text = card_path;
    return 0;
  }
  std::string CommandLine() override { return "HotSync.exe"; }
  std::string card_path;
};

}  // namespace vvtest

#endif  // TESTS_TESTING_CONDUIT_RUN_H_
