// The hotsync program's network HotSync commands:
//
//   hotsync sync --listen [ADDRESS:]PORT   one handheld, one HotSync
//   hotsync serve [--listen [ADDRESS:]PORT] one HotSync per connection
//   hotsync handheld serve DIR --connect HOST:PORT
//                                           the handheld's side, simulated
//
// The desktop listens on the loopback address unless an address is given.
#ifndef HOST_HOTSYNC_NET_SYNC_COMMANDS_H_
#define HOST_HOTSYNC_NET_SYNC_COMMANDS_H_

#include <cstdint>
#include <ostream>

#include "host/hotsync/command_line.h"
#include "platform/env.h"

namespace hs {
class CHotSyncHome;
}

namespace hotsync {

class CNetSyncCommands {
 public:
  // count: HotSyncs before it returns (0: for ever).
  static int Listen(platform::Env* env, const hs::CHotSyncHome& home,
                    const CCommandLine& line, int32_t mode, bool progress_on,
                    uint32_t count, std::ostream* out, std::ostream* err);
  static int ServeHandheld(platform::Env* env, const CCommandLine& line,
                           std::ostream* out, std::ostream* err);
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_NET_SYNC_COMMANDS_H_
