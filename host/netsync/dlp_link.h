// CDlpLink: the sync library's handheld over the desktop link protocol:
// each library entry becomes the protocol request that does the same on
// the handheld, and the handheld's error codes become the library's
// result codes. A link failure (drop, time-out, malformed answer) is the
// library's lost connection from then on.
#ifndef HOST_NETSYNC_DLP_LINK_H_
#define HOST_NETSYNC_DLP_LINK_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/link/dlp_desktop.h"
#include "host/link/dlp_types.h"
#include "host/sync/handheld_link.h"

namespace netsync {

class CDlpLink : public CHandheldLink {
 public:
  // desktop is not owned and must be started.
  explicit CDlpLink(dlp::CDlpDesktop* desktop) : desktop_(desktop) {}

  // What the database list told: which databases hold resources.
  void Know(const std::vector<dlp::DlpDbInfo>& databases);
  // The library's result for a protocol result.
  static int32_t ResultOf(int32_t dlp_result);

  int32_t ReadIdentity(bool with_user, LinkIdentity* identity) override;
  int32_t OpenDatabase(const std::string& name, int32_t card, uint8_t mode,
                       uint8_t* handle) override;
  int32_t CreateDatabase(const CreateDbRecord& record,
                         uint8_t* handle) override;
  int32_t CloseDatabase(uint8_t handle) override;
  int32_t DeleteDatabase(const std::string& name, int32_t card) override;
  int32_t ResetFlags(uint8_t handle) override;
  int32_t PurgeDeleted(uint8_t handle) override;
  int32_t GetRecordCount(uint8_t handle, uint16_t* count) override;
  int32_t Read(uint8_t handle, ReadBy by, uint32_t key,
               LinkEntry* entry) override;
  int32_t WriteRecord(uint8_t handle, const LinkEntry& entry,
                      uint32_t* id) override;
  int32_t WriteResource(uint8_t handle, const LinkEntry& entry) override;
  int32_t DeleteRecord(uint8_t handle, uint32_t id) override;
  int32_t DeleteResource(uint8_t handle, uint32_t type, uint16_t id) override;
  int32_t PurgeCategory(uint8_t handle, uint8_t category) override;
  int32_t ChangeCategory(uint8_t handle, uint8_t from, uint8_t to) override;
  int32_t ReadBlock(uint8_t handle, bool sort,
                    std::vector<uint8_t>* block) override;
  int32_t WriteAppBlock(uint8_t handle,
                        const std::vector<uint8_t>& block) override;
  int32_t ReadRecordIds(uint8_t handle, uint16_t first, uint16_t wanted,
                        std::vector<uint32_t>* ids) override;
  int32_t Release() override;

 private:
  bool IsResource(uint8_t handle) const;

  dlp::CDlpDesktop* desktop_;
  std::map<std::string, uint16_t> attributes_;  // by database name
  std::map<uint8_t, bool> open_;                // handle: a resource database
};

}  // namespace netsync

#endif  // HOST_NETSYNC_DLP_LINK_H_
