/*
 * Turns a conduit's numeric result into a few words for the host's messages. An exact match in a
 * table is tried first, then ranges of codes that share one meaning, then the test for connection
 * errors. A code that none of them covers gives an empty string, which the formatting method takes
 * as a sign to show the number alone.
 */
#include "host/hotsync/result_text.h"

#include "support/result_codes.h"

namespace hotsync {

namespace {

struct Meaning {
  int32_t code;
  const char* text;
};

// Searched from the top, so the first entry with a code wins. Entries here also take precedence
// over the ranges tested after the table, which lets a single code have a wording of its own.
const Meaning kMeanings[] = {
    {rc::kBufferTooSmall, "a buffer was too small"},
    {rc::kNoMemory, "out of memory"},
    {rc::kNullBuffer, "a record had no data buffer"},
    {rc::kTooLong, "a name or record was longer than its field"},
    {rc::kIndexOutOfRange, "an index was out of range"},
    {rc::kEmptyName, "a name was empty"},
    {rc::kNoSuchCategory, "no such category"},
    {rc::kNullArgument, "an argument was missing"},
    {rc::kUnknownIteration, "an unknown kind of record iteration"},
    {rc::kNotSupported, "an operation the database does not support"},
    {rc::kDbPropertyWhileOpen,
     "a database property was changed while the database was open"},
    {rc::kNoAppInfoData, "no application information"},
    {rc::kNoMoreRecords, "no more records"},
    {rc::kNoCategories, "the database has no categories"},
    {rc::kNoRecordArray, "no record array"},
    {rc::kBadModeAtOpen, "a sync mode above 7"},
    {rc::kBadModeAtStart, "a sync mode above 7"},
    {rc::kHandheldNotOpen, "the handheld database is not open"},
    {rc::kOpenFailed, "a desktop file could not be opened"},
    {rc::kRecordNotInStore, "a record is not in the store"},
    {rc::kReadNothing, "a desktop file read nothing"},
    {rc::kReadFailed, "a desktop file could not be read"},
    {rc::kReadShort, "a desktop file ended early"},
    {rc::kNoFileOrUnreadable, "a desktop file is missing or unreadable"},
    {rc::kEmptyPath, "a file path was empty"},
    {rc::kBadFileHeader, "a desktop file has a malformed header"},
    {rc::kBadAppBlock, "a desktop file has a malformed application block"},
    {rc::kBadSortBlock, "a desktop file has a malformed sort block"},
    {rc::kBadRecordHeader, "a desktop file has a malformed record"},
    {rc::kWriteFailed, "a desktop file could not be written"},
    {rc::kNoAppInfoBlock, "no application information block"},
    {rc::kNoSortInfoBlock, "no sort information block"},
    {rc::kDesktopMissing, "the desktop file is missing"},
    {rc::kHandheldMissing, "the handheld database is missing"},
    {rc::kBackupFailed, "the backup file could not be made"},
    {rc::kReorderUnknownId, "a record to reorder is unknown"},
    {rc::kReorderMismatch, "the records to reorder do not match the store"},
    {rc::kSyncNotFound, "not found on the handheld"},
    {-1, "the conduit failed"},
};

}  // namespace

// The result points to a string literal: it is never null, stays valid for the whole run and must
// not be freed.
const char* CResultText::Meaning(int32_t code) {
  // The qualified name is needed because inside this class plain Meaning is the method, not the
  // struct.
  for (const ::hotsync::Meaning& m : kMeanings) {
    if (m.code == code) return m.text;
  }
  // Both ends belong to the range. The test's 4217 has no table entry of its own and gets its text
  // here.
  if (code >= rc::kInfoUnknownKind && code <= rc::kCfgBadVersion) {
    return "the host called the conduit with a wrong argument";
  }
  // These codes are negative, so the lower bound is the one further from zero; -2004 falls in
  // between.
  if (code >= rc::kCategoryIndexTooLarge && code <= rc::kCategoryTableFull) {
    return "the category table is full or malformed";
  }
  if (rc::IsCommsError(code)) return "the connection to the handheld failed";
  return "";
}

std::string CResultText::WithMeaning(int32_t code) {
  std::string text = std::to_string(code);
  const char* meaning = Meaning(code);
  // The brackets are added only for a known meaning: 4373 becomes "4373 (a desktop file could not
  // be opened)", while 77 stays "77".
  if (*meaning != '\0') text += std::string(" (") + meaning + ")";
  return text;
}

}  // namespace hotsync
