#include "host/netsync/handheld_simulator.h"

#include <cstring>

#include "handheld/sync_library.h"
#include "host/handheld/big_endian.h"
#include "host/handheld/file_io.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/handheld_status.h"
#include "host/link/dlp_fields.h"
#include "host/link/dlp_protocol.h"
#include "host/link/dlp_reader.h"
#include "host/link/dlp_writer.h"
#include "host/link/link_status.h"
#include "host/link/net_sync_framer.h"
#include "host/link/net_sync_handshake.h"
#include "host/sync/sync_host.h"
#include "host/sync/sync_stand_in.h"

namespace netsync {

using namespace dlp;  // the protocol's names throughout

namespace {

constexpr uint32_t kPalmEpochOffset = 2082844800u;  // 1904 to 1970
constexpr int32_t kSyncNotFound = 0x4003;
// The answer of a database list stays well within a short argument.
constexpr size_t kListBytes = 1200;

// Palm times count seconds from 1904 and Unix times from 1970, so 2082844801 becomes 1. An earlier
// time, 0 included, becomes 0; the unsigned subtraction would otherwise wrap to a date far ahead.
uint32_t PalmToUnix(uint32_t palm) {
  return palm >= kPalmEpochOffset ? palm - kPalmEpochOffset : 0;
}

// The handheld's error for the stand-in's result.
uint16_t ErrorOf(int32_t rc) {
  // These pairs match those of CDlpLink::ResultOf, so a listed result survives the trip over the
  // link. kSyncErrStorage goes out as kErrNotEnoughSpace, which has no case there and falls to the
  // default, kSyncErrStorage again.
  switch (rc) {
    case 0:
      return kErrNone;
    case kSyncNotFound:
      return kErrNotFound;
    case kSyncErrBadArgument:
      return kErrParam;
    case kSyncErrReadOnly:
      return kErrReadOnly;
    case kSyncErrExists:
      return kErrAlreadyExists;
    case kSyncErrTooMany:
      return kErrTooManyOpen;
    case kSyncErrAlreadyOpen:
      return kErrDatabaseOpen;
    case kSyncErrCorrupt:
      return kErrCantOpen;
    case kSyncErrStorage:
      return kErrNotEnoughSpace;
    default:
      return kErrSystem;
  }
}

// Hands each received frame on and drops the connection at the k-th.
class DroppingChannel : public CPacketChannel {
 public:
  // The count belongs to the caller, which needs it after the session to tell a planned drop from
  // another failure.
  DroppingChannel(CPacketChannel* inner, uint32_t drop_after, uint32_t* count)
      : inner_(inner), drop_after_(drop_after), count_(count) {}
  int32_t Send(const std::vector<uint8_t>& packet) override {
    return inner_->Send(packet);
  }
  int32_t Receive(std::vector<uint8_t>* packet) override {
    const int32_t status = inner_->Receive(packet);
    if (status != kLinkOk) return status;
    // Only frames that arrived are counted. With drop_after_ at 3 two frames pass, and the third
    // is taken from the inner channel but reported as closed, so it is never answered. Later ones
    // fail too; 0 turns the drop off.
    ++*count_;
    return drop_after_ != 0 && *count_ >= drop_after_ ? kLinkClosed : kLinkOk;
  }

 private:
  CPacketChannel* inner_;
  uint32_t drop_after_;
  uint32_t* count_;
};

}  // namespace

// The buffer has 65535 bytes, the most that the 16-bit capacity fields can state; one byte more
// would be stated as 0.
CHandheldSimulator::CHandheldSimulator(platform::Env* env,
                                       const std::string& dir)
    : env_(env), dir_(dir), stand_in_(new CSyncStandIn()),
      buffer_(0xFFFF) {}

// A session nobody ended counts as lost.
CHandheldSimulator::~CHandheldSimulator() {
  if (begun_) End(true);
}

// Until this has succeeded, Answer gives kErrSystem to every request. The sync log starts empty
// with each session.
bool CHandheldSimulator::Begin(std::string* error) {
  if (stand_in_->Attach(dir_.c_str()) != 0) {
    *error = "no handheld folder at " + dir_;
    return false;
  }
  begun_ = true;
  log_.clear();
  return true;
}

void CHandheldSimulator::End(bool lost) {
  // A second call does nothing, so Serve, the owner and the destructor can each end the session.
  if (!begun_) return;
  begun_ = false;
  // The failure has to be set up before Detach, which would otherwise close the open databases in
  // the normal way and keep their changes.
  if (lost) {
    // As the connection went, so does every change not yet closed.
    stand_in_->FailFrom(1, 0);
    (void)stand_in_->Enter();
  }
  (void)stand_in_->Detach();
}

// The raw stream serves only the oversized fault and may be null.
int32_t CHandheldSimulator::Serve(CPacketChannel* channel, bool handshake,
                                  CByteStream* raw) {
  frames_received_ = 0;
  // The handshake also runs through this wrapper, so the desktop's two fixed frames count: a
  // drop_after_ of 3 then falls on the first request.
  DroppingChannel link(channel, drop_after_, &frames_received_);
  std::string error;
  if (!Begin(&error)) return kLinkIo;
  int32_t status = handshake ? CNetSyncHandshake::Handheld(&link) : kLinkOk;
  while (status == kLinkOk) {
    std::vector<uint8_t> payload;
    status = link.Receive(&payload);
    if (status != kLinkOk) break;
    CDlpPacket request;
    // The false asks for a request; the packets Answer builds are marked true, as responses.
    status = CDlpPacket::Decode(payload.data(), payload.size(), false, &request);
    if (status != kLinkOk) break;
    status = link.Send(Answer(request).Encode());
    // The session ends well only once the answer to the last request has gone out. If that send
    // fails, the loop ends and the session counts as lost.
    if (status == kLinkOk && request.function == kEndOfSync) {
      End(false);
      return kLinkOk;
    }
  }
  End(true);
  // The chosen fault is played only when the planned drop was reached; other failures return their
  // own status.
  if (drop_after_ != 0 && frames_received_ >= drop_after_) {
    switch (fault_) {
      // Nothing is sent, which leaves the desktop waiting for its answer.
      case kStall:
        return kLinkTimeout;
      case kMalformed:
        // One byte: shorter than any answer.
        (void)channel->Send(std::vector<uint8_t>(1, 0xFF));
        return kLinkMalformed;
      case kOversized:
        if (raw != nullptr) {
          // A bare frame header that announces 0x7FFFFFFF bytes, with no body behind it. It goes
          // to the raw stream because the channel takes whole packets and leaves no say over the
          // length in the header.
          const uint8_t header[6] = {CNetSyncFramer::kFrameType, 0,
                                     0x7F, 0xFF, 0xFF, 0xFF};
          (void)raw->Write(header, sizeof(header));
        }
        return kLinkTooLarge;
      default:
        break;
    }
  }
  return status;
}

CDlpPacket CHandheldSimulator::Answer(const CDlpPacket& request) {
  CDlpPacket response(request.function, true);
  response.error = begun_ ? Dispatch(request, &response) : kErrSystem;
  // A case may have added an argument before it failed; clearing them makes an error go out alone.
  if (response.error != kErrNone) response.arguments.clear();
  return response;
}

uint16_t CHandheldSimulator::ReadUser(CDlpPacket* response) {
  hh::CHandheldInfo info;
  std::string error;
  const int32_t rc =
      info.Load(env_, hh::JoinPath(dir_, hh::kInfoFileName), &error);
  // A missing info file is no error: the values of a fresh CHandheldInfo are answered.
  if (rc != hh::kOk && rc != hh::kNotFound) return kErrSystem;
  DlpUserInfo user;
  user.user_id = info.user_id;
  user.last_sync_pc = info.last_sync_pc;
  user.last_success = info.last_success_time;
  user.last_sync = info.last_sync_time;
  user.user_name = info.user_name.substr(0, kMaxUserName);
  response->Add(0x20)->data = CDlpFields::EncodeUserInfo(user);
  return kErrNone;
}

uint16_t CHandheldSimulator::WriteUser(const DlpArgument& argument) {
  DlpUserInfo user;
  uint8_t flags = 0;
  if (!CDlpFields::DecodeWriteUser(argument.data, &user, &flags)) {
    return kErrParam;
  }
  const std::string path = hh::JoinPath(dir_, hh::kInfoFileName);
  hh::CHandheldInfo info;
  std::string error;
  // The file is loaded first so that fields whose flag is not set keep their stored values when
  // the whole is saved again. Without a file, they start from the defaults.
  const int32_t rc = info.Load(env_, path, &error);
  if (rc != hh::kOk && rc != hh::kNotFound) return kErrSystem;
  if (flags & kUserModifyId) info.user_id = user.user_id;
  if (flags & kUserModifyPc) info.last_sync_pc = user.last_sync_pc;
  // The one date in the request is stored both as the last sync and as the last successful one.
  if (flags & kUserModifyDate) {
    info.last_sync_time = user.last_sync;
    info.last_success_time = user.last_sync;
  }
  if (flags & kUserModifyName) info.user_name = user.user_name;
  return info.Save(env_, path, &error) == hh::kOk ? kErrNone
                                                   : kErrNotEnoughSpace;
}

uint16_t CHandheldSimulator::ReadDbList(const DlpArgument& argument,
                                        CDlpPacket* response) {
  CDlpReader r(argument.data);
  const uint8_t flags = r.U8();
  const uint8_t card = r.U8();
  const uint16_t start = r.U16();
  if (!r.Done()) return kErrParam;
  // Every database of the folder is in RAM; the ROM holds none.
  if ((flags & kListRam) == 0 || card != 0) return kErrNotFound;
  hh::CHandheldFolder folder(env_, dir_);
  std::vector<hh::FolderEntry> entries;
  std::string error;
  if (folder.List(&entries, nullptr, &error) != hh::kOk) return kErrSystem;
  // This also covers an empty folder, and it makes sure that the loop below sends at least one
  // entry.
  if (start >= entries.size()) return kErrNotFound;
  // 255 is the most that the one-byte count can hold.
  const size_t most = (flags & kListMultiple) != 0 ? 255 : 1;
  std::vector<uint8_t> infos;
  size_t i = start;
  uint8_t count = 0;
  for (; i < entries.size() && count < most; ++i) {
    // The size is tested before an entry is added and never for the first, so an answer has at
    // least one entry and passes kListBytes by no more than one.
    if (count > 0 && infos.size() > kListBytes) break;
    const hh::CPalmDatabase& h = entries[i].header;
    DlpDbInfo info;
    info.misc_flags = 0x40;  // RAM
    info.attributes = h.attributes;
    info.type = h.type;
    info.creator = h.creator;
    info.version = h.version;
    info.modification_number = h.modification_number;
    info.created = PalmToUnix(h.creation_date);
    info.modified = PalmToUnix(h.modification_date);
    info.backed_up = PalmToUnix(h.backup_date);
    // The position in the whole folder, not in this answer, so it can serve as the start of a
    // later request.
    info.index = static_cast<uint16_t>(i);
    info.name = h.name;
    CDlpFields::EncodeDbInfo(info, &infos);
    ++count;
  }
  CDlpWriter w(&response->Add(0x20)->data);
  // Here i is one past the last entry sent, so i - 1 is that entry's index. With 30 databases, a
  // start of 0 and 20 sent, the answer says 19 and kListMore.
  w.U16(static_cast<uint16_t>(i - 1)).U8(i < entries.size() ? kListMore : 0);
  w.U8(count).Bytes(infos);
  return kErrNone;
}

uint16_t CHandheldSimulator::ReadRecord(uint8_t function,
                                        const DlpArgument& argument,
                                        CDlpPacket* response) {
  CDlpReader r(argument.data);
  RawRecord raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.db_handle = r.U8();
  raw.data = buffer_.data();
  raw.capacity = static_cast<uint16_t>(buffer_.size());
  int32_t rc;
  if (function == kReadNextModifiedRec) {
    if (!r.Done()) return kErrParam;
    rc = stand_in_->ReadNextModified(&raw);
  } else if (function == kReadNextRecInCategory) {
    raw.category = r.U8();
    if (!r.Done()) return kErrParam;
    rc = stand_in_->ReadNextInCategory(&raw);
  } else if (function == kReadRecord && argument.id == 0x20) {
    r.Skip(1);
    raw.record_id = r.U32();
    r.Skip(4);  // offset and size: the whole record is sent
    if (!r.Done()) return kErrParam;
    rc = stand_in_->ReadById(&raw);
  } else {
    // ReadRecord by index, ReadResource by index.
    r.Skip(1);
    raw.index = r.U16();
    r.Skip(4);
    // The comparison adds 0 or 1: a resource by index comes as argument 0x20, a record by index as
    // 0x21, since 0x20 is a record by ID.
    if (!r.Done() || argument.id != 0x20 + (function == kReadRecord)) {
      return kErrParam;
    }
    rc = stand_in_->ReadByIndex(&raw);
  }
  if (rc != 0) return ErrorOf(rc);
  DlpRecord record;
  record.data.assign(raw.data, raw.data + raw.data_size);
  record.index = raw.index;
  if (function == kReadResource) {
    record.type = raw.record_id;
    record.resource_id = static_cast<uint16_t>(raw.category);
    response->Add(0x20)->data = CDlpFields::EncodeResource(record);
  } else {
    record.id = raw.record_id;
    record.attributes = raw.attributes;
    record.category = static_cast<uint8_t>(raw.category);
    response->Add(0x20)->data = CDlpFields::EncodeRecord(record);
  }
  return kErrNone;
}

uint16_t CHandheldSimulator::Dispatch(const CDlpPacket& request,
                                      CDlpPacket* response) {
  // Takes the first argument present out of 0x20, 0x21 and 0x22. If there is none, the reader
  // works on the empty kNone, so no case has to guard against a null pointer before reading.
  const DlpArgument* arg = request.Find(0x20);
  if (arg == nullptr) arg = request.Find(0x21);
  if (arg == nullptr) arg = request.Find(0x22);
  static const DlpArgument kNone;
  const DlpArgument& a = arg != nullptr ? *arg : kNone;
  CDlpReader r(a.data);
  switch (request.function) {
    case kReadSysInfo: {
      hh::CHandheldInfo info;
      std::string error;
      const int32_t rc =
          info.Load(env_, hh::JoinPath(dir_, hh::kInfoFileName), &error);
      if (rc != hh::kOk && rc != hh::kNotFound) return kErrSystem;
      DlpSysInfo sys;
      sys.rom_version = info.rom_version;
      sys.locale = info.locale;
      // At most 255 bytes are taken; the minimum keeps the end inside a shorter ID.
      sys.product_id.assign(info.product_id.begin(),
                            info.product_id.begin() +
                                std::min<size_t>(info.product_id.size(), 255));
      sys.dlp_major = 1;
      sys.dlp_minor = 2;
      sys.compatible_major = 1;
      sys.compatible_minor = 0;
      // The same as the size of the shared buffer, so a record of the largest size told here can
      // be read in one piece.
      sys.max_record_size = 0xFFFF;
      CDlpFields::EncodeSysInfo(sys, response);
      return kErrNone;
    }
    case kReadUserInfo:
      return ReadUser(response);
    case kWriteUserInfo:
      return arg != nullptr ? WriteUser(a) : kErrArgMissing;
    case kGetSysDateTime: {
      // The answer is in local time; the offset is asked for the very moment it is added to.
      const int64_t now = env_->NowUnix();
      CDlpWriter(&response->Add(0x20)->data)
          .DateTime(static_cast<uint32_t>(now + env_->LocalOffset(now)));
      return kErrNone;
    }
    case kSetSysDateTime:
      // The simulated handheld keeps the desktop's clock.
      return a.data.size() == 8 ? kErrNone : kErrParam;
    case kReadStorageInfo: {
      // The simulator has card 0 only.
      if (r.U8() != 0) return kErrNotFound;
      std::vector<uint8_t>& out = response->Add(0x20)->data;
      CDlpWriter w(&out);
      const std::string card = "PalmCard", maker = "Palm Computing";
      // The size leaves out the four bytes written first: 26 fixed bytes plus names of 8 and 14
      // characters give 48. An odd sum would be raised by one and matched by a zero byte at the
      // end.
      const size_t size = 26 + card.size() + maker.size();
      w.U8(0).U8(0).U8(0).U8(1);
      w.U8(static_cast<uint8_t>(size + size % 2)).U8(0).U16(1).DateTime(0);
      w.U32(0).U32(0x800000).U32(0x400000);
      w.U8(static_cast<uint8_t>(card.size()))
          .U8(static_cast<uint8_t>(maker.size()));
      w.Bytes(reinterpret_cast<const uint8_t*>(card.data()), card.size());
      w.Bytes(reinterpret_cast<const uint8_t*>(maker.data()), maker.size());
      if (size % 2) w.U8(0);
      return kErrNone;
    }
    case kReadNetSyncInfo: {
      std::vector<uint8_t>& out = response->Add(0x20)->data;
      CDlpWriter w(&out);
      // A fixed answer of 24 bytes, zero after the first. Nothing sent with kWriteNetSyncInfo is
      // kept, so it does not show up here.
      w.U8(1).U8(0);
      for (int i = 0; i < 16; ++i) w.U8(0);
      w.U16(0).U16(0).U16(0);
      return kErrNone;
    }
    case kWriteNetSyncInfo:
      return a.data.size() >= 24 ? kErrNone : kErrParam;
    case kReadDBList:
      return arg != nullptr ? ReadDbList(a, response) : kErrArgMissing;
    case kOpenDB: {
      const uint8_t card = r.U8();
      const uint8_t mode = r.U8();
      const std::string name = r.CString(kMaxDbName);
      if (!r.Done()) return kErrParam;
      uint8_t handle = 0;
      // Only the read and write bits of the mode are handed on; the others are dropped without an
      // error.
      const int32_t rc = stand_in_->OpenDatabase(
          name.c_str(), card, &handle,
          static_cast<uint8_t>(mode & (kModeRead | kModeWrite)));
      if (rc != 0) return ErrorOf(rc);
      response->Add(0x20)->data = {handle};
      return kErrNone;
    }
    case kCreateDB: {
      CreateDbRecord create;
      std::memset(&create, 0, sizeof(create));
      create.creator = r.U32();
      create.db_type = r.U32();
      create.card = r.U8();
      r.Skip(1);
      create.db_flags = r.U16();
      create.version = r.U16();
      const std::string name = r.CString(kMaxDbName);
      if (!r.Done() || name.empty()) return kErrParam;
      // The extra byte copies the closing zero; CString has held the name to kMaxDbName.
      std::memcpy(create.name, name.c_str(), name.size() + 1);
      const int32_t rc = stand_in_->CreateDatabase(&create);
      if (rc != 0) return ErrorOf(rc);
      response->Add(0x20)->data = {create.db_handle};
      return kErrNone;
    }
    case kCloseDB: {
      if (request.Find(0x21) != nullptr) {
        // Every open database: the stand-in closes them at the end.
        return kErrNone;
      }
      const uint8_t handle = r.U8();
      // Checks ok() and not Done(), so bytes after the handle are let pass.
      if (!r.ok()) return kErrParam;
      return ErrorOf(stand_in_->CloseDatabase(handle));
    }
    case kDeleteDB: {
      const uint8_t card = r.U8();
      r.Skip(1);
      const std::string name = r.CString(kMaxDbName);
      if (!r.Done()) return kErrParam;
      return ErrorOf(stand_in_->DeleteDatabase(name.c_str(), card));
    }
    case kReadOpenDBInfo: {
      const uint8_t handle = r.U8();
      if (!r.Done()) return kErrParam;
      uint16_t count = 0;
      const int32_t rc = stand_in_->GetRecordCount(handle, &count);
      if (rc != 0) return ErrorOf(rc);
      CDlpWriter(&response->Add(0x20)->data).U16(count);
      return kErrNone;
    }
    case kReadAppBlock:
    case kReadSortBlock: {
      const uint8_t handle = r.U8();
      r.Skip(1);
      const uint16_t offset = r.U16();
      const uint16_t wanted = r.U16();
      if (!r.Done()) return kErrParam;
      GeneralInfoRecord block;
      std::memset(&block, 0, sizeof(block));
      block.data = buffer_.data();
      block.capacity = static_cast<uint16_t>(buffer_.size());
      const int32_t rc = request.function == kReadAppBlock
                             ? stand_in_->ReadAppBlock(handle, &block)
                             : stand_in_->ReadSortBlock(handle, &block);
      if (rc != 0) return ErrorOf(rc);
      // Both values are clamped, so an offset past the end gives an empty part and the subtraction
      // cannot wrap. For a block of 100 bytes, offset 90 and wanted 50 send 10 bytes, after a
      // length field that still says 100.
      const size_t from = std::min<size_t>(offset, block.data_length);
      const size_t n = std::min<size_t>(wanted, block.data_length - from);
      CDlpWriter(&response->Add(0x20)->data)
          .U16(block.data_length)
          .Bytes(block.data + from, n);
      return kErrNone;
    }
    case kWriteAppBlock:
    case kWriteSortBlock: {
      const uint8_t handle = r.U8();
      r.Skip(1);
      const uint16_t size = r.U16();
      // The stated size has to match the bytes that follow exactly; neither a short nor a long
      // block is written.
      if (!r.ok() || size != r.left()) return kErrParam;
      std::vector<uint8_t> data = r.Rest();
      GeneralInfoRecord block;
      std::memset(&block, 0, sizeof(block));
      block.data = data.data();
      block.data_length = size;
      block.capacity = size;
      return ErrorOf(request.function == kWriteAppBlock
                         ? stand_in_->WriteAppBlock(handle, &block)
                         : stand_in_->WriteSortBlock(handle, &block));
    }
    case kReadNextModifiedRec:
    case kReadRecord:
    case kReadNextRecInCategory:
    case kReadResource:
      return arg != nullptr ? ReadRecord(request.function, a, response)
                            : kErrArgMissing;
    case kWriteRecord: {
      RawRecord raw;
      std::memset(&raw, 0, sizeof(raw));
      raw.db_handle = r.U8();
      r.Skip(1);
      raw.record_id = r.U32();
      raw.attributes = r.U8();
      raw.category = r.U8();
      // More than 65535 bytes would not fit the 16-bit capacity below.
      if (!r.ok() || r.left() > 0xFFFF) return kErrParam;
      std::vector<uint8_t> data = r.Rest();
      raw.data = data.data();
      raw.data_size = static_cast<uint32_t>(data.size());
      raw.capacity = static_cast<uint16_t>(data.size());
      const int32_t rc = stand_in_->WriteRecord(&raw);
      if (rc != 0) return ErrorOf(rc);
      // The ID is taken from raw after the write, since a new record gets its ID there.
      CDlpWriter(&response->Add(0x20)->data).U32(raw.record_id);
      return kErrNone;
    }
    case kWriteResource: {
      RawRecord raw;
      std::memset(&raw, 0, sizeof(raw));
      raw.db_handle = r.U8();
      r.Skip(1);
      raw.record_id = r.U32();
      // As in ReadRecord, record_id holds the type and category the resource number.
      raw.category = static_cast<int16_t>(r.U16());
      const uint16_t size = r.U16();
      if (!r.ok() || size != r.left()) return kErrParam;
      std::vector<uint8_t> data = r.Rest();
      raw.data = data.data();
      raw.data_size = size;
      raw.capacity = size;
      return ErrorOf(stand_in_->WriteResource(&raw));
    }
    case kDeleteRecord: {
      const uint8_t handle = r.U8();
      const uint8_t flags = r.U8();
      const uint32_t id = r.U32();
      if (!r.Done()) return kErrParam;
      // With this flag the ID field carries a category in its low byte.
      if (flags == 0x40) {
        return ErrorOf(stand_in_->PurgeCategory(handle,
                                                static_cast<int16_t>(id & 0xFF)));
      }
      if (flags == 0x80) {
        uint16_t count = 0;
        // The count itself is not used, but a failure here ends the loop before any category is
        // purged. All records then go by way of the 16 categories, stopping at the first error.
        int32_t rc = stand_in_->GetRecordCount(handle, &count);
        for (int16_t c = 0; rc == 0 && c < 16; ++c) {
          rc = stand_in_->PurgeCategory(handle, c);
        }
        return ErrorOf(rc);
      }
      RawRecord raw;
      std::memset(&raw, 0, sizeof(raw));
      raw.db_handle = handle;
      raw.record_id = id;
      return ErrorOf(stand_in_->DeleteRecord(&raw));
    }
    case kDeleteResource: {
      RawRecord raw;
      std::memset(&raw, 0, sizeof(raw));
      raw.db_handle = r.U8();
      const uint8_t flags = r.U8();
      raw.record_id = r.U32();
      raw.category = static_cast<int16_t>(r.U16());
      // Resources are deleted one at a time, so any flag is refused.
      if (!r.Done() || flags != 0) return kErrParam;
      return ErrorOf(stand_in_->DeleteResource(&raw));
    }
    case kCleanUpDatabase:
    case kResetSyncFlags:
    case kResetRecordIndex: {
      const uint8_t handle = r.U8();
      if (!r.Done()) return kErrParam;
      // Refused only after the argument check, so a malformed request is still answered as
      // kErrParam.
      if (request.function == kResetRecordIndex) return kErrNotSupported;
      return ErrorOf(request.function == kCleanUpDatabase
                         ? stand_in_->PurgeDeleted(handle)
                         : stand_in_->ResetFlags(handle));
    }
    case kMoveCategory: {
      const uint8_t handle = r.U8();
      const uint8_t from = r.U8();
      const uint8_t to = r.U8();
      r.Skip(1);
      if (!r.Done()) return kErrParam;
      return ErrorOf(stand_in_->ChangeCategory(handle, from, to));
    }
    case kReadRecordIDList: {
      PositionMapRecord map;
      std::memset(&map, 0, sizeof(map));
      map.db_handle = r.U8();
      r.Skip(1);
      map.first = r.U16();
      map.wanted = r.U16();
      if (!r.Done()) return kErrParam;
      // Sized by the request: at most 65535 IDs, or just under 256 KB.
      std::vector<uint32_t> ids(map.wanted);
      map.capacity = map.wanted;
      map.ids = ids.data();
      const int32_t rc = stand_in_->ReadPositionMap(&map);
      if (rc != 0) return ErrorOf(rc);
      CDlpWriter w(&response->Add(0x20)->data);
      w.U16(map.read);
      for (uint16_t i = 0; i < map.read; ++i) {
        w.U32(hh::Get32(reinterpret_cast<const uint8_t*>(&ids[i])));
      }
      return kErrNone;
    }
    case kAddSyncLogEntry: {
      // The limit is the size of the whole argument, so no text is cut.
      const std::string text = r.CString(a.data.size());
      if (!r.Done()) return kErrParam;
      log_.push_back(text);
      return kErrNone;
    }
    case kOpenConduit:
      return request.arguments.empty() ? kErrNone : kErrParam;
    case kEndOfSync:
      // Only the code is noted here. Serve ends the session after the answer has been sent, even
      // if that answer is an error.
      end_code_ = r.U16();
      return r.Done() ? kErrNone : kErrParam;
    case kFindDB: {
      if (arg == nullptr || arg->id != 0x21) return kErrNotSupported;
      return kErrNotSupported;
    }
    default:
      // An unknown function gets an error answer, and the session goes on.
      return kErrIllegalRequest;
  }
}

}  // namespace netsync
