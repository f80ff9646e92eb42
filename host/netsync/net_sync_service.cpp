/*
 * Accepts handheld connections and takes each through a whole HotSync, turning the outcome into a
 * process exit status. Listen owns the listener and each accepted connection; Serve stacks stream,
 * framer and desktop link on that connection, does the handshake, reads the user and only then
 * calls the caller's operation. The status from Serve also steers Listen: 128 or more ends the
 * loop, while an ordinary failure leaves it free to take the next handheld. ParseAddress touches
 * no state of the service.
 */
#include "host/netsync/net_sync_service.h"

#include <memory>

#include "host/link/dlp_desktop.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_framer.h"
#include "host/link/socket_stream.h"
#include "host/netsync/net_handheld_adapter.h"

namespace netsync {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
// 128 plus the request's number: a HotSync stopped by Ctrl+C or SIGTERM.
constexpr int kExitInterruptedBase = 128;

// At most five digits keep value at or below 99999, so it cannot overflow before the range test:
// "65535" passes, "65536" does not. Signs and spaces fail the digit test, and *port is written
// only on success.
bool ParsePort(const std::string& text, uint16_t* port) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool IsLoopback(const std::string& address) {
  return address.compare(0, 4, "127.") == 0;
}

}  // namespace

bool CNetSyncService::ParseAddress(const std::string& text, bool needs_host,
                                   NetAddress* address, std::string* error) {
  const size_t colon = text.rfind(':');
  NetAddress parsed;
  std::string port = text;
  if (colon != std::string::npos) {
    parsed.host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (parsed.host.empty()) {
      *error = "no address before the port in \"" + text + "\"";
      return false;
    }
  } else if (needs_host) {
    *error = "\"" + text + "\" is not HOST:PORT";
    return false;
  }
  if (!ParsePort(port, &parsed.port)) {
    *error = "\"" + port + "\" is not a port number";
    return false;
  }
  *address = parsed;
  return true;
}

int CNetSyncService::Listen(const NetAddress& address, uint32_t count,
                            const Operation& operation) {
  platform::Listener* raw = nullptr;
  const int32_t rc = network_->Listen(address.host, address.port, &raw);
  if (rc != 0) {
    *err_ << "hotsync: cannot listen on " << address.host << ':'
          << address.port << ": " << network_->ErrorText(rc) << '\n';
    return kExitRefused;
  }
  std::unique_ptr<platform::Listener> listener(raw);
  *out_ << "Listening for a network HotSync on " << listener->Address()
        << '\n';
  if (!IsLoopback(listener->Address())) {
    *out_ << "Not the loopback address: handhelds of other computers can "
             "connect\n";
  }
  *out_ << std::flush;
  int status = 0;
  // With count 0 the first test decides, so n may wrap around without ending the loop.
  for (uint32_t n = 0; count == 0 || n < count; ++n) {
    platform::Connection* connection = nullptr;
    const int32_t accepted = listener->Accept(&connection, 0);
    if (accepted != 0) {
      *err_ << "hotsync: no connection: " << network_->ErrorText(accepted)
            << '\n';
      return kExitFailed;
    }
    // Released at the end of each pass, before the next Accept.
    std::unique_ptr<platform::Connection> owned(connection);
    status = Serve(owned.get(), operation);
    // A HotSync stopped by a request (its status as a shell reports a
    // signal) stops the serving too.
    if (status >= kExitInterruptedBase) break;
    if (count != 1) *out_ << "Waiting for the next handheld\n" << std::flush;
  }
  return status;
}

int CNetSyncService::Serve(platform::Connection* connection,
                           const Operation& operation) {
  *out_ << "Connection from " << connection->Peer() << '\n' << std::flush;
  dlp::CSocketStream stream(connection, timeout_ms_);
  dlp::CNetSyncFramer framer(&stream, dlp::CNetSyncFramer::kDesktop);
  dlp::CDlpDesktop desktop(&framer);
  int32_t rc = desktop.Start(true);
  if (rc != 0) {
    *err_ << "hotsync: the handheld did not start a HotSync: "
          << (dlp::IsLinkFailure(rc) ? dlp::LinkStatusText(rc)
                                     : "it refused the first request")
          << '\n';
    return kExitFailed;
  }
  CNetHandheldAdapter handheld(env_, &desktop);
  hotsync::HandheldUser user;
  std::string error;
  if (!handheld.ReadUser(&user, &error)) {
    *err_ << "hotsync: " << error << '\n';
    return kExitFailed;
  }
  *out_ << "Handheld of " << (user.user_name.empty() ? "(no user)" : user.user_name)
        << " (user ID " << user.user_id << "), "
        << CNetHandheldAdapter::OsVersionText(desktop.sys_info().rom_version)
        << '\n' << std::flush;
  std::string report;
  int status = operation(&handheld, user, &report);
  // The log has to go before End, which finishes the HotSync on the handheld.
  if (!report.empty()) handheld.AddToLog(report);
  if (!handheld.End(status != 0, &error)) {
    *err_ << "hotsync: " << error << '\n';
    // Only a success becomes 1; the operation's own status, such as 130 after Ctrl+C, must survive
    // for Listen to stop on it.
    if (status == 0) status = kExitFailed;
  }
  return status;
}

}  // namespace netsync
