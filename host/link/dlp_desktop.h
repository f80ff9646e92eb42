// CDlpDesktop: the desktop's side of the desktop link protocol over a
// packet channel: one request, then exactly its answer. Each operation
// returns 0, a link failure (link_status.h: the connection is then of no
// further use), or kDlpErrorBase + the handheld's error code.
#ifndef HOST_LINK_DLP_DESKTOP_H_
#define HOST_LINK_DLP_DESKTOP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/link/dlp_packet.h"
#include "host/link/dlp_types.h"
#include "host/link/packet_channel.h"

namespace dlp {

constexpr int32_t kDlpErrorBase = 0x100;
inline bool IsLinkFailure(int32_t result) {
  return result > 0 && result < kDlpErrorBase;
}

class CDlpDesktop {
 public:
  // channel is not owned.
  explicit CDlpDesktop(CPacketChannel* channel) : channel_(channel) {}

  // The handshake, then the handheld's system information. protocol: run
  // the handshake of the network framing first.
  int32_t Start(bool handshake);
  const DlpSysInfo& sys_info() const { return sys_info_; }
  // Once a link failure happened every operation answers it.
  int32_t failure() const { return failure_; }

  // One request and its answer; the answer's function must match.
  int32_t Call(const CDlpPacket& request, CDlpPacket* response);

  int32_t ReadUserInfo(DlpUserInfo* user);
  int32_t WriteUserInfo(const DlpUserInfo& user, uint8_t modify_flags);
  // Every RAM database, in the handheld's order.
  int32_t ReadDatabases(std::vector<DlpDbInfo>* databases);
  int32_t OpenConduit();
  int32_t EndOfSync(uint16_t code);
  int32_t AddSyncLogEntry(const std::string& text);

  int32_t OpenDB(uint8_t card, uint8_t mode, const std::string& name,
                 uint8_t* handle);
  int32_t CreateDB(uint32_t creator, uint32_t type, uint8_t card,
                   uint16_t attributes, uint16_t version,
                   const std::string& name, uint8_t* handle);
  int32_t CloseDB(uint8_t handle);
  int32_t DeleteDB(uint8_t card, const std::string& name);
  int32_t ReadOpenDBInfo(uint8_t handle, uint16_t* count);

  // The application (sort: sort) block, whole.
  int32_t ReadBlock(bool sort, uint8_t handle, std::vector<uint8_t>* block);
  int32_t WriteBlock(bool sort, uint8_t handle,
                     const std::vector<uint8_t>& block);

  int32_t ReadRecordById(uint8_t handle, uint32_t id, DlpRecord* record);
  int32_t ReadRecordByIndex(uint8_t handle, uint16_t index, DlpRecord* record);
  int32_t ReadNextModified(uint8_t handle, DlpRecord* record);
  int32_t ReadNextInCategory(uint8_t handle, uint8_t category,
                             DlpRecord* record);
  int32_t ReadResourceByIndex(uint8_t handle, uint16_t index,
                              DlpRecord* resource);
  // *id: the ID the handheld used (it chooses one for 0).
  int32_t WriteRecord(uint8_t handle, const DlpRecord& record, uint32_t* id);
  int32_t WriteResource(uint8_t handle, const DlpRecord& resource);
  int32_t DeleteRecord(uint8_t handle, uint32_t id);
  int32_t DeleteCategory(uint8_t handle, uint8_t category);
  int32_t DeleteResource(uint8_t handle, uint32_t type, uint16_t id);
  int32_t MoveCategory(uint8_t handle, uint8_t from, uint8_t to);
  // Up to max IDs from position start; the handheld may return fewer.
  int32_t ReadRecordIDList(uint8_t handle, uint16_t start, uint16_t max,
                           std::vector<uint32_t>* ids);
  int32_t ResetSyncFlags(uint8_t handle);
  int32_t CleanUpDatabase(uint8_t handle);

 private:
  // A request with one argument 0x20 (none when data is null).
  int32_t Simple(uint8_t function, const std::vector<uint8_t>* data,
                 CDlpPacket* response);
  int32_t HandleOnly(uint8_t function, uint8_t handle);
  int32_t ReadRecordAnswer(uint8_t function, const std::vector<uint8_t>& args,
                           uint8_t argument, DlpRecord* record);

  CPacketChannel* channel_;
  DlpSysInfo sys_info_;
  int32_t failure_ = 0;
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_DESKTOP_H_
