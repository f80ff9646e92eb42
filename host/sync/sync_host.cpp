// The host control entries over the stand-in's state.
#include "host/sync/sync_host.h"

#include "host/sync/sync_stand_in.h"

extern "C" {

int32_t VV_CDECL SyncHostAttach(const char* folder) {
  return CSyncStandIn::Instance()->Attach(folder);
}
int32_t VV_CDECL SyncHostAttachLink(CHandheldLink* link) {
  return CSyncStandIn::Instance()->AttachLink(link);
}
int32_t VV_CDECL SyncHostDetach(void) {
  return CSyncStandIn::Instance()->Detach();
}
// With n = 3 the next two library calls go through, and the third and all later ones fail.
void VV_CDECL SyncHostFailFrom(uint32_t n, int32_t code) {
  CSyncStandIn::Instance()->FailFrom(n, code);
}
// Any nonzero value counts as on. Since a signal handler may come through here, code added on this
// path must not allocate, lock or write to a stream.
void VV_CDECL SyncHostInterrupt(int32_t on) {
  CSyncStandIn::Instance()->Interrupt(on != 0);
}
uint32_t VV_CDECL SyncHostCallCount(void) {
  return CSyncStandIn::Instance()->calls();
}
void VV_CDECL SyncHostSetObserver(SyncHostObserverFn observer, void* context) {
  CSyncStandIn::Instance()->SetObserver(observer, context);
}
uint32_t VV_CDECL SyncHostRecordsRead(void) {
  return CSyncStandIn::Instance()->records_read();
}
uint32_t VV_CDECL SyncHostRecordsWritten(void) {
  return CSyncStandIn::Instance()->records_written();
}
// A capacity of 4 leaves "Mem" and the terminator in buffer for an open "MemoDB".
uint32_t VV_CDECL SyncHostOpenDatabase(char* buffer, uint32_t capacity) {
  return CSyncStandIn::Instance()->OpenDatabaseName(buffer, capacity);
}
// The attribute bits combine, so 0x48 marks a record both modified and archived. A category
// outside 0-15, such as -1, leaves the record's category alone.
int32_t VV_CDECL SyncHostSetRecordAttributes(const char* database,
                                            uint32_t record_id,
                                            uint8_t attributes,
                                            int16_t category) {
  return CSyncStandIn::Instance()->SetRecordAttributes(database, record_id,
                                                       attributes, category);
}
int32_t VV_CDECL SyncHostGetRecordAttributes(const char* database,
                                            uint32_t record_id,
                                            uint8_t* attributes,
                                            int16_t* category) {
  return CSyncStandIn::Instance()->GetRecordAttributes(database, record_id,
                                                       attributes, category);
}

}  // extern "C"
