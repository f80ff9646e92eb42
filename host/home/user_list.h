// The HotSync users of a home (users.ini): one section per user, named
// after the user, in the order the users were created:
//
//   [Ada Lovelace]
//   ID=1
//   Directory=AdaLovelace
//
// The directory is a folder name under CHotSyncHome::UsersRoot().
#ifndef HOST_HOME_USER_LIST_H_
#define HOST_HOME_USER_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/home/hotsync_home.h"

namespace hs {

struct HotSyncUser {
  std::string name;
  uint32_t id = 0;
  std::string directory;  // folder name under the users' root
  std::string path;       // the full desktop directory
};

class CUserList {
 public:
  explicit CUserList(const CHotSyncHome& home) : home_(home) {}

  // Every user in creation order. kCorrupt when users.ini is malformed or a
  // user lacks a valid ID or directory.
  int32_t List(std::vector<HotSyncUser>* users) const;
  // Creates a user and its desktop directory. id 0 picks the next free ID.
  // The folder name is made from the name's letters and digits, made
  // unique. kExists when the name or the ID is taken; kBadArgument for a
  // name that cannot be stored (empty, a line break).
  int32_t Create(const std::string& name, uint32_t id, HotSyncUser* user);

  int32_t At(int32_t index, HotSyncUser* user) const;
  int32_t FindByName(const std::string& name, HotSyncUser* user) const;
  int32_t FindById(uint32_t id, HotSyncUser* user) const;
  int32_t FindByDirectory(const std::string& directory,
                          HotSyncUser* user) const;

 private:
  std::string FilePath() const { return home_.Path("users.ini"); }
  // The first user that matches; kNotFound when none does.
  template <typename Match>
  int32_t FindFirst(Match match, HotSyncUser* user) const;

  const CHotSyncHome& home_;
};

}  // namespace hs

#endif  // HOST_HOME_USER_LIST_H_
