// UserData of the stand-in HotSync Manager: user IDs and the users'
// desktop directories in the HotSync home.
#include "host/home/current_home.h"
#include "host/home/home_result.h"
#include "host/home/text_buffer.h"
#include "host/home/user_list.h"
#include "installer/hotsync_api.h"

extern "C" {

// The record is read into a local first, so *user_id is written only when At returns kOk. For an
// index outside the list the caller's value stays as it was.
int32_t VV_CDECL UserGetId(int32_t index, uint32_t* user_id) {
  if (user_id == nullptr) return hs::kBadArgument;
  return hs::WithCurrentUsers(
      [&](const hs::CHotSyncHome&, hs::CUserList& users) {
        hs::HotSyncUser user;
        const int32_t result = users.At(index, &user);
        if (result == hs::kOk) *user_id = user.id;
        return result;
      });
}

int32_t VV_CDECL UserGetUserDirectory(uint32_t user_id, char* buffer,
                                      int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return hs::WithCurrentUsers(
      [&](const hs::CHotSyncHome&, hs::CUserList& users) {
        hs::HotSyncUser user;
        const int32_t result = users.FindById(user_id, &user);
        // A failed lookup still goes through StoreNoText, which gets the buffer and size along
        // with the error, whereas UserGetId leaves its output alone on failure.
        if (result != hs::kOk) return hs::StoreNoText(result, buffer, size);
        return hs::StoreText(user.directory, buffer, size);
      });
}

// Callers append the text from UserGetUserDirectory directly to this one, so the two must join
// into a full path without an added separator.
int32_t VV_CDECL UserGetRootDirectory(char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr) return hs::kBadArgument;
  return hs::WithCurrentHome([&](const hs::CHotSyncHome& home) {
    return hs::StoreText(home.UsersRoot(), buffer, size);
  });
}

}  // extern "C"
