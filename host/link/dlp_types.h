// The values the desktop link protocol carries, decoded: the handheld's
// system and user information, a database's description, a record.
// Dates are seconds since 1970 in the handheld's local time, 0 for "not
// set".
#ifndef HOST_LINK_DLP_TYPES_H_
#define HOST_LINK_DLP_TYPES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dlp {

struct DlpSysInfo {
  uint32_t rom_version = 0;
  uint32_t locale = 0;
  std::vector<uint8_t> product_id;
  uint16_t dlp_major = 1;
  uint16_t dlp_minor = 0;
  uint16_t compatible_major = 0;
  uint16_t compatible_minor = 0;
  uint32_t max_record_size = 0xFFFF;
};

// The password's bytes are never kept: only whether there is one.
struct DlpUserInfo {
  uint32_t user_id = 0;
  uint32_t viewer_id = 0;
  uint32_t last_sync_pc = 0;
  uint32_t last_success = 0;
  uint32_t last_sync = 0;
  std::string user_name;
  uint8_t password_length = 0;
};

struct DlpDbInfo {
  uint8_t misc_flags = 0;
  uint16_t attributes = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t version = 0;
  uint32_t modification_number = 0;
  uint32_t created = 0;
  uint32_t modified = 0;
  uint32_t backed_up = 0;
  uint16_t index = 0;
  std::string name;
};

// A record (or, for a resource database, a resource: type and ID).
struct DlpRecord {
  uint32_t id = 0;
  uint16_t index = 0;
  uint8_t attributes = 0;
  uint8_t category = 0;
  uint32_t type = 0;         // resources
  uint16_t resource_id = 0;  // resources
  std::vector<uint8_t> data;
};

}  // namespace dlp

#endif  // HOST_LINK_DLP_TYPES_H_
