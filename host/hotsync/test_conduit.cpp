// A conduit for the hotsync program's own tests: it exports what a conduit
// exports, and each OpenConduit appends one line describing the session it
// was handed (and what the sync library shows of the handheld) to
// "session.txt" in the user directory. TEST_CONDUIT_RESULT, when set, is
// the result it returns; TEST_CONDUIT_CARD_LINE, when set, is appended as a
// line to the card file that the registry names, as Dudozod's conduit
// finds it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conduit/host_records.h"
#include "handheld/sync_library.h"
#include "platform/env.h"
#include "platform/exports.h"
#include "support/hotsync_log.h"

namespace {

const char kName[] = "TestConduit";

std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(v >> shift) & 0xF];
  return text;
}

void Append(const std::string& path, const std::string& line) {
  platform::Env* env = platform::Env::Default();
  platform::File* file = nullptr;
  int32_t rc = env->OpenFile(path, platform::FileAccess::kReadWrite,
                             platform::FileDisposition::kOpenExisting, &file);
  if (rc != 0) {
    rc = env->OpenFile(path, platform::FileAccess::kReadWrite,
                       platform::FileDisposition::kCreateNew, &file);
  }
  if (rc != 0) return;
  uint64_t size = 0;
  uint32_t put = 0;
  if (file->Size(&size) == 0 && file->Seek(size) == 0) {
    (void)file->Write(line.data(), static_cast<uint32_t>(line.size()), &put);
  }
  delete file;
}

}  // namespace

extern "C" {

VV_EXPORT int32_t VV_CDECL GetConduitName(char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < static_cast<int32_t>(sizeof(kName))) {
    return -1;
  }
  std::memcpy(buffer, kName, sizeof(kName));
  return 0;
}

VV_EXPORT uint32_t VV_CDECL GetConduitVersion() { return 0x102; }

VV_EXPORT int32_t VV_CDECL OpenConduit(void(VV_CDECL* progress)(const char*),
                                       SyncSession* session) {
  if (progress == nullptr || session == nullptr) return -1;
  (void)LogAddFormattedEntry(activity::kStart, 0, "");
  (void)LogAddFormattedEntry(activity::kSuccess, 0, "");
  (void)LogAddFormattedEntry(activity::kStart, 0, "");
  std::string line = "mode=" + std::to_string(session->sync_mode) +
                     " creator=" + Hex(session->creator_id) +
                     " type=" + Hex(session->database_type) +
                     " keep=" + std::to_string(session->category_keep_side) +
                     " names=";
  for (int i = 0; i < session->remote_count; ++i) {
    const RemoteDbInfo* db = session->remote_list[i];
    uint8_t handle = 0;
    uint16_t count = 0;
    // What the sync library says about the database the host named.
    int32_t rc = SyncOpenDatabase(db->name, 0, &handle, kOpenRead);
    if (rc == 0) {
      rc = SyncGetDBRecordCount(handle, &count);
      (void)SyncCloseDatabase(handle);
    }
    line += std::string(i > 0 ? "," : "") + db->name + ":" +
            std::to_string(db->record_count) + "/" +
            (rc == 0 ? std::to_string(count) : "rc" + std::to_string(rc));
  }
  UserRecord user;
  std::memset(&user, 0, sizeof(user));
  int32_t user_rc = SyncReadUser(&user);
  line += " user=" + (user_rc == 0 ? std::string(user.user_name) : "?");
  std::string variable;
  int32_t result = 0;
  platform::Env* env = platform::Env::Default();
  if (env->GetVariable("TEST_CONDUIT_RESULT", &variable)) {
    result = static_cast<int32_t>(std::strtol(variable.c_str(), nullptr, 10));
  }
  line += std::string(" home=") +
          (env->GetVariable("HOTSYNC_HOME", &variable) ? "set" : "unset");
  std::string card;
  if (env->GetVariable("TEST_CONDUIT_CARD_LINE", &variable) &&
      !variable.empty() &&
      env->ReadRegistryString("Software\\Rorizuviz\\Dudozod", "Rudoze-DB", 512,
                              &card) == 0) {
    Append(card, variable + "\n");
  }
  Append(std::string(session->user_directory) + platform::PathSeparator() +
             "session.txt",
         line + "\n");
  (void)LogAddFormattedEntry(result == 0 ? activity::kSuccess : activity::kFailed,
                             0, "%s", kName);
  return result;
}

}  // extern "C"
