// A scratch HotSync world for engine scenarios: a user directory with
// generic desktop files, a virtual handheld attached to the sync library
// stand-in, and the HotSync log stand-in cleared. Records are described as
// data (status flags as the engine names them: 1 deleted, 2 archived,
// 4 modified, 8 pending) so that a scenario reads as before/after tables.
#ifndef TESTS_ENGINE_ENGINE_FIXTURE_H_
#define TESTS_ENGINE_ENGINE_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "conduit/host_records.h"
#include "tests/engine/generic_file.h"

namespace engine_test {

constexpr uint32_t kCreator = 0x4D454D4F;  // 'MEMO'
constexpr uint32_t kDbType = 0x44415441;   // 'DATA'
constexpr const char* kDbName = "MemoDB";
constexpr const char* kLocalName = "Memo.dat";

struct Rec {
  uint32_t id;
  int flags;  // 1 deleted, 2 archived, 4 modified, 8 pending (desktop only)
  std::string data;
  int category = 0;
};

// One log entry the conduit wrote.
struct LogLine {
  int32_t activity;
  int32_t switch_value;
  std::string text;
};

class World {
 public:
  explicit World(const std::string& name);
  ~World();

  const std::string& user_dir() const { return user_dir_; }
  const std::string& handheld_dir() const { return handheld_dir_; }
  std::string UserFile(const std::string& name) const;

  // The category area both sides start with: Unfiled, Work, Home at 0-2
  // with unique IDs 0-2.
  static std::vector<uint8_t> StandardCategories();

  // Desktop file in the user directory (generic format, attribute bits as
  // the flags say).
  void WriteDesktop(const std::string& file_name, const std::vector<Rec>& records,
                    const std::vector<uint8_t>& app_info = StandardCategories());
  // Records of a desktop-format file (desktop, backup or archive); false when
  // it does not exist or is not a complete file.
  bool ReadDesktop(const std::string& file_name, std::vector<Rec>* records,
                   std::vector<uint8_t>* app_info = nullptr) const;

  // A record database on the virtual handheld. Flags the file format cannot
  // hold (archived without deleted) are set in the stand-in's memory.
  void WriteHandheld(const std::string& db_name, const std::vector<Rec>& records,
                     const std::vector<uint8_t>& app_info = StandardCategories());
  // The database as the handheld holds it after the HotSync; false when it
  // does not exist.
  bool ReadHandheld(const std::string& db_name, std::vector<Rec>* records,
                    std::vector<uint8_t>* app_info = nullptr);

  // Puts a database file as it is into the handheld's folder.
  void InstallHandheldFile(const std::string& file_name,
                           const std::vector<uint8_t>& bytes);

  // Detaches the handheld as the host would after a lost connection
  // (nothing of a lost HotSync is written back) and attaches again, so the
  // handheld's files can be read.
  void Reattach();

  // A session record for the databases (remote list), mode and local file
  // name.
  SyncSession Session(int32_t mode, const std::vector<std::string>& db_names =
                                        {kDbName},
                      const char* local_name = kLocalName);

  // What the conduit wrote to the log, without the start and end marks.
  std::vector<LogLine> Log() const;
  std::vector<int32_t> LogActivities() const;
  std::vector<LogLine> AllLog() const;

  // Every file of the user directory, sorted.
  std::vector<std::string> UserFiles() const;

 private:
  std::string root_;
  std::string user_dir_;
  std::string handheld_dir_;
  std::vector<RemoteDbInfo> infos_;
  std::vector<RemoteDbInfo*> info_list_;
};

// "H", "H(d)", "H(a)", "H(da)" for each record, sorted: the form in which
// scenarios state what a side holds.
std::vector<std::string> Describe(const std::vector<Rec>& records,
                                  bool with_flags);
std::vector<std::string> Split(const std::string& list);

// A file of the source tree (VV_SOURCE_DIR is set by CTest).
std::string SourcePath(const std::string& relative);

}  // namespace engine_test

#endif  // TESTS_ENGINE_ENGINE_FIXTURE_H_
