// CNetSyncService: the desktop's network HotSync: listens for handhelds
// (on the loopback address unless another is given), and for each one that
// connects runs the handshake, says which handheld it is, hands it to the
// HotSync operation and ends the HotSync on the handheld, adding the
// HotSync's log to the handheld's log. One HotSync at a time.
#ifndef HOST_NETSYNC_NET_SYNC_SERVICE_H_
#define HOST_NETSYNC_NET_SYNC_SERVICE_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "host/hotsync/handheld_port.h"
#include "platform/env.h"
#include "platform/network.h"

namespace netsync {

constexpr uint16_t kNetSyncPort = 14238;

struct NetAddress {
  std::string host = "127.0.0.1";
  uint16_t port = kNetSyncPort;
};

class CNetSyncService {
 public:
  // Runs the HotSync operation over the connected handheld, whose user
  // was read; sets *report to the HotSync's log; returns the exit status.
  using Operation = std::function<int(hotsync::CHandheldPort* handheld,
                                      const hotsync::HandheldUser& user,
                                      std::string* report)>;

  // "[ADDRESS:]PORT" (listening) or "HOST:PORT" (connecting, needs_host).
  static bool ParseAddress(const std::string& text, bool needs_host,
                           NetAddress* address, std::string* error);

  // Nothing is owned. timeout_ms bounds every wait for the handheld.
  CNetSyncService(platform::Env* env, platform::Network* network,
                  std::ostream* out, std::ostream* err, uint32_t timeout_ms)
      : env_(env), network_(network), out_(out), err_(err),
        timeout_ms_(timeout_ms) {}

  // Listens and runs a HotSync for each connection, up to count of them
  // (0: for ever), or until a HotSync was stopped by a request. The exit
  // status of the last HotSync, or 2 when it cannot listen.
  int Listen(const NetAddress& address, uint32_t count,
             const Operation& operation);
  // One HotSync over a connection that came in.
  int Serve(platform::Connection* connection, const Operation& operation);

 private:
  platform::Env* env_;
  platform::Network* network_;
  std::ostream* out_;
  std::ostream* err_;
  uint32_t timeout_ms_;
};

}  // namespace netsync

#endif  // HOST_NETSYNC_NET_SYNC_SERVICE_H_
