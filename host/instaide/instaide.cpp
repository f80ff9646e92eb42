// INSTAIDE, the install aide of the stand-in HotSync Manager: the users of
// the HotSync home and their install queues.
#include <vector>

#include "host/home/current_home.h"
#include "host/home/home_result.h"
#include "host/home/install_queue.h"
#include "host/home/text_buffer.h"
#include "host/home/user_list.h"
#include "installer/hotsync_api.h"

extern "C" {

int32_t VV_CDECL AideUserCount(void) {
  std::vector<hs::HotSyncUser> list;
  const int32_t result = hs::WithCurrentUsers(
      [&](const hs::CHotSyncHome&, hs::CUserList& users) {
        return users.List(&list);
      });
  // A count has no room for a failure: an unreadable user list has no
  // users to offer.
  return result == hs::kOk ? static_cast<int32_t>(list.size()) : 0;
}

int32_t VV_CDECL AideUserName(int32_t index, char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return hs::WithCurrentUsers(
      [&](const hs::CHotSyncHome&, hs::CUserList& users) {
        hs::HotSyncUser user;
        const int32_t result = users.At(index, &user);
        if (result != hs::kOk) return hs::StoreNoText(result, buffer, size);
        return hs::StoreText(user.name, buffer, size);
      });
}

int32_t VV_CDECL AideQueueFile(const char* user_name, const char* path) {
  if (user_name == nullptr || path == nullptr) return hs::kBadArgument;
  return hs::WithCurrentUsers(
      [&](const hs::CHotSyncHome& home, hs::CUserList& users) {
        hs::HotSyncUser user;
        const int32_t result = users.FindByName(user_name, &user);
        if (result != hs::kOk) return result;
        hs::CInstallQueue queue(home, user);
        return queue.Add(path);
      });
}

}  // extern "C"
