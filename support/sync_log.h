// CSyncLog: turns the events of a synchronization that the user should hear
// about into lines of the HotSync log. Every text is a string resource of
// the conduit, loaded by ID and filled in with wsprintfA rules; the start
// and end of the conduit's work are marked, and the conduit's name heads
// its messages.
//
// The driver owns one CSyncLog per HotSync operation; the database managers
// keep a pointer to it without owning it. The text fields are scratch space
// shared by all reports, so one report finishes before the next starts.
// No report fails towards its caller: each returns what LogAppendText
// returned, and nobody examines it.
#ifndef SUPPORT_SYNC_LOG_H_
#define SUPPORT_SYNC_LOG_H_

#include <cstdint>

#include "platform/module.h"

class CSyncRecord;

// Message texts (string resources).
namespace msg {
constexpr uint32_t kConduitName = 1;
constexpr uint32_t kHandheldPurgeFailed = 3316;
constexpr uint32_t kHandheldNotMoved = 3320;
constexpr uint32_t kHandheldCategoryLimit = 3323;
constexpr uint32_t kHandheldCategoryDeleted = 3325;
constexpr uint32_t kBothModified = 3328;
constexpr uint32_t kModifiedDeleted = 3334;
constexpr uint32_t kHandheldFlagsFailed = 3348;
constexpr uint32_t kDesktopPurgeFailed = 3363;
constexpr uint32_t kDesktopNotSaved = 3364;
constexpr uint32_t kDesktopFlagsFailed = 3365;
constexpr uint32_t kHandheldCloseFailed = 3366;
constexpr uint32_t kDesktopCloseFailed = 3367;
constexpr uint32_t kDesktopCategoryDeleted = 3368;
constexpr uint32_t kDesktopNotMoved = 3369;
constexpr uint32_t kDesktopCategoryLimit = 3370;
constexpr uint32_t kDatabaseLong = 3371;
constexpr uint32_t kDatabaseShort = 3372;
constexpr uint32_t kDesktopCreateFailed = 3373;
constexpr uint32_t kHandheldCreateFailed = 3374;
constexpr uint32_t kDesktopAddFailed = 3375;
constexpr uint32_t kHandheldAddFailed = 3376;
constexpr uint32_t kDesktopReadFailed = 3377;
constexpr uint32_t kHandheldReadFailed = 3378;
}  // namespace msg

class CSyncLog {
 public:
  static constexpr uint32_t kRecordTextSize = 256;
  static constexpr uint32_t kCodeTextSize = 16;
  static constexpr uint32_t kMessageTextSize = 512;
  static constexpr uint32_t kConduitNameSize = 128;  // 127 and a terminator
  static constexpr uint32_t kLineSize = 512;
  // What callers give DescribeDatabase.
  static constexpr uint32_t kDatabaseTextSize = 256;

  // module: the module whose string table holds the texts (the conduit's
  // own). conduit_name: cut to 127 bytes, never inside a double-byte
  // character; null counts as empty.
  CSyncLog(platform::ModuleHandle module, const char* conduit_name);
  CSyncLog(const CSyncLog&) = delete;
  CSyncLog& operator=(const CSyncLog&) = delete;

  /* 0 */ virtual ~CSyncLog();
  // Three entries with empty text: activity 19, 20, 19.
  /* 1 */ virtual int32_t ReportSyncStart();
  // The conduit name: activity 21 when failed is nonzero, else 20.
  /* 2 */ virtual int32_t ReportSyncEnd(int32_t failed);
  // "-- <conduit name>" at activity -1 while LogQueryState's low 16 bits
  // are 0; else nothing (0).
  /* 3 */ virtual int32_t WriteHeader();
  // For add, read and create any nonzero side is the handheld side.
  /* 4 */ virtual int32_t ReportAddFailure(int32_t code,
                                           const CSyncRecord& record,
                                           int32_t side);
  /* 5 */ virtual int32_t ReportReadFailure(int32_t code,
                                            const CSyncRecord& record,
                                            int32_t side);
  /* 6 */ virtual int32_t ReportCreateFailure(int32_t code,
                                              const char* database_text,
                                              int32_t side);
  // For purge, close, flags and the category reports only side 1 is the
  // handheld side.
  /* 7 */ virtual int32_t ReportPurgeFailure(int32_t code, int32_t side);
  /* 8 */ virtual int32_t ReportSaveFailure(int32_t code);
  /* 9 */ virtual int32_t ReportCloseFailure(int32_t code, int32_t side);
  /* 10 */ virtual int32_t ReportFlagsFailure(int32_t code, int32_t side);
  /* 11 */ virtual int32_t ReportBothModified(const CSyncRecord& record);
  /* 12 */ virtual int32_t ReportModifiedDeleted(const CSyncRecord& record);
  /* 13 */ virtual int32_t ReportCategoryDeleted(const char* name,
                                                int32_t side);
  /* 14 */ virtual int32_t ReportCategoryNotMoved(const char* name,
                                                 int32_t side);
  /* 15 */ virtual int32_t ReportCategoryLimit(const char* name, int32_t side);
  // Writes the database's identification (3371 with the detail flag, else
  // 3372) into out, at most capacity bytes with the terminator; logs
  // nothing. Result: the length written.
  /* 16 */ virtual int32_t DescribeDatabase(char* out, uint32_t capacity,
                                           const char* name, uint32_t creator,
                                           uint32_t db_type, int32_t db_flags,
                                           int32_t version);
  // The record's description into the record text.
  /* 17 */ virtual void DescribeRecord(const CSyncRecord& record);
  // The text with that ID into the message text (empty when absent).
  /* 18 */ virtual void LoadMessage(uint32_t id);
  // The code in lowercase hexadecimal into the code text.
  /* 19 */ virtual void CodeAsHex(int32_t code);

  // The detail flag selects the long database identification. Nothing in
  // the conduit changes it; it starts set.
  uint16_t detail() const { return detail_; }
  void set_detail(uint16_t detail) { detail_ = detail; }
  const char* conduit_name() const { return conduit_name_; }

 private:
  // Formats the loaded message text with the arguments into a line of its
  // own and hands it to the log.
  int32_t Emit(int32_t activity, ...);

  uint16_t detail_ = 1;
  platform::ModuleHandle module_ = nullptr;
  char record_text_[kRecordTextSize] = {};
  char code_text_[kCodeTextSize] = {};
  char message_text_[kMessageTextSize] = {};
  char conduit_name_[kConduitNameSize] = {};
};

#endif  // SUPPORT_SYNC_LOG_H_
