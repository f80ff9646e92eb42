// The records the HotSync Manager hands to the conduit. Their layouts are
// fixed by the host: the byte offsets are part of the interface. In the
// 32-bit Windows build every offset and size below holds exactly (checked in
// host_records_test.cpp); natively pointers are 8 bytes wide and the fields
// after them move accordingly.
#ifndef CONDUIT_HOST_RECORDS_H_
#define CONDUIT_HOST_RECORDS_H_

#include <cstdint>

#pragma pack(push, 1)

// One handheld database, 78 bytes.
struct RemoteDbInfo {
  uint32_t card_number;          // 0
  uint16_t db_flags;             // 4
  uint32_t db_type;              // 6
  char name[32];                 // 10, NUL-terminated
  uint32_t creator_id;           // 42
  uint16_t version;              // 46
  uint32_t modification_number;  // 48
  uint16_t index;                // 52
  uint32_t creation_time;        // 54
  uint32_t modification_time;    // 58, seconds since 1970-01-01 00:00:00
  uint32_t backup_time;          // 62
  uint32_t misc_flags;           // 66
  uint32_t record_count;         // 70
  uint32_t reserved;             // 74
};

// The session record passed to OpenConduit. The conduit reads the first
// kSyncSessionCopySize bytes and never writes the host's record.
struct SyncSession {
  int32_t sync_mode;                // 0
  char user_directory[256];         // 4
  char local_file_name[256];        // 260
  char reserved_516[256];           // 516
  char* remote_names[32];           // 772, used when remote_list is null
  RemoteDbInfo** remote_list;       // 900, not owned by the conduit
  int16_t remote_count;             // 904
  uint8_t reserved_906[2];          // 906
  uint32_t creator_id;              // 908
  uint8_t reserved_912[2];          // 912
  uint32_t database_type;           // 914
  uint8_t reserved_918[8];          // 918
  int32_t category_keep_side;       // 926: 1 handheld, 2 desktop
  uint8_t reserved_930[268];        // 930 .. 1198
};

// The argument record of GetConduitInfo kind 0, 80 bytes.
struct ConduitNameRequest {
  uint32_t version;     // 0, must be 1
  uint32_t size;        // 4, must be 80
  uint32_t value1;      // 8, passed along
  uint32_t value2;      // 12, passed along
  char user_name[64];   // 16
};

// The argument record of CfgConduit, 352 bytes.
struct ActionConfig {
  uint32_t version;         // 0, must be 1
  uint32_t size;            // 4, 352
  uint32_t value1;          // 8, nonzero: show the current settings
  uint32_t value2;          // 12
  char user_name[64];       // 16
  char text_block[256];     // 80, not read by the conduit
  int32_t default_action;   // 336
  int32_t next_action;      // 340
  int32_t chosen_action;    // 344, written on OK: 0, 2, 3 or 6
  int32_t default_choice;   // 348, written on OK: 1 set as default, else 2
};

#pragma pack(pop)

// What the driver copies of the host's session (the 32-bit layout's size;
// natively the whole native record).
constexpr unsigned kSyncSessionCopySize = sizeof(SyncSession);

// ConfigureConduit's host record: the two fields the conduit uses.
constexpr unsigned kConfigureDefaultChoiceOffset = 516;
constexpr unsigned kConfigureCurrentActionOffset = 520;

#endif  // CONDUIT_HOST_RECORDS_H_
