// CDesktopDb: the record store bound to one desktop file. The whole file is
// read into memory once per HotSync operation and rewritten in one pass
// when the driver saves. The bytes are produced and consumed by StoreFile
// and RetrieveFile, so that subclasses can read and write another format
// without changing the open, load and save flow; this class itself reads
// and writes the generic record file (record_file_format.h).
//
// A save never destroys the previous file: the new contents go to a
// temporary file beside it, which replaces the file only once it is
// complete and flushed (BeginStore / FinishStore). The file stays open,
// exclusively, from Open until Save has replaced it, so that no other
// program can change it in between and have its change overwritten.
//
// No open creates the file. A file that is absent at Open stays absent
// until a save is complete; the save then puts it in place only while it
// is still absent, so that a file another program made meanwhile stays.
// An empty (0-byte) file holds no database: read for a load it counts as
// missing (4387).
#ifndef STORE_DESKTOP_DB_H_
#define STORE_DESKTOP_DB_H_

#include <cstdint>
#include <string>

#include "store/db_manager.h"

namespace platform {
class File;
}
class CSyncLog;
class CTextString;

// Size of the path field; a composed path must fit with its terminator.
constexpr uint32_t kDesktopPathSize = 256;
constexpr uint32_t kDesktopNameSize = 32;

class CDesktopDb : public CDbManager {
 public:
  CDesktopDb(CSyncLog* log, int32_t flags, const char* db_name,
             const char* file_name, const char* directory, int32_t sync_mode);
  ~CDesktopDb() override;

  // Replaced operations of CDbManager (slot order of the base).
  int32_t OpenWithMode(int32_t open_mode) override;
  int32_t Open() override;
  int32_t Close(int32_t flag) override;
  int32_t GetRecordCount(uint32_t* count) override;
  int32_t ReadById(uint32_t id, CSyncRecord* out, int32_t flag) override;
  int32_t DeleteCategory(int32_t category, int32_t move) override;
  int32_t MoveCategory(int32_t from, int32_t to) override;
  int32_t InsertRecord(CSyncRecord* record) override;
  int32_t ModifyRecord(CSyncRecord* record) override;
  int32_t RemoveRecord(CSyncRecord* record) override;
  int32_t ModifyRecordAt(int32_t index, CSyncRecord* record) override;
  int32_t FindPendingRecord(CSyncRecord* out) override;
  int32_t PurgeDeleted() override;
  int32_t Load() override;
  int32_t Save() override;
  int32_t LoadCategories() override;
  int32_t SaveCategories() override;
  int32_t RemapCategories(const int32_t* table) override;
  int32_t GetSortInfo(GeneralInfoRecord* info) override;
  int32_t SetSortInfo(const GeneralInfoRecord* info) override;
  int32_t GetAppInfo(GeneralInfoRecord* info) override;
  int32_t SetAppInfo(const GeneralInfoRecord* info) override;
  int32_t HasExtraAppInfo() override;
  int32_t SetExtraAppInfo(uint32_t size, const uint8_t* bytes) override;
  int32_t GetExtraAppInfo(uint8_t* buffer, uint32_t* size) override;
  uint8_t* GetExtraAppInfoData() override;
  int32_t GetExtraAppInfoSize() override;
  int32_t SetDbInfo(const char* name, uint16_t db_flags, uint32_t db_type,
                    uint32_t creator, uint16_t version, uint32_t mod_number,
                    uint32_t created, uint32_t modified,
                    uint32_t backed_up) override;
  int32_t CategoriesFromAppInfo() override;
  int32_t CategoriesToAppInfo() override;
  int32_t NextAny(CSyncRecord* out) override;
  int32_t NextModified(CSyncRecord* out) override;
  int32_t NextMarked(CSyncRecord* out) override;
  int32_t NextInCategory(CSyncRecord* out) override;
  int32_t NextModifiedInCategory(CSyncRecord* out) override;

  // New operations, continuing the slot order.
  /* 70 */ virtual int32_t AddRecordFromImage(const uint8_t* image);
  /* 71 */ virtual int32_t IsDirty();
  /* 72 */ virtual int32_t SetDirty(int32_t flag);
  /* 73 */ virtual int32_t ReserveAppInfo(uint32_t size, int32_t unused);
  /* 74 */ virtual int32_t CloseFile(int32_t unused);
  /* 75 */ virtual int32_t OpenForMode();
  /* 76 */ virtual int32_t StoreFile();
  /* 77 */ virtual int32_t RetrieveFile();
  /* 78 */ virtual int32_t ReadExactCounted(void* buffer, uint32_t* count);
  /* 79 */ virtual int32_t ReadExact(void* buffer, uint32_t count);
  /* 80 */ virtual int32_t CopyFileTo(const char* source, const char* target,
                                      int32_t fail_if_exists);
  /* 81 */ virtual int32_t CreateHeader();
  /* 82 */ virtual int32_t Reset();
  /* 83 */ virtual int32_t RecordFromImage(const uint8_t* image,
                                           CSyncRecord* record);
  /* 84 */ virtual int32_t RecordToImage(CSyncRecord* record, uint8_t* image,
                                         int32_t plain);
  /* 85 */ virtual int32_t WriteDWord(uint32_t value);
  /* 86 */ virtual int32_t WriteWord(uint32_t value);
  /* 87 */ virtual int32_t WriteByte(uint32_t value);
  /* 88 */ virtual int32_t WriteCountedString(const char* text);
  /* 89 */ virtual int32_t WriteTag5String(const char* text, uint32_t value);
  /* 90 */ virtual int32_t WriteTag6Value(uint32_t value);
  /* 91 */ virtual int32_t WriteTag1Value(uint32_t value);
  /* 92 */ virtual int32_t WriteTag3Value(uint32_t value);
  /* 93 */ virtual int32_t WriteDWordB(uint32_t value);
  /* 94 */ virtual int32_t WriteDWordC(uint32_t value);
  /* 95 */ virtual int32_t ExpandNewlinesBounded(const char* source,
                                                 char* target, uint32_t count,
                                                 uint32_t capacity);
  /* 96 */ virtual int32_t ExpandNewlines(const char* source, char* target,
                                          uint32_t count);
  /* 97 */ virtual int32_t StripCarriageReturns(char* target,
                                                const char* source,
                                                uint32_t count);
  /* 98 */ virtual int32_t ReadCountedText(CTextString* text);
  /* 99 */ virtual int32_t ReadCountedString(char* buffer, uint32_t* capacity);
  /* 100 */ virtual int32_t ReadByte(uint8_t* value);
  /* 101 */ virtual int32_t ReadWord(uint16_t* value);
  /* 102 */ virtual int32_t ReadDWord(uint32_t* value);
  /* 103 */ virtual int32_t ReadDWordB(uint32_t* value);
  /* 104 */ virtual int32_t ReadDWordC(uint32_t* value);
  /* 105 */ virtual int32_t SwapDWord(uint32_t* value);
  /* 106 */ virtual int32_t SwapWord(uint16_t* value);
  /* 107 */ virtual int32_t WriteExact(const void* buffer, uint32_t count);
  /* 108 */ virtual int32_t ClearRecordStatus();

  // Views for subclasses and tests.
  const char* path() const { return path_; }
  // The path as composed, also when it did not fit the path field.
  std::string full_path() const {
    return path_valid_ ? std::string(path_) : long_path_;
  }
  // False when the composed path did not fit its field; every open fails.
  bool path_valid() const { return path_valid_; }
  const char* db_name() const { return db_name_; }
  bool is_open() const { return file_ != nullptr; }
  int32_t first_open() const { return first_open_; }
  const uint8_t* header() const { return header_; }
  const uint8_t* app_info() const { return app_info_; }
  const uint8_t* sort_info() const { return sort_info_; }
  // The system error of the last failed open (0 after a successful one).
  int32_t last_open_error() const { return last_open_error_; }

 protected:
  // Writing a whole file, for StoreFile of this class and of subclasses:
  // BeginStore opens through OpenForMode (4384 when that fails) and creates
  // the temporary file that WriteExact then writes to (a stale one left by
  // an interrupted save is overwritten). FinishStore with the writer's
  // result: on 0 flushes the temporary file, closes the desktop file and
  // puts the temporary file in its place (without replacing anything when
  // the file was absent at the open); otherwise (or when any of that
  // fails) removes the temporary file and leaves the desktop file as it
  // was. Returns 0 or the first error (4384 for I/O).
  int32_t BeginStore();
  int32_t FinishStore(int32_t result);
  // Gives the path an extension (".BAK", ".ARC") by the extension rule:
  // the part after the last dot is replaced, unless that dot belongs to a
  // directory name or there is none, in which case it is appended. A
  // result that does not fit the path field invalidates the path.
  void SetExtension(const char* extension);
  // Replaces the path; an over-long one invalidates it (never cut).
  void SetPath(const std::string& path);
  // The open table of OpenWithMode. A failed open is logged as
  // "(%s) %s" with the given activity and switch, which also serve the
  // save's temporary file.
  int32_t OpenFileForMode(int32_t open_mode, int32_t log_activity,
                          int32_t log_switch);
  // Logs a failed open of path with the activity and switch of the last
  // OpenFileForMode.
  void LogOpenFailure(const std::string& path, int32_t error);
  // Logs a failed replace of a companion file (the backup) as a failed
  // open, with this class's activity and switch.
  void LogFailedReplace(const std::string& path, int32_t error);
  // The pseudo system error of a path that does not fit its field.
  static constexpr int32_t kPathTooLong = -1;
  // The pseudo system error of an empty file read for a load.
  static constexpr int32_t kFileEmpty = -2;
  // Open mode 0 for a load: an empty file counts as missing (logged as a
  // failed open, closed again, 4387).
  int32_t OpenToLoad();
  // The size of the open file, for the empty-file rule. A failure to read
  // it is a failed open: logged, the file closed, 4373.
  int32_t OpenFileSize(uint64_t* size);
  // Frees header and blocks.
  void FreeBlocks();
  // The length prefix of a counted string.
  int32_t ReadCountedLength(uint32_t* length);
  // One iteration step: the next record from the position that qualifies.
  int32_t NextWhere(CSyncRecord* out, int32_t pick);

  CSyncLog* log_ = nullptr;
  platform::File* file_ = nullptr;
  char path_[kDesktopPathSize] = {};
  uint8_t* sort_info_ = nullptr;
  uint8_t* app_info_ = nullptr;
  uint8_t* header_ = nullptr;
  char db_name_[kDesktopNameSize] = {};
  int32_t loaded_ = 0;
  int32_t dirty_ = 0;
  int32_t first_open_ = 1;

  bool path_valid_ = true;
  // The composed path when it did not fit the path field, for the log.
  std::string long_path_;
  int32_t last_open_error_ = 0;
  int32_t open_log_activity_ = 22;  // a warning in the HotSync log
  int32_t open_log_switch_ = 1;
  // The file was absent at the open: the creating opens leave it absent
  // and the save puts it in place only if it still is.
  bool absent_ = false;
  // The temporary file of a save in progress, and its path.
  platform::File* out_ = nullptr;
  std::string out_path_;
};

#endif  // STORE_DESKTOP_DB_H_
