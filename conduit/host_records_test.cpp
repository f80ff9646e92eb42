// The host's record layouts. In the 32-bit build every offset and size is
// the host's exactly; natively only the fields before the first pointer
// keep their place, so the pointer-dependent checks hold where pointers are
// 4 bytes wide.
#include "conduit/host_records.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "handheld/sync_library.h"

namespace {

// Switches the checks that depend on pointer width: a guarded assertion reads as true when
// pointers are not 4 bytes wide.
constexpr bool kHost32 = sizeof(void*) == 4;

// Fixed on every build.
static_assert(sizeof(RemoteDbInfo) == 78, "RemoteDbInfo");
static_assert(offsetof(RemoteDbInfo, card_number) == 0, "");
static_assert(offsetof(RemoteDbInfo, db_flags) == 4, "");
// A 32-bit field right after a 16-bit one: natural alignment would move it to 8, so this fails if
// the packing is lost.
static_assert(offsetof(RemoteDbInfo, db_type) == 6, "");
static_assert(offsetof(RemoteDbInfo, name) == 10, "");
static_assert(offsetof(RemoteDbInfo, creator_id) == 42, "");
static_assert(offsetof(RemoteDbInfo, version) == 46, "");
static_assert(offsetof(RemoteDbInfo, modification_number) == 48, "");
static_assert(offsetof(RemoteDbInfo, index) == 52, "");
static_assert(offsetof(RemoteDbInfo, creation_time) == 54, "");
static_assert(offsetof(RemoteDbInfo, modification_time) == 58, "");
static_assert(offsetof(RemoteDbInfo, backup_time) == 62, "");
static_assert(offsetof(RemoteDbInfo, misc_flags) == 66, "");
static_assert(offsetof(RemoteDbInfo, record_count) == 70, "");
static_assert(offsetof(RemoteDbInfo, reserved) == 74, "");
static_assert(sizeof(ConduitNameRequest) == 80, "ConduitNameRequest");
static_assert(offsetof(ConduitNameRequest, user_name) == 16, "");
static_assert(sizeof(ActionConfig) == 352, "ActionConfig");
static_assert(offsetof(ActionConfig, default_action) == 336, "");
static_assert(offsetof(ActionConfig, chosen_action) == 344, "");
static_assert(offsetof(ActionConfig, default_choice) == 348, "");
static_assert(offsetof(SyncSession, sync_mode) == 0, "");
static_assert(offsetof(SyncSession, user_directory) == 4, "");
static_assert(offsetof(SyncSession, local_file_name) == 260, "");
// The last offset here that is the same on both widths: 4 + 3 * 256 = 772 bytes of plain data lie
// before the first pointer.
static_assert(offsetof(SyncSession, remote_names) == 772, "");
static_assert(offsetof(RawRecord, data) == 20, "");
static_assert(offsetof(GeneralInfoRecord, data) == 36, "");
// A pointer at an odd offset, possible only in a packed record.
static_assert(offsetof(PositionMapRecord, ids) == 9, "");

// The host's 32-bit layout.
static_assert(!kHost32 || offsetof(SyncSession, remote_list) == 900, "");
static_assert(!kHost32 || offsetof(SyncSession, remote_count) == 904, "");
static_assert(!kHost32 || offsetof(SyncSession, creator_id) == 908, "");
static_assert(!kHost32 || offsetof(SyncSession, database_type) == 914, "");
static_assert(!kHost32 || offsetof(SyncSession, category_keep_side) == 926, "");
// The last named field ends at 930, and 268 reserved bytes bring the record to 1198.
static_assert(!kHost32 || sizeof(SyncSession) == 1198, "SyncSession");
static_assert(!kHost32 || kSyncSessionCopySize == 1198, "");
static_assert(!kHost32 || sizeof(RawRecord) == 28, "RawRecord");
static_assert(!kHost32 || sizeof(GeneralInfoRecord) == 44, "GeneralInfoRecord");
// No pointer-width guard, so 52 must hold on every build.
static_assert(sizeof(CreateDbRecord) == 52, "CreateDbRecord");
static_assert(offsetof(CreateDbRecord, name) == 10, "");
static_assert(offsetof(CreateDbRecord, db_type) == 42, "");
static_assert(!kHost32 || sizeof(PositionMapRecord) == 13, "PositionMapRecord");

// Natively the pointers widen and what follows them moves by the same
// amount; nothing else changes.
TEST(HostRecords, NativeLayoutGrowsOnlyByPointerWidth) {
  // 4 with 8-byte pointers and 0 with 4-byte ones, where the test then repeats the host's own
  // numbers.
  const size_t grow = sizeof(void*) - 4;
  // Only the 32 name pointers lie before this field: 900 + 32 * 4 = 1028 with 8-byte pointers.
  EXPECT_EQ(900 + 32 * grow, offsetof(SyncSession, remote_list));
  // The 33rd pointer is remote_list itself: 926 + 33 * 4 = 1058.
  EXPECT_EQ(926 + 33 * grow, offsetof(SyncSession, category_keep_side));
  // No pointer follows category_keep_side, so the size grows by the same 132 bytes, to 1330.
  EXPECT_EQ(1198 + 33 * grow, sizeof(SyncSession));
  // One pointer each in these three records: 28 becomes 32, 44 becomes 48 and 13 becomes 17.
  EXPECT_EQ(28 + grow, sizeof(RawRecord));
  EXPECT_EQ(44 + grow, sizeof(GeneralInfoRecord));
  EXPECT_EQ(13 + grow, sizeof(PositionMapRecord));
}

}  // namespace
