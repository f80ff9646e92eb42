#include "host/link/dlp_fields.h"

#include <algorithm>

#include "host/link/dlp_protocol.h"
#include "host/link/dlp_writer.h"

namespace dlp {

namespace {
constexpr size_t kDbInfoFixed = 44;  // the entry before its name
}  // namespace

bool CDlpFields::DecodeSysInfo(const CDlpPacket& response, DlpSysInfo* info) {
  const DlpArgument* first = response.Find(0x20);
  if (first == nullptr) return false;
  DlpSysInfo decoded;
  CDlpReader r(first->data);
  decoded.rom_version = r.U32();
  decoded.locale = r.U32();
  r.Skip(1);
  const uint8_t n = r.U8();
  decoded.product_id = r.Bytes(n);
  if (!r.Done()) return false;
  const DlpArgument* second = response.Find(0x21);
  if (second != nullptr) {
    CDlpReader v(second->data);
    decoded.dlp_major = v.U16();
    decoded.dlp_minor = v.U16();
    decoded.compatible_major = v.U16();
    decoded.compatible_minor = v.U16();
    decoded.max_record_size = v.U32();
    if (!v.Done()) return false;
  }
  *info = decoded;
  return true;
}

void CDlpFields::EncodeSysInfo(const DlpSysInfo& info, CDlpPacket* response) {
  CDlpWriter w(&response->Add(0x20)->data);
  w.U32(info.rom_version).U32(info.locale).U8(0);
  w.U8(static_cast<uint8_t>(info.product_id.size())).Bytes(info.product_id);
  CDlpWriter v(&response->Add(0x21)->data);
  v.U16(info.dlp_major).U16(info.dlp_minor);
  v.U16(info.compatible_major).U16(info.compatible_minor);
  v.U32(info.max_record_size);
}

bool CDlpFields::DecodeUserInfo(const std::vector<uint8_t>& data,
                                DlpUserInfo* user) {
  DlpUserInfo decoded;
  CDlpReader r(data);
  decoded.user_id = r.U32();
  decoded.viewer_id = r.U32();
  decoded.last_sync_pc = r.U32();
  decoded.last_success = r.DateTime();
  decoded.last_sync = r.DateTime();
  const uint8_t name_length = r.U8();
  decoded.password_length = r.U8();
  if (!r.ok() || name_length > kMaxUserName + 1) return false;
  if (name_length > 0) {
    CDlpReader name(r.Here(), std::min<size_t>(name_length, r.left()));
    decoded.user_name = name.CString(kMaxUserName);
    if (!name.Done()) return false;
    r.Skip(name_length);
  }
  r.Skip(decoded.password_length);  // never kept
  if (!r.Done()) return false;
  *user = decoded;
  return true;
}

std::vector<uint8_t> CDlpFields::EncodeUserInfo(const DlpUserInfo& user) {
  std::vector<uint8_t> out;
  CDlpWriter w(&out);
  w.U32(user.user_id).U32(user.viewer_id).U32(user.last_sync_pc);
  w.DateTime(user.last_success).DateTime(user.last_sync);
  w.U8(user.user_name.empty() ? 0
                              : static_cast<uint8_t>(user.user_name.size() + 1));
  w.U8(0);  // no password travels from the simulator
  if (!user.user_name.empty()) w.CString(user.user_name);
  return out;
}

bool CDlpFields::DecodeWriteUser(const std::vector<uint8_t>& data,
                                 DlpUserInfo* user, uint8_t* flags) {
  DlpUserInfo decoded;
  CDlpReader r(data);
  decoded.user_id = r.U32();
  decoded.viewer_id = r.U32();
  decoded.last_sync_pc = r.U32();
  decoded.last_sync = r.DateTime();
  decoded.last_success = decoded.last_sync;
  const uint8_t modify = r.U8();
  const uint8_t name_length = r.U8();
  if (!r.ok() || name_length > kMaxUserName + 1) return false;
  if (name_length > 0) {
    decoded.user_name = r.CString(kMaxUserName);
    if (decoded.user_name.size() + 1 != name_length) return false;
  }
  if (!r.Done()) return false;
  *user = decoded;
  *flags = modify;
  return true;
}

std::vector<uint8_t> CDlpFields::EncodeWriteUser(const DlpUserInfo& user,
                                                 uint8_t flags) {
  std::vector<uint8_t> out;
  CDlpWriter w(&out);
  w.U32(user.user_id).U32(user.viewer_id).U32(user.last_sync_pc);
  w.DateTime(user.last_sync).U8(flags);
  const bool name = (flags & kUserModifyName) != 0 && !user.user_name.empty();
  w.U8(name ? static_cast<uint8_t>(user.user_name.size() + 1) : 0);
  if (name) w.CString(user.user_name);
  return out;
}

bool CDlpFields::DecodeDbInfo(CDlpReader* reader, DlpDbInfo* info) {
  const size_t left = reader->left();
  if (!reader->ok() || left < 1) return false;
  const uint8_t size = *reader->Here();
  if (size < kDbInfoFixed + 1 || size > left) return false;
  CDlpReader r(reader->Here(), size);
  DlpDbInfo decoded;
  r.Skip(1);
  decoded.misc_flags = r.U8();
  decoded.attributes = r.U16();
  decoded.type = r.U32();
  decoded.creator = r.U32();
  decoded.version = r.U16();
  decoded.modification_number = r.U32();
  decoded.created = r.DateTime();
  decoded.modified = r.DateTime();
  decoded.backed_up = r.DateTime();
  decoded.index = r.U16();
  decoded.name = r.CString(kMaxDbName);
  if (!r.ok() || decoded.name.empty() || r.left() > 1) return false;
  reader->Skip(size);
  *info = decoded;
  return true;
}

void CDlpFields::EncodeDbInfo(const DlpDbInfo& info,
                              std::vector<uint8_t>* out) {
  size_t size = kDbInfoFixed + info.name.size() + 1;
  size += size % 2;
  CDlpWriter w(out);
  w.U8(static_cast<uint8_t>(size)).U8(info.misc_flags).U16(info.attributes);
  w.U32(info.type).U32(info.creator).U16(info.version);
  w.U32(info.modification_number);
  w.DateTime(info.created).DateTime(info.modified).DateTime(info.backed_up);
  w.U16(info.index).CString(info.name);
  if ((kDbInfoFixed + info.name.size() + 1) % 2 != 0) w.U8(0);
}

bool CDlpFields::DecodeRecord(const std::vector<uint8_t>& data,
                              DlpRecord* record) {
  CDlpReader r(data);
  DlpRecord decoded;
  decoded.id = r.U32();
  decoded.index = r.U16();
  const uint16_t size = r.U16();
  decoded.attributes = r.U8();
  decoded.category = r.U8();
  if (!r.ok() || size != r.left() || decoded.category > 15) return false;
  decoded.data = r.Rest();
  *record = std::move(decoded);
  return true;
}

std::vector<uint8_t> CDlpFields::EncodeRecord(const DlpRecord& record) {
  std::vector<uint8_t> out;
  CDlpWriter w(&out);
  w.U32(record.id).U16(record.index);
  w.U16(static_cast<uint16_t>(record.data.size()));
  w.U8(record.attributes).U8(record.category).Bytes(record.data);
  return out;
}

bool CDlpFields::DecodeResource(const std::vector<uint8_t>& data,
                                DlpRecord* resource) {
  CDlpReader r(data);
  DlpRecord decoded;
  decoded.type = r.U32();
  decoded.resource_id = r.U16();
  decoded.index = r.U16();
  const uint16_t size = r.U16();
  if (!r.ok() || size != r.left()) return false;
  decoded.data = r.Rest();
  *resource = std::move(decoded);
  return true;
}

std::vector<uint8_t> CDlpFields::EncodeResource(const DlpRecord& resource) {
  std::vector<uint8_t> out;
  CDlpWriter w(&out);
  w.U32(resource.type).U16(resource.resource_id).U16(resource.index);
  w.U16(static_cast<uint16_t>(resource.data.size())).Bytes(resource.data);
  return out;
}

}  // namespace dlp
