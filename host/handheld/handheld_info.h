// CHandheldInfo: the virtual handheld's user and system information, kept
// in a small INI-style text file beside its databases ("handheld.ini"):
//
//   [User]
//   Name=Pat Doe
//   UserID=12345
//   LastSyncPC=1               ; 0: no HotSync recorded yet
//   LastSyncTime=1766400000    ; seconds since 1970, handheld local time
//   LastSuccessTime=1766400000
//   [System]
//   RomVersion=0x03503000
//   Locale=0
//   ProductID=palmV
//
// Numbers are decimal or 0x-hexadecimal. Unknown keys are kept out of the
// way (ignored); a line that is neither a section, a key=value pair, a
// comment (';' or '#') nor blank is refused with its line number.
#ifndef HOST_HANDHELD_HANDHELD_INFO_H_
#define HOST_HANDHELD_HANDHELD_INFO_H_

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace hh {

constexpr char kInfoFileName[] = "handheld.ini";

class CHandheldInfo {
 public:
  // Reads the file. kNotFound leaves the fields as they are; kCorrupt names
  // the offending line in *error and also leaves them.
  int32_t Load(platform::Env* env, const std::string& path,
               std::string* error);
  // Writes the file atomically.
  int32_t Save(platform::Env* env, const std::string& path,
               std::string* error) const;

  // Parses and formats the text itself.
  int32_t Parse(const std::string& text, std::string* error);
  std::string Format() const;

  std::string user_name;  // at most 63 bytes reach the user record
  uint32_t user_id = 0;
  uint32_t last_sync_pc = 0;
  uint32_t last_sync_time = 0;
  uint32_t last_success_time = 0;
  uint32_t rom_version = 0x03503000;
  uint32_t locale = 0;
  std::string product_id;  // at most 255 bytes reach the system record
};

}  // namespace hh

#endif  // HOST_HANDHELD_HANDHELD_INFO_H_
