// The HotSync operation's view of a HotSync home (host/home): users,
// conduit registry, per-user conduit settings, install queue, HotSync.log,
// and this desktop's ID.
//
// Settings kept per user and conduit (CConduitSettings), as numbers:
//   NextAction        the next HotSync action, used once
//   DefaultAction     the action of every later HotSync
//   CategoryKeepSide  1 handheld, 2 desktop, else neither
#ifndef HOST_HOTSYNC_HOME_ADAPTER_H_
#define HOST_HOTSYNC_HOME_ADAPTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/home/folder_lock.h"
#include "host/home/hotsync_home.h"
#include "host/hotsync/home_port.h"

namespace hotsync {

extern const char kNextActionKey[];
extern const char kDefaultActionKey[];
extern const char kKeepSideKey[];

class CHomeAdapter : public CHomePort {
 public:
  explicit CHomeAdapter(const hs::CHotSyncHome& home)
      : home_(home), user_lock_(home.env()) {}

  bool FindUser(const std::string& user_name,
                std::string* user_directory) override;
  bool ListConduits(std::vector<ConduitEntry>* conduits,
                    std::string* error) override;
  ConfiguredAction ReadAction(const std::string& user_name,
                              uint32_t creator_id) override;
  bool ClearNextAction(const std::string& user_name,
                       uint32_t creator_id) override;
  int32_t KeepSide(const std::string& user_name,
                   uint32_t creator_id) override;
  bool DesktopId(uint32_t* id, std::string* error) override;
  bool ListQueue(const std::string& user_name,
                 std::vector<std::string>* files) override;
  bool RemoveFromQueue(const std::string& user_name,
                       const std::string& file) override;
  bool AppendLog(const std::string& user_name,
                 const std::string& text) override;
  bool LockUser(const std::string& user_name, std::string* error) override;
  bool MarkHotSyncUnderWay(const std::string& user_name, bool* unfinished,
                           std::string* since, std::string* error) override;
  bool ClearHotSyncUnderWay(const std::string& user_name,
                            std::string* error) override;

  // The user's mark of a HotSync under way; "" when there is no such user.
  std::string UnderWayPath(const std::string& user_name);

  // The user's HotSync.log.
  std::string LogPath(const std::string& user_name);
  // A setting as a number; -1 when it is not set or not a number.
  int32_t ReadNumber(const std::string& user_name, uint32_t creator_id,
                     const char* key);

  // Four characters to a creator number ("MInd" -> 0x4D496E64) and back;
  // false when the text is not four characters.
  static bool CreatorFromText(const std::string& text, uint32_t* creator_id);
  static std::string CreatorToText(uint32_t creator_id);

 private:
  const hs::CHotSyncHome& home_;
  uint32_t desktop_id_ = 0;
  hs::CFolderLock user_lock_;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HOME_ADAPTER_H_
