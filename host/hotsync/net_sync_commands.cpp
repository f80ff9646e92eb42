/*
 * Runs a HotSync over the network from either end, the desktop's or a simulated handheld's. Both
 * ends check their arguments first and return kExitRefused, with a line on the error stream,
 * before a connection is used. The desktop's end hands the network service a callback that carries
 * out one HotSync and fills in its report. The handheld's end connects, stacks a stream and a
 * framer on the connection, lets the simulator serve requests, and turns the link status and the
 * desktop's end code into an exit code.
 */
#include "host/hotsync/net_sync_commands.h"

#include <memory>

#include "host/home/home_result.h"
#include "host/home/hotsync_home.h"
#include "host/home/user_list.h"
#include "host/hotsync/home_adapter.h"
#include "host/hotsync/hotsync_operation.h"
#include "host/hotsync/log_adapter.h"
#include "host/hotsync/log_report.h"
#include "host/hotsync/progress_view.h"
#include "host/hotsync/sync_connection.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_framer.h"
#include "host/link/socket_stream.h"
#include "host/netsync/handheld_simulator.h"
#include "host/netsync/net_sync_service.h"
#include "platform/interrupt_catcher.h"
#include "platform/network.h"

namespace hotsync {

namespace {

// Used when --timeout is absent.
constexpr uint32_t kDefaultTimeoutSeconds = 60;

// Accepts plain decimal digits only, so a sign, a space or a unit makes it fail. *value is written
// only on success, and a caller's default survives a refused text.
bool ParseCount(const std::string& text, uint32_t* value) {
  // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot wrap
  // around.
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *value = v;
  return true;
}

// --timeout SECONDS, in milliseconds; false when it is no number.
bool TimeoutOf(const CCommandLine& line, uint32_t* ms) {
  uint32_t seconds = kDefaultTimeoutSeconds;
  // Zero is refused like a malformed number. With "--timeout 5" the result is 5000; without the
  // option it is 60000.
  if (line.Has("--timeout") &&
      (!ParseCount(line.Value("--timeout"), &seconds) || seconds == 0)) {
    return false;
  }
  *ms = seconds * 1000;
  return true;
}

}  // namespace

// The command's settings are captured by reference in the callback below, which is sound because
// service.Listen is called while these locals are still alive.
int CNetSyncCommands::Listen(platform::Env* env, const hs::CHotSyncHome& home,
                             const CCommandLine& line, int32_t mode,
                             bool progress_on, uint32_t count,
                             std::ostream* out, std::ostream* err) {
  platform::Network* network = platform::Network::Current();
  if (!network->Available()) {
    *err << "hotsync: network HotSync is not part of this build\n";
    return kExitRefused;
  }
  // Without --listen the address keeps its default-constructed value and is passed on as it is.
  netsync::NetAddress address;
  std::string error;
  if (line.Has("--listen") &&
      !netsync::CNetSyncService::ParseAddress(line.Value("--listen"), false,
                                              &address, &error)) {
    *err << "hotsync: --listen: " << error << '\n';
    return kExitRefused;
  }
  uint32_t timeout_ms = 0;
  if (!TimeoutOf(line, &timeout_ms)) {
    *err << "hotsync: --timeout takes a number of seconds\n";
    return kExitRefused;
  }
  const bool new_user = line.Has("--new-user");
  netsync::CNetSyncService service(env, network, out, err, timeout_ms);
  // Carries out one HotSync for a connected handheld and returns its exit status. The adapters,
  // progress view and operation are built anew in each call. *report is set only once the
  // operation has run; a refusal before that leaves it untouched.
  auto operation = [&](CHandheldPort* handheld, const HandheldUser& user,
                       std::string* report) {
    CHomeAdapter home_port(home);
    std::string directory;
    // A user is added only if --new-user was given, the handheld has a name, and that name is not
    // found in the home. A handheld without a name goes on to the operation unchanged.
    if (new_user && !user.user_name.empty() &&
        !home_port.FindUser(user.user_name, &directory)) {
      hs::HotSyncUser created;
      // The home has to exist before a user can be entered in its list; if creating it fails, the
      // list is not touched and the failure counts as an I/O error.
      const int32_t rc = home.Create() == hs::kOk
                             ? hs::CUserList(home).Create(user.user_name,
                                                          user.user_id, &created)
                             : hs::kIoError;
      if (rc != hs::kOk) {
        *err << "hotsync: cannot add the HotSync user \"" << user.user_name
             << "\"\n";
        return kExitRefused;
      }
      *out << "Added HotSync user " << created.name << " (ID " << created.id
           << ")\n";
    }
    CProgressView progress(out, progress_on);
    CLogAdapter log;
    CHotSyncOperation hotsync(env, &home_port, handheld, &log, &progress, out,
                              err);
    // Ctrl+C or a termination request stops the HotSync at its next safe
    // point, so the handheld is told the HotSync ended; a second one ends
    // the program at once.
    int status = 0;
    {
      // The inner block limits the catcher's life to the run, so it is gone before the report is
      // rendered.
      platform::InterruptCatcher interrupts(&CSyncConnection::Interrupt);
      status = hotsync.Run(mode);
    }
    *report = CLogReport::Render(log.Entries());
    return status;
  };
  return service.Listen(address, count, operation);
}

// Plays the handheld's side for one connection. Arguments and the handheld folder are checked
// before connecting, so a mistake in them never opens a connection; problems from the connection
// onwards return kExitFailed instead of kExitRefused.
int CNetSyncCommands::ServeHandheld(platform::Env* env,
                                    const CCommandLine& line,
                                    std::ostream* out, std::ostream* err) {
  platform::Network* network = platform::Network::Current();
  if (!network->Available()) {
    *err << "hotsync: network HotSync is not part of this build\n";
    return kExitRefused;
  }
  netsync::NetAddress address;
  std::string error;
  if (!netsync::CNetSyncService::ParseAddress(line.Value("--connect"), true,
                                              &address, &error)) {
    *err << "hotsync: --connect: " << error << '\n';
    return kExitRefused;
  }
  // Zero stands for no --drop-after; the stall handling further down relies on this.
  uint32_t drop_after = 0;
  if (line.Has("--drop-after") &&
      !ParseCount(line.Value("--drop-after"), &drop_after)) {
    *err << "hotsync: --drop-after takes a number of packets\n";
    return kExitRefused;
  }
  netsync::CHandheldSimulator::Fault fault = netsync::CHandheldSimulator::kDrop;
  // A missing --fault reads as "drop", so the kind is checked even when no --drop-after is given;
  // an unknown word is refused either way.
  const std::string kind = line.Value("--fault", "drop");
  if (kind == "stall") {
    fault = netsync::CHandheldSimulator::kStall;
  } else if (kind == "malformed") {
    fault = netsync::CHandheldSimulator::kMalformed;
  } else if (kind == "oversized") {
    fault = netsync::CHandheldSimulator::kOversized;
  } else if (kind != "drop") {
    *err << "hotsync: --fault is drop, stall, malformed or oversized\n";
    return kExitRefused;
  }
  uint32_t timeout_ms = 0;
  if (!TimeoutOf(line, &timeout_ms)) {
    *err << "hotsync: --timeout takes a number of seconds\n";
    return kExitRefused;
  }
  const std::string dir = line.Word(2);
  platform::FileInfo info;
  // The path must exist and be a folder; a plain file is refused as well.
  if (env->GetFileInfo(dir, &info) != 0 || !info.is_directory) {
    *err << "hotsync: no handheld at " << dir << '\n';
    return kExitRefused;
  }
  // Connect hands the connection over as a raw pointer; the unique_ptr below takes ownership, so
  // every later return releases it.
  platform::Connection* raw = nullptr;
  const int32_t rc = network->Connect(address.host, address.port, &raw);
  if (rc != 0) {
    *err << "hotsync: cannot connect to " << address.host << ':'
         << address.port << ": " << network->ErrorText(rc) << '\n';
    return kExitFailed;
  }
  std::unique_ptr<platform::Connection> connection(raw);
  *out << "Handheld " << dir << " connected to " << connection->Peer() << '\n'
       << std::flush;
  // The framer uses the stream and the stream uses the connection. Being declared in this order,
  // they are destroyed in reverse, and none outlives what it points to.
  dlp::CSocketStream stream(connection.get(), timeout_ms);
  dlp::CNetSyncFramer framer(&stream, dlp::CNetSyncFramer::kHandheld);
  netsync::CHandheldSimulator simulator(env, dir);
  simulator.FaultAt(drop_after, fault);
  const int32_t status = simulator.Serve(&framer, true, &stream);
  // Both conditions are needed: a timeout without a requested fault is an ordinary link failure
  // and is reported below without waiting.
  if (status == dlp::kLinkTimeout && drop_after != 0) {
    // Stalled: the connection stays until the desktop gives up on it.
    uint8_t byte;
    size_t got = 0;
    // The bytes read are thrown away; the first result other than kLinkOk ends the wait.
    while (stream.Read(&byte, 1, &got) == dlp::kLinkOk) {
    }
  }
  // The log is printed before the status checks, so it is shown for a failed HotSync too.
  if (!simulator.log().empty()) {
    *out << "The handheld's HotSync log:\n";
    for (const std::string& entry : simulator.log()) *out << entry;
    // Entries are written without separators, so a line break is added only if the last one lacks
    // it. The empty test comes first because back() must not be called on an empty string.
    if (simulator.log().back().empty() || simulator.log().back().back() != '\n') {
      *out << '\n';
    }
  }
  // A broken link is reported first; the desktop's end code is looked at only if the link itself
  // ended well.
  if (status != dlp::kLinkOk) {
    *err << "hotsync: the HotSync ended early: " << dlp::LinkStatusText(status)
         << '\n';
    return kExitFailed;
  }
  if (simulator.end_code() != 0) {
    *err << "hotsync: the desktop ended the HotSync as failed (code "
         << simulator.end_code() << ")\n";
    return kExitFailed;
  }
  *out << "HotSync over after " << simulator.frames_received()
       << " packets from the desktop\n";
  return kExitOk;
}

}  // namespace hotsync
