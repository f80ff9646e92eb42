// CHandheldLink: a handheld the sync library reaches over a connection
// (the desktop link protocol over the network; later a serial or USB
// cradle) instead of a folder. The sync library's entries check their
// arguments, hand the request to the link and deliver what comes back to
// the caller's records, so that buffers, counts and the observer work the
// same for a folder and for a connection.
//
// Results are the sync library's: 0, 0x4003 (absent, nothing left) or a
// kSyncErr* code; kSyncErrConnectionLost once the connection failed.
#ifndef HOST_SYNC_HANDHELD_LINK_H_
#define HOST_SYNC_HANDHELD_LINK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "handheld/sync_library.h"

// One record, or a resource (its type and ID), as it travels.
struct LinkEntry {
  uint32_t id = 0;
  uint16_t index = 0;
  uint8_t attributes = 0;  // kRaw* bits
  uint8_t category = 0;
  uint32_t type = 0;         // resources
  uint16_t resource_id = 0;  // resources
  std::vector<uint8_t> data;
};

// The handheld's system and user information.
struct LinkIdentity {
  uint32_t rom_version = 0;
  uint32_t locale = 0;
  std::vector<uint8_t> product_id;
  std::string user_name;
  uint32_t user_id = 0;
  uint32_t last_sync_pc = 0;
  uint32_t last_sync_time = 0;  // seconds since 1970, handheld local time
  uint32_t last_success_time = 0;
};

class CHandheldLink {
 public:
  enum ReadBy { kById, kByIndex, kNextModified, kNextInCategory };

  virtual ~CHandheldLink() = default;
  // The system information and, when with_user, the user's record.
  virtual int32_t ReadIdentity(bool with_user, LinkIdentity* identity) = 0;
  virtual int32_t OpenDatabase(const std::string& name, int32_t card,
                               uint8_t mode, uint8_t* handle) = 0;
  virtual int32_t CreateDatabase(const CreateDbRecord& record,
                                 uint8_t* handle) = 0;
  virtual int32_t CloseDatabase(uint8_t handle) = 0;
  virtual int32_t DeleteDatabase(const std::string& name, int32_t card) = 0;
  virtual int32_t ResetFlags(uint8_t handle) = 0;
  virtual int32_t PurgeDeleted(uint8_t handle) = 0;
  virtual int32_t GetRecordCount(uint8_t handle, uint16_t* count) = 0;
  // key: the record ID (a resource's type), the index, or the category;
  // unused for kNextModified.
  virtual int32_t Read(uint8_t handle, ReadBy by, uint32_t key,
                       LinkEntry* entry) = 0;
  // *id: the ID used (the handheld chooses one for 0).
  virtual int32_t WriteRecord(uint8_t handle, const LinkEntry& entry,
                              uint32_t* id) = 0;
  virtual int32_t WriteResource(uint8_t handle, const LinkEntry& entry) = 0;
  virtual int32_t DeleteRecord(uint8_t handle, uint32_t id) = 0;
  virtual int32_t DeleteResource(uint8_t handle, uint32_t type,
                                 uint16_t id) = 0;
  virtual int32_t PurgeCategory(uint8_t handle, uint8_t category) = 0;
  virtual int32_t ChangeCategory(uint8_t handle, uint8_t from, uint8_t to) = 0;
  virtual int32_t ReadBlock(uint8_t handle, bool sort,
                            std::vector<uint8_t>* block) = 0;
  virtual int32_t WriteAppBlock(uint8_t handle,
                                const std::vector<uint8_t>& block) = 0;
  // Up to wanted IDs from position first.
  virtual int32_t ReadRecordIds(uint8_t handle, uint16_t first,
                                uint16_t wanted, std::vector<uint32_t>* ids) = 0;
  // At the detach: closes what the conduits left open.
  virtual int32_t Release() = 0;
};

#endif  // HOST_SYNC_HANDHELD_LINK_H_
