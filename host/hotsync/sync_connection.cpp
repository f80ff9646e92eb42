/*
 * Wraps the sync library's C-style host functions: status codes become true or false with an error
 * text, and its callback becomes calls on an observer object.
 */
#include "host/hotsync/sync_connection.h"

#include "host/sync/sync_host.h"

namespace hotsync {

namespace {

void VV_CDECL Observe(void* context, const char* database,
                      uint32_t records_done, uint32_t record_count) {
  CSyncObserver* observer = static_cast<CSyncObserver*>(context);
  // Without a database name only the record counts are passed on, so the observer keeps the
  // database it was last told of.
  if (database != nullptr && database[0] != '\0') observer->OnDatabase(database);
  observer->OnRecords(records_done, record_count);
}

// Writes the low 16 bits as four hexadecimal digits, highest first: 8196 gives "0x2004".
std::string Code(int32_t rc) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(rc >> shift) & 0xF];
  return text;
}

}  // namespace

bool CSyncConnection::Attach(const std::string& handheld_dir,
                             CSyncObserver* observer, std::string* error) {
  int32_t rc = SyncHostAttach(handheld_dir.c_str());
  if (rc != 0) {
    *error = "the sync library cannot attach the handheld " + handheld_dir +
             " (" + Code(rc) + ")";
    return false;
  }
  // Observe uses its context unchecked, so it is installed only with a real observer.
  SyncHostSetObserver(observer != nullptr ? &Observe : nullptr, observer);
  return true;
}

bool CSyncConnection::Detach(std::string* error) {
  // The observer is dropped before detaching, so it is no longer registered even if the detach
  // fails.
  SyncHostSetObserver(nullptr, nullptr);
  int32_t rc = SyncHostDetach();
  if (rc != 0) {
    *error = "the handheld's databases could not all be written back (" +
             Code(rc) + ")";
    return false;
  }
  return true;
}

void CSyncConnection::Interrupt() { SyncHostInterrupt(1); }

}  // namespace hotsync
