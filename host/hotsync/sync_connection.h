// Connects a virtual handheld folder to the sync library of this process
// (the SYNC20 library the conduit calls) for the length of the conduits'
// work, and passes the library's traffic to an observer.
#ifndef HOST_HOTSYNC_SYNC_CONNECTION_H_
#define HOST_HOTSYNC_SYNC_CONNECTION_H_

#include <string>

#include "host/hotsync/handheld_port.h"

namespace hotsync {

class CSyncConnection {
 public:
  // False and *error when the folder cannot be attached. observer (not
  // owned, may be null) hears of the traffic until Detach.
  static bool Attach(const std::string& handheld_dir, CSyncObserver* observer,
                     std::string* error);
  // Writes back what the conduits changed; false and *error when that
  // failed.
  static bool Detach(std::string* error);
  // The HotSync is being interrupted: the sync library fails every call
  // from the next one on and writes nothing more. Safe in a signal handler.
  static void Interrupt();
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_SYNC_CONNECTION_H_
