/*
 * Builds a throwaway HotSync world on disk, a user directory and a handheld folder, and translates
 * records between the scenarios' flag numbers and what each side stores. Desktop files pass
 * through the generic encoder and decoder; the handheld is written as database files in its folder
 * but read back through the sync library. Steps that change the handheld's folder detach the
 * library first and attach it again afterwards. A scenario sets up both sides, gives the conduit a
 * Session, then compares both sides and the log with what it expects.
 */
#include "tests/engine/engine_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/handheld/handheld_folder.h"
#include "host/handheld/palm_database.h"
#include "host/hslog/hslog_host.h"
#include "handheld/sync_library.h"
#include "host/sync/sync_host.h"
#include "platform/env.h"

namespace engine_test {
namespace {

// Handheld attribute bits for the engine's status flags.
uint8_t HandheldAttributes(int flags) {
  // Pending (8) has no handheld bit and is dropped: flags 9 give the deleted attribute alone.
  uint8_t a = 0;
  if (flags & 1) a |= hh::kAttrDeleted;
  if (flags & 2) a |= hh::kAttrArchived;
  if (flags & 4) a |= hh::kAttrModified;
  return a;
}

int FlagsFromFile(uint16_t a) {
  int flags = 0;
  if (a & kFileDeleted) flags |= 1;
  if (a & kFileArchived) flags |= 2;
  if (a & kFileModified) flags |= 4;
  if (a & kFilePending) flags |= 8;
  return flags;
}

std::string Join(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (!path.empty() && path.back() != platform::PathSeparator()) {
    path += platform::PathSeparator();
  }
  return path + name;
}

}  // namespace

// Worlds with the same name share one folder, so a later one wipes what an earlier one left. The
// log and an armed failure live outside the object and would carry over from the previous scenario
// without the resets.
World::World(const std::string& name) {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vv_sync_" + name);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::filesystem::create_directories(root / "user");
  std::filesystem::create_directories(root / "handheld");
  root_ = root.string();
  user_dir_ = (root / "user").string();
  handheld_dir_ = (root / "handheld").string();
  hslog_host::Clear();
  SyncHostFailFrom(0, 0);
  SyncHostAttach(handheld_dir_.c_str());
}

// Detaching comes first, so that the library has let go of the folder when it is deleted. The
// error code keeps a failed removal from throwing out of the destructor.
World::~World() {
  SyncHostDetach();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string World::UserFile(const std::string& name) const {
  return Join(user_dir_, name);
}

std::vector<uint8_t> World::StandardCategories() {
  return CategoryArea({"Unfiled", "Work", "Home"}, {0, 1, 2});
}

void World::WriteDesktop(const std::string& file_name, const std::vector<Rec>& records,
                         const std::vector<uint8_t>& app_info) {
  GenericFile file;
  file.db_name = kDbName;
  file.creator = kCreator;
  file.db_type = kDbType;
  file.has_app_info = !app_info.empty();
  file.app_info = app_info;
  for (const Rec& r : records) {
    FileRecord f;
    f.id = r.id;
    f.category = static_cast<uint32_t>(r.category);
    f.attributes = AttributesFromFlags(r.flags);
    f.data = r.data;
    file.records.push_back(f);
  }
  WriteBytes(UserFile(file_name), Encode(file));
}

// When this returns false, records is empty and app_info is as the caller left it. A file of zero
// bytes is not a failure: Decode takes it as a database without records, so the result is true.
bool World::ReadDesktop(const std::string& file_name, std::vector<Rec>* records,
                        std::vector<uint8_t>* app_info) const {
  records->clear();
  std::vector<uint8_t> bytes;
  if (!ReadBytes(UserFile(file_name), &bytes)) return false;
  GenericFile file;
  if (!Decode(bytes, &file)) return false;
  for (const FileRecord& f : file.records) {
    records->push_back({f.id, FlagsFromFile(f.attributes), f.data,
                        static_cast<int>(f.category)});
  }
  if (app_info != nullptr) *app_info = file.app_info;
  return true;
}

// The file is replaced while the handheld is detached, and the marks a file cannot hold come last
// because they are set on the attached database.
void World::WriteHandheld(const std::string& db_name, const std::vector<Rec>& records,
                          const std::vector<uint8_t>& app_info) {
  SyncHostDetach();
  hh::CHandheldFolder folder(platform::Env::Current(), handheld_dir_);
  hh::CPalmDatabase db;
  db.name = db_name;
  db.type = kDbType;
  db.creator = kCreator;
  db.has_app_info = !app_info.empty();
  db.app_info = app_info;
  uint32_t highest = 0;
  std::vector<Rec> archived_only;
  for (const Rec& r : records) {
    hh::PalmRecord p;
    p.id = r.id;
    p.category = static_cast<uint8_t>(r.category);
    // A file keeps "archived" only on a deleted record; the others are
    // marked in the stand-in's memory below.
    p.attributes = HandheldAttributes(r.flags & ~2);
    // Flags 3 reach the file as deleted and archived. Flags 6 reach it as modified only, and the
    // record is kept aside to get archived and modified together after the attach.
    if ((r.flags & 2) && (r.flags & 1)) p.attributes |= hh::kAttrArchived;
    if ((r.flags & 2) && !(r.flags & 1)) archived_only.push_back(r);
    p.data.assign(r.data.begin(), r.data.end());
    db.records.push_back(p);
    highest = std::max(highest, r.id);
  }
  // Puts the seed above every id used here: records with ids 1 to 3 give 103.
  db.unique_id_seed = highest + 100;
  std::string file_name;
  std::string error;
  hh::FolderEntry existing;
  // A database already in the folder keeps its file name, so writing it again replaces it and does
  // not add a second file for the same name.
  if (folder.Find(db_name, &existing, &error) == 0) {
    file_name = existing.file_name;
  } else {
    folder.NewFileName(db_name, false, &file_name, &error);
  }
  folder.Store(db, file_name, &error);
  SyncHostAttach(handheld_dir_.c_str());
  for (const Rec& r : archived_only) {
    SyncHostSetRecordAttributes(db_name.c_str(), r.id, HandheldAttributes(r.flags),
                                -1);
  }
}

void World::InstallHandheldFile(const std::string& file_name,
                                const std::vector<uint8_t>& bytes) {
  SyncHostDetach();
  WriteBytes(Join(handheld_dir_, file_name), bytes);
  SyncHostAttach(handheld_dir_.c_str());
}

void World::Reattach() {
  SyncHostFailFrom(0, 0);
  SyncHostDetach();
  SyncHostAttach(handheld_dir_.c_str());
}

// Returns false when the open, the count or a record read fails; records then holds what was read
// before the failure and app_info is not touched. A failed read of the application block is no
// error: app_info comes back empty and the result stays true.
bool World::ReadHandheld(const std::string& db_name, std::vector<Rec>* records,
                         std::vector<uint8_t>* app_info) {
  // Through the library, so that states only the stand-in's memory holds
  // are seen as well.
  records->clear();
  uint8_t handle = 0;
  if (SyncOpenDatabase(db_name.c_str(), 0, &handle, kOpenRead) != 0) return false;
  uint16_t count = 0;
  bool ok = SyncGetDBRecordCount(handle, &count) == 0;
  // Shared by the records and the application block. The size must fit the 16-bit capacity fields:
  // 65520 does, 65536 would become 0.
  std::vector<uint8_t> buffer(65520);
  for (uint16_t i = 0; ok && i < count; ++i) {
    RawRecord raw;
    std::memset(&raw, 0, sizeof(raw));
    raw.db_handle = handle;
    raw.index = i;
    raw.capacity = static_cast<uint16_t>(buffer.size());
    raw.data = buffer.data();
    if (SyncReadByIndex(&raw) != 0) {
      ok = false;
      break;
    }
    int flags = 0;
    if (raw.attributes & kRawDeleted) flags |= 1;
    if (raw.attributes & kRawArchived) flags |= 2;
    if (raw.attributes & kRawModified) flags |= 4;
    // The length is needed because the buffer is not cleared between records and may still hold
    // the tail of a longer one.
    records->push_back({raw.record_id, flags,
                        std::string(reinterpret_cast<const char*>(raw.data),
                                    raw.data_size),
                        raw.category});
  }
  if (ok && app_info != nullptr) {
    app_info->clear();
    GeneralInfoRecord info;
    std::memset(&info, 0, sizeof(info));
    info.capacity = static_cast<uint16_t>(buffer.size());
    info.data = buffer.data();
    if (SyncReadAppBlock(handle, &info) == 0) {
      app_info->assign(buffer.begin(), buffer.begin() + info.data_length);
    }
  }
  SyncCloseDatabase(handle);
  return ok;
}

// The session points into infos_ and info_list_, so it is valid only while this World lives and
// until the next call of Session, which refills both.
SyncSession World::Session(int32_t mode, const std::vector<std::string>& db_names,
                           const char* local_name) {
  SyncSession s;
  std::memset(&s, 0, sizeof(s));
  s.sync_mode = mode;
  // Copying one byte less than the array holds leaves the zero from the memset as terminator, so a
  // longer path is cut.
  std::strncpy(s.user_directory, user_dir_.c_str(), sizeof(s.user_directory) - 1);
  std::strncpy(s.local_file_name, local_name, sizeof(s.local_file_name) - 1);
  s.creator_id = kCreator;
  s.database_type = kDbType;
  infos_.assign(db_names.size(), RemoteDbInfo());
  info_list_.clear();
  for (size_t i = 0; i < db_names.size(); ++i) {
    RemoteDbInfo& info = infos_[i];
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.name, db_names[i].c_str(), sizeof(info.name) - 1);
    info.creator_id = kCreator;
    info.db_type = kDbType;
  }
  for (RemoteDbInfo& info : infos_) info_list_.push_back(&info);
  s.remote_list = info_list_.data();
  s.remote_count = static_cast<int16_t>(db_names.size());
  return s;
}

std::vector<LogLine> World::AllLog() const {
  std::vector<LogLine> lines;
  for (const hslog_host::Entry& e : hslog_host::Entries()) {
    lines.push_back({e.activity, e.switch_value, e.text});
  }
  return lines;
}

std::vector<LogLine> World::Log() const {
  std::vector<LogLine> lines;
  for (const LogLine& l : AllLog()) {
    if (l.activity == 19 || l.activity == 20 || l.activity == 21) continue;
    lines.push_back(l);
  }
  return lines;
}

std::vector<int32_t> World::LogActivities() const {
  std::vector<int32_t> out;
  for (const LogLine& l : Log()) {
    if (l.activity != -1) out.push_back(l.activity);
  }
  return out;
}

std::vector<std::string> World::UserFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(user_dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Shows only deleted and archived: "H" with flags 7 gives "H(da)", with flags 4 plain "H". Split
// sorts its items the same way, so the two can be compared whatever the record order.
std::vector<std::string> Describe(const std::vector<Rec>& records, bool with_flags) {
  std::vector<std::string> out;
  for (const Rec& r : records) {
    std::string text = r.data;
    if (with_flags && (r.flags & 3) != 0) {
      text += "(";
      if (r.flags & 1) text += "d";
      if (r.flags & 2) text += "a";
      text += ")";
    }
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "b,a(d)" gives "a(d)" and "b". An empty list gives no items and a trailing comma adds none, but
// two commas in a row give an empty item.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string SourcePath(const std::string& relative) {
  std::string root;
  if (!platform::Env::Current()->GetVariable("VV_SOURCE_DIR", &root)) root = ".";
  return (std::filesystem::path(root) / relative).string();
}

}  // namespace engine_test
