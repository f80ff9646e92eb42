// The HotSync operation's view of a virtual handheld (host/handheld): its
// folder, its information file, its databases; and, while the conduits
// run, its connection to the sync library (host/sync).
#ifndef HOST_HOTSYNC_HANDHELD_ADAPTER_H_
#define HOST_HOTSYNC_HANDHELD_ADAPTER_H_

#include <string>
#include <vector>

#include "host/handheld/palm_database.h"
#include "host/home/folder_lock.h"
#include "host/hotsync/handheld_port.h"
#include "host/hotsync/sync_report.h"
#include "platform/env.h"

namespace hotsync {

class CHandheldAdapter : public CHandheldPort {
 public:
  CHandheldAdapter(platform::Env* env, const std::string& dir)
      : env_(env), dir_(dir), lock_(env) {}
  ~CHandheldAdapter() override;

  bool Open(std::string* error) override;
  bool ReadUser(HandheldUser* user, std::string* error) override;
  bool WriteUser(const HandheldUser& user, std::string* error) override;
  bool ListDatabases(std::vector<RemoteDbInfo>* databases,
                     std::vector<std::string>* unreadable,
                     std::string* error) override;
  bool InstallFile(const std::string& path, std::string* error) override;
  bool Attach(CSyncObserver* observer, std::string* error) override;
  bool Detach(std::string* error) override;

  // Palm dates (seconds since 1904) to seconds since 1970; dates before
  // 1970 become 0.
  static uint32_t PalmToUnix(uint32_t palm_date);
  // The sync library's description of one database file.
  static RemoteDbInfo Describe(const hh::CPalmDatabase& header,
                               uint32_t entry_count, uint16_t index);

  std::string InfoPath() const;

  // A report that hears of the sync library's traffic first and hands it
  // on to the observer of Attach (not owned; may be null).
  void set_tap(CSyncReport* tap) { tap_ = tap; }

 private:
  platform::Env* env_;
  std::string dir_;
  bool attached_ = false;
  hs::CFolderLock lock_;  // from Open on, until the adapter goes
  CSyncReport* tap_ = nullptr;
};

}  // namespace hotsync

#endif  // HOST_HOTSYNC_HANDHELD_ADAPTER_H_
