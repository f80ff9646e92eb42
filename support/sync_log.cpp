/*
 * Turns a sync event into one line of the HotSync log. A report fills the scratch texts it needs,
 * loads its message template into message_text_ and ends in Emit, which formats that template into
 * a local line and passes it to LogAppendText with an activity number. The add, read and create
 * reports call WriteHeader first, so that the conduit's name stands above what it logs. Because
 * the text buffers are members shared between reports, the order of header, arguments, template
 * and Emit has to be kept.
 */
#include "support/sync_log.h"

#include <cstdarg>
#include <cstring>

#include "platform/text.h"
#include "records/sync_record.h"
#include "support/hotsync_log.h"

namespace {

// Lowercase hexadecimal without prefix or leading zeros; a negative code
// shows as its 8-digit two's complement. out holds at least 9 bytes.
void HexText(uint32_t value, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  char reversed[8];
  int n = 0;
  // The body runs at least once, so zero gives "0". Digits come out lowest first and are turned
  // round below: 4377 is 0x1119 and yields 9, 1, 1, 1, then "1119".
  do {
    reversed[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0 && n < 8);
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = 0;
}

// Turns a null text into an empty string before it meets a %s of the template.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

CSyncLog::CSyncLog(platform::ModuleHandle module, const char* conduit_name)
    : module_(module) {
  // A null name leaves conduit_name_ as its initializer made it, all zeros.
  if (conduit_name != nullptr) {
    size_t n = platform::FitBytes(conduit_name, kConduitNameSize - 1);
    std::memcpy(conduit_name_, conduit_name, n);
    conduit_name_[n] = 0;
  }
}

CSyncLog::~CSyncLog() = default;

int32_t CSyncLog::ReportSyncStart() {
  (void)LogAppendText("", activity::kStart, 0);
  (void)LogAppendText("", activity::kSuccess, 0);
  return LogAppendText("", activity::kStart, 0);
}

int32_t CSyncLog::ReportSyncEnd(int32_t failed) {
  return LogAppendText(conduit_name_,
                       failed != 0 ? activity::kFailed : activity::kSuccess, 0);
}

int32_t CSyncLog::WriteHeader() {
  // An entry already counted for the conduit holds the header back, even one from a report that
  // asks for no header. The header counts as well, so a second call finds a nonzero count and
  // returns 0.
  if ((LogQueryState() & 0xFFFF) != 0) return 0;
  platform::Format(message_text_, sizeof(message_text_), "-- %s",
                   conduit_name_);
  return LogAppendText(message_text_, activity::kText, 0);
}

// The header has to go first: WriteHeader formats into message_text_ and would overwrite the
// template that LoadMessage puts there. The code is passed as an unsigned number, so -1 appears as
// 4294967295.
int32_t CSyncLog::ReportAddFailure(int32_t code, const CSyncRecord& record,
                                   int32_t side) {
  (void)WriteHeader();  // the log's answer is not examined
  DescribeRecord(record);
  LoadMessage(side != 0 ? msg::kHandheldAddFailed : msg::kDesktopAddFailed);
  return Emit(side != 0 ? activity::kHandheldAddFailed
                        : activity::kDesktopAddFailed,
              record_text_, static_cast<uint32_t>(code));
}

int32_t CSyncLog::ReportReadFailure(int32_t code, const CSyncRecord& record,
                                    int32_t side) {
  (void)WriteHeader();
  DescribeRecord(record);
  LoadMessage(side != 0 ? msg::kHandheldReadFailed : msg::kDesktopReadFailed);
  // A desktop read failure goes out as plain text, whereas the desktop add failure above has an
  // activity of its own.
  return Emit(side != 0 ? activity::kHandheldReadFailed : activity::kText,
              record_text_, static_cast<uint32_t>(code));
}

int32_t CSyncLog::ReportCreateFailure(int32_t code, const char* database_text,
                                      int32_t side) {
  (void)WriteHeader();
  LoadMessage(side != 0 ? msg::kHandheldCreateFailed
                        : msg::kDesktopCreateFailed);
  return Emit(activity::kText, OrEmpty(database_text),
              static_cast<uint32_t>(code));
}

// Here the code travels as text: CodeAsHex fills code_text_ and the template takes it as a string,
// so 0x4003 appears as 4003. No header is asked for.
int32_t CSyncLog::ReportPurgeFailure(int32_t code, int32_t side) {
  LoadMessage(side == 1 ? msg::kHandheldPurgeFailed : msg::kDesktopPurgeFailed);
  CodeAsHex(code);
  return Emit(side == 1 ? activity::kHandheldPurgeFailed : activity::kWarning,
              code_text_);
}

int32_t CSyncLog::ReportSaveFailure(int32_t code) {
  LoadMessage(msg::kDesktopNotSaved);
  CodeAsHex(code);
  return Emit(activity::kDesktopNotSaved, code_text_);
}

int32_t CSyncLog::ReportCloseFailure(int32_t code, int32_t side) {
  LoadMessage(side == 1 ? msg::kHandheldCloseFailed : msg::kDesktopCloseFailed);
  CodeAsHex(code);
  // A desktop close failure shares the activity of a failed save; the handheld one is a warning.
  return Emit(side == 1 ? activity::kWarning : activity::kDesktopNotSaved,
              code_text_);
}

int32_t CSyncLog::ReportFlagsFailure(int32_t code, int32_t side) {
  LoadMessage(side == 1 ? msg::kHandheldFlagsFailed : msg::kDesktopFlagsFailed);
  CodeAsHex(code);
  return Emit(side == 1 ? activity::kHandheldFlagsFailed : activity::kWarning,
              code_text_);
}

int32_t CSyncLog::ReportBothModified(const CSyncRecord& record) {
  DescribeRecord(record);
  LoadMessage(msg::kBothModified);
  return Emit(activity::kBothModified, record_text_);
}

int32_t CSyncLog::ReportModifiedDeleted(const CSyncRecord& record) {
  DescribeRecord(record);
  LoadMessage(msg::kModifiedDeleted);
  return Emit(activity::kModifiedDeleted, record_text_);
}

int32_t CSyncLog::ReportCategoryDeleted(const char* name, int32_t side) {
  LoadMessage(side == 1 ? msg::kHandheldCategoryDeleted
                        : msg::kDesktopCategoryDeleted);
  return Emit(activity::kCategoryDeleted, OrEmpty(name));
}

int32_t CSyncLog::ReportCategoryNotMoved(const char* name, int32_t side) {
  LoadMessage(side == 1 ? msg::kHandheldNotMoved : msg::kDesktopNotMoved);
  return Emit(activity::kCategoryNotMoved, OrEmpty(name));
}

int32_t CSyncLog::ReportCategoryLimit(const char* name, int32_t side) {
  LoadMessage(side == 1 ? msg::kHandheldCategoryLimit
                        : msg::kDesktopCategoryLimit);
  return Emit(activity::kCategoryLimit, OrEmpty(name));
}

int32_t CSyncLog::DescribeDatabase(char* out, uint32_t capacity,
                                   const char* name, uint32_t creator,
                                   uint32_t db_type, int32_t db_flags,
                                   int32_t version) {
  if (out == nullptr || capacity == 0) return 0;
  char creator_text[kCodeTextSize];
  // Uses a local buffer, so code_text_ stays untouched.
  HexText(creator, creator_text);
  LoadMessage(detail_ != 0 ? msg::kDatabaseLong : msg::kDatabaseShort);
  // The long template takes five values and the short one two, so the same flag must choose both
  // the template and the argument list. Flags and version are masked to 16 bits: 0x10008 prints as
  // 8 and a version of -1 as 65535.
  if (detail_ != 0) {
    return platform::Format(out, capacity, message_text_, OrEmpty(name),
                            creator_text, db_type,
                            static_cast<int32_t>(db_flags & 0xFFFF),
                            static_cast<int32_t>(version & 0xFFFF));
  }
  return platform::Format(out, capacity, message_text_, OrEmpty(name),
                          creator_text);
}

void CSyncLog::DescribeRecord(const CSyncRecord& record) {
  uint32_t size = kRecordTextSize;
  // Clears the description left by the previous report, which would otherwise show again if
  // Describe wrote nothing.
  record_text_[0] = 0;
  // A description that does not fit leaves the text empty; the report goes
  // on regardless.
  (void)record.Describe(record_text_, &size);
}

void CSyncLog::LoadMessage(uint32_t id) {
  // At most 511 characters and the terminator.
  (void)platform::LoadResourceString(module_, id, message_text_,
                                     static_cast<int>(kMessageTextSize));
}

void CSyncLog::CodeAsHex(int32_t code) {
  HexText(static_cast<uint32_t>(code), code_text_);
}

// The arguments must match the placeholders of the loaded template in number, order and type,
// since nothing checks them. The line has a buffer of its own because message_text_ is being read
// as the format; a longer result is cut to 511 bytes.
int32_t CSyncLog::Emit(int32_t activity, ...) {
  char line[kLineSize];
  va_list args;
  va_start(args, activity);
  platform::FormatV(line, sizeof(line), message_text_, args);
  va_end(args);
  return LogAppendText(line, activity, 0);
}
