// HSAPI, the control of the stand-in HotSync Manager. There is no resident
// Manager to restart: a request is kept in the home's manager.ini, where
// the hotsync program and tests can see it.
//
//   [Manager]
//   Request=2,0
#include <string>

#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/ini_file.h"
#include "installer/hotsync_api.h"
#include "platform/env.h"

extern "C" {

int32_t VV_CDECL ManagerQuery(void) {
  platform::Env* env = platform::Env::Current();
  std::string root;
  const int32_t result = hs::CHotSyncHome::Locate(env, "", &root);
  if (result != hs::kOk) return result;
  return hs::CHotSyncHome(env, root).Exists() ? hs::kOk : hs::kNoHome;
}

int32_t VV_CDECL ManagerRequest(int32_t request, int32_t flags) {
  platform::Env* env = platform::Env::Current();
  std::string root;
  int32_t result = hs::CHotSyncHome::Locate(env, "", &root);
  if (result != hs::kOk) return result;
  hs::CHotSyncHome home(env, root);
  const std::string path = home.Path("manager.ini");
  hs::CIniFile file;
  result = home.Load(path, &file);
  if (result == hs::kOk) {
    result = file.Set("Manager", "Request",
                      std::to_string(request) + "," + std::to_string(flags));
  }
  if (result == hs::kOk) result = home.Save(path, file);
  return result;
}

}  // extern "C"
