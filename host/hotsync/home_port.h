// What a HotSync operation needs of the HotSync home: the user, the conduit
// registry, the per-user-and-conduit settings, the install queue, this
// desktop's ID and the user's HotSync.log. The program's adapter answers
// from the home (host/home); tests answer from memory.
#ifndef HOST_HOTSYNC_HOME_PORT_H_
#define HOST_HOTSYNC_HOME_PORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/hotsync/sync_mode_choice.h"

namespace hotsync {

// One registered conduit.
struct ConduitEntry {
  uint32_t creator_id = 0;     // four characters, the first one highest
  uint32_t database_type = 0;  // the first registered type ID, or 0
  std::string title;
  std::string library_path;    // full path of the library setupkit copied
  // The registered type IDs ("TypeID": four characters each, separated by
  // commas or blanks); empty: the conduit takes databases of every type.
  std::vector<uint32_t> type_ids;
};

class CHomePort {
 public:
  virtual ~CHomePort() = default;
  // The user's desktop directory; false when the home has no such user.
  virtual bool FindUser(const std::string& user_name,
                        std::string* user_directory) = 0;
  // Every registered conduit, in registry order; false and *error when the
  // registry cannot be read.
  virtual bool ListConduits(std::vector<ConduitEntry>* conduits,
                            std::string* error) = 0;
  virtual ConfiguredAction ReadAction(const std::string& user_name,
                                      uint32_t creator_id) = 0;
  // Forgets the next action once it has been carried out.
  virtual bool ClearNextAction(const std::string& user_name,
                               uint32_t creator_id) = 0;
  // The category keep side of the session (0 unless configured).
  virtual int32_t KeepSide(const std::string& user_name,
                           uint32_t creator_id) = 0;
  // This desktop's ID, made and kept on first use. False and *error when
  // the desktop's ID file exists but cannot be read or holds no ID.
  virtual bool DesktopId(uint32_t* id, std::string* error) = 0;
  // Full paths of the user's queued files, in queue order.
  virtual bool ListQueue(const std::string& user_name,
                         std::vector<std::string>* files) = 0;
  virtual bool RemoveFromQueue(const std::string& user_name,
                               const std::string& file) = 0;
  virtual bool AppendLog(const std::string& user_name,
                         const std::string& text) = 0;

  // Holds the user's desktop directory for this HotSync alone, until the
  // port is deleted; false and *error at once when another HotSync holds it.
  virtual bool LockUser(const std::string& user_name, std::string* error) = 0;
  // Marks in the user's directory that a HotSync is under way. *unfinished
  // tells whether the mark was there already (a HotSync that failed, was
  // interrupted or killed) and *since when it was set ("" when unknown).
  // False and *error when the mark cannot be read or written.
  virtual bool MarkHotSyncUnderWay(const std::string& user_name,
                                   bool* unfinished, std::string* since,
                                   std::string* error) = 0;
  // Takes the mark away once every conduit succeeded.
  virtual bool ClearHotSyncUnderWay(const std::string& user_name,
                                    std::string* error) = 0;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HOME_PORT_H_
