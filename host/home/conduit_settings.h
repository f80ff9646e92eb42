// Settings of one user for each conduit (conduits.ini in the user's
// directory), one section per creator ID: the "next action", the "default
// action" and whatever else a conduit's configuration keeps.
#ifndef HOST_HOME_CONDUIT_SETTINGS_H_
#define HOST_HOME_CONDUIT_SETTINGS_H_

#include <cstdint>
#include <string>

#include "host/home/hotsync_home.h"
#include "host/home/user_list.h"

namespace hs {

class CConduitSettings {
 public:
  CConduitSettings(const CHotSyncHome& home, const HotSyncUser& user)
      : home_(home), user_(user) {}

  // kNotFound when the value is not set.
  int32_t Get(const std::string& creator_id, const std::string& name,
              std::string* value) const;
  int32_t Set(const std::string& creator_id, const std::string& name,
              const std::string& value);
  // kNotFound when the value was not set.
  int32_t Remove(const std::string& creator_id, const std::string& name);

 private:
  std::string FilePath() const;

  const CHotSyncHome& home_;
  HotSyncUser user_;
};

}  // namespace hs

#endif  // HOST_HOME_CONDUIT_SETTINGS_H_
