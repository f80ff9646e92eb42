// The HotSync home a stand-in library works on: the one this process names
// (HOTSYNC_HOME or the platform's default), found afresh on every call so
// that a library never holds on to a home that has moved.
#ifndef HOST_HOME_CURRENT_HOME_H_
#define HOST_HOME_CURRENT_HOME_H_

#include <cstdint>
#include <string>

#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/user_list.h"
#include "platform/env.h"

namespace hs {

// Runs work(home) on the current home; kNoHome when none can be named.
template <typename Work>
int32_t WithCurrentHome(Work work) {
  platform::Env* env = platform::Env::Current();
  std::string root;
  const int32_t result = CHotSyncHome::Locate(env, "", &root);
  if (result != kOk) return result;
  const CHotSyncHome home(env, root);
  return work(home);
}

// Runs work(home, users) on the current home and its users.
template <typename Work>
int32_t WithCurrentUsers(Work work) {
  return WithCurrentHome([&](const CHotSyncHome& home) {
    CUserList users(home);
    return work(home, users);
  });
}

}  // namespace hs

#endif  // HOST_HOME_CURRENT_HOME_H_
