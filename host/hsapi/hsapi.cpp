// HSAPI, the control of the stand-in HotSync Manager. There is no resident
// Manager to restart: a request is kept in the home's manager.ini, where
// the hotsync program and tests can see it.
//
//   [Manager]
//   Request=2,0
#include <string>

#include "host/home/current_home.h"
#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/ini_file.h"
#include "installer/hotsync_api.h"

extern "C" {

int32_t VV_CDECL ManagerQuery(void) {
  return hs::WithCurrentHome([](const hs::CHotSyncHome& home) {
    return home.Exists() ? hs::kOk : hs::kNoHome;
  });
}

int32_t VV_CDECL ManagerRequest(int32_t request, int32_t flags) {
  return hs::WithCurrentHome([&](const hs::CHotSyncHome& home) {
    const std::string path = home.Path("manager.ini");
    hs::CIniFile file;
    int32_t result = home.Load(path, &file);
    if (result == hs::kOk) {
      result = file.Set("Manager", "Request",
                        std::to_string(request) + "," + std::to_string(flags));
    }
    if (result == hs::kOk) result = home.Save(path, file);
    return result;
  });
}

}  // extern "C"
