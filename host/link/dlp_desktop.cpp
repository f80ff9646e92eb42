/*
 * Carries out the desktop's side of the sync protocol: a method packs its arguments into a
 * request, sends it, waits for the one response and unpacks that. Requests go through Call,
 * directly or by way of Simple, HandleOnly or ReadRecordAnswer. The methods share failure_: once
 * the link fails or a response makes no sense, it holds that status and later requests return it
 * unsent. An error the handheld reports itself is returned as kDlpErrorBase plus its code and
 * leaves the session usable. Start comes first, since it fills the sys_info_ that limits the size
 * of written records and resources.
 */
#include "host/link/dlp_desktop.h"

#include "host/link/dlp_fields.h"
#include "host/link/dlp_protocol.h"
#include "host/link/dlp_reader.h"
#include "host/link/dlp_writer.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_handshake.h"

namespace dlp {

namespace {

// What this desktop speaks.
constexpr uint16_t kDesktopDlpMajor = 1;
constexpr uint16_t kDesktopDlpMinor = 4;

// The text's bytes and a closing zero: "ab" becomes the three bytes 61 62 00.
std::vector<uint8_t> Name(const std::string& name) {
  std::vector<uint8_t> out(name.begin(), name.end());
  out.push_back(0);
  return out;
}

}  // namespace

int32_t CDlpDesktop::Call(const CDlpPacket& request, CDlpPacket* response) {
  // After a failure the two sides may no longer agree on which response belongs to which request,
  // so nothing more is sent and the first failure is repeated.
  if (failure_ != 0) return failure_;
  int32_t status = channel_->Send(request.Encode());
  std::vector<uint8_t> payload;
  if (status == kLinkOk) status = channel_->Receive(&payload);
  if (status == kLinkOk) {
    status = CDlpPacket::Decode(payload.data(), payload.size(), true, response);
  }
  // A response to some other function means that requests and responses are out of step; its data
  // must not be unpacked as this request's answer.
  if (status == kLinkOk && response->function != request.function) {
    status = kLinkMalformed;
  }
  if (status != kLinkOk) {
    failure_ = status;
    return status;
  }
  // The handheld understood the request but refused it. failure_ stays clear, so the caller may
  // react to the error, as ReadDatabases does with kErrNotFound, and go on.
  return response->error == kErrNone ? 0 : kDlpErrorBase + response->error;
}

// Sends a request with a single argument, 0x20, or with none when data is null. An empty vector is
// not the same as null: it still adds an argument, of no bytes.
int32_t CDlpDesktop::Simple(uint8_t function, const std::vector<uint8_t>* data,
                            CDlpPacket* response) {
  CDlpPacket request(function, false);
  if (data != nullptr) request.Add(0x20)->data = *data;
  return Call(request, response);
}

// For functions whose request is just the database handle and whose response matters only for its
// error code; the response's arguments are dropped.
int32_t CDlpDesktop::HandleOnly(uint8_t function, uint8_t handle) {
  const std::vector<uint8_t> data = {handle};
  CDlpPacket response;
  return Simple(function, &data, &response);
}

int32_t CDlpDesktop::Start(bool handshake) {
  if (handshake) {
    // The handshake uses the channel directly, before the first request, and so bypasses Call; its
    // failure has to be stored here for later calls to see it.
    const int32_t status = CNetSyncHandshake::Desktop(channel_);
    if (status != kLinkOk) {
      failure_ = status;
      return status;
    }
  }
  std::vector<uint8_t> data;
  CDlpWriter(&data).U16(kDesktopDlpMajor).U16(kDesktopDlpMinor);
  CDlpPacket response;
  const int32_t rc = Simple(kReadSysInfo, &data, &response);
  if (rc != 0) return rc;
  // Without readable system information there is no record size limit to work with, so the session
  // counts as failed although the handheld reported no error.
  if (!CDlpFields::DecodeSysInfo(response, &sys_info_)) {
    failure_ = kLinkMalformed;
    return failure_;
  }
  return 0;
}

int32_t CDlpDesktop::ReadUserInfo(DlpUserInfo* user) {
  CDlpPacket response;
  const int32_t rc = Simple(kReadUserInfo, nullptr, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  // A missing or unreadable argument is treated like a broken link: failure_ is set and later
  // requests are not sent.
  if (arg == nullptr || !CDlpFields::DecodeUserInfo(arg->data, user)) {
    failure_ = kLinkMalformed;
    return failure_;
  }
  return 0;
}

int32_t CDlpDesktop::WriteUserInfo(const DlpUserInfo& user,
                                   uint8_t modify_flags) {
  const std::vector<uint8_t> data = CDlpFields::EncodeWriteUser(user, modify_flags);
  CDlpPacket response;
  return Simple(kWriteUserInfo, &data, &response);
}

// Fetches the list in portions, each request naming the index to start from. A response whose last
// index is 4 and that announces more leads to a request from 5. When a later portion fails, the
// entries already read stay in databases.
int32_t CDlpDesktop::ReadDatabases(std::vector<DlpDbInfo>* databases) {
  databases->clear();
  uint32_t start = 0;
  for (;;) {
    std::vector<uint8_t> data;
    CDlpWriter(&data).U8(kListRam | kListMultiple).U8(0).U16(
        static_cast<uint16_t>(start));
    CDlpPacket response;
    const int32_t rc = Simple(kReadDBList, &data, &response);
    // Also the answer of a handheld with nothing to list: the result is then 0 with an empty
    // vector.
    if (rc == kDlpErrorBase + kErrNotFound) return 0;  // the end of the list
    if (rc != 0) return rc;
    const DlpArgument* arg = response.Find(0x20);
    if (arg == nullptr) return failure_ = kLinkMalformed;
    CDlpReader r(arg->data);
    const uint16_t last = r.U16();
    const uint8_t flags = r.U8();
    const uint8_t count = r.U8();
    // An empty portion would bring the loop no further; the end of the list is told by
    // kErrNotFound or by the missing kListMore flag instead.
    if (!r.ok() || count == 0) return failure_ = kLinkMalformed;
    for (uint32_t i = 0; i < count; ++i) {
      DlpDbInfo info;
      // The entries are read one after another by the same reader, so one that cannot be decoded
      // leaves no known place for the next to begin.
      if (!CDlpFields::DecodeDbInfo(&r, &info)) return failure_ = kLinkMalformed;
      databases->push_back(info);
    }
    // A handheld that says "more" must move on, or the list would not end.
    if (!r.Done() || (flags & kListMore) == 0 || last < start) return 0;
    // The start index travels in 16 bits, so nothing can be asked for after 0xFFFF. The size test
    // also bounds the list.
    if (last == 0xFFFF || databases->size() > 0xFFFF) return 0;
    start = last + 1u;
  }
}

int32_t CDlpDesktop::OpenConduit() {
  CDlpPacket response;
  return Simple(kOpenConduit, nullptr, &response);
}

int32_t CDlpDesktop::EndOfSync(uint16_t code) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U16(code);
  CDlpPacket response;
  return Simple(kEndOfSync, &data, &response);
}

int32_t CDlpDesktop::AddSyncLogEntry(const std::string& text) {
  const std::vector<uint8_t> data = Name(text);
  CDlpPacket response;
  return Simple(kAddSyncLogEntry, &data, &response);
}

int32_t CDlpDesktop::OpenDB(uint8_t card, uint8_t mode,
                            const std::string& name, uint8_t* handle) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(card).U8(mode).CString(name);
  CDlpPacket response;
  const int32_t rc = Simple(kOpenDB, &data, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  // The answer must be exactly the one handle byte; otherwise *handle is left as it was.
  if (arg == nullptr || arg->data.size() != 1) return failure_ = kLinkMalformed;
  *handle = arg->data[0];
  return 0;
}

// Answers with a handle just as OpenDB does, so the new database can be used without a separate
// OpenDB.
int32_t CDlpDesktop::CreateDB(uint32_t creator, uint32_t type, uint8_t card,
                              uint16_t attributes, uint16_t version,
                              const std::string& name, uint8_t* handle) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U32(creator).U32(type).U8(card).U8(0).U16(attributes)
      .U16(version).CString(name);
  CDlpPacket response;
  const int32_t rc = Simple(kCreateDB, &data, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  if (arg == nullptr || arg->data.size() != 1) return failure_ = kLinkMalformed;
  *handle = arg->data[0];
  return 0;
}

int32_t CDlpDesktop::CloseDB(uint8_t handle) {
  return HandleOnly(kCloseDB, handle);
}

int32_t CDlpDesktop::DeleteDB(uint8_t card, const std::string& name) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(card).U8(0).CString(name);
  CDlpPacket response;
  return Simple(kDeleteDB, &data, &response);
}

int32_t CDlpDesktop::ReadOpenDBInfo(uint8_t handle, uint16_t* count) {
  const std::vector<uint8_t> data = {handle};
  CDlpPacket response;
  const int32_t rc = Simple(kReadOpenDBInfo, &data, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  // The size is checked before the two bytes are joined, high byte first: 01 02 gives a count of
  // 258.
  if (arg == nullptr || arg->data.size() != 2) return failure_ = kLinkMalformed;
  *count = static_cast<uint16_t>(arg->data[0] << 8 | arg->data[1]);
  return 0;
}

int32_t CDlpDesktop::ReadBlock(bool sort, uint8_t handle,
                               std::vector<uint8_t>* block) {
  std::vector<uint8_t> data;
  // Offset 0 and length 0xFFFF ask for the whole block in one response.
  CDlpWriter(&data).U8(handle).U8(0).U16(0).U16(0xFFFF);
  CDlpPacket response;
  const int32_t rc =
      Simple(sort ? kReadSortBlock : kReadAppBlock, &data, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  if (arg == nullptr) return failure_ = kLinkMalformed;
  CDlpReader r(arg->data);
  const uint16_t size = r.U16();
  // The stated size must match what follows it: a size of 3 needs exactly three more bytes. A
  // shortened block is thus refused instead of being handed on as complete.
  if (!r.ok() || size != r.left()) return failure_ = kLinkMalformed;
  *block = r.Rest();
  return 0;
}

int32_t CDlpDesktop::WriteBlock(bool sort, uint8_t handle,
                                const std::vector<uint8_t>& block) {
  // The length field has 16 bits, and a block of 65536 bytes would be announced as 0. The refusal
  // happens before sending, so failure_ stays clear.
  if (block.size() > 0xFFFF) return kDlpErrorBase + kErrArgSize;
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U16(static_cast<uint16_t>(block.size()))
      .Bytes(block);
  CDlpPacket response;
  return Simple(sort ? kWriteSortBlock : kWriteAppBlock, &data, &response);
}

// Common path of the record and resource reads. The argument number selects the form of the
// request, while the function decides whether the answer is decoded as a resource or as a record.
int32_t CDlpDesktop::ReadRecordAnswer(uint8_t function,
                                      const std::vector<uint8_t>& args,
                                      uint8_t argument, DlpRecord* record) {
  CDlpPacket request(function, false);
  request.Add(argument)->data = args;
  CDlpPacket response;
  const int32_t rc = Call(request, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  const bool resource = function == kReadResource;
  if (arg == nullptr ||
      !(resource ? CDlpFields::DecodeResource(arg->data, record)
                 : CDlpFields::DecodeRecord(arg->data, record))) {
    return failure_ = kLinkMalformed;
  }
  return 0;
}

int32_t CDlpDesktop::ReadRecordById(uint8_t handle, uint32_t id,
                                    DlpRecord* record) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U32(id).U16(0).U16(0xFFFF);
  return ReadRecordAnswer(kReadRecord, data, 0x20, record);
}

int32_t CDlpDesktop::ReadRecordByIndex(uint8_t handle, uint16_t index,
                                       DlpRecord* record) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U16(index).U16(0).U16(0xFFFF);
  // Same function as ReadRecordById; argument 0x21 in place of 0x20 tells the handheld that a
  // 16-bit index follows, not a 32-bit ID.
  return ReadRecordAnswer(kReadRecord, data, 0x21, record);
}

int32_t CDlpDesktop::ReadNextModified(uint8_t handle, DlpRecord* record) {
  // The request carries no position, so which record comes next is up to the handheld, not to
  // anything kept here.
  return ReadRecordAnswer(kReadNextModifiedRec, {handle}, 0x20, record);
}

int32_t CDlpDesktop::ReadNextInCategory(uint8_t handle, uint8_t category,
                                        DlpRecord* record) {
  return ReadRecordAnswer(kReadNextRecInCategory, {handle, category}, 0x20,
                          record);
}

int32_t CDlpDesktop::ReadResourceByIndex(uint8_t handle, uint16_t index,
                                         DlpRecord* resource) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U16(index).U16(0).U16(0xFFFF);
  // For resources 0x20 is the form by index, whereas for records it is the form by ID.
  return ReadRecordAnswer(kReadResource, data, 0x20, resource);
}

int32_t CDlpDesktop::WriteRecord(uint8_t handle, const DlpRecord& record,
                                 uint32_t* id) {
  if (record.data.size() > sys_info_.max_record_size) {
    return kDlpErrorBase + kErrArgSize;  // refused before it is sent
  }
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0x80).U32(record.id).U8(record.attributes)
      .U8(record.category).Bytes(record.data);
  CDlpPacket response;
  const int32_t rc = Simple(kWriteRecord, &data, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  // The answer is the record's ID, four bytes. With the size checked, the read below cannot run
  // short.
  if (arg == nullptr || arg->data.size() != 4) return failure_ = kLinkMalformed;
  CDlpReader r(arg->data);
  *id = r.U32();
  return 0;
}

int32_t CDlpDesktop::WriteResource(uint8_t handle, const DlpRecord& resource) {
  // Same limit as in WriteRecord, but a resource is known by its type and ID, so the response is
  // checked only for an error.
  if (resource.data.size() > sys_info_.max_record_size) {
    return kDlpErrorBase + kErrArgSize;
  }
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U32(resource.type)
      .U16(resource.resource_id)
      .U16(static_cast<uint16_t>(resource.data.size())).Bytes(resource.data);
  CDlpPacket response;
  return Simple(kWriteResource, &data, &response);
}

int32_t CDlpDesktop::DeleteRecord(uint8_t handle, uint32_t id) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U32(id);
  CDlpPacket response;
  return Simple(kDeleteRecord, &data, &response);
}

int32_t CDlpDesktop::DeleteCategory(uint8_t handle, uint8_t category) {
  std::vector<uint8_t> data;
  // Uses the same function as DeleteRecord, told apart by the 0x40 in the second byte. The
  // category fills the last byte of the four-byte ID field: category 3 is sent as 00 00 00 03.
  CDlpWriter(&data).U8(handle).U8(0x40).U8(0).U8(0).U8(0).U8(category);
  CDlpPacket response;
  return Simple(kDeleteRecord, &data, &response);
}

int32_t CDlpDesktop::DeleteResource(uint8_t handle, uint32_t type,
                                    uint16_t id) {
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U32(type).U16(id);
  CDlpPacket response;
  return Simple(kDeleteResource, &data, &response);
}

int32_t CDlpDesktop::MoveCategory(uint8_t handle, uint8_t from, uint8_t to) {
  // Source first, then target; both are plain bytes, so a swapped pair would go unnoticed here.
  const std::vector<uint8_t> data = {handle, from, to, 0};
  CDlpPacket response;
  return Simple(kMoveCategory, &data, &response);
}

// Reads one portion of at most max IDs from index start; going through a longer list is the
// caller's task. ids is emptied first and stays empty on failure.
int32_t CDlpDesktop::ReadRecordIDList(uint8_t handle, uint16_t start,
                                      uint16_t max,
                                      std::vector<uint32_t>* ids) {
  ids->clear();
  std::vector<uint8_t> data;
  CDlpWriter(&data).U8(handle).U8(0).U16(start).U16(max);
  CDlpPacket response;
  const int32_t rc = Simple(kReadRecordIDList, &data, &response);
  if (rc != 0) return rc;
  const DlpArgument* arg = response.Find(0x20);
  if (arg == nullptr) return failure_ = kLinkMalformed;
  CDlpReader r(arg->data);
  const uint16_t count = r.U16();
  // The count must keep to what was asked and agree with the bytes that follow: 3 IDs need exactly
  // 12. After this check the loop cannot read past the data.
  if (!r.ok() || count > max || r.left() != 4u * count) {
    return failure_ = kLinkMalformed;
  }
  ids->reserve(count);
  for (uint16_t i = 0; i < count; ++i) ids->push_back(r.U32());
  return 0;
}

int32_t CDlpDesktop::ResetSyncFlags(uint8_t handle) {
  return HandleOnly(kResetSyncFlags, handle);
}

int32_t CDlpDesktop::CleanUpDatabase(uint8_t handle) {
  return HandleOnly(kCleanUpDatabase, handle);
}

}  // namespace dlp
