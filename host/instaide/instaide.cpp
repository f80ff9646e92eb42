// INSTAIDE, the install aide of the stand-in HotSync Manager: the users of
// the HotSync home and their install queues.
#include <string>
#include <vector>

#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/install_queue.h"
#include "host/home/text_buffer.h"
#include "host/home/user_list.h"
#include "installer/hotsync_api.h"
#include "platform/env.h"

namespace {

template <typename Work>
int32_t WithUsers(Work work) {
  platform::Env* env = platform::Env::Current();
  std::string root;
  const int32_t result = hs::CHotSyncHome::Locate(env, "", &root);
  if (result != hs::kOk) return result;
  hs::CHotSyncHome home(env, root);
  hs::CUserList users(home);
  return work(home, users);
}

}  // namespace

extern "C" {

int32_t VV_CDECL AideUserCount(void) {
  std::vector<hs::HotSyncUser> list;
  const int32_t result =
      WithUsers([&](const hs::CHotSyncHome&, hs::CUserList& users) {
        return users.List(&list);
      });
  // A count has no room for a failure: an unreadable user list has no
  // users to offer.
  return result == hs::kOk ? static_cast<int32_t>(list.size()) : 0;
}

int32_t VV_CDECL AideUserName(int32_t index, char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return WithUsers([&](const hs::CHotSyncHome&, hs::CUserList& users) {
    hs::HotSyncUser user;
    const int32_t result = users.At(index, &user);
    if (result != hs::kOk) {
      if (*size > 0) buffer[0] = '\0';
      return result;
    }
    return hs::StoreText(user.name, buffer, size);
  });
}

int32_t VV_CDECL AideQueueFile(const char* user_name, const char* path) {
  if (user_name == nullptr || path == nullptr) return hs::kBadArgument;
  return WithUsers([&](const hs::CHotSyncHome& home, hs::CUserList& users) {
    hs::HotSyncUser user;
    const int32_t result = users.FindByName(user_name, &user);
    if (result != hs::kOk) return result;
    hs::CInstallQueue queue(home, user);
    return queue.Add(path);
  });
}

}  // extern "C"
