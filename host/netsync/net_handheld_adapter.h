// CNetHandheldAdapter: the HotSync operation's view of a handheld that
// connected over the network: its user record, its databases and the
// installation of files go over the desktop link protocol; while the
// conduits run, the sync library reaches it through its link.
#ifndef HOST_NETSYNC_NET_HANDHELD_ADAPTER_H_
#define HOST_NETSYNC_NET_HANDHELD_ADAPTER_H_

#include <string>
#include <vector>

#include "host/hotsync/handheld_port.h"
#include "host/link/dlp_desktop.h"
#include "host/link/dlp_types.h"
#include "host/netsync/dlp_link.h"
#include "platform/env.h"

namespace netsync {

class CNetHandheldAdapter : public hotsync::CHandheldPort {
 public:
  // desktop is not owned and must be started.
  CNetHandheldAdapter(platform::Env* env, dlp::CDlpDesktop* desktop)
      : env_(env), desktop_(desktop), link_(desktop) {}
  ~CNetHandheldAdapter() override;

  bool Open(std::string* error) override;
  bool ReadUser(hotsync::HandheldUser* user, std::string* error) override;
  bool WriteUser(const hotsync::HandheldUser& user,
                 std::string* error) override;
  bool ListDatabases(std::vector<RemoteDbInfo>* databases,
                     std::vector<std::string>* unreadable,
                     std::string* error) override;
  bool InstallFile(const std::string& path, std::string* error) override;
  bool Attach(hotsync::CSyncObserver* observer, std::string* error) override;
  bool Detach(std::string* error) override;
  bool BeginConduit(std::string* error) override;

  // Adds the text to the handheld's HotSync log, line by line, as much as
  // the handheld takes.
  void AddToLog(const std::string& text);
  // Ends the HotSync on the handheld: normally or, failed, as an error.
  bool End(bool failed, std::string* error);

  // The sync library's description of a database the handheld listed.
  static RemoteDbInfo Describe(const dlp::DlpDbInfo& info);
  // "Palm OS 4.1" from a ROM version.
  static std::string OsVersionText(uint32_t rom_version);

 private:
  bool Failed(const std::string& what, int32_t rc, std::string* error);

  platform::Env* env_;
  dlp::CDlpDesktop* desktop_;
  CDlpLink link_;
  dlp::DlpUserInfo user_;
  bool attached_ = false;
};

}  // namespace netsync

#endif  // HOST_NETSYNC_NET_HANDHELD_ADAPTER_H_
