#include "product/dudozod_desktop_db.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "handheld/sync_library.h"
#include "platform/env.h"
#include "platform/text.h"
#include "product/card_file.h"
#include "product/card_record.h"
#include "product/product_record_file.h"
#include "records/category_table.h"
#include "records/sync_record.h"
#include "store/record_file_format.h"
#include "support/hotsync_log.h"
#include "support/result_codes.h"

using platform::Env;
using platform::File;
using platform::FileAccess;
using platform::FileDisposition;

namespace {

constexpr char kType[4] = {'D', 'A', 'T', 'A'};
constexpr char kCreator[4] = {'M', 'I', 'n', 'd'};

// A read that fails before the end of the file: nothing at all counts as
// a short read.
int32_t ReadCode(int32_t result) {
  return result == rc::kReadNothing ? rc::kReadShort : result;
}

// A card whose text its code page cannot hold is kept, converted as the
// Windows calls convert it; the line tells the user which card changed.
void LogReplacedText(const std::string& path, uint32_t id,
                     const std::string& first, uint32_t code_page) {
  LogAddFormattedEntry(activity::kWarning, 0,
                       "(%s) Card \"%s\" (record ID %lu): characters that "
                       "code page %lu cannot hold were replaced",
                       path.c_str(), first.c_str(),
                       static_cast<unsigned long>(id),
                       static_cast<unsigned long>(code_page));
}

// Hands out a file's bytes in pieces but reads them in large blocks: a
// record file has a few small fields per record.
class BlockReader {
 public:
  // Reads through db's ReadExact; `size` bytes are left in the file.
  BlockReader(CDesktopDb* db, uint64_t size) : db_(db), left_(size) {}

  // False when the file ends first or a read fails.
  bool Read(void* to, uint32_t count) {
    // Most reads are a few bytes that lie in the block at hand.
    if (count <= block_.size() - at_) {
      std::memcpy(to, block_.data() + at_, count);
      at_ += count;
      return true;
    }
    return ReadAcross(to, count);
  }

  // Why the last Read returned false: ReadExact's code, or kReadShort when
  // the bytes given ran out.
  int32_t error() const { return error_; }

 private:
  static constexpr uint64_t kBlockSize = 64 * 1024;

  bool ReadAcross(void* to, uint32_t count) {
    error_ = rc::kOk;
    uint8_t* out = static_cast<uint8_t*>(to);
    while (count > 0) {
      if (at_ == block_.size() && !Refill()) return false;
      const size_t n = std::min<size_t>(count, block_.size() - at_);
      std::memcpy(out, block_.data() + at_, n);
      at_ += n;
      out += n;
      count -= static_cast<uint32_t>(n);
    }
    return true;
  }

  bool Refill() {
    if (left_ == 0) {
      error_ = rc::kReadShort;
      return false;
    }
    const size_t n = static_cast<size_t>(std::min(left_, kBlockSize));
    try {
      block_.resize(n);
    } catch (const std::bad_alloc&) {
      error_ = rc::kNoMemory;
      return false;
    }
    at_ = 0;
    error_ = db_->ReadExact(block_.data(), static_cast<uint32_t>(n));
    if (error_ != rc::kOk) {
      block_.clear();
      left_ = 0;
      return false;
    }
    left_ -= n;
    return true;
  }

  CDesktopDb* db_;
  uint64_t left_;
  std::vector<uint8_t> block_;
  size_t at_ = 0;
  int32_t error_ = rc::kOk;
};

// Gathers a file's small pieces and writes them in large blocks; a write
// that fails makes every later call fail, so the caller checks once.
class BlockWriter {
 public:
  // Writes through db's WriteExact.
  explicit BlockWriter(CDesktopDb* db) : db_(db) {}

  bool Write(const void* from, size_t count) {
    if (failed_) return false;
    const uint8_t* in = static_cast<const uint8_t*>(from);
    if (block_.capacity() < kBlockSize) {
      try {
        block_.reserve(kBlockSize);
      } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
      }
    }
    while (count > 0) {
      const size_t n = std::min(count, kBlockSize - block_.size());
      block_.insert(block_.end(), in, in + n);
      in += n;
      count -= n;
      if (block_.size() == kBlockSize && !Flush()) return false;
    }
    return true;
  }

  // Writes what is gathered; false when this or any earlier write failed.
  bool Flush() {
    if (failed_) return false;
    if (!block_.empty() &&
        db_->WriteExact(block_.data(), static_cast<uint32_t>(block_.size())) !=
            rc::kOk) {
      failed_ = true;
    }
    block_.clear();
    return !failed_;
  }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;

  CDesktopDb* db_;
  std::vector<uint8_t> block_;
  bool failed_ = false;
};

}  // namespace

CDudozodDesktopDb::CDudozodDesktopDb(CSyncLog* log, int32_t flags,
                                     const char* db_name,
                                     const char* file_name,
                                     const char* directory, int32_t sync_mode)
    : CDesktopDb(log, flags, db_name, file_name, directory, sync_mode) {}

CDudozodDesktopDb::~CDudozodDesktopDb() = default;

bool CDudozodDesktopDb::IsCardFilePath(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && path.compare(dot, std::string::npos,
                                                  ".kkt") == 0;
}

int32_t CDudozodDesktopDb::OpenWithMode(int32_t open_mode) {
  // A card file is Dudozod's own: its failed open is a warning; the
  // product's record files are logged as plain text. Switch 0 for both.
  return OpenFileForMode(
      open_mode,
      IsCardFilePath(full_path()) ? activity::kWarning : activity::kText, 0);
}

void CDudozodDesktopDb::LogFailedReplace(const std::string& path,
                                         int32_t error) {
  open_log_activity_ =
      IsCardFilePath(path) ? activity::kWarning : activity::kText;
  open_log_switch_ = 0;
  LogOpenFailure(path, error);
}

int32_t CDudozodDesktopDb::StoreFile() {
  if (dirty_ == 0 &&
      (categories_ == nullptr || categories_->HasChanges() == 0)) {
    return rc::kOk;
  }
  return IsCardFilePath(full_path()) ? WriteCardFile() : WriteProductFile();
}

int32_t CDudozodDesktopDb::RetrieveFile() {
  dirty_ = 0;
  if (path_[0] == '\0' && path_valid_) return rc::kEmptyPath;
  if (file_ == nullptr) return rc::kNoFileOrUnreadable;
  return IsCardFilePath(full_path()) ? ReadCardFile() : ReadProductFile();
}

int32_t CDudozodDesktopDb::GetDbInfo(uint16_t* db_flags, uint32_t* db_type,
                                     uint32_t* creator, uint16_t* version,
                                     uint32_t* mod_number, uint32_t* created,
                                     uint32_t* modified,
                                     uint32_t* backed_up) {
  if (header_ == nullptr) return rc::kOk;
  const uint8_t* h = header_;
  if (db_flags != nullptr) *db_flags = recfile::Get16(h + recfile::kHdrFlags);
  if (db_type != nullptr) *db_type = recfile::Get32(h + recfile::kHdrType);
  if (creator != nullptr) *creator = recfile::Get32(h + recfile::kHdrCreator);
  if (version != nullptr) {
    *version = static_cast<uint16_t>(recfile::Get32(h + recfile::kHdrDbVersion));
  }
  if (mod_number != nullptr) {
    *mod_number = recfile::Get32(h + recfile::kHdrModNumber);
  }
  if (created != nullptr) *created = recfile::Get32(h + recfile::kHdrCreated);
  if (modified != nullptr) *modified = recfile::Get32(h + recfile::kHdrModified);
  if (backed_up != nullptr) {
    *backed_up = recfile::Get32(h + recfile::kHdrBackedUp);
  }
  return rc::kOk;
}

// ---- shared pieces -------------------------------------------------------

void CDudozodDesktopDb::FillHeader(uint32_t record_count) {
  if (header_ == nullptr) return;
  std::memset(header_ + recfile::kHdrName, 0, recfile::kNameSize);
  std::memcpy(header_ + recfile::kHdrName, db_name_,
              std::strlen(db_name_));  // db_name_ is shorter than the field
  std::memcpy(header_ + recfile::kHdrType, kType, 4);
  std::memcpy(header_ + recfile::kHdrCreator, kCreator, 4);
  recfile::Put32(header_ + recfile::kHdrDbVersion, 1);
  recfile::Put32(header_ + recfile::kHdrRecordCount, record_count);
  recfile::Put32(header_ + recfile::kHdrSortInfoSize, 0);
}

int32_t CDudozodDesktopDb::SetProductAppInfo(const char* name,
                                             const uint8_t* area,
                                             const uint8_t* settings) {
  uint8_t data[CProductRecordFile::kAppInfoSize] = {};
  if (area != nullptr) {
    std::memcpy(data, area, CProductRecordFile::kCategoryArea);
  }
  if (settings != nullptr) {
    std::memcpy(data + CProductRecordFile::kCategoryArea, settings,
                CProductRecordFile::kSettingsSize);
  }
  // One block of category area and settings, so that the settings never
  // land on the category area whatever the manager flags say.
  GeneralInfoRecord info;
  std::memset(&info, 0, sizeof(info));
  if (name != nullptr) {
    const size_t n = platform::FitBytes(name, sizeof(info.name) - 1);
    std::memcpy(info.name, name, n);
  }
  info.capacity = CProductRecordFile::kAppInfoSize;
  info.data_length = CProductRecordFile::kAppInfoSize;
  info.data = data;
  return SetAppInfo(&info);
}

void CDudozodDesktopDb::ProductAppInfo(uint8_t* area,
                                       uint8_t* settings) const {
  std::memset(area, 0, CProductRecordFile::kCategoryArea);
  std::memset(settings, 0, CProductRecordFile::kSettingsSize);
  if (app_info_ == nullptr) return;
  const uint32_t size = recfile::Get32(app_info_ + recfile::kBlkSize);
  const uint32_t room =
      size > recfile::kBlockDataOffset ? size - recfile::kBlockDataOffset : 0;
  uint32_t used = recfile::Get32(app_info_ + recfile::kBlkUsed);
  if (used > room) used = room;
  const uint8_t* data = app_info_ + recfile::kBlockDataOffset;
  if (used >= CProductRecordFile::kCategoryArea) {
    std::memcpy(area, data, CProductRecordFile::kCategoryArea);
  }
  if (used >= CProductRecordFile::kAppInfoSize) {
    std::memcpy(settings, data + CProductRecordFile::kCategoryArea,
                CProductRecordFile::kSettingsSize);
  }
}

int32_t CDudozodDesktopDb::ReadWholeFile(std::vector<uint8_t>* bytes) {
  bytes->clear();
  uint64_t size = 0;
  if (file_->Size(&size) != 0 || file_->Seek(0) != 0) return rc::kReadFailed;
  if (size > 0x7FFFFFFFu) return rc::kNoMemory;
  bytes->resize(static_cast<size_t>(size));
  if (size == 0) return rc::kOk;
  const int32_t result =
      ReadExact(bytes->data(), static_cast<uint32_t>(size));
  return result == rc::kOk ? rc::kOk : ReadCode(result);
}

int32_t CDudozodDesktopDb::ReserveSlots(uint32_t records, uint64_t file_size) {
  // The array grows as the inserts would grow it from empty, once: a file
  // read into a fresh store says how many records come. A count that the
  // file cannot hold (each record takes at least 13 bytes) grows nothing.
  if (capacity_ != 0 || record_count_ != 0 || records == 0 ||
      uint64_t{records} * 13 > file_size) {
    return rc::kOk;
  }
  const uint64_t slots =
      (uint64_t{records} + kRecordArrayStep - 1) / kRecordArrayStep *
      kRecordArrayStep;
  if (slots > 0xFFFFFFFFu) return rc::kOk;
  return GrowRecordArray(static_cast<uint32_t>(slots));
}

// ---- card file -------------------------------------------------------------

int32_t CDudozodDesktopDb::ReadCardFile() {
  int32_t result = CreateHeader();
  if (result != rc::kOk) {
    CloseFile(0);
    return result;
  }
  uint64_t size = 0;
  if (file_->Size(&size) != 0) {
    CloseFile(0);
    return rc::kReadFailed;
  }
  uint32_t cards = 0;
  if (size >= CCardFile::kEntrySize) {
    if (file_->Seek(CCardFile::kEntrySize) != 0) result = rc::kReadFailed;
    uint64_t left = size - CCardFile::kEntrySize;
    // Only whole entries are read; a cut one at the end is no card.
    BlockReader reader(this, left - left % CCardFile::kEntrySize);
    if (result == rc::kOk) {
      result = ReserveSlots(static_cast<uint32_t>(left / CCardFile::kEntrySize),
                            size);
    }
    uint8_t entry[CCardFile::kEntrySize];
    std::vector<uint8_t> data;  // one buffer for every card
    uint8_t time[4];
    card_record::PutTime(time,
                         static_cast<uint32_t>(Env::Current()->NowUnix()));
    while (result == rc::kOk && left >= CCardFile::kEntrySize) {
      if (!reader.Read(entry, CCardFile::kEntrySize)) {
        result = ReadCode(reader.error());
        break;
      }
      left -= CCardFile::kEntrySize;
      card_record::Fields fields;
      std::memcpy(fields.time, time, 4);
      const uint32_t value = CCardFile::Value(entry);
      fields.value = static_cast<uint8_t>(value > 255 ? 255 : value);
      fields.first = CCardFile::FromCardForm(CCardFile::FieldText(
          entry, CCardFile::kFirstText, CCardFile::kTextArea));
      fields.second = CCardFile::FromCardForm(CCardFile::FieldText(
          entry, CCardFile::kSecondText, CCardFile::kTextArea));
      card_record::Build(fields, &data);
      // Made for the store alone: it is stored itself.
      CSyncRecord* record = NewRecord();
      result = record != nullptr
                   ? SetStoredData(record, static_cast<uint32_t>(data.size()),
                                   data.data())
                   : rc::kNoMemory;
      if (result == rc::kOk) {
        record->SetId(0);
        record->SetCategory(0);
        record->ResetStatus();
        record->SetPending(1);
        record->SetIndex(static_cast<int32_t>(cards));
        result = InsertNewRecord(record);
      }
      if (result != rc::kOk) {
        FreeRecord(record);
        break;
      }
      dirty_ = 1;
      ++cards;
    }
  }
  FillHeader(cards);
  const int32_t app = SetProductAppInfo(db_name_, nullptr, nullptr);
  if (result == rc::kOk) result = app;
  // The file stays held until Save has replaced it (or the manager goes),
  // so that no other program changes it in between.
  dirty_ = 0;
  return result;
}

int32_t CDudozodDesktopDb::TakePreviousVersion(bool card_file_exists,
                                               CCardFile* card_file) {
  Env* env = Env::Current();
  const std::string previous = PreviousVersionPath(full_path());
  if (card_file_exists) {
    // The card file as it stands becomes the previous version before it
    // is replaced; the write does not go ahead without that copy.
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(&bytes) != rc::kOk) return rc::kWriteFailed;
    if (previous.size() >= kDesktopPathSize) {
      LogOpenFailure(previous, kPathTooLong);
      return rc::kWriteFailed;
    }
    const std::string temporary = previous + ".new";
    File* out = nullptr;
    int32_t error = env->OpenFile(temporary, FileAccess::kWrite,
                                  FileDisposition::kCreateAlways, &out);
    if (out == nullptr) {
      LogOpenFailure(temporary, error);
      return rc::kWriteFailed;
    }
    uint32_t put = 0;
    bool ok = bytes.empty() ||
              (out->Write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                          &put) == 0 &&
               put == bytes.size());
    ok = ok && out->Sync() == 0;
    delete out;
    if (ok) {
      // A previous version that another program holds is not replaced
      // behind its back: refused like an open of it.
      error = env->ReplaceFile(temporary, previous);
      if (error != 0) LogOpenFailure(previous, error);
      ok = error == 0;
    }
    if (!ok) {
      env->RemoveFile(temporary);
      return rc::kWriteFailed;
    }
    card_file->SetPrevious(std::move(bytes));
    return rc::kOk;
  }
  // No card file yet: an earlier copy, when there is one, still holds the
  // cards' other fields. Missing or unreadable is no error.
  if (previous.size() >= kDesktopPathSize) return rc::kOk;
  File* in = nullptr;
  env->OpenFile(previous, FileAccess::kRead, FileDisposition::kOpenExisting,
                &in);
  if (in == nullptr) return rc::kOk;
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  bool ok = in->Size(&size) == 0 && size <= 0x7FFFFFFFu;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    size_t total = 0;
    while (ok && total < bytes.size()) {
      uint32_t got = 0;
      ok = in->Read(bytes.data() + total,
                    static_cast<uint32_t>(bytes.size() - total), &got) == 0;
      if (got == 0) break;
      total += got;
    }
    ok = ok && total == bytes.size();
  }
  delete in;
  if (ok) card_file->SetPrevious(std::move(bytes));
  return rc::kOk;
}

int32_t CDudozodDesktopDb::WriteCardFile() {
  int32_t result = BeginStore();
  if (result != rc::kOk) return result;
  if (header_ == nullptr) {
    (void)FinishStore(rc::kWriteFailed);  // nothing to write: file kept
    return rc::kOk;
  }
  // The card file as the open holds it; an absent or empty one has nothing
  // to keep.
  uint64_t size = 0;
  if (file_ != nullptr && file_->Size(&size) != 0) {
    return FinishStore(rc::kWriteFailed);
  }
  const bool exists = file_ != nullptr && size > 0;
  CCardFile card_file;
  result = TakePreviousVersion(exists, &card_file);
  if (result != rc::kOk) return FinishStore(result);

  BlockWriter writer(this);
  if (!writer.Write(card_file.header(), CCardFile::kEntrySize)) {
    result = rc::kWriteFailed;
  }
  uint8_t entry[CCardFile::kEntrySize];
  for (uint32_t i = 0; i < capacity_ && result == rc::kOk; ++i) {
    const CSyncRecord* record = records_[i];
    if (record == nullptr) continue;
    const card_record::Fields fields =
        card_record::Parse(record->GetDataPointer(), record->GetDataSize());
    std::memset(entry, 0, sizeof(entry));
    const std::string first = CCardFile::ToCardForm(fields.first);
    CCardFile::PutField(entry, CCardFile::kFirstText, CCardFile::kTextArea,
                        first);
    CCardFile::PutField(entry, CCardFile::kSecondText, CCardFile::kTextArea,
                        CCardFile::ToCardForm(fields.second));
    const uint8_t* match = card_file.FindMatch(first);
    if (match != nullptr) {
      const std::string previous_first = CCardFile::FieldText(
          match, CCardFile::kFirstText, CCardFile::kTextArea);
      LogAddFormattedEntry(activity::kText, 0, "Found match (%s %s)",
                           previous_first.c_str(), fields.first.c_str());
      CCardFile::PutField(entry, CCardFile::kThirdText, CCardFile::kTextArea,
                          CCardFile::FieldText(match, CCardFile::kThirdText,
                                               CCardFile::kTextArea));
      CCardFile::PutField(entry, CCardFile::kFirstShort, CCardFile::kShortArea,
                          CCardFile::FieldText(match, CCardFile::kFirstShort,
                                               CCardFile::kShortArea));
      CCardFile::PutField(entry, CCardFile::kSecondShort,
                          CCardFile::kShortArea,
                          CCardFile::FieldText(match, CCardFile::kSecondShort,
                                               CCardFile::kShortArea));
    }
    CCardFile::PutValue(entry, fields.value);
    if (!writer.Write(entry, CCardFile::kEntrySize)) result = rc::kWriteFailed;
  }
  if (result == rc::kOk && !writer.Flush()) result = rc::kWriteFailed;
  if (result != rc::kOk) result = rc::kWriteFailed;
  result = FinishStore(result);
  if (result == rc::kOk) dirty_ = 0;
  return result;
}

// ---- product record file -----------------------------------------------------

int32_t CDudozodDesktopDb::ReadProductFile() {
  int32_t result = CreateHeader();
  if (result != rc::kOk) {
    CloseFile(0);
    return result;
  }
  uint64_t size = 0;
  if (file_->Size(&size) != 0 || file_->Seek(0) != 0) {
    CloseFile(0);
    return rc::kNoFileOrUnreadable;
  }
  BlockReader reader(this, size);
  uint8_t word[4];
  uint32_t count = 0;
  if (reader.Read(word, 4)) {
    count = CProductRecordFile::Get32(word) & 0x7FFFFFFFu;
  } else {
    result = rc::kNoFileOrUnreadable;
  }
  // The attribute words must fit in the file before their table is made.
  if (result == rc::kOk && uint64_t{count} * 4 > size - 4) {
    result = rc::kNoFileOrUnreadable;
  }
  std::vector<uint8_t> words;
  if (result == rc::kOk) {
    words.resize(size_t{count} * 4);
    if (count > 0 && !reader.Read(words.data(), count * 4)) {
      result = rc::kNoFileOrUnreadable;
    }
  }
  uint8_t area[CProductRecordFile::kCategoryArea];
  uint8_t settings[CProductRecordFile::kSettingsSize];
  if (result == rc::kOk &&
      (!reader.Read(area, sizeof(area)) ||
       !reader.Read(settings, sizeof(settings)))) {
    result = rc::kNoFileOrUnreadable;
  }
  if (result == rc::kOk) result = SetProductAppInfo("", area, settings);
  uint32_t code_pages[2] = {0, 0};
  if (result == rc::kOk &&
      (!CProductRecordFile::CodePage(
           CProductRecordFile::CodePageIndex(settings, 0), &code_pages[0]) ||
       !CProductRecordFile::CodePage(
           CProductRecordFile::CodePageIndex(settings, 1), &code_pages[1]))) {
    result = rc::kNoFileOrUnreadable;
  }
  if (result == rc::kOk) result = ReserveSlots(count, size);
  const bool ascii_as_is[2] = {
      result == rc::kOk && CProductRecordFile::AsciiConvertsToItself(code_pages[0]),
      result == rc::kOk && CProductRecordFile::AsciiConvertsToItself(code_pages[1])};
  // One set of buffers for every record read. A record is read straight
  // into the card record's layout: time and value, the two text lengths
  // (set below), each text with its terminator, the pad; room for the
  // longest a file can give is made once.
  std::string utf8;
  card_record::Fields fields;
  std::vector<uint8_t> data;
  std::vector<uint8_t> built;
  if (result == rc::kOk && count > 0) {
    try {
      data.resize(card_record::kFixedSize + 2 * (size_t{0xFFFF} + 1) + 1);
    } catch (const std::bad_alloc&) {
      result = rc::kNoMemory;
    }
  }
  for (uint32_t i = 0; i < count && result == rc::kOk; ++i) {
    if (!reader.Read(data.data(), 5)) {
      result = rc::kNoFileOrUnreadable;
      break;
    }
    size_t used = card_record::kFixedSize;
    size_t text_at[2] = {0, 0};
    uint32_t text_size[2] = {0, 0};
    bool plain[2] = {false, false};
    for (int t = 0; t < 2; ++t) {
      uint8_t length[2];
      if (!reader.Read(length, 2)) {
        result = rc::kNoFileOrUnreadable;
        break;
      }
      text_at[t] = used;
      text_size[t] = CProductRecordFile::Get16(length);
      if (text_size[t] != 0 &&
          !reader.Read(data.data() + text_at[t], text_size[t])) {
        result = rc::kNoFileOrUnreadable;
        break;
      }
      data[text_at[t] + text_size[t]] = 0;
      used = text_at[t] + text_size[t] + 1;
      // Most cards are plain ASCII, which every conversion keeps.
      plain[t] = ascii_as_is[t] && CProductRecordFile::IsPlainText(
                                       data.data() + text_at[t], text_size[t]);
    }
    if (result != rc::kOk) break;
    const uint8_t* record_data = data.data();
    if (plain[0] && plain[1]) {
      data[5] = static_cast<uint8_t>(text_size[0] + 1);
      data[6] = static_cast<uint8_t>(text_size[1] + 1);
      data[used++] = 0;  // pad byte
    } else {
      std::memcpy(fields.time, data.data(), 4);
      fields.value = data[4];
      std::string* texts[2] = {&fields.first, &fields.second};
      uint32_t replaced_page = 0;
      for (int t = 0; t < 2; ++t) {
        const char* text = reinterpret_cast<const char*>(data.data()) + text_at[t];
        if (plain[t]) {
          texts[t]->assign(text, text_size[t]);
          continue;
        }
        utf8.assign(text, text_size[t]);
        bool text_replaced = false;
        CProductRecordFile::FromUtf8(code_pages[t], utf8, texts[t],
                                     &text_replaced);
        if (text_replaced) replaced_page = code_pages[t];
      }
      if (replaced_page != 0) {
        LogReplacedText(full_path(),
                        CProductRecordFile::Get32(words.data() + size_t{i} * 4) &
                            0x00FFFFFF,
                        fields.first, replaced_page);
      }
      card_record::Build(fields, &built);
      record_data = built.data();
      used = built.size();
    }
    // The record is made for the store alone: it is stored itself.
    CSyncRecord* record = NewRecord();
    result = record != nullptr
                 ? SetStoredData(record, static_cast<uint32_t>(used), record_data)
                 : rc::kNoMemory;
    if (result != rc::kOk) {
      FreeRecord(record);
      break;
    }
    record->ResetStatus();
    CProductRecordFile::ApplyAttributeWord(
        CProductRecordFile::Get32(words.data() + size_t{i} * 4), record);
    // In a slow sync the records no handheld record reads by ID are the
    // ones the desktop pass visits: a record the handheld deleted is then
    // removed here too, not brought back to the handheld.
    if (sync_mode_ == 1) record->SetWorkMark(1);
    record->SetIndex(static_cast<int32_t>(i));
    result = InsertNewRecord(record);
    if (result == rc::kOk) {
      dirty_ = 1;
    } else {
      FreeRecord(record);
    }
  }
  FillHeader(count);
  // Held until Save, as the card file is.
  if (result == rc::kOk) dirty_ = 0;
  return result;
}

int32_t CDudozodDesktopDb::WriteProductFile() {
  int32_t result = BeginStore();
  if (result != rc::kOk) return result;
  if (header_ == nullptr) {
    (void)FinishStore(rc::kWriteFailed);  // nothing to write: file kept
    return rc::kOk;
  }
  uint8_t area[CProductRecordFile::kCategoryArea];
  uint8_t settings[CProductRecordFile::kSettingsSize];
  ProductAppInfo(area, settings);
  uint32_t code_pages[2] = {0, 0};
  if (!CProductRecordFile::CodePage(
          CProductRecordFile::CodePageIndex(settings, 0), &code_pages[0]) ||
      !CProductRecordFile::CodePage(
          CProductRecordFile::CodePageIndex(settings, 1), &code_pages[1])) {
    (void)FinishStore(rc::kNoFileOrUnreadable);  // the file stays as it was
    return rc::kNoFileOrUnreadable;
  }

  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] != nullptr) ++count;
  }
  bytes.resize(4 + size_t{count} * 4);
  CProductRecordFile::Put32(bytes.data(), count);
  size_t at = 4;
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (records_[i] == nullptr) continue;
    CProductRecordFile::Put32(bytes.data() + at,
                              CProductRecordFile::AttributeWord(*records_[i]));
    at += 4;
  }
  bytes.insert(bytes.end(), area, area + sizeof(area));
  bytes.insert(bytes.end(), settings, settings + sizeof(settings));
  BlockWriter writer(this);
  if (!writer.Write(bytes.data(), bytes.size())) result = rc::kWriteFailed;

  const bool ascii_as_is =
      CProductRecordFile::AsciiConvertsToItself(code_pages[0]) &&
      CProductRecordFile::AsciiConvertsToItself(code_pages[1]);
  // One set of buffers for every record written.
  card_record::Fields fields;
  std::string utf8[2];
  for (uint32_t i = 0; i < capacity_ && result == rc::kOk; ++i) {
    const CSyncRecord* record = records_[i];
    if (record == nullptr) continue;
    card_record::Layout layout;
    card_record::Locate(record->GetDataPointer(), record->GetDataSize(),
                        &layout);
    const uint8_t* texts[2] = {layout.first, layout.second};
    uint32_t sizes[2] = {layout.first_size, layout.second_size};
    // Most cards are plain ASCII, which is its own UTF-8.
    if (!ascii_as_is || !CProductRecordFile::IsPlainText(texts[0], sizes[0]) ||
        !CProductRecordFile::IsPlainText(texts[1], sizes[1])) {
      card_record::Parse(record->GetDataPointer(), record->GetDataSize(),
                         &fields);
      bool replaced[2] = {false, false};
      // A text its code page cannot hold (a lone lead byte) is written as
      // the Windows calls convert it, so that one odd byte never fails the
      // save at every HotSync.
      if (!CProductRecordFile::ToUtf8(code_pages[0], fields.first, &utf8[0],
                                      &replaced[0]) ||
          !CProductRecordFile::ToUtf8(code_pages[1], fields.second, &utf8[1],
                                      &replaced[1]) ||
          utf8[0].size() > 0xFFFF || utf8[1].size() > 0xFFFF) {
        result = rc::kWriteFailed;
        break;
      }
      if (replaced[0] || replaced[1]) {
        LogReplacedText(full_path(), record->GetId(), fields.first,
                        code_pages[replaced[0] ? 0 : 1]);
      }
      for (int t = 0; t < 2; ++t) {
        texts[t] = reinterpret_cast<const uint8_t*>(utf8[t].data());
        sizes[t] = static_cast<uint32_t>(utf8[t].size());
      }
    }
    bytes.resize(4 + 1 + 2 + sizes[0] + 2 + sizes[1]);
    uint8_t* at = bytes.data();
    std::memcpy(at, layout.time, 4);
    at[4] = layout.value;
    at += 5;
    for (int t = 0; t < 2; ++t) {
      CProductRecordFile::Put16(at, sizes[t]);
      if (sizes[t] != 0) std::memcpy(at + 2, texts[t], sizes[t]);
      at += 2 + sizes[t];
    }
    if (!writer.Write(bytes.data(), bytes.size())) result = rc::kWriteFailed;
  }
  if (result == rc::kOk && !writer.Flush()) result = rc::kWriteFailed;
  if (result != rc::kOk) result = rc::kWriteFailed;
  result = FinishStore(result);
  if (result == rc::kOk) dirty_ = 0;
  return result;
}
