// The HotSync home: the one folder that holds a HotSync installation's
// state on this desktop.
//
//   <home>/bin/hotsync[.exe]   the HotSync Manager's program path (need not
//                              exist); setupkit copies conduit libraries
//                              into this folder
//   <home>/conduits.ini        the conduit registry (CConduitRegistry)
//   <home>/users.ini           the HotSync users (CUserList)
//   <home>/users/<dir>/        each user's desktop directory, with its
//                              install queue and HotSync.log
//   <home>/registry.ini        the stand-in of the system registry, one
//                              section per key: "[Software\Rorizuviz\Dudozod]"
//   <home>/manager.ini         requests made to the HotSync Manager
//
// Every file is plain text (CIniFile) and written atomically; everything
// goes through platform::Env.
#ifndef HOST_HOME_HOTSYNC_HOME_H_
#define HOST_HOME_HOTSYNC_HOME_H_

#include <cstdint>
#include <string>

#include "host/home/ini_file.h"
#include "platform/env.h"

namespace hs {

class CHotSyncHome {
 public:
  // Names the home folder: option (the hotsync program's --home) when not
  // empty, else the variable HOTSYNC_HOME, else the platform's default
  // (~/.local/share/hotsync natively, %APPDATA%\HotSync on Windows).
  // kNoHome when none can be named. A trailing separator is dropped.
  static int32_t Locate(platform::Env* env, const std::string& option,
                        std::string* root);

  // env is not owned and must outlive the home.
  CHotSyncHome(platform::Env* env, const std::string& root);

  platform::Env* env() const { return env_; }
  const std::string& root() const { return root_; }

  // root + separator + name.
  std::string Path(const std::string& name) const;
  // Creates the home folder, bin/ and users/ where they are missing.
  int32_t Create() const;
  // Creates path and its missing parents. kIoError when one cannot be
  // made or exists as a file.
  int32_t MakeFolders(const std::string& path) const;
  bool Exists() const;

  // The HotSync Manager's program file and its folder.
  std::string ProgramPath() const;
  std::string ProgramFolder() const;
  // The root of the users' directories, ending in a separator: a user's
  // desktop directory is this immediately followed by its folder name.
  std::string UsersRoot() const;

  // The stand-in registry (registry.ini). Keys and value names ignore
  // case. kNotFound for an absent key or value; writes create the file and
  // the key.
  int32_t ReadRegistryValue(const std::string& key, const std::string& name,
                            std::string* value) const;
  int32_t WriteRegistryValue(const std::string& key, const std::string& name,
                             const std::string& value) const;

  // Loads and saves a file of the home by its path (see CIniFile).
  int32_t Load(const std::string& path, CIniFile* file) const;
  // Creates the folders on the way before saving.
  int32_t Save(const std::string& path, const CIniFile& file) const;

 private:
  platform::Env* env_;
  std::string root_;
};

// The last component of a path ('/' and the platform separator both end a
// folder name).
std::string BaseName(const std::string& path);
// The path without its last component and the separator before it; "" when
// there is none.
std::string FolderOf(const std::string& path);

}  // namespace hs

#endif  // HOST_HOME_HOTSYNC_HOME_H_
