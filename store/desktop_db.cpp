/*
 * Keeps one database's records, header and information blocks in memory and moves them between
 * that form and a record file on disk. Open leaves a file in file_, Load parses it into header_,
 * the blocks and the record slots, and the editing methods then change memory and use dirty_ to
 * note that there is something to write. Save builds a complete ".new" file beside the old one and
 * swaps it in only when each step has worked. sync_mode_ decides what Open, Load and Save do, and
 * first_open_ separates the loading open from the storing one. Open must come before Load, which
 * opens nothing itself.
 */
#include "store/desktop_db.h"

#include <cstring>
#include <new>

#include "handheld/sync_library.h"
#include "platform/env.h"
#include "platform/text.h"
#include "records/category_table.h"
#include "records/sync_record.h"
#include "store/record_file_format.h"
#include "support/hotsync_log.h"
#include "support/result_codes.h"
#include "support/sync_log.h"
#include "support/text_string.h"

using platform::Env;
using platform::File;
using platform::FileAccess;
using platform::FileDisposition;

namespace {

// Copies text into a fixed field of size bytes, NUL-terminated, never
// splitting a double-byte character.
void CopyName(char* field, uint32_t size, const char* text) {
  // Clearing the whole field first supplies the terminator and leaves no stray bytes in what later
  // goes to disk. A null text gives an empty field; size must be at least 1, since one byte is
  // held back for the terminator.
  std::memset(field, 0, size);
  if (text == nullptr) return;
  const size_t n = platform::FitBytes(text, size - 1);
  std::memcpy(field, text, n);
}

// The folder part of a path (without its last separator); empty when the
// path names no folder.
std::string FolderOf(const char* path) {
  const long separator = platform::FindLastChar(
      path, static_cast<uint8_t>(platform::PathSeparator()));
  // A separator at position 0, as in "/a.dat", also gives an empty folder, so OpenFileForMode then
  // has no folder to check.
  if (separator <= 0) return std::string();
  return std::string(path, static_cast<size_t>(separator));
}

// The cast turns a negative number into a very large one, so a single comparison rejects both
// ends: -1 becomes 4294967295 and fails just as 16 does.
bool ValidCategory(int32_t category) {
  return static_cast<uint32_t>(category) < 16;
}

// The used length of a block, never more than its data area holds.
uint32_t BlockUsed(const uint8_t* block) {
  const uint32_t size = recfile::Get32(block + recfile::kBlkSize);
  const uint32_t used = recfile::Get32(block + recfile::kBlkUsed);
  // A size field no larger than the block header gives room 0 instead of a wrapped subtraction.
  // With the 56-byte header, a size of 100 and a used length of 60 give room 44, and 44 is
  // returned.
  const uint32_t room =
      size > recfile::kBlockDataOffset ? size - recfile::kBlockDataOffset : 0;
  return used < room ? used : room;
}

// A fresh zeroed information block of 56 + capacity bytes; null when memory
// runs out.
uint8_t* NewBlock(uint32_t capacity) {
  // Keeps the sum below from wrapping to a small allocation. The caller owns the returned array
  // and must free it with delete[].
  if (capacity > 0xFFFFFFFFu - recfile::kBlockDataOffset) return nullptr;
  const uint32_t size = recfile::kBlockDataOffset + capacity;
  // The trailing parentheses zero the array, so the name, the used length and the extra value
  // start out empty.
  uint8_t* block = new (std::nothrow) uint8_t[size]();
  if (block == nullptr) return nullptr;
  // The size field counts the block header as well as the data area; the capacity field counts the
  // data area alone.
  recfile::Put32(block + recfile::kBlkSize, size);
  recfile::Put16(block + recfile::kBlkTag, recfile::kTag);
  recfile::Put32(block + recfile::kBlkDataOffset, recfile::kBlockDataOffset);
  recfile::Put32(block + recfile::kBlkCapacity, capacity);
  return block;
}

// Copies a block into the caller's record and returns missing when there is no block, which lets
// the two public getters report different codes. info->capacity must hold the size of info->data
// on entry.
int32_t GetBlock(const uint8_t* block, GeneralInfoRecord* info,
                 int32_t missing) {
  if (block == nullptr) return missing;
  if (info == nullptr) return rc::kNullArgument;
  std::memcpy(info->name, block + recfile::kBlkName, recfile::kNameSize);
  info->name[recfile::kNameSize - 1] = '\0';
  const uint32_t used = BlockUsed(block);
  if (used > 0xFFFF) return rc::kTooLong;  // the record's length is 16-bit
  // Set before the capacity test so that a caller who gets kBufferTooSmall learns how much room is
  // needed. With 300 bytes used and a capacity of 100, data_length becomes 300 and no data is
  // copied.
  info->data_length = static_cast<uint16_t>(used);
  if (info->capacity < used) return rc::kBufferTooSmall;
  if (info->data == nullptr) return rc::kNullArgument;
  info->extra = recfile::Get32(block + recfile::kBlkExtra);
  if (used > 0) {
    std::memcpy(info->data, block + recfile::kBlockDataOffset, used);
  }
  return rc::kOk;
}

// A block built from a general-information record; null when memory runs
// out.
uint8_t* BlockFromInfo(const GeneralInfoRecord* info) {
  // The capacity equals the data length, so a block built here has no spare room; ReserveAppInfo
  // has to replace it before it can take more.
  uint8_t* block = NewBlock(info->data_length);
  if (block == nullptr) return nullptr;
  // One byte longer than the field and zeroed, so a name that fills info->name without a
  // terminator still ends properly when CopyName measures it.
  char name[recfile::kNameSize + 1] = {};
  std::memcpy(name, info->name, recfile::kNameSize);
  CopyName(reinterpret_cast<char*>(block + recfile::kBlkName),
           recfile::kNameSize, name);
  recfile::Put32(block + recfile::kBlkUsed, info->data_length);
  recfile::Put32(block + recfile::kBlkExtra, info->extra);
  if (info->data_length > 0) {
    std::memcpy(block + recfile::kBlockDataOffset, info->data,
                info->data_length);
  }
  return block;
}

}  // namespace

// Builds the path from a directory plus a file name (or the default name), or from the file name
// alone. With neither, the path stays empty and RetrieveFile answers kEmptyPath once Load reaches
// it. Nothing is opened here.
CDesktopDb::CDesktopDb(CSyncLog* log, int32_t flags, const char* db_name,
                       const char* file_name, const char* directory,
                       int32_t sync_mode)
    : CDbManager(flags, sync_mode), log_(log) {
  const char separator = platform::PathSeparator();
  std::string composed;
  if (directory != nullptr && directory[0] != '\0') {
    composed = directory;
    const long last = platform::FindLastChar(directory,
                                             static_cast<uint8_t>(separator));
    // Adds a separator only when the directory does not already end in one. A five-character
    // directory whose last character is the separator has last = 4, and 4 + 1 equals the size, so
    // nothing is added.
    if (last < 0 || static_cast<size_t>(last) + 1 != composed.size()) {
      composed += separator;
    }
    composed += (file_name != nullptr && file_name[0] != '\0')
                    ? file_name
                    : recfile::kDefaultFileName;
  } else if (file_name != nullptr && file_name[0] != '\0') {
    composed = file_name;
  }
  SetPath(composed);
  if (db_name != nullptr && db_name[0] != '\0') {
    CopyName(db_name_, kDesktopNameSize, db_name);
  }
}

// An out_ that is still set means a store was begun and never finished, so its ".new" file is
// incomplete and is removed. The stream is deleted first because Windows does not normally remove
// a file that is open.
CDesktopDb::~CDesktopDb() {
  if (out_ != nullptr) {
    delete out_;
    out_ = nullptr;
    Env::Current()->RemoveFile(out_path_);
  }
  delete file_;
  file_ = nullptr;
  FreeBlocks();
}

// The pointers are cleared so that this can run more than once, as it does when Reset is followed
// by the destructor.
void CDesktopDb::FreeBlocks() {
  delete[] header_;
  delete[] app_info_;
  delete[] sort_info_;
  header_ = nullptr;
  app_info_ = nullptr;
  sort_info_ = nullptr;
}

// Accepts a path only if it fits path_ together with its terminator, so the longest one has
// kDesktopPathSize - 1 bytes. A longer path is kept whole in long_path_ and never cut, because a
// shortened name could open a different file; OpenFileForMode then fails with kPathTooLong.
void CDesktopDb::SetPath(const std::string& path) {
  if (path.size() >= kDesktopPathSize) {
    path_valid_ = false;
    path_[0] = '\0';
    long_path_ = path;
    return;
  }
  path_valid_ = true;
  long_path_.clear();
  std::memcpy(path_, path.c_str(), path.size() + 1);
}

// Replaces the extension, or appends one if there is none. The argument brings its own dot and
// must not be null. The result goes through SetPath, so a longer extension can make the path
// invalid.
void CDesktopDb::SetExtension(const char* extension) {
  std::string path = full_path();
  const long dot = platform::FindLastChar(path.c_str(), '.');
  const long separator = platform::FindLastChar(
      path.c_str(), static_cast<uint8_t>(platform::PathSeparator()));
  // Only a dot after the last separator starts an extension. In "data.v1/users" the dot is at 4
  // and the separator at 7, so nothing is cut and ".bak" gives "data.v1/users.bak".
  if (dot >= 0 && separator < dot) path.resize(static_cast<size_t>(dot));
  path += extension;
  SetPath(path);
}

// kPathTooLong and kFileEmpty are the store's own codes and are handled before the platform is
// asked for a text. The activity and switch are those left by the latest OpenFileForMode or
// LogFailedReplace call.
void CDesktopDb::LogOpenFailure(const std::string& path, int32_t error) {
  const std::string text =
      error == kPathTooLong ? std::string("File name too long")
      : error == kFileEmpty ? std::string("The file is empty")
                            : Env::Current()->ErrorText(error);
  LogAddFormattedEntry(open_log_activity_, open_log_switch_, "(%s) %s",
                       path.c_str(), text.c_str());
}

// ---- opening ---------------------------------------------------------

int32_t CDesktopDb::OpenWithMode(int32_t open_mode) {
  return OpenFileForMode(open_mode, activity::kWarning, 1);
}

// Opens the file for reading (0), writing (1) or storing (2 and 3). For 2 and 3, kOk does not
// promise an open file: when the file is absent, file_ stays null and absent_ tells FinishStore
// how to put the new file in place.
int32_t CDesktopDb::OpenFileForMode(int32_t open_mode, int32_t log_activity,
                                    int32_t log_switch) {
  open_log_activity_ = log_activity;
  open_log_switch_ = log_switch;
  // Whatever was open is released first, so file_ never has to be freed when it is assigned at the
  // end.
  Close(0);
  Env* env = Env::Current();
  File* file = nullptr;
  int32_t error = 0;
  if (!path_valid_) {
    error = kPathTooLong;
  } else {
    switch (open_mode) {
      case 0:
        error = env->OpenFile(path_, FileAccess::kRead,
                              FileDisposition::kOpenExisting, &file);
        break;
      case 1:
        error = env->OpenFile(path_, FileAccess::kWrite,
                              FileDisposition::kOpenExisting, &file);
        break;
      case 2:
      case 3:
        // The creating open never truncates and never creates: an existing
        // file is held as it is, an absent one stays absent (also when
        // someone made it since an earlier open found it absent), and
        // FinishStore puts the new contents in place once they are
        // complete.
        if (absent_) break;
        error = env->OpenFile(path_, FileAccess::kReadWrite,
                              FileDisposition::kOpenExisting, &file);
        if (file == nullptr && env->IsNotFound(error)) {
          // Absent is fine; a folder that is not there fails now, as the
          // creating open always did, not only once the copy is done.
          const std::string folder = FolderOf(path_);
          platform::FileInfo info;
          // An empty folder means the path names none to check, so the file counts as absent
          // straight away. Otherwise the folder must exist and really be a directory, or the
          // not-found error stands.
          if (folder.empty() || (env->GetFileInfo(folder, &info) == 0 &&
                                 info.is_directory)) {
            absent_ = true;
            error = 0;
          }
        }
        break;
      default:
        break;
    }
    // Only the plain read and write opens refresh absent_ in both directions. Any other error,
    // such as a file held elsewhere, proves nothing about absence and leaves the flag as it was.
    if (open_mode == 0 || open_mode == 1) {
      if (file != nullptr) absent_ = false;
      else if (env->IsNotFound(error)) absent_ = true;
    }
  }
  // Kept for OpenForMode, which needs the platform's error to tell a missing file from one that
  // could not be opened.
  last_open_error_ = file != nullptr ? 0 : error;
  if (file == nullptr && error == 0 && (open_mode == 2 || open_mode == 3)) {
    return rc::kOk;  // absent, as the save will find it
  }
  // An unknown open_mode ends here too, with no file and error still 0.
  if (file == nullptr) {
    LogOpenFailure(full_path(), error);
    return rc::kOpenFailed;
  }
  file_ = file;
  return rc::kOk;
}

// Sets the log activity and switch itself, so the entry does not depend on what the last open
// asked for.
void CDesktopDb::LogFailedReplace(const std::string& path, int32_t error) {
  open_log_activity_ = activity::kWarning;
  open_log_switch_ = 1;
  LogOpenFailure(path, error);
}

// Treats a failed size query like a failed open: the file is closed and the error logged here, so
// the caller only passes the code on.
int32_t CDesktopDb::OpenFileSize(uint64_t* size) {
  *size = 0;
  if (file_ == nullptr) return rc::kOpenFailed;
  const int32_t error = file_->Size(size);
  if (error == 0) return rc::kOk;
  CloseFile(0);
  LogOpenFailure(full_path(), error);
  return rc::kOpenFailed;
}

int32_t CDesktopDb::OpenToLoad() {
  int32_t result = OpenWithMode(0);
  uint64_t size = 0;
  if (result == rc::kOk) result = OpenFileSize(&size);
  // size can be above zero only after a successful open, and in that case the file stays open in
  // file_ for RetrieveFile. What goes on below is a file that opened but holds no bytes.
  if (result != rc::kOk || size > 0) return result;
  // What an interrupted first save of an older version (or another
  // program) left behind holds no database: it is rebuilt like a missing
  // file, never read as an empty database that would empty the other side.
  CloseFile(0);
  LogOpenFailure(full_path(), kFileEmpty);
  return rc::kDesktopMissing;
}

int32_t CDesktopDb::Open() { return OpenForMode(); }

int32_t CDesktopDb::Close(int32_t) { return CloseFile(0); }

// Deleting the File object closes it. The argument is unused, and calling this with nothing open
// does no harm and returns kOk.
int32_t CDesktopDb::CloseFile(int32_t) {
  delete file_;
  file_ = nullptr;
  return rc::kOk;
}

// Modes 0, 1 and 3 open for loading until Save clears first_open_, and for storing from then on.
// Modes 2 and 5 open for storing each time, 4 and 7 for loading each time, and 6 opens nothing.
int32_t CDesktopDb::OpenForMode() {
  switch (sync_mode_) {
    case 0:
    case 1:
      if (first_open_ != 0) {
        const int32_t result = OpenToLoad();
        // Only a missing file is absence; a file held elsewhere or denied
        // is a failure that ends the turn.
        if (result == rc::kOpenFailed &&
            Env::Current()->IsNotFound(last_open_error_)) {
          return rc::kDesktopMissing;
        }
        return result;
      }
      // Set before the open, so that the flag survives a failed open and the next StoreFile still
      // sees work to do.
      dirty_ = 1;
      return OpenWithMode(3);
    case 2:
    case 5:
      dirty_ = 1;
      return OpenWithMode(3);
    case 3:
      // Unlike modes 0 and 1, a missing file stays kOpenFailed here; only an empty one comes back
      // as kDesktopMissing, through OpenToLoad.
      if (first_open_ != 0) return OpenToLoad();
      dirty_ = 1;
      return OpenWithMode(3);
    case 4:
    case 7:
      return OpenToLoad();
    case 6:
      return rc::kOk;
    default:
      return rc::kBadModeAtOpen;
  }
}

// ---- loading and saving ------------------------------------------------

int32_t CDesktopDb::Load() {
  // The file is read at most once. loaded_ is set before the attempt, so later calls, such as the
  // one in LoadCategories, return kOk whatever the first gave; the result of the first call is the
  // one to act on.
  if (loaded_ != 0) return rc::kOk;
  loaded_ = 1;
  switch (sync_mode_) {
    case 0:
    case 1: {
      // 4378 from a reader that found a file open means "unreadable", not
      // "absent".
      const bool was_open = file_ != nullptr;
      const int32_t result = RetrieveFile();
      if (result == rc::kNoFileOrUnreadable && !was_open) {
        return rc::kDesktopMissing;
      }
      return result;
    }
    case 3:
    case 4:
    case 7:
      return RetrieveFile();
    // The remaining modes read nothing, so Load reports success and leaves the store as it is.
    default:
      return rc::kOk;
  }
}

// Clearing first_open_ makes OpenForMode take its storing branch for modes 0, 1 and 3.
// ClearRecordStatus must run before StoreFile because it sets dirty_ when a record carried a
// status, which is enough to cause a write.
int32_t CDesktopDb::Save() {
  first_open_ = 0;
  ClearRecordStatus();
  int32_t result = rc::kOk;
  switch (sync_mode_) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
      result = StoreFile();
      break;
    default:
      break;
  }
  // Released in every mode, so that the backup can copy the file.
  CloseFile(0);
  if (result != rc::kOk && log_ != nullptr) log_->ReportSaveFailure(result);
  return result;
}

// Opens the present file through OpenForMode and holds it while the new contents go to a second
// file in the same folder. After kOk the caller must end with FinishStore on each path; a failure
// here has already released what it opened.
int32_t CDesktopDb::BeginStore() {
  if (OpenForMode() != rc::kOk) {
    CloseFile(0);
    return rc::kWriteFailed;
  }
  out_path_ = full_path() + ".new";
  File* out = nullptr;
  // Creating without condition replaces a ".new" file that an interrupted store left behind.
  const int32_t error = Env::Current()->OpenFile(
      out_path_, FileAccess::kWrite, FileDisposition::kCreateAlways, &out);
  if (out == nullptr) {
    LogOpenFailure(out_path_, error);
    out_path_.clear();
    CloseFile(0);
    return rc::kWriteFailed;
  }
  out_ = out;
  return rc::kOk;
}

// Ends a store begun by BeginStore. result is the outcome so far: on kOk the new file takes the
// real name, otherwise it is deleted and the old file keeps its contents. The returned code may
// turn from kOk to kWriteFailed.
int32_t CDesktopDb::FinishStore(int32_t result) {
  Env* env = Env::Current();
  // The contents are flushed before the rename; otherwise a power loss could leave the real name
  // pointing at data that never reached the disk.
  if (result == rc::kOk && out_ != nullptr && out_->Sync() != 0) {
    result = rc::kWriteFailed;
  }
  delete out_;
  out_ = nullptr;
  // Windows cannot rename over a file that is open: release it first.
  CloseFile(0);
  // An empty path means no new file was begun, so there is nothing to rename or remove.
  if (out_path_.empty()) return result;
  if (result == rc::kOk) {
    // A file that was absent at the open is put in place only if it still
    // is: one that another program made meanwhile stays as it is.
    const int32_t error = absent_
                              ? env->RenameNoReplace(out_path_, full_path())
                              : env->ReplaceFile(out_path_, full_path());
    if (error == 0) {
      // The file exists from now on, so a later store must replace it; RenameNoReplace would be
      // refused.
      absent_ = false;
    } else {
      LogOpenFailure(full_path(), error);
      result = rc::kWriteFailed;
    }
  }
  // Covers both a failure passed in by the caller and a failed rename just above.
  if (result != rc::kOk) env->RemoveFile(out_path_);
  out_path_.clear();
  return result;
}

// Writes the whole database, never just the changed parts. BeginStore sets dirty_ through
// OpenForMode and only success clears it, so a failed store is tried again by the next Save.
int32_t CDesktopDb::StoreFile() {
  // Changed categories alone are enough to cause a write, but app_info_ is written as it stands.
  // SaveCategories must therefore run before Save for those changes to reach the file.
  if (dirty_ == 0 &&
      (categories_ == nullptr || categories_->HasChanges() == 0)) {
    return rc::kOk;
  }
  int32_t result = BeginStore();
  if (result != rc::kOk) return result;
  if (header_ == nullptr) {
    // No header: the file becomes empty.
    result = FinishStore(rc::kOk);
    if (result == rc::kOk) dirty_ = 0;
    return result;
  }
  // Every record must fit the format before anything is written, so that
  // the header's count always matches the records that follow it.
  uint32_t count = 0;
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] == nullptr) continue;
    if (records_[i]->GetDataSize() > recfile::kMaxRecordData) {
      return FinishStore(rc::kWriteFailed);
    }
    // Counted from the occupied slots and not taken from record_count_, because the loader reads
    // exactly as many records as the header says.
    ++count;
  }
  // The count and block sizes are refreshed just before writing, since edits do not maintain them
  // in the header. A block size of 0 tells RetrieveFile that the block is not there.
  recfile::Put32(header_ + recfile::kHdrRecordCount, count);
  recfile::Put32(header_ + recfile::kHdrAppInfoSize,
                 app_info_ ? recfile::Get32(app_info_) : 0);
  recfile::Put32(header_ + recfile::kHdrSortInfoSize,
                 sort_info_ ? recfile::Get32(sort_info_) : 0);
  // Header, application block, sort block, then records is the order RetrieveFile expects. The
  // blocks carry no marker of their own that the loader could search for.
  if (WriteExact(header_, recfile::kHeaderSize) != rc::kOk ||
      (app_info_ != nullptr &&
       WriteExact(app_info_, recfile::Get32(app_info_)) != rc::kOk) ||
      (sort_info_ != nullptr &&
       WriteExact(sort_info_, recfile::Get32(sort_info_)) != rc::kOk)) {
    return FinishStore(rc::kWriteFailed);
  }
  uint8_t* buffer = new (std::nothrow) uint8_t[recfile::kMaxRecordImage];
  if (buffer == nullptr) return FinishStore(rc::kNoMemory);
  for (uint32_t i = 0; i < capacity_ && result == rc::kOk; ++i) {
    if (records_[i] == nullptr) continue;
    // One buffer serves all records; clearing it keeps bytes of the previous record out of fields
    // the next image does not set.
    std::memset(buffer, 0, recfile::kMaxRecordImage);
    // RecordToImage reads the available room from this field, so it holds the buffer size for the
    // call and is overwritten below with the record's real size, header plus data.
    recfile::Put32(buffer + recfile::kRecSize, recfile::kMaxRecordImage);
    // The last argument, 1, asks for an image without attribute bits.
    if (RecordToImage(records_[i], buffer, 1) != rc::kOk) {
      result = rc::kWriteFailed;
      break;
    }
    const uint32_t size = recfile::Get32(buffer + recfile::kRecDataLength) +
                          recfile::kRecordHeaderSize;
    recfile::Put32(buffer + recfile::kRecSize, size);
    if (WriteExact(buffer, size) != rc::kOk) result = rc::kWriteFailed;
  }
  delete[] buffer;
  result = FinishStore(result);
  if (result == rc::kOk) dirty_ = 0;
  return result;
}

// Rebuilds the store from the file that Open left in file_. It stops at the first error, and
// records added up to then stay in memory, so the caller has to heed the result.
int32_t CDesktopDb::RetrieveFile() {
  dirty_ = 0;
  // SetPath also empties path_ for a path that is too long, hence the second test. That case falls
  // through to the next line, as no file could be opened for it.
  if (path_[0] == '\0' && path_valid_) return rc::kEmptyPath;
  if (file_ == nullptr) return rc::kNoFileOrUnreadable;
  // A zeroed header is in place before any reading, so even a file without contents leaves a
  // usable header_ behind.
  int32_t result = CreateHeader();
  if (result != rc::kOk) return result;
  uint64_t file_size = 0;
  if (file_->Size(&file_size) != 0 || file_->Seek(0) != 0) {
    return rc::kBadFileHeader;
  }
  result = ReadExact(header_, recfile::kHeaderSize);
  if (result == rc::kReadNothing) return rc::kOk;  // an empty database
  if (result != rc::kOk) return rc::kBadFileHeader;

  // The blocks must fit in what the file holds after the header; this also
  // bounds what is allocated for them.
  uint64_t left = file_size - recfile::kHeaderSize;
  const uint32_t app_size = recfile::Get32(header_ + recfile::kHdrAppInfoSize);
  const uint32_t sort_size =
      recfile::Get32(header_ + recfile::kHdrSortInfoSize);
  // Pairs each size with the member it fills and the error it reports. The order of the entries is
  // the order of the blocks in the file, so it must not change.
  struct BlockRead {
    uint32_t size;
    uint8_t** slot;
    int32_t error;
  } const blocks[] = {{app_size, &app_info_, rc::kBadAppBlock},
                      {sort_size, &sort_info_, rc::kBadSortBlock}};
  for (const BlockRead& b : blocks) {
    if (b.size == 0) continue;
    // The lower bound makes sure that the block's own fields can be read. With 200 bytes left, an
    // application size of 120 leaves 80, and a sort size of 90 then fails with kBadSortBlock.
    if (b.size < recfile::kBlockDataOffset || b.size > left) return b.error;
    uint8_t* block = new (std::nothrow) uint8_t[b.size];
    if (block == nullptr) return b.error;
    // The block's size must repeat the one in the file header, its capacity must fit the data area
    // and its used length the capacity. For a 100-byte block with the 56-byte header, the capacity
    // may be at most 44. Later writes into the block rely on these limits.
    if (ReadExact(block, b.size) != rc::kOk ||
        recfile::Get32(block + recfile::kBlkSize) != b.size ||
        recfile::Get32(block + recfile::kBlkCapacity) >
            b.size - recfile::kBlockDataOffset ||
        recfile::Get32(block + recfile::kBlkUsed) >
            recfile::Get32(block + recfile::kBlkCapacity)) {
      delete[] block;
      return b.error;
    }
    // An earlier block is released only after the new one has passed its checks.
    delete[] *b.slot;
    *b.slot = block;
    left -= b.size;
  }

  uint8_t* buffer = new (std::nothrow) uint8_t[recfile::kMaxRecordImage];
  if (buffer == nullptr) return rc::kNoMemory;
  const uint32_t wanted = recfile::Get32(header_ + recfile::kHdrRecordCount);
  for (uint32_t done = 0; result == rc::kOk && done < wanted; ++done) {
    uint8_t head[recfile::kRecordHeaderSize];
    // A count larger than the number of records present also ends here, because the next header
    // cannot be read in full.
    if (ReadExact(head, recfile::kRecordHeaderSize) != rc::kOk) {
      result = rc::kBadRecordHeader;
      break;
    }
    const uint32_t size = recfile::Get32(head + recfile::kRecSize);
    const uint32_t category = recfile::Get32(head + recfile::kRecCategory);
    // size covers header and data. The lower bound keeps the subtraction below from wrapping, and
    // the upper one keeps the data inside the buffer.
    if (size < recfile::kRecordHeaderSize ||
        size > recfile::kMaxRecordImage || category > 15) {
      result = rc::kBadRecordHeader;
      break;
    }
    std::memset(buffer, 0, recfile::kMaxRecordImage);
    std::memcpy(buffer, head, recfile::kRecordHeaderSize);
    uint32_t length = size - recfile::kRecordHeaderSize;
    result = ReadExactCounted(buffer + recfile::kRecordHeaderSize, &length);
    if (result != rc::kOk) break;
    // The length field from the file is replaced by the length derived from the size, so
    // RecordFromImage takes exactly the bytes just read. A size of kRecordHeaderSize + 20 gives
    // 20.
    recfile::Put32(buffer + recfile::kRecDataLength, length);
    // A record that cannot be stored would be missing from the next save.
    result = AddRecordFromImage(buffer);
  }
  delete[] buffer;
  // Each InsertRecord set the flag while loading. Memory now mirrors what was read, so nothing
  // needs saving yet.
  dirty_ = 0;
  return result;
}

// The count is only read. After a short read it still holds the number asked for, not the number
// received.
int32_t CDesktopDb::ReadExactCounted(void* buffer, uint32_t* count) {
  if (count == nullptr) return rc::kNullArgument;
  return ReadExact(buffer, *count);
}

// Repeats the read until count bytes have arrived or the file ends. Asking for 100 and getting 60
// and then 0 gives kReadShort, while 0 at once gives kReadNothing, which RetrieveFile uses to
// recognise a file without contents. A count of 0 succeeds even with no file open.
int32_t CDesktopDb::ReadExact(void* buffer, uint32_t count) {
  if (count == 0) return rc::kOk;
  if (file_ == nullptr || buffer == nullptr) return rc::kReadFailed;
  uint8_t* at = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    uint32_t got = 0;
    if (file_->Read(at + total, count - total, &got) != 0) {
      return rc::kReadFailed;
    }
    if (got == 0) break;
    total += got;
  }
  if (total == 0) return rc::kReadNothing;
  if (total < count) return rc::kReadShort;
  return rc::kOk;
}

// Writes go to the ".new" file while a store is under way and to file_ otherwise, so the
// byte-level helpers work in both situations. A short write counts as failure and is not
// continued.
int32_t CDesktopDb::WriteExact(const void* buffer, uint32_t count) {
  File* target = out_ != nullptr ? out_ : file_;
  if (target == nullptr) return rc::kWriteFailed;
  if (count == 0) return rc::kOk;
  if (buffer == nullptr) return rc::kWriteFailed;
  uint32_t put = 0;
  if (target->Write(buffer, count, &put) != 0 || put != count) {
    return rc::kWriteFailed;
  }
  return rc::kOk;
}

// Returns 1 for success and 0 for failure or a null path, not one of the rc codes.
int32_t CDesktopDb::CopyFileTo(const char* source, const char* target,
                               int32_t fail_if_exists) {
  if (source == nullptr || target == nullptr) return 0;
  return Env::Current()->CopyFileOver(source, target, fail_if_exists != 0) == 0
             ? 1
             : 0;
}

// The new header is allocated before the old one is freed, so running out of memory leaves header_
// as it was.
int32_t CDesktopDb::CreateHeader() {
  uint8_t* header = new (std::nothrow) uint8_t[recfile::kHeaderSize]();
  if (header == nullptr) return rc::kNoMemory;
  recfile::Put32(header + recfile::kHdrSize, recfile::kHeaderSize);
  delete[] header_;
  header_ = header;
  return rc::kOk;
}

int32_t CDesktopDb::Reset() {
  Close(0);
  DeleteAllRecords();
  // An empty store has no records to count.
  record_count_ = 0;
  // With the mark at 0, NextWhere finds no slot to visit and returns kNoMoreRecords.
  high_water_ = 0;
  FreeBlocks();
  return rc::kOk;
}

// ---- records -----------------------------------------------------------

int32_t CDesktopDb::GetRecordCount(uint32_t* count) {
  if (count == nullptr) return rc::kNullArgument;
  *count = record_count_;
  return rc::kOk;
}

// Clears the work mark on the stored record once the copy has succeeded, so a later NextMarked
// passes over it. A failed copy leaves the mark in place.
int32_t CDesktopDb::ReadById(uint32_t id, CSyncRecord* out, int32_t) {
  const int32_t slot = FindIndexById(id);
  if (slot < 0) return rc::kNoMoreRecords;
  if (out == nullptr) return rc::kNullArgument;
  const int32_t result = out->CopyFrom(*records_[slot]);
  if (result == rc::kOk) records_[slot]->SetWorkMark(0);
  return result;
}

// With move nonzero the records are kept and go to category 0; otherwise their slots are emptied
// at once, with no deleted flag left behind.
int32_t CDesktopDb::DeleteCategory(int32_t category, int32_t move) {
  if (!ValidCategory(category)) return rc::kCategoryIndexTooLarge;
  if (move != 0) {
    const int32_t result = MoveCategory(category, 0);
    dirty_ = 1;
    return result;
  }
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr && records_[i]->GetCategory() == category) {
      // Slots are cleared in place and not closed up, so the loop can go on by index. The count is
      // lowered here, and the test keeps it from passing below zero.
      PutRecord(i, nullptr);
      if (record_count_ > 0) --record_count_;
    }
  }
  dirty_ = 1;
  return rc::kOk;
}

int32_t CDesktopDb::MoveCategory(int32_t from, int32_t to) {
  // Both numbers are checked before any record is touched, so a bad target cannot leave the move
  // half done.
  if (!ValidCategory(from) || !ValidCategory(to)) {
    return rc::kCategoryIndexTooLarge;
  }
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr && records_[i]->GetCategory() == from) {
      records_[i]->SetCategory(to);
      records_[i]->SetModified(1);
    }
  }
  dirty_ = 1;
  return rc::kOk;
}

int32_t CDesktopDb::InsertRecord(CSyncRecord* record) {
  const int32_t result = CDbManager::InsertRecord(record);
  if (result == rc::kOk) dirty_ = 1;
  return result;
}

namespace {

// The record to replace the one in slot: a copy of source whose status is
// reset, with the slot as index; null when the copy cannot be made (the old
// record then stays).
CSyncRecord* SlotCopy(CDbManager* manager, uint32_t slot,
                      const CSyncRecord* source) {
  CSyncRecord* fresh = manager->CloneRecord(source);
  if (fresh == nullptr) return nullptr;
  fresh->ResetStatus();
  fresh->SetIndex(static_cast<int32_t>(slot));
  return fresh;
}

}  // namespace

// Replaces the stored record as a whole, found by id, and keeps its slot and the record count. The
// copy is made before the old record goes, so running out of memory loses nothing; dirty_ may then
// be set without a change.
int32_t CDesktopDb::ModifyRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  const int32_t slot = FindIndexById(record->GetId());
  if (slot < 0) return rc::kRecordNotInStore;
  dirty_ = 1;
  CSyncRecord* fresh = SlotCopy(this, static_cast<uint32_t>(slot), record);
  if (fresh == nullptr) return rc::kNoMemory;
  PutRecord(static_cast<uint32_t>(slot), fresh);
  return rc::kOk;
}

int32_t CDesktopDb::RemoveRecord(CSyncRecord* record) {
  if (record == nullptr) return rc::kNullArgument;
  // A record with id 0 cannot be looked up by id, so its own index names the slot. An index of -1,
  // which RecordFromImage assigns, fails the range check and gives kRecordNotInStore.
  const int32_t slot = record->GetId() != 0 ? FindIndexById(record->GetId())
                                            : record->GetIndex();
  if (slot < 0 || static_cast<uint32_t>(slot) >= capacity_ ||
      records_[slot] == nullptr) {
    return rc::kRecordNotInStore;
  }
  dirty_ = 1;
  PutRecord(static_cast<uint32_t>(slot), nullptr);
  if (record_count_ > 0) --record_count_;
  return rc::kOk;
}

// Like ModifyRecord, but addressed by slot, so the id of the given record plays no part in finding
// the one to replace. The slot must already be occupied; this does not insert.
int32_t CDesktopDb::ModifyRecordAt(int32_t index, CSyncRecord* record) {
  if (index < 0 || static_cast<uint32_t>(index) >= capacity_ ||
      records_[index] == nullptr) {
    return rc::kRecordNotInStore;
  }
  if (record == nullptr) return rc::kNullArgument;
  dirty_ = 1;
  CSyncRecord* fresh = SlotCopy(this, static_cast<uint32_t>(index), record);
  if (fresh == nullptr) return rc::kNoMemory;
  PutRecord(static_cast<uint32_t>(index), fresh);
  return rc::kOk;
}

// Scans from slot 0 on each call and keeps no position. It therefore returns the same record again
// until that record is removed or is no longer pending.
int32_t CDesktopDb::FindPendingRecord(CSyncRecord* out) {
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr && records_[i]->IsPending()) {
      if (out == nullptr) return rc::kNullArgument;
      return out->CopyFrom(*records_[i]);
    }
  }
  return rc::kNoMoreRecords;
}

int32_t CDesktopDb::PurgeDeleted() {
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr && records_[i]->IsDeleted()) {
      PutRecord(i, nullptr);
      if (record_count_ > 0) --record_count_;
      // Set only when a record really went, so a purge that finds nothing does not cause a write.
      dirty_ = 1;
    }
  }
  return rc::kOk;
}

int32_t CDesktopDb::ClearRecordStatus() {
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr && records_[i]->HasStatus()) {
      records_[i]->ResetStatus();
      dirty_ = 1;
    }
  }
  return rc::kOk;
}

int32_t CDesktopDb::AddRecordFromImage(const uint8_t* image) {
  CSyncRecord record;
  const int32_t result = RecordFromImage(image, &record);
  if (result != rc::kOk) return result;
  // In mode 1 each loaded record starts out marked. ReadById takes the mark off again, so
  // NextMarked can find the records that were not fetched by id.
  if (sync_mode_ == 1) record.SetWorkMark(1);
  return InsertRecord(&record);
}

// Fills a record from a file image. The image must hold kRecordHeaderSize bytes plus the length
// its own field states; only the upper limit of that length is checked here.
int32_t CDesktopDb::RecordFromImage(const uint8_t* image,
                                    CSyncRecord* record) {
  if (image == nullptr || record == nullptr) return rc::kNullArgument;
  const uint32_t length = recfile::Get32(image + recfile::kRecDataLength);
  if (length > recfile::kMaxRecordData) return rc::kBadRecordHeader;
  record->SetId(recfile::Get32(image + recfile::kRecId));
  record->SetCategory(
      static_cast<int32_t>(recfile::Get32(image + recfile::kRecCategory)));
  const int32_t copied =
      record->SetData(length, image + recfile::kRecordHeaderSize);
  if (copied != rc::kOk) return copied;
  // The record belongs to no slot yet.
  record->SetIndex(-1);
  // The status is reset before the attribute bits are applied; the other way round, the reset
  // would wipe out flags just taken from the image.
  record->ResetStatus();
  const uint16_t attributes = recfile::Get16(image + recfile::kRecAttributes);
  record->SetModified((attributes & recfile::kAttrModified) ? 1 : 0);
  record->SetDeleted((attributes & recfile::kAttrDeleted) ? 1 : 0);
  record->SetArchived((attributes & recfile::kAttrArchived) ? 1 : 0);
  record->SetPending((attributes & recfile::kAttrPending) ? 1 : 0);
  record->SetPrivate((attributes & recfile::kAttrPrivate) ? 1 : 0);
  return rc::kOk;
}

// The reverse of RecordFromImage. On entry the image's size field must hold the buffer's capacity,
// header included, and it is left as it was; StoreFile puts in the real size afterwards.
int32_t CDesktopDb::RecordToImage(CSyncRecord* record, uint8_t* image,
                                  int32_t plain) {
  if (record == nullptr || image == nullptr) return rc::kNullArgument;
  const uint32_t capacity = recfile::Get32(image + recfile::kRecSize);
  // A capacity that does not exceed the header gives room 0, so only a record without data passes
  // the next check.
  const uint32_t room = capacity > recfile::kRecordHeaderSize
                            ? capacity - recfile::kRecordHeaderSize
                            : 0;
  const uint32_t length = record->GetDataSize();
  if (length > room) return rc::kBufferTooSmall;
  if (length > 0) {
    uint32_t size = room;
    const int32_t copied =
        record->GetData(image + recfile::kRecordHeaderSize, &size);
    if (copied != rc::kOk) return copied;
  }
  uint16_t attributes = 0;
  // With plain nonzero, as StoreFile asks, the attribute word stays 0.
  if (plain == 0) {
    if (record->IsModified()) attributes |= recfile::kAttrModified;
    if (record->IsDeleted()) attributes |= recfile::kAttrDeleted;
    if (record->IsArchived()) attributes |= recfile::kAttrArchived;
    if (record->IsPending()) attributes |= recfile::kAttrPending;
    if (record->IsPrivate()) attributes |= recfile::kAttrPrivate;
  }
  recfile::Put16(image + recfile::kRecAttributes, attributes);
  recfile::Put32(image + recfile::kRecId, record->GetId());
  recfile::Put32(image + recfile::kRecCategory,
                 static_cast<uint32_t>(record->GetCategory()));
  recfile::Put32(image + recfile::kRecDataLength, length);
  recfile::Put32(image + recfile::kRecTag, recfile::kTag);
  recfile::Put32(image + recfile::kRecDataOffset, recfile::kRecordHeaderSize);
  return rc::kOk;
}

// ---- iteration ---------------------------------------------------------

namespace {

enum class Pick { kAny, kModified, kMarked, kInCategory, kModifiedInCategory };

// category matters only for the two category picks. The modified picks test HasStatus, not the
// modified flag alone.
bool Qualifies(const CSyncRecord* r, Pick pick, int32_t category) {
  switch (pick) {
    case Pick::kAny:
      return true;
    case Pick::kModified:
      return r->HasStatus() != 0;
    case Pick::kMarked:
      return r->HasWorkMark() != 0;
    case Pick::kInCategory:
      return r->GetCategory() == category;
    case Pick::kModifiedInCategory:
      return r->GetCategory() == category && r->HasStatus() != 0;
  }
  return false;
}

}  // namespace

// All Next methods share iter_pos_, so mixing them continues one scan and does not start another.
// With matches in slots 0 and 2 and slot 1 empty, the first call leaves the position at 1 and the
// second at 3. The position moves on even if the copy fails. The category picks compare with
// iter_category_, which must be set beforehand.
int32_t CDesktopDb::NextWhere(CSyncRecord* out, int32_t pick) {
  const uint32_t end = high_water_ < capacity_ ? high_water_ : capacity_;
  while (iter_pos_ < end) {
    const CSyncRecord* r = records_[iter_pos_++];
    if (r != nullptr && Qualifies(r, static_cast<Pick>(pick), iter_category_)) {
      if (out == nullptr) return rc::kNullArgument;
      return out->CopyFrom(*r);
    }
  }
  return rc::kNoMoreRecords;
}

int32_t CDesktopDb::NextAny(CSyncRecord* out) {
  return NextWhere(out, static_cast<int32_t>(Pick::kAny));
}
int32_t CDesktopDb::NextModified(CSyncRecord* out) {
  return NextWhere(out, static_cast<int32_t>(Pick::kModified));
}
int32_t CDesktopDb::NextMarked(CSyncRecord* out) {
  return NextWhere(out, static_cast<int32_t>(Pick::kMarked));
}
int32_t CDesktopDb::NextInCategory(CSyncRecord* out) {
  return NextWhere(out, static_cast<int32_t>(Pick::kInCategory));
}
int32_t CDesktopDb::NextModifiedInCategory(CSyncRecord* out) {
  return NextWhere(out, static_cast<int32_t>(Pick::kModifiedInCategory));
}

// ---- categories ------------------------------------------------------

int32_t CDesktopDb::LoadCategories() {
  if (HasAppInfo() == 0) return rc::kOk;
  // The category table is read out of app_info_, so the file has to be loaded first; if that has
  // already happened, this returns at once.
  const int32_t result = Load();
  if (result != rc::kOk) return result;
  return CategoriesFromAppInfo();
}

// Writes the table into app_info_ in memory only. It must be called before Save to have an effect
// on the file.
int32_t CDesktopDb::SaveCategories() {
  if (HasAppInfo() != 0 && HasCategories() != 0 && categories_ != nullptr &&
      categories_->HasChanges() != 0) {
    return CategoriesToAppInfo();
  }
  return rc::kOk;
}

int32_t CDesktopDb::RemapCategories(const int32_t* table) {
  if (table == nullptr) return rc::kNullArgument;
  dirty_ = 1;
  for (uint32_t i = 0; i < capacity_; ++i) {
    CSyncRecord* r = records_[i];
    if (r == nullptr || !ValidCategory(r->GetCategory())) continue;
    // table needs 16 entries, indexed by the old category, with -1 meaning no change. Each record
    // is looked up once by its old value, so table[3] = 5 together with table[5] = 3 swaps the two
    // categories and does not merge them.
    const int32_t target = table[r->GetCategory()];
    if (target != -1) {
      r->SetCategory(target);
      r->SetModified(1);
    }
  }
  return rc::kOk;
}

int32_t CDesktopDb::CategoriesFromAppInfo() {
  if (HasCategories() == 0) return rc::kOk;
  // The old table is dropped before the block is examined, so after a failure categories_ is null
  // and SaveCategories has nothing to write.
  delete categories_;
  categories_ = nullptr;
  if (app_info_ == nullptr || BlockUsed(app_info_) == 0) {
    return rc::kNoAppInfoData;
  }
  categories_ = new (std::nothrow) CCategoryTable(
      app_info_ + recfile::kBlockDataOffset, BlockUsed(app_info_));
  return categories_ == nullptr ? rc::kNoMemory : rc::kOk;
}

int32_t CDesktopDb::CategoriesToAppInfo() {
  if (HasCategories() == 0 || categories_ == nullptr ||
      categories_->HasChanges() == 0) {
    return rc::kOk;
  }
  // Without a block, one is made with room for the category area alone and named after the
  // database.
  if (app_info_ == nullptr) {
    app_info_ = NewBlock(recfile::kCategoryAreaSize);
    if (app_info_ == nullptr) return rc::kNoMemory;
    CopyName(reinterpret_cast<char*>(app_info_ + recfile::kBlkName),
             recfile::kNameSize, db_name_);
  }
  const uint32_t size = recfile::Get32(app_info_ + recfile::kBlkSize);
  uint32_t length = recfile::Get32(app_info_ + recfile::kBlkCapacity);
  const uint32_t room = size - recfile::kBlockDataOffset;
  // The length offered to StoreToAppInfo is the smaller of the capacity field and the real data
  // area, since a capacity larger than the block would allow writing past its end.
  if (length > room) length = room;
  const int32_t result = categories_->StoreToAppInfo(
      app_info_ + recfile::kBlockDataOffset, &length);
  // A block already in use keeps its used length, because extra data may follow the category area
  // and a shorter length would cut it off.
  if (result == rc::kOk && recfile::Get32(app_info_ + recfile::kBlkUsed) == 0) {
    recfile::Put32(app_info_ + recfile::kBlkUsed, length);
  }
  dirty_ = 1;
  return result;
}

// ---- information blocks --------------------------------------------------

int32_t CDesktopDb::GetSortInfo(GeneralInfoRecord* info) {
  return GetBlock(sort_info_, info, rc::kNoSortInfoBlock);
}

int32_t CDesktopDb::GetAppInfo(GeneralInfoRecord* info) {
  return GetBlock(app_info_, info, rc::kNoAppInfoBlock);
}

namespace {

// Replaces *slot by a block built from info. The old block is freed only
// once the new one exists.
int32_t ReplaceBlock(uint8_t** slot, const GeneralInfoRecord* info,
                     int32_t* dirty) {
  // A null data pointer is accepted only with length 0, which builds a block that has a name but
  // no contents.
  if (info == nullptr || (info->data_length > 0 && info->data == nullptr)) {
    return rc::kNullArgument;
  }
  *dirty = 1;
  uint8_t* block = BlockFromInfo(info);
  if (block == nullptr) return rc::kNoMemory;
  delete[] *slot;
  *slot = block;
  return rc::kOk;
}

}  // namespace

int32_t CDesktopDb::SetSortInfo(const GeneralInfoRecord* info) {
  return ReplaceBlock(&sort_info_, info, &dirty_);
}

int32_t CDesktopDb::SetAppInfo(const GeneralInfoRecord* info) {
  return ReplaceBlock(&app_info_, info, &dirty_);
}

// Makes sure the block has room for size data bytes and never shrinks it. With the 56-byte header,
// a size of 100 needs 156: a block of 200 is kept and one of 120 is replaced. A replacement takes
// over the block header and, with categories, the category area; bytes after that are not carried
// over.
int32_t CDesktopDb::ReserveAppInfo(uint32_t size, int32_t) {
  if (size > 0xFFFFFFFFu - recfile::kBlockDataOffset) return rc::kNoMemory;
  const uint32_t need = size + recfile::kBlockDataOffset;
  if (app_info_ != nullptr && recfile::Get32(app_info_) >= need) {
    return rc::kOk;
  }
  uint8_t* block = NewBlock(size);
  if (block == nullptr) return rc::kNoMemory;
  if (app_info_ != nullptr) {
    const uint32_t old = recfile::Get32(app_info_);
    uint32_t keep = recfile::kBlockDataOffset +
                    (HasCategories() ? recfile::kCategoryAreaSize : 0);
    if (keep > old) keep = old;
    std::memcpy(block, app_info_, keep);
    // The copy brought along the old block's header, so the size, capacity and tag must be set
    // again for the new block.
    recfile::Put32(block + recfile::kBlkSize, need);
    recfile::Put32(block + recfile::kBlkCapacity, size);
    recfile::Put16(block + recfile::kBlkTag, recfile::kTag);
    delete[] app_info_;
  }
  app_info_ = block;
  return rc::kOk;
}

int32_t CDesktopDb::HasExtraAppInfo() {
  if (app_info_ == nullptr) return 0;
  const uint32_t used = BlockUsed(app_info_);
  if (used == 0) return 0;
  // Where categories are in use, the data counts as extra only if it reaches past the category
  // area; a length equal to the area gives 0.
  if (HasCategories() && used <= recfile::kCategoryAreaSize) return 0;
  return 1;
}

int32_t CDesktopDb::SetExtraAppInfo(uint32_t size, const uint8_t* bytes) {
  const uint32_t area = HasCategories() ? recfile::kCategoryAreaSize : 0;
  // Tests the sum of all three parts at once, so neither the addition below nor the one in
  // ReserveAppInfo can wrap.
  if (size > 0xFFFFFFFFu - area - recfile::kBlockDataOffset) {
    return rc::kTooLong;
  }
  const int32_t reserved = ReserveAppInfo(size + area, 0);
  if (reserved != rc::kOk) return reserved;
  if (size > 0 && bytes == nullptr) return rc::kNullArgument;
  const uint32_t block_size = recfile::Get32(app_info_ + recfile::kBlkSize);
  const uint32_t capacity = recfile::Get32(app_info_ + recfile::kBlkCapacity);
  // ReserveAppInfo looks only at the block's total size. A kept block may state a smaller
  // capacity, so that is tested here as well.
  if (size > 0 && (capacity < area || size > capacity - area)) {
    return rc::kTooLong;
  }
  dirty_ = 1;
  const uint32_t from = recfile::kBlockDataOffset + area;
  // Clears everything after the category area, so that a shorter text leaves no remains of a
  // longer one.
  if (block_size > from) std::memset(app_info_ + from, 0, block_size - from);
  if (size == 0) {
    recfile::Put32(app_info_ + recfile::kBlkUsed, area);
    return rc::kOk;
  }
  std::memcpy(app_info_ + from, bytes, size);
  // The used length includes the category area, which is why the getters subtract the area again.
  // With 20 extra bytes it is area + 20.
  recfile::Put32(app_info_ + recfile::kBlkUsed, area + size);
  return rc::kOk;
}

int32_t CDesktopDb::GetExtraAppInfoSize() {
  if (app_info_ == nullptr) return 0;
  const uint32_t used = BlockUsed(app_info_);
  const uint32_t area = HasCategories() ? recfile::kCategoryAreaSize : 0;
  return used > area ? static_cast<int32_t>(used - area) : 0;
}

// Returns a pointer into app_info_, not a copy. The caller must not free it, and it stops being
// valid once the block is replaced or freed, for example by SetAppInfo, SetExtraAppInfo or Reset.
uint8_t* CDesktopDb::GetExtraAppInfoData() {
  if (GetExtraAppInfoSize() <= 0) return nullptr;
  const uint32_t area = HasCategories() ? recfile::kCategoryAreaSize : 0;
  return app_info_ + recfile::kBlockDataOffset + area;
}

int32_t CDesktopDb::GetExtraAppInfo(uint8_t* buffer, uint32_t* size) {
  if (size == nullptr) return rc::kNullArgument;
  const uint32_t stored = static_cast<uint32_t>(GetExtraAppInfoSize());
  if (stored == 0) {
    *size = 0;
    return rc::kOk;
  }
  // *size carries the buffer's room in and the stored length out. A caller can pass 0 first, get
  // kBufferTooSmall with the needed size, and call again with a buffer of that size.
  if (*size < stored) {
    *size = stored;
    return rc::kBufferTooSmall;
  }
  *size = stored;
  if (buffer == nullptr) return rc::kNullArgument;
  std::memcpy(buffer, GetExtraAppInfoData(), stored);
  return rc::kOk;
}

// Builds a complete new header, so values from an earlier one do not survive. The record count and
// block sizes stay 0 until StoreFile fills them in. Without a header from here or from a load,
// StoreFile writes an empty file.
int32_t CDesktopDb::SetDbInfo(const char* name, uint16_t db_flags,
                              uint32_t db_type, uint32_t creator,
                              uint16_t version, uint32_t mod_number,
                              uint32_t created, uint32_t modified,
                              uint32_t backed_up) {
  uint8_t* header = new (std::nothrow) uint8_t[recfile::kHeaderSize]();
  if (header == nullptr) return rc::kNoMemory;
  dirty_ = 1;
  recfile::Put32(header + recfile::kHdrSize, recfile::kHeaderSize);
  recfile::Put16(header + recfile::kHdrVersion, 1);
  CopyName(reinterpret_cast<char*>(header + recfile::kHdrName),
           recfile::kNameSize, name);
  recfile::Put32(header + recfile::kHdrDbVersion, version);
  recfile::Put32(header + recfile::kHdrCreator, creator);
  recfile::Put32(header + recfile::kHdrType, db_type);
  recfile::Put16(header + recfile::kHdrFlags, db_flags);
  recfile::Put32(header + recfile::kHdrModified, modified);
  recfile::Put32(header + recfile::kHdrModNumber, mod_number);
  recfile::Put32(header + recfile::kHdrCreated, created);
  recfile::Put32(header + recfile::kHdrBackedUp, backed_up);
  delete[] header_;
  header_ = header;
  return rc::kOk;
}

// ---- flags -------------------------------------------------------------

int32_t CDesktopDb::IsDirty() { return dirty_; }

int32_t CDesktopDb::SetDirty(int32_t flag) {
  dirty_ = flag != 0 ? 1 : 0;
  return rc::kOk;
}

// ---- byte-level helpers ------------------------------------------------

int32_t CDesktopDb::WriteDWord(uint32_t value) {
  uint8_t bytes[4];
  recfile::Put32(bytes, value);
  return WriteExact(bytes, 4);
}

int32_t CDesktopDb::WriteWord(uint32_t value) {
  uint8_t bytes[2];
  recfile::Put16(bytes, value);
  return WriteExact(bytes, 2);
}

int32_t CDesktopDb::WriteByte(uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return WriteExact(&byte, 1);
}

// Writes the length and then the text without a terminator; null is written like an empty string.
// Lengths below 255 take one byte. Byte 255 marks a 16-bit length after it, so 255 itself needs
// the long form: 10 is written as 10, 255 as 255 and the word 255, and 300 as 255 and the word
// 300.
int32_t CDesktopDb::WriteCountedString(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > 0xFFFF) return rc::kTooLong;  // the length field is 16-bit
  int32_t result;
  if (length < 255) {
    result = WriteByte(static_cast<uint32_t>(length));
  } else {
    result = WriteByte(255);
    if (result == rc::kOk) result = WriteWord(static_cast<uint32_t>(length));
  }
  if (result == rc::kOk && length > 0) {
    result = WriteExact(text, static_cast<uint32_t>(length));
  }
  return result;
}

// Writes the number 5, the value and the counted string, stopping at the first failure. Parts
// already written are not taken back.
int32_t CDesktopDb::WriteTag5String(const char* text, uint32_t value) {
  int32_t result = WriteDWord(5);
  if (result == rc::kOk) result = WriteDWord(value);
  if (result == rc::kOk) result = WriteCountedString(text);
  return result;
}

int32_t CDesktopDb::WriteTag6Value(uint32_t value) {
  const int32_t result = WriteDWord(6);
  return result == rc::kOk ? WriteDWord(value) : result;
}

int32_t CDesktopDb::WriteTag1Value(uint32_t value) {
  const int32_t result = WriteDWord(1);
  return result == rc::kOk ? WriteDWord(value) : result;
}

int32_t CDesktopDb::WriteTag3Value(uint32_t value) {
  const int32_t result = WriteDWord(3);
  return result == rc::kOk ? WriteDWord(value) : result;
}

int32_t CDesktopDb::WriteDWordB(uint32_t value) { return WriteDWord(value); }
int32_t CDesktopDb::WriteDWordC(uint32_t value) { return WriteDWord(value); }

// Copies text with each "\n" turned into "\r\n" and returns the length written, without the
// terminator. The target is terminated whenever capacity is above 0; text that does not fit is
// cut.
int32_t CDesktopDb::ExpandNewlinesBounded(const char* source, char* target,
                                          uint32_t count, uint32_t capacity) {
  if (target == nullptr || capacity == 0) return 0;
  if (source == nullptr) {
    target[0] = '\0';
    return 0;
  }
  // One byte is held back for the terminator.
  const uint32_t limit = capacity - 1;
  if (std::memchr(source, '\n', count) == nullptr) {
    const uint32_t n = count < limit ? count : limit;
    std::memcpy(target, source, n);
    target[n] = '\0';
    return static_cast<int32_t>(n);
  }
  uint32_t written = 0;
  for (uint32_t i = 0; i < count && source[i] != '\0'; ++i) {
    const uint32_t need = source[i] == '\n' ? 2 : 1;
    // A line-end pair is written whole or not at all. For "a\nb", capacity 4 gives the limit 3 and
    // the result "a\r\n"; capacity 3 gives the limit 2, and since 1 + 2 exceeds it, only "a"
    // remains.
    if (written + need > limit) break;
    if (source[i] == '\n') target[written++] = '\r';
    target[written++] = source[i];
  }
  target[written] = '\0';
  return static_cast<int32_t>(written);
}

// Has no bound on the target, which must hold 2 * count + 1 bytes in the worst case of nothing but
// newlines. "a\nb" with count 3 needs 5 bytes. The result is an rc code, not a length as in
// ExpandNewlinesBounded.
int32_t CDesktopDb::ExpandNewlines(const char* source, char* target,
                                   uint32_t count) {
  if (target == nullptr) return rc::kNullArgument;
  if (source == nullptr) {
    target[0] = '\0';
    return rc::kOk;
  }
  if (std::memchr(source, '\n', count) == nullptr) {
    std::memcpy(target, source, count);
    target[count] = '\0';
    return rc::kOk;
  }
  uint32_t written = 0;
  for (uint32_t i = 0; i < count && source[i] != '\0'; ++i) {
    if (source[i] == '\n') target[written++] = '\r';
    target[written++] = source[i];
  }
  target[written] = '\0';
  return rc::kOk;
}

// Takes the target first, unlike the two methods above, and drops each "\r" whether or not a
// newline follows. The result counts the terminator: "a\r\nb" with count 4 becomes "a\nb" and
// gives 4. A null source gives 1 and a null target 0. The target needs count + 1 bytes.
int32_t CDesktopDb::StripCarriageReturns(char* target, const char* source,
                                         uint32_t count) {
  if (target == nullptr) return 0;
  if (source == nullptr) {
    target[0] = '\0';
    return 1;
  }
  if (std::memchr(source, '\r', count) == nullptr) {
    std::memcpy(target, source, count);
    target[count] = '\0';
    return static_cast<int32_t>(count) + 1;
  }
  uint32_t written = 0;
  for (uint32_t i = 0; i < count && source[i] != '\0'; ++i) {
    if (source[i] != '\r') target[written++] = source[i];
  }
  target[written] = '\0';
  return static_cast<int32_t>(std::strlen(target)) + 1;
}

// Reads the prefix that WriteCountedString writes: a first byte below 255 is the length itself,
// while 255 means that the length is in the following word. length must not be null, and it may
// already be changed when the word cannot be read.
int32_t CDesktopDb::ReadCountedLength(uint32_t* length) {
  uint8_t byte = 0;
  int32_t result = ReadByte(&byte);
  if (result != rc::kOk) return result;
  *length = byte;
  if (byte == 255) {
    uint16_t word = 0;
    result = ReadWord(&word);
    if (result != rc::kOk) return result;
    *length = word;
  }
  return rc::kOk;
}

// *capacity is the buffer size on entry. On success it becomes the text length without the
// terminator, and on kBufferTooSmall the size needed with it: a text of 10 needs 11. By then the
// prefix has been read, so the file stands at the first byte of the text.
int32_t CDesktopDb::ReadCountedString(char* buffer, uint32_t* capacity) {
  if (capacity == nullptr) return rc::kNullArgument;
  uint32_t length = 0;
  const int32_t result = ReadCountedLength(&length);
  if (result != rc::kOk) return result;
  // The text needs its terminator too.
  if (length >= *capacity || buffer == nullptr) {
    *capacity = length + 1;
    return rc::kBufferTooSmall;
  }
  const int32_t read = ReadExact(buffer, length);
  // A failed read leaves an empty string, so the caller never sees part of a text.
  buffer[read == rc::kOk ? length : 0] = '\0';
  *capacity = length;
  return read;
}

int32_t CDesktopDb::ReadByte(uint8_t* value) {
  if (value == nullptr) return rc::kNullArgument;
  return ReadExact(value, 1);
}

int32_t CDesktopDb::ReadWord(uint16_t* value) {
  if (value == nullptr) return rc::kNullArgument;
  uint8_t bytes[2];
  const int32_t result = ReadExact(bytes, 2);
  // The caller's value is changed only when both bytes arrived; ReadDWord keeps the same rule for
  // its four.
  if (result == rc::kOk) *value = recfile::Get16(bytes);
  return result;
}

int32_t CDesktopDb::ReadDWord(uint32_t* value) {
  if (value == nullptr) return rc::kNullArgument;
  uint8_t bytes[4];
  const int32_t result = ReadExact(bytes, 4);
  if (result == rc::kOk) *value = recfile::Get32(bytes);
  return result;
}

int32_t CDesktopDb::ReadDWordB(uint32_t* value) { return ReadDWord(value); }
int32_t CDesktopDb::ReadDWordC(uint32_t* value) { return ReadDWord(value); }

// Reverses the order of the four bytes in place, each term moving one of them: 0x11223344 becomes
// 0x44332211.
int32_t CDesktopDb::SwapDWord(uint32_t* value) {
  if (value == nullptr) return rc::kNullArgument;
  const uint32_t v = *value;
  *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) |
           (v << 24);
  return rc::kOk;
}

int32_t CDesktopDb::SwapWord(uint16_t* value) {
  if (value == nullptr) return rc::kNullArgument;
  *value = static_cast<uint16_t>((*value >> 8) | (*value << 8));
  return rc::kOk;
}

int32_t CDesktopDb::ReadCountedText(CTextString* text) {
  if (text == nullptr) return rc::kNullArgument;
  uint32_t length = 0;
  int32_t result = ReadCountedLength(&length);
  if (result != rc::kOk) return result;
  // The length is at most 65535, so adding one for the terminator cannot overflow.
  char* buffer = text->GetBuffer(static_cast<int32_t>(length) + 1);
  if (buffer == nullptr) return rc::kNoMemory;
  result = ReadExact(buffer, length);
  // The buffer is terminated before it is released in both outcomes; after a failed read the text
  // is empty.
  buffer[result == rc::kOk ? length : 0] = '\0';
  text->ReleaseBuffer(-1);
  return result;
}
