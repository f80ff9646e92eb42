// UserData of the stand-in HotSync Manager: user IDs and the users'
// desktop directories in the HotSync home.
#include <string>

#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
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

int32_t VV_CDECL UserGetId(int32_t index, uint32_t* user_id) {
  if (user_id == nullptr) return hs::kBadArgument;
  return WithUsers([&](const hs::CHotSyncHome&, hs::CUserList& users) {
    hs::HotSyncUser user;
    const int32_t result = users.At(index, &user);
    if (result == hs::kOk) *user_id = user.id;
    return result;
  });
}

int32_t VV_CDECL UserGetUserDirectory(uint32_t user_id, char* buffer,
                                      int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return WithUsers([&](const hs::CHotSyncHome&, hs::CUserList& users) {
    hs::HotSyncUser user;
    const int32_t result = users.FindById(user_id, &user);
    if (result != hs::kOk) {
      if (*size > 0) buffer[0] = '\0';
      return result;
    }
    return hs::StoreText(user.directory, buffer, size);
  });
}

int32_t VV_CDECL UserGetRootDirectory(char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return WithUsers([&](const hs::CHotSyncHome& home, hs::CUserList&) {
    return hs::StoreText(home.UsersRoot(), buffer, size);
  });
}

}  // extern "C"
