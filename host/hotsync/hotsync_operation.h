// One HotSync operation between a virtual handheld and a HotSync user, as
// the HotSync Manager runs it: find the user the handheld names, run every
// registered conduit with its SyncSession, install the user's queued files,
// record the last sync on the handheld, and report the HotSync log.
#ifndef HOST_HOTSYNC_HOTSYNC_OPERATION_H_
#define HOST_HOTSYNC_HOTSYNC_OPERATION_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "conduit/host_records.h"
#include "host/hotsync/handheld_port.h"
#include "host/hotsync/home_port.h"
#include "host/hotsync/log_port.h"
#include "host/hotsync/progress_view.h"
#include "host/hotsync/sync_report.h"
#include "platform/env.h"

namespace hotsync {

// Exit statuses of the operation.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // a part failed; the log says which
constexpr int kExitRefused = 2;  // nothing was done
// Stopped by a request (platform::InterruptCatcher): this plus its number,
// 130 for SIGINT, 143 for SIGTERM, as a shell reports a signal.
constexpr int kExitInterruptedBase = 128;

class CHotSyncOperation {
 public:
  // Nothing is owned. out receives the log, err the error lines.
  CHotSyncOperation(platform::Env* env, CHomePort* home,
                    CHandheldPort* handheld, CLogPort* log,
                    CProgressView* progress, std::ostream* out,
                    std::ostream* err)
      : env_(env), home_(home), handheld_(handheld), log_(log),
        progress_(progress), out_(out), err_(err) {}

  // override_mode: the command line's sync mode for this run, or -1.
  int Run(int32_t override_mode);

  // Hears of every conduit's mode and result (not owned; may be null).
  void set_report(CSyncReport* report) { report_ = report; }

  // The session for one conduit: the user directory, the mode, every
  // handheld record database of the conduit's creator ID whose type is one
  // of the conduit's type IDs (any type when it has none). The RemoteDbInfo
  // records are copied into *remote (which must outlive the session) and
  // the session points at them. False when the user directory does not
  // fit the session's field.
  static bool BuildSession(const std::string& user_directory, int32_t mode,
                           const ConduitEntry& conduit, int32_t keep_side,
                           const std::vector<RemoteDbInfo>& databases,
                           std::vector<RemoteDbInfo>* remote,
                           std::vector<RemoteDbInfo*>* list,
                           SyncSession* session);

  // "MInd" for 0x4D496E64; unprintable characters as '?'.
  static std::string CreatorText(uint32_t creator_id);

 private:
  void Error(const std::string& text);
  bool RunConduit(const ConduitEntry& conduit, const std::string& user_name,
                  const std::string& user_directory,
                  const CSyncModeChoice& choice, int32_t override_mode,
                  const std::vector<RemoteDbInfo>& databases);
  bool InstallQueue(const std::string& user_name);
  std::string NowText();

  platform::Env* env_;
  CHomePort* home_;
  CHandheldPort* handheld_;
  CLogPort* log_;
  CProgressView* progress_;
  std::ostream* out_;
  std::ostream* err_;
  CSyncReport* report_ = nullptr;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HOTSYNC_OPERATION_H_
