// CDlpFields: the layouts of the protocol's structured arguments, for both
// sides: the system information, the user information, the database
// description entry and the record answer. Decoders check every length
// against the bytes present and fail (false) on anything that does not fit.
#ifndef HOST_LINK_DLP_FIELDS_H_
#define HOST_LINK_DLP_FIELDS_H_

#include <cstdint>
#include <vector>

#include "host/link/dlp_packet.h"
#include "host/link/dlp_reader.h"
#include "host/link/dlp_types.h"

namespace dlp {

class CDlpFields {
 public:
  // ReadSysInfo's answer: argument 0x20 and, when present, 0x21.
  static bool DecodeSysInfo(const CDlpPacket& response, DlpSysInfo* info);
  static void EncodeSysInfo(const DlpSysInfo& info, CDlpPacket* response);

  // ReadUserInfo's answer (argument 0x20). The password bytes are skipped.
  static bool DecodeUserInfo(const std::vector<uint8_t>& data,
                             DlpUserInfo* user);
  static std::vector<uint8_t> EncodeUserInfo(const DlpUserInfo& user);
  // WriteUserInfo's argument.
  static bool DecodeWriteUser(const std::vector<uint8_t>& data,
                              DlpUserInfo* user, uint8_t* flags);
  static std::vector<uint8_t> EncodeWriteUser(const DlpUserInfo& user,
                                              uint8_t flags);

  // One database description entry at the reader's position; the reader
  // steps by the entry's own size.
  static bool DecodeDbInfo(CDlpReader* reader, DlpDbInfo* info);
  static void EncodeDbInfo(const DlpDbInfo& info, std::vector<uint8_t>* out);

  // The answer of the record readers (argument 0x20).
  static bool DecodeRecord(const std::vector<uint8_t>& data, DlpRecord* record);
  static std::vector<uint8_t> EncodeRecord(const DlpRecord& record);
  // ReadResource's answer.
  static bool DecodeResource(const std::vector<uint8_t>& data,
                             DlpRecord* resource);
  static std::vector<uint8_t> EncodeResource(const DlpRecord& resource);
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_FIELDS_H_
