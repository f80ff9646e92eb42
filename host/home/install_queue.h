// A user's install queue: files to be installed on the handheld at the
// next HotSync. Queuing copies the file into the user's Install folder, so
// that the source may change or go before the HotSync; install.ini in the
// user's directory keeps the order:
//
//   [Install]
//   File=Vocab.pdb
//   File=Grammar.prc
#ifndef HOST_HOME_INSTALL_QUEUE_H_
#define HOST_HOME_INSTALL_QUEUE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/home/hotsync_home.h"
#include "host/home/user_list.h"

namespace hs {

class CInstallQueue {
 public:
  CInstallQueue(const CHotSyncHome& home, const HotSyncUser& user)
      : home_(home), user_(user) {}

  // Copies source into the Install folder (replacing a queued file of the
  // same name, which keeps its place) and appends it to the queue.
  // kNotFound when source does not exist, kIoError when it cannot be
  // copied or the queue cannot be written.
  int32_t Add(const std::string& source);
  // Full paths of the queued copies, in queue order.
  int32_t List(std::vector<std::string>* files) const;
  // Takes a file off the queue by its name or full path and deletes the
  // copy. kNotFound when it is not queued; kIoError when the queue cannot
  // be saved (it still names the file) or the copy cannot be deleted (the
  // queue no longer names it).
  int32_t Remove(const std::string& file);

  std::string Folder() const;

 private:
  std::string FilePath() const;
  int32_t Names(CIniFile* file, std::vector<std::string>* names) const;

  const CHotSyncHome& home_;
  HotSyncUser user_;
};

}  // namespace hs

#endif  // HOST_HOME_INSTALL_QUEUE_H_
