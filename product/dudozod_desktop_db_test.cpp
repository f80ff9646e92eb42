#include "product/dudozod_desktop_db.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "handheld/sync_library.h"
#include "platform/env.h"
#include "platform/fault_injection_env.h"
#include "platform/text.h"
#include "product/card_file.h"
#include "product/card_record.h"
#include "product/dudozod_archive_file.h"
#include "product/dudozod_backup_file.h"
#include "product/product_record_file.h"
#include "product/product_test_util.h"
#include "product/sync_test_log.h"
#include "records/sync_record.h"
#include "store/record_file_format.h"
#include "support/hotsync_log.h"
#include "support/result_codes.h"
#include "tests/testing/failing_new.h"

namespace {

using vvtest::g_fail_countdown;

using product_test::AppendBE16;
using product_test::AppendBE32;
using product_test::AppendLE32;
using product_test::CardEntry;
using product_test::CardFileBytes;
using product_test::ReadBytes;
using product_test::TempDir;
using product_test::WriteBytes;

constexpr int32_t kFlags = 3;

CSyncRecord CardRecord(const std::string& first, const std::string& second,
                       uint8_t value, uint32_t id = 0) {
  card_record::Fields fields;
  card_record::PutTime(fields.time, 0x11223344);
  fields.value = value;
  fields.first = first;
  fields.second = second;
  const std::vector<uint8_t> data = card_record::Build(fields);
  CSyncRecord record;
  EXPECT_EQ(record.SetData(static_cast<uint32_t>(data.size()), data.data()), 0);
  record.SetId(id);
  return record;
}

card_record::Fields FieldsOf(const CSyncRecord* record) {
  return card_record::Parse(record->GetDataPointer(), record->GetDataSize());
}

std::vector<const CSyncRecord*> Records(const CDudozodDesktopDb& db) {
  std::vector<const CSyncRecord*> out;
  for (uint32_t i = 0; i < db.capacity(); ++i) {
    if (db.RecordAt(i) != nullptr) out.push_back(db.RecordAt(i));
  }
  return out;
}

// A store in mode 2 (the handheld overwrites the desktop) with a header
// and the given records, saved to name in dir.
int32_t WriteStore(const TempDir& dir, const std::string& name,
                   const std::vector<CSyncRecord>& records,
                   const std::vector<uint8_t>* app_info = nullptr) {
  CDudozodDesktopDb db(nullptr, kFlags, "Vocab", name.c_str(),
                       dir.path().c_str(), 2);
  int32_t result = db.Open();
  if (result != 0) return result;
  (void)db.SetDbInfo("Vocab", 8, 0x44415441, 0x4D496E64, 3, 1, 2, 3, 4);
  for (CSyncRecord record : records) {
    result = db.InsertRecord(&record);
    if (result != 0) return result;
  }
  if (app_info != nullptr) {
    GeneralInfoRecord info;
    std::memset(&info, 0, sizeof(info));
    info.capacity = static_cast<uint16_t>(app_info->size());
    info.data_length = static_cast<uint16_t>(app_info->size());
    info.data = const_cast<uint8_t*>(app_info->data());
    result = db.SetAppInfo(&info);
    if (result != 0) return result;
  }
  return db.Save();
}

// ---- card file ---------------------------------------------------------------

TEST(DudozodCardFile, ReadsAHandMadeFile) {
  TempDir dir;
  std::vector<uint8_t> bytes = CardFileBytes({
      {"a\r\nb", "one\r\ntwo", "third", 300, "s1", "s2"},
      {"dog", "Hund", "", 7, "", ""},
  });
  bytes.resize(bytes.size() + 100);  // a trailing part is ignored
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.kkt"), bytes));

  const int64_t before = platform::Env::Current()->NowUnix();
  CDudozodDesktopDb db(nullptr, kFlags, "Vocab", "Vocab.kkt",
                       dir.path().c_str(), 0);
  ASSERT_EQ(db.Open(), 0);
  ASSERT_EQ(db.Load(), 0);
  const int64_t after = platform::Env::Current()->NowUnix();

  const std::vector<const CSyncRecord*> records = Records(db);
  ASSERT_EQ(records.size(), 2u);
  const char* firsts[] = {"a\nb", "dog"};
  const char* seconds[] = {"one\ntwo", "Hund"};
  const uint8_t values[] = {255, 7};
  for (size_t i = 0; i < 2; ++i) {
    const CSyncRecord* r = records[i];
    EXPECT_EQ(r->GetId(), 0u);
    EXPECT_EQ(r->GetCategory(), 0);
    EXPECT_EQ(r->GetIndex(), static_cast<int32_t>(i));
    EXPECT_TRUE(r->IsPending());
    EXPECT_FALSE(r->IsModified() || r->IsDeleted() || r->IsArchived());
    const card_record::Fields f = FieldsOf(r);
    EXPECT_EQ(f.first, firsts[i]);
    EXPECT_EQ(f.second, seconds[i]);
    EXPECT_EQ(f.value, values[i]);
    const uint32_t time = (uint32_t{f.time[0]} << 24) | (f.time[1] << 16) |
                          (f.time[2] << 8) | f.time[3];
    EXPECT_GE(time, static_cast<uint32_t>(before));
    EXPECT_LE(time, static_cast<uint32_t>(after));
    EXPECT_EQ(r->GetDataSize(), f.first.size() + f.second.size() + 10);
  }
  // Header and the 292-byte application-information block.
  const uint8_t* header = db.header();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::memcmp(header + recfile::kHdrType, "DATA", 4), 0);
  EXPECT_EQ(std::memcmp(header + recfile::kHdrCreator, "MInd", 4), 0);
  EXPECT_EQ(recfile::Get32(header + recfile::kHdrRecordCount), 2u);
  EXPECT_EQ(recfile::Get32(header + recfile::kHdrDbVersion), 1u);
  ASSERT_NE(db.app_info(), nullptr);
  EXPECT_EQ(recfile::Get32(db.app_info() + recfile::kBlkUsed), 292u);
  EXPECT_EQ(db.IsDirty(), 0);
}

TEST(DudozodCardFile, EntryCountsByFileSize) {
  struct Case {
    size_t size;
    size_t cards;
  } const cases[] = {{837, 0}, {838, 0}, {838 * 2 - 1, 0},
                     {838 * 3 + 100, 2}};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<uint8_t> bytes =
        CardFileBytes({{"x", "y", "", 1, "", ""}, {"z", "w", "", 2, "", ""},
                       {"q", "r", "", 3, "", ""}});
    bytes.resize(c.size);
    ASSERT_TRUE(WriteBytes(dir.File("V.kkt"), bytes));
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.kkt", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    EXPECT_EQ(db.Load(), 0) << c.size;
    EXPECT_EQ(Records(db).size(), c.cards) << c.size;
  }
}

TEST(DudozodCardFile, WriteKeepsThirdAndShortTextsOfThePreviousVersion) {
  TempDir dir;
  const std::vector<uint8_t> original = CardFileBytes({
      {"a\r\nb", "x", "third a", 300, "sa1", "sa2"},
      {"dog", "Hund", "third dog", 2, "sd1", "sd2"},
      {"dog", "Hund2", "later dog", 3, "no", "no"},
  });
  const std::string path = dir.File("Vocab.kkt");
  ASSERT_TRUE(WriteBytes(path, original));

  // Read it, then write it back in mode 5 with one card more and one less.
  std::vector<CSyncRecord> records;
  {
    CDudozodDesktopDb db(nullptr, kFlags, "Vocab", "Vocab.kkt",
                         dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    ASSERT_EQ(db.Load(), 0);
    for (const CSyncRecord* r : Records(db)) records.push_back(*r);
  }
  records.pop_back();
  records.push_back(CardRecord("dog", "Hund3", 9));
  records.push_back(CardRecord("new", "neu", 1));
  sync_log::Clear();
  ASSERT_EQ(WriteStore(dir, "Vocab.kkt", records), 0);
  EXPECT_TRUE(sync_log::Has(activity::kText, "Found match (dog dog)"))
      << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kText, "Found match (a\r\nb a\nb)"))
      << sync_log::Dump();
  EXPECT_FALSE(sync_log::Contains("(new"));

  const std::vector<uint8_t> written = ReadBytes(path);
  ASSERT_EQ(written.size(), 838u * 5);
  // The header entry is the previous version's, unchanged.
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 838,
                         written.begin()));
  // The card file as it stood is now its previous version.
  EXPECT_EQ(ReadBytes(path + ".bak"), original);

  struct Expect {
    const char* first;
    const char* third;
    const char* short1;
    const char* short2;
    uint32_t value;
  } const expected[] = {
      {"a\r\nb", "third a", "sa1", "sa2", 255},
      {"dog", "third dog", "sd1", "sd2", 2},
      {"dog", "third dog", "sd1", "sd2", 9},  // the first match in file order
      {"new", "", "", "", 1},
  };
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* e = written.data() + 838 * (i + 1);
    EXPECT_EQ(CCardFile::FieldText(e, 0, 255), expected[i].first) << i;
    EXPECT_EQ(CCardFile::FieldText(e, 512, 255), expected[i].third) << i;
    EXPECT_EQ(CCardFile::FieldText(e, 772, 32), expected[i].short1) << i;
    EXPECT_EQ(CCardFile::FieldText(e, 805, 32), expected[i].short2) << i;
    EXPECT_EQ(CCardFile::Value(e), expected[i].value) << i;
  }
}

TEST(DudozodCardFile, WithoutPreviousVersionWritesTheDefaultHeader) {
  TempDir dir;
  ASSERT_EQ(WriteStore(dir, "Vocab.kkt", {CardRecord("\nx", "y", 3)}), 0);
  const std::vector<uint8_t> written = ReadBytes(dir.File("Vocab.kkt"));
  ASSERT_EQ(written.size(), 838u * 2);
  uint8_t header[838];
  CCardFile::DefaultHeader(header);
  EXPECT_TRUE(std::equal(header, header + 838, written.begin()));
  const uint8_t* card = written.data() + 838;
  EXPECT_EQ(CCardFile::FieldText(card, 0, 255), "\nx");  // no CR at the start
  EXPECT_EQ(card[512], 0);
  EXPECT_EQ(card[772], 0);
  EXPECT_FALSE(product_test::Exists(dir.File("Vocab.kkt.bak")));
}

TEST(DudozodCardFile, MissingCardFileTakesAnExistingPreviousVersion) {
  TempDir dir;
  const std::vector<uint8_t> previous =
      CardFileBytes({{"cat", "Katze", "kept", 1, "k1", "k2"}});
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.kkt.bak"), previous));
  ASSERT_EQ(WriteStore(dir, "Vocab.kkt", {CardRecord("cat", "Katze", 5)}), 0);
  const std::vector<uint8_t> written = ReadBytes(dir.File("Vocab.kkt"));
  ASSERT_EQ(written.size(), 838u * 2);
  EXPECT_TRUE(std::equal(previous.begin(), previous.begin() + 838,
                         written.begin()));
  EXPECT_EQ(CCardFile::FieldText(written.data() + 838, 512, 255), "kept");
  EXPECT_EQ(ReadBytes(dir.File("Vocab.kkt.bak")), previous);
}

// Fails the open of one path (by its ending).
class FailOpenEnv : public platform::EnvWrapper {
 public:
  FailOpenEnv(platform::Env* target, std::string ending)
      : EnvWrapper(target), ending_(std::move(ending)) {}
  int32_t OpenFile(const std::string& path, platform::FileAccess access,
                   platform::FileDisposition disposition,
                   platform::File** result) override {
    if (path.size() >= ending_.size() &&
        path.compare(path.size() - ending_.size(), ending_.size(), ending_) ==
            0) {
      *result = nullptr;
      return 13;
    }
    return EnvWrapper::OpenFile(path, access, disposition, result);
  }

 private:
  std::string ending_;
};

TEST(DudozodCardFile, FailedCopyOfThePreviousVersionKeepsTheFile) {
  TempDir dir;
  const std::vector<uint8_t> original =
      CardFileBytes({{"cat", "Katze", "kept", 1, "k1", "k2"}});
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.kkt"), original));
  FailOpenEnv env(platform::Env::Default(), ".bak.new");
  platform::Env::SetForTesting(&env);
  const int32_t result =
      WriteStore(dir, "Vocab.kkt", {CardRecord("other", "x", 1)});
  platform::Env::SetForTesting(nullptr);
  EXPECT_EQ(result, rc::kWriteFailed);
  EXPECT_EQ(ReadBytes(dir.File("Vocab.kkt")), original);
}

TEST(DudozodCardFile, EveryFaultLeavesTheOldFileOrTheNewOne) {
  TempDir dir;
  const std::vector<uint8_t> original =
      CardFileBytes({{"cat", "Katze", "kept", 1, "k1", "k2"}});
  const std::string path = dir.File("Vocab.kkt");
  platform::FaultInjectionEnv env(platform::Env::Default());
  std::vector<uint8_t> fresh;
  for (uint64_t n = 1; n < 200; ++n) {
    ASSERT_TRUE(WriteBytes(path, original));
    platform::Env::Default()->RemoveFile(path + ".bak");
    platform::Env::SetForTesting(&env);
    env.Arm(n, 5);
    const int32_t result = WriteStore(
        dir, "Vocab.kkt", {CardRecord("cat", "Katze", 2), CardRecord("b", "c", 3)});
    const bool fired = env.faults() > 0;
    env.Disarm();
    platform::Env::SetForTesting(nullptr);
    const std::vector<uint8_t> now = ReadBytes(path);
    if (!fired) {
      EXPECT_EQ(result, 0);
      fresh = now;
      break;
    }
    if (result != 0) {
      EXPECT_EQ(now, original) << "fault " << n;
    }
  }
  ASSERT_EQ(fresh.size(), 838u * 3);
  EXPECT_EQ(CCardFile::FieldText(fresh.data() + 838, 512, 255), "kept");
}

TEST(DudozodCardFile, ReadFailureBeforeTheEndReturnsItsCode) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("V.kkt"),
                         CardFileBytes({{"a", "b", "", 1, "", ""},
                                        {"c", "d", "", 2, "", ""}})));
  // Fail every read: the first card's read fails.
  platform::FaultInjectionEnv env(platform::Env::Default());
  CDudozodDesktopDb db(nullptr, kFlags, "V", "V.kkt", dir.path().c_str(), 0);
  platform::Env::SetForTesting(&env);
  ASSERT_EQ(db.Open(), 0);
  // Open, then Size and Seek of the reader; the read after them fails.
  env.Arm(3, 5);
  const int32_t result = db.Load();
  platform::Env::SetForTesting(nullptr);
  EXPECT_EQ(result, rc::kReadFailed);
  EXPECT_TRUE(Records(db).empty());
}

TEST(DudozodDesktopDb, FailedOpenIsLoggedByFormat) {
  TempDir dir;
  struct Case {
    std::string name;
    int32_t activity;
  } const cases[] = {{"Vocab.kkt", activity::kWarning},
                     {"Vocab.dat", activity::kText},
                     {"Vocab.KKT", activity::kText},
                     {"a.b.kkt", activity::kWarning},
                     {std::string(300, 'x') + ".kkt", activity::kWarning}};
  for (const Case& c : cases) {
    sync_log::Clear();
    // Mode 4 reads an existing file only.
    CDudozodDesktopDb db(nullptr, kFlags, "V", c.name.c_str(),
                         dir.path().c_str(), 4);
    EXPECT_EQ(db.Open(), rc::kOpenFailed) << c.name;
    const std::vector<sync_log::Line> lines = sync_log::Lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].activity, c.activity) << c.name;
    // The whole path, never cut, and the system's reason.
    EXPECT_EQ(lines[0].text.rfind("(" + dir.File(c.name) + ") ", 0), 0u)
        << lines[0].text;
  }
}

TEST(DudozodCardFile, CardFileExtensionRule) {
  struct Case {
    const char* path;
    bool card;
  } const cases[] = {
      {"Vocab.kkt", true},     {"a.b.kkt", true},   {"Vocab.KKT", false},
      {"Vocab.kkt.bak", false}, {"Vocab.kktx", false}, {"kkt", false},
      {"dir.kkt/Vocab", false}, {".kkt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDudozodDesktopDb::IsCardFilePath(c.path), c.card) << c.path;
  }
}

// ---- product record file ---------------------------------------------------

std::vector<uint8_t> AppInfo(size_t used, uint32_t cp1, uint32_t cp2) {
  std::vector<uint8_t> block(used, 0);
  for (size_t i = 0; i < used && i < 276; ++i) block[i] = static_cast<uint8_t>(i + 1);
  const uint8_t settings[16] = {
      static_cast<uint8_t>(cp1), 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4,
      static_cast<uint8_t>(cp2), 0, 0, 0, 0xB1, 0xB2, 0xB3, 0xB4};
  for (size_t i = 276; i < used && i < 292; ++i) block[i] = settings[i - 276];
  return block;
}

TEST(DudozodRecordFile, CodePageTwoRoundTrip) {
  TempDir dir;
  // "Privet" and "Mir" in code page 1251.
  const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";
  const std::string mir = "\xCC\xE8\xF0";
  const std::vector<uint8_t> app = AppInfo(292, 2, 2);
  CSyncRecord first = CardRecord(privet, mir, 42, 0x123456);
  first.SetCategory(5);
  first.SetModified(1);
  CSyncRecord second = CardRecord("", mir, 0, 7);
  second.SetPrivate(1);
  ASSERT_EQ(WriteStore(dir, "Vocab.dat", {first, second}, &app), 0);

  // The file holds UTF-8.
  const std::vector<uint8_t> bytes = ReadBytes(dir.File("Vocab.dat"));
  const std::string utf8_privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
  ASSERT_GE(bytes.size(), 4u + 8 + 292);
  EXPECT_EQ(bytes[3], 2);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(utf8_privet),
            std::string::npos);

  CDudozodDesktopDb db(nullptr, kFlags, "Vocab", "Vocab.dat",
                       dir.path().c_str(), 0);
  ASSERT_EQ(db.Open(), 0);
  ASSERT_EQ(db.Load(), 0);
  const std::vector<const CSyncRecord*> records = Records(db);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(FieldsOf(records[0]).first, privet);
  EXPECT_EQ(FieldsOf(records[0]).second, mir);
  EXPECT_EQ(FieldsOf(records[0]).value, 42);
  EXPECT_EQ(records[0]->GetId(), 0x123456u);
  EXPECT_EQ(records[0]->GetCategory(), 5);
  EXPECT_FALSE(records[0]->IsModified());  // a save resets the status
  EXPECT_EQ(FieldsOf(records[1]).first, "");
  EXPECT_TRUE(records[1]->IsPrivate());
  // The time bytes travel unchanged.
  EXPECT_EQ(FieldsOf(records[1]).time[0], 0x11);
  EXPECT_EQ(FieldsOf(records[1]).time[3], 0x44);
  // The 16 settings bytes come back as they were.
  ASSERT_NE(db.app_info(), nullptr);
  EXPECT_EQ(recfile::Get32(db.app_info() + recfile::kBlkUsed), 292u);
  EXPECT_TRUE(std::equal(app.begin(), app.end(),
                         db.app_info() + recfile::kBlockDataOffset));
}

// In a slow sync the desktop pass visits the records no handheld record
// read by ID; without the mark a record deleted on the handheld would be
// brought back to it instead of being removed here.
TEST(DudozodRecordFile, SlowSyncMarksEveryLoadedRecord) {
  TempDir dir;
  ASSERT_EQ(WriteStore(dir, "Vocab.dat",
                       {CardRecord("a", "b", 1, 0x101), CardRecord("c", "d", 2, 0x102)}),
            0);
  struct Case {
    int32_t mode;
    bool marked;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    CDudozodDesktopDb db(nullptr, kFlags, "Vocab", "Vocab.dat", dir.path().c_str(), c.mode);
    ASSERT_EQ(db.Open(), 0) << c.mode;
    ASSERT_EQ(db.Load(), 0) << c.mode;
    const std::vector<const CSyncRecord*> records = Records(db);
    ASSERT_EQ(records.size(), 2u) << c.mode;
    for (const CSyncRecord* r : records) EXPECT_EQ(r->HasWorkMark() != 0, c.marked) << c.mode;
    if (!c.marked) continue;
    // The record the handheld claims by ID drops out of the marked ones.
    CSyncRecord read;
    ASSERT_EQ(db.ReadById(0x101, &read, 0), 0);
    CSyncRecord marked;
    ASSERT_EQ(db.FirstMarked(&marked), 0);
    EXPECT_EQ(marked.GetId(), 0x102u);
    EXPECT_NE(db.NextRecord(&marked), 0);
  }
}

TEST(DudozodRecordFile, ApplicationInformationLengths) {
  struct Case {
    size_t used;
    bool area;
    bool settings;
  } const cases[] = {{0, false, false},   {100, false, false},
                     {275, false, false}, {276, true, false},
                     {291, true, false},  {292, true, true},
                     {293, true, true}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::vector<uint8_t> app = AppInfo(c.used, 0, 0);
    ASSERT_EQ(WriteStore(dir, "V.dat", {CardRecord("a", "b", 1)},
                         c.used > 0 ? &app : nullptr),
              0)
        << c.used;
    const std::vector<uint8_t> bytes = ReadBytes(dir.File("V.dat"));
    ASSERT_GE(bytes.size(), 8u + 292) << c.used;
    const uint8_t* area = bytes.data() + 8;
    const uint8_t* settings = area + 276;
    for (size_t i = 0; i < 276; ++i) {
      ASSERT_EQ(area[i], c.area ? app[i] : 0) << c.used << " " << i;
    }
    for (size_t i = 0; i < 16; ++i) {
      ASSERT_EQ(settings[i], c.settings ? app[276 + i] : 0) << c.used;
    }
  }
}

// A product record file made byte by byte.
std::vector<uint8_t> RecordFile(uint32_t cp1, uint32_t cp2,
                                const std::vector<std::string>& utf8_firsts) {
  std::vector<uint8_t> bytes;
  AppendBE32(&bytes, static_cast<uint32_t>(utf8_firsts.size()) | 0x80000000u);
  for (size_t i = 0; i < utf8_firsts.size(); ++i) {
    AppendBE32(&bytes, 0x28000000u | static_cast<uint32_t>(i + 1));
  }
  bytes.insert(bytes.end(), 276, 0);
  AppendLE32(&bytes, cp1);
  AppendLE32(&bytes, 0);
  AppendLE32(&bytes, cp2);
  AppendLE32(&bytes, 0);
  for (const std::string& text : utf8_firsts) {
    AppendBE32(&bytes, 0);
    bytes.push_back(1);
    AppendBE16(&bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    AppendBE16(&bytes, 0);
  }
  return bytes;
}

TEST(DudozodRecordFile, CodePageIndexSelectsTheTable) {
  // 8 is code page 932; the 0x20 and 0x08 attribute bits are ignored.
  {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"),
                           RecordFile(8, 0, {"\xE6\x97\xA5\xE6\x9C\xAC"})));
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    ASSERT_EQ(db.Load(), 0);
    ASSERT_EQ(Records(db).size(), 1u);
    EXPECT_EQ(FieldsOf(Records(db)[0]).first, "\x93\xFA\x96\x7B");
    EXPECT_EQ(Records(db)[0]->GetStatusFlags(), 0);
  }
  for (uint32_t bad : {9u, 0x02000000u}) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"), RecordFile(0, bad, {"a"})));
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    EXPECT_EQ(db.Load(), rc::kNoFileOrUnreadable) << bad;
  }
}

TEST(DudozodRecordFile, WriterRefusesWhatItCannotWriteAndKeepsTheFile) {
  struct Case {
    uint32_t code_page_index;
    std::string first;
    int32_t result;
  } const cases[] = {
      {9, "a", rc::kNoFileOrUnreadable},  // no such code page
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::vector<uint8_t> original = RecordFile(0, 0, {"old"});
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"), original));
    const std::vector<uint8_t> app = AppInfo(292, c.code_page_index, 0);
    EXPECT_EQ(WriteStore(dir, "V.dat", {CardRecord(c.first, "b", 1)}, &app),
              c.result);
    EXPECT_EQ(ReadBytes(dir.File("V.dat")), original);
  }
}

// A text its code page cannot hold is saved and loaded as the Windows calls
// convert it, never failing the save, and a line names the card. The C1
// bytes that 1252 leaves undefined are no such text: Windows keeps them.
TEST(DudozodRecordFile, OddTextsAreConvertedAndTheCardNamed) {
  struct Case {
    uint32_t code_page_index;
    std::string card_text;  // in the code page
    std::string file_text;  // in the file, UTF-8
    std::string loaded;     // the card text after a load of the file
    bool named;
  } const cases[] = {
      // A lone lead byte of 932 is the code page's replacement, U+30FB.
      {8, "x\x81", "x\xE3\x83\xBB", "x\x81\x45", true},
      {0, "caf\x81", "caf\xC2\x81", "caf\x81", false},
      {0, "\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
       "\x8D\x8F\x90\x9D", false},
      // 1257 leaves 0xA1 undefined: a private-use character stands for it.
      {6, "\xA1", "\xEF\xA3\xBC", "\xA1", true},
      // 1255's 0xCA, and a letter with a combining mark of 1258, which
      // stays two characters.
      {4, "\xCA", "\xD6\xBA", "\xCA", false},
      {7, "a\xEC", "a\xCC\x81", "a\xEC", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::vector<uint8_t> app = AppInfo(292, c.code_page_index, 0);
    sync_log::Clear();
    ASSERT_EQ(WriteStore(dir, "V.dat",
                         {CardRecord(c.card_text, "b", 1, 0x4242)}, &app),
              0)
        << c.card_text;
    std::vector<sync_log::Line> lines = sync_log::Lines();
    ASSERT_EQ(lines.size(), c.named ? 1u : 0u) << c.card_text;
    if (c.named) {
      EXPECT_EQ(lines[0].activity, activity::kWarning);
      EXPECT_NE(lines[0].text.find(dir.File("V.dat")), std::string::npos)
          << lines[0].text;
      EXPECT_NE(lines[0].text.find("16962"), std::string::npos)
          << lines[0].text;
    }
    const std::vector<uint8_t> bytes = ReadBytes(dir.File("V.dat"));
    const std::string all(bytes.begin(), bytes.end());
    EXPECT_NE(all.find(std::string(1, static_cast<char>(c.file_text.size())) +
                       c.file_text + std::string("\0\x01" "b", 3)),
              std::string::npos)
        << c.card_text;

    sync_log::Clear();
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    ASSERT_EQ(db.Load(), 0);
    ASSERT_EQ(Records(db).size(), 1u);
    EXPECT_EQ(FieldsOf(Records(db)[0]).first, c.loaded) << c.card_text;
    EXPECT_TRUE(sync_log::Lines().empty()) << c.card_text;
  }
}

// A file written elsewhere may hold characters the card's code page lacks,
// or broken UTF-8: the card keeps the rest of its text, with the default
// character in their place, and a line names it.
TEST(DudozodRecordFile, TextsTheCodePageCannotHoldLoadReplaced) {
  struct Case {
    uint32_t code_page_index;
    std::string file_text;
    std::string loaded;
  } const cases[] = {
      {0, "caf\xC3\xA9 \xD0\x9C\xD0\xB8\xD1\x80", "caf\xE9 ???"},
      {2, "\xD0\x9C\xCE\xB1!", "\xCC?!"},
      {0, "ab\xFF", "ab?"},
      {8, "\xE6\x97\xA5\xF0\x9F\x98\x80", "\x93\xFA??"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"),
                           RecordFile(c.code_page_index, 0, {c.file_text})));
    sync_log::Clear();
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    ASSERT_EQ(db.Load(), 0);
    ASSERT_EQ(Records(db).size(), 1u);
    EXPECT_EQ(FieldsOf(Records(db)[0]).first, c.loaded) << c.file_text;
    const std::vector<sync_log::Line> lines = sync_log::Lines();
    ASSERT_EQ(lines.size(), 1u) << c.file_text;
    EXPECT_EQ(lines[0].activity, activity::kWarning);
    // The log holds the text as the desktop's code page gives it, in
    // UTF-8 natively (as the HotSync.log there is).
    std::string logged = c.loaded;
    if (platform::PathSeparator() == '/') {
      ASSERT_TRUE(platform::ConvertToUtf8(platform::ActiveCodePage(), c.loaded,
                                          &logged));
    }
    EXPECT_NE(lines[0].text.find(logged), std::string::npos)
        << lines[0].text;
  }
}

// Plain ASCII skips the conversions on both sides; every text, plain or
// not, must still load and save as the conversions give it, in every code
// page of the table.
TEST(DudozodRecordFile, TextsLoadAndSaveAsTheirConversionsGive) {
  const std::string texts[] = {
      "", "plain text", std::string(254, 'a'), std::string(255, 'b'),
      std::string("a\0b", 3), std::string("eight bytes, then\0 a NUL", 24),
      "\x7F~", "caf\xC3\xA9", "a longer text, then caf\xC3\xA9 and more",
      "ends in caf\xC3\xA9", std::string("ends in a NUL\0", 14),
      "\xE6\x97\xA5x", std::string(300, 'c')};
  for (uint32_t index = 0; index < CProductRecordFile::kCodePageCount;
       ++index) {
    uint32_t code_page = 0;
    ASSERT_TRUE(CProductRecordFile::CodePage(index, &code_page));
    for (const std::string& text : texts) {
      TempDir dir;
      ASSERT_TRUE(WriteBytes(dir.File("V.dat"), RecordFile(index, index, {text})));
      std::string loaded;
      {
        CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
        ASSERT_EQ(db.Open(), 0);
        ASSERT_EQ(db.Load(), 0);
        ASSERT_EQ(Records(db).size(), 1u);
        // The record's bytes, not only its texts as read back.
        card_record::Fields expected;
        expected.value = 1;
        expected.first = CProductRecordFile::FromUtf8(code_page, text);
        const std::vector<uint8_t> data = card_record::Build(expected);
        const CSyncRecord* record = Records(db)[0];
        EXPECT_EQ(std::vector<uint8_t>(
                      record->GetDataPointer(),
                      record->GetDataPointer() + record->GetDataSize()),
                  data)
            << code_page << " " << text;
        loaded = expected.first;
      }
      const std::vector<uint8_t> app = AppInfo(292, index, index);
      ASSERT_EQ(WriteStore(dir, "W.dat", {CardRecord(loaded, "", 1)}, &app), 0);
      std::string utf8;
      ASSERT_TRUE(CProductRecordFile::ToUtf8(code_page, loaded, &utf8));
      const std::vector<uint8_t> bytes = ReadBytes(dir.File("W.dat"));
      const size_t at = 4 + 4 + 292 + 5;
      ASSERT_EQ(bytes.size(), at + 2 + utf8.size() + 2) << code_page << " " << text;
      EXPECT_EQ(bytes[at] * 256 + bytes[at + 1], static_cast<int>(utf8.size()));
      EXPECT_EQ(std::string(bytes.begin() + at + 2, bytes.end() - 2), utf8)
          << code_page << " " << text;
    }
  }
}

TEST(DudozodRecordFile, TruncatedFileFailsTheLoadKeepingWhatWasRead) {
  const std::vector<uint8_t> whole = RecordFile(0, 0, {"one", "two", "three"});
  struct Case {
    size_t size;
    size_t records;
  } const cases[] = {{2, 0}, {4 + 4, 0}, {4 + 12 + 100, 0},
                     {whole.size() - 1, 2}};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<uint8_t> bytes = whole;
    bytes.resize(c.size);
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"), bytes));
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    // Not 4387: the file is there, it is unreadable.
    EXPECT_EQ(db.Load(), rc::kNoFileOrUnreadable) << c.size;
    EXPECT_EQ(Records(db).size(), c.records) << c.size;
  }
}

// Files larger than the reader's blocks: every field is found across the
// block boundaries, and one cut anywhere keeps the records before the cut.
TEST(DudozodRecordFile, LargeFileReadsAcrossBlocks) {
  std::vector<std::string> texts;
  for (int i = 0; i < 9000; ++i) texts.push_back("card text " + std::to_string(i));
  const std::vector<uint8_t> whole = RecordFile(0, 0, texts);
  ASSERT_GT(whole.size(), 2u * 65536u);
  struct Case {
    size_t size;
    int32_t result;
    size_t records;
  } const cases[] = {{whole.size(), rc::kOk, texts.size()},
                     {whole.size() - 1, rc::kNoFileOrUnreadable, 8999},
                     // the last record is 23 bytes long
                     {whole.size() - 23, rc::kNoFileOrUnreadable, 8999},
                     {whole.size() - 24, rc::kNoFileOrUnreadable, 8998}};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<uint8_t> bytes = whole;
    bytes.resize(c.size);
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"), bytes));
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    EXPECT_EQ(db.Load(), c.result) << c.size;
    const std::vector<const CSyncRecord*> records = Records(db);
    ASSERT_EQ(records.size(), c.records) << c.size;
    for (size_t i = 0; i < records.size(); i += 997) {
      EXPECT_EQ(FieldsOf(records[i]).first, texts[i]) << i;
    }
    EXPECT_EQ(FieldsOf(records.back()).first, texts[records.size() - 1]);
  }
}

// Memory running out at any allocation of the store's own while a record
// file loads (the record array, the blocks of records and of their data)
// fails the load with 4354, never with success and fewer records; the
// sanitizer build sees a record freed twice or a heap block lost. A load
// that meets no failure holds every record.
TEST(DudozodRecordFile, MemoryRunningOutWhileLoadingFailsTheLoad) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back("card " + std::to_string(i));
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("V.dat"), RecordFile(0, 0, texts)));
  for (int at = 1;; ++at) {
    CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    g_fail_countdown = at;
    const int32_t result = db.Load();
    const bool failed = g_fail_countdown == 0;
    g_fail_countdown = 0;
    if (failed) {
      EXPECT_EQ(rc::kNoMemory, result) << at;
      continue;
    }
    ASSERT_EQ(rc::kOk, result) << at;
    const std::vector<const CSyncRecord*> records = Records(db);
    ASSERT_EQ(texts.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(texts[i], FieldsOf(records[i]).first) << i;
    }
    EXPECT_GT(at, 10);  // the load made allocations to fail
    break;
  }
}

// A record file and a card file move in large blocks, not a system call
// per card, and come back whole.
TEST(DudozodFiles, LargeFilesAreWrittenAndReadInBlocks) {
  std::vector<CSyncRecord> records;
  for (uint32_t i = 0; i < 6000; ++i) {
    records.push_back(CardRecord("front " + std::to_string(i),
                                 "back of card " + std::to_string(i),
                                 static_cast<uint8_t>(i % 7), 0x1000 + i));
  }
  for (const char* name : {"V.dat", "V.kkt"}) {
    TempDir dir;
    platform::FaultInjectionEnv env(platform::Env::Default());
    auto count = [&env](const char* what) {
      size_t n = 0;
      for (const std::string& op : env.trace()) n += op == what ? 1 : 0;
      return n;
    };
    platform::Env::SetForTesting(&env);
    const int32_t written = WriteStore(dir, name, records);
    const size_t writes = count("Write");
    const size_t size = ReadBytes(dir.File(name)).size();
    env.ClearTrace();
    CDudozodDesktopDb db(nullptr, kFlags, "V", name, dir.path().c_str(), 0);
    const int32_t opened = db.Open();
    const int32_t loaded = db.Load();
    const size_t reads = count("Read");
    platform::Env::SetForTesting(nullptr);
    ASSERT_EQ(written, 0) << name;
    ASSERT_EQ(opened, 0) << name;
    ASSERT_EQ(loaded, 0) << name;
    ASSERT_GT(size, 2u * 65536u) << name;
    EXPECT_LE(writes, size / 65536 + 2) << name;
    EXPECT_LE(reads, size / 65536 + 2) << name;
    const std::vector<const CSyncRecord*> back = Records(db);
    ASSERT_EQ(back.size(), records.size()) << name;
    for (size_t i = 0; i < back.size(); i += 599) {
      EXPECT_EQ(FieldsOf(back[i]).first, FieldsOf(&records[i]).first) << i;
      EXPECT_EQ(FieldsOf(back[i]).second, FieldsOf(&records[i]).second) << i;
      EXPECT_EQ(FieldsOf(back[i]).value, FieldsOf(&records[i]).value) << i;
    }
  }
}

// A file read into a fresh store grows its record array once, to the size
// that growing by steps would reach, and every record lands in its slot.
TEST(DudozodFiles, ReadingAFileGrowsTheRecordArrayOnce) {
  class CountingDb : public CDudozodDesktopDb {
   public:
    using CDudozodDesktopDb::CDudozodDesktopDb;
    int32_t GrowRecordArray(uint32_t slots) override {
      ++grows;
      return CDudozodDesktopDb::GrowRecordArray(slots);
    }
    int grows = 0;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 4500; ++i) texts.push_back("card " + std::to_string(i));
  std::vector<CardEntry> cards;
  for (int i = 0; i < 2100; ++i) cards.push_back({"c" + std::to_string(i), "d", "", 1, "", ""});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t records;
  } const cases[] = {{"V.dat", RecordFile(0, 0, texts), 4500},
                     {"V.kkt", CardFileBytes(cards), 2100}};
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File(c.name), c.bytes));
    CountingDb db(nullptr, kFlags, "V", c.name, dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0) << c.name;
    ASSERT_EQ(db.Load(), 0) << c.name;
    EXPECT_EQ(db.grows, 1) << c.name;
    EXPECT_EQ(db.capacity(), (c.records + 1999) / 2000 * 2000) << c.name;
    const std::vector<const CSyncRecord*> records = Records(db);
    ASSERT_EQ(records.size(), c.records) << c.name;
    for (uint32_t i = 0; i < c.records; i += 701) {
      EXPECT_EQ(records[i]->GetIndex(), static_cast<int32_t>(i)) << c.name;
      EXPECT_EQ(db.RecordAt(i), records[i]) << c.name;
    }
  }
}

TEST(DudozodRecordFile, MissingFileIsReportedAsMissing) {
  TempDir dir;
  CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
  EXPECT_EQ(db.Open(), rc::kDesktopMissing);
}

TEST(DudozodRecordFile, ArchivedFlagIsNotWritten) {
  TempDir dir;
  CSyncRecord record = CardRecord("a", "b", 1, 9);
  record.SetArchived(1);
  record.SetDeleted(1);
  record.SetPending(1);
  // A desktop save resets the status; an archive's keeps it.
  {
    CDudozodArchiveFile archive(nullptr, kFlags, "V", "V", dir.path().c_str());
    ASSERT_EQ(archive.Open(), 0);
    (void)archive.SetDbInfo("V", 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(archive.InsertRecord(&record), 0);
    ASSERT_EQ(archive.Save(), 0);
  }
  const std::vector<uint8_t> bytes = ReadBytes(dir.File("V.ARC"));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[4], 0x80);  // deleted only
  CDudozodArchiveFile again(nullptr, kFlags, "V", "V", dir.path().c_str());
  ASSERT_EQ(again.Open(), 0);
  ASSERT_EQ(Records(again).size(), 1u);
  EXPECT_FALSE(Records(again)[0]->IsArchived());
  EXPECT_TRUE(Records(again)[0]->IsDeleted());
  EXPECT_EQ(Records(again)[0]->GetId(), 9u);
}

// Every field of a written product record file at its place, byte for
// byte: an archive keeps the status, so the attribute bits show.
TEST(DudozodRecordFile, WriterPutsEveryFieldInPlace) {
  TempDir dir;
  CSyncRecord first = CardRecord("ab", "xyz", 0x7F, 0xABCDEF);
  first.SetCategory(0xA);
  first.SetDeleted(1);
  first.SetModified(1);
  first.SetPrivate(1);
  first.SetArchived(1);
  first.SetPending(1);
  CSyncRecord second = CardRecord("", "q", 0xFE, 0x12);
  second.SetCategory(3);
  const std::vector<uint8_t> app = AppInfo(292, 0, 0);
  {
    CDudozodArchiveFile archive(nullptr, kFlags, "V", "V", dir.path().c_str());
    ASSERT_EQ(archive.Open(), 0);
    (void)archive.SetDbInfo("V", 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(archive.InsertRecord(&first), 0);
    ASSERT_EQ(archive.InsertRecord(&second), 0);
    GeneralInfoRecord info;
    std::memset(&info, 0, sizeof(info));
    info.capacity = static_cast<uint16_t>(app.size());
    info.data_length = static_cast<uint16_t>(app.size());
    info.data = const_cast<uint8_t*>(app.data());
    ASSERT_EQ(archive.SetAppInfo(&info), 0);
    ASSERT_EQ(archive.Save(), 0);
  }
  std::vector<uint8_t> expected;
  AppendBE32(&expected, 2);
  AppendBE32(&expected, 0xDAABCDEFu);  // 0x80 | 0x40 | 0x10 | category 10
  AppendBE32(&expected, 0x03000012u);
  expected.insert(expected.end(), app.begin(), app.end());
  AppendBE32(&expected, 0x11223344u);  // the time bytes as they are
  expected.push_back(0x7F);
  AppendBE16(&expected, 2);
  expected.insert(expected.end(), {'a', 'b'});
  AppendBE16(&expected, 3);
  expected.insert(expected.end(), {'x', 'y', 'z'});
  AppendBE32(&expected, 0x11223344u);
  expected.push_back(0xFE);
  AppendBE16(&expected, 0);
  AppendBE16(&expected, 1);
  expected.push_back('q');
  EXPECT_EQ(ReadBytes(dir.File("V.ARC")), expected);
}

TEST(DudozodRecordFile, FaultsNeverLeaveAMixedFile) {
  TempDir dir;
  const std::string path = dir.File("V.dat");
  const std::vector<uint8_t> original = RecordFile(0, 0, {"old"});
  platform::FaultInjectionEnv env(platform::Env::Default());
  bool done = false;
  for (uint64_t n = 1; n < 200 && !done; ++n) {
    ASSERT_TRUE(WriteBytes(path, original));
    platform::Env::SetForTesting(&env);
    env.Arm(n, 5, platform::FaultInjectionEnv::Mode::kOnce, true);
    const int32_t result =
        WriteStore(dir, "V.dat", {CardRecord("new", "neu", 1)});
    done = env.faults() == 0;
    env.Disarm();
    platform::Env::SetForTesting(nullptr);
    if (result != 0) {
      EXPECT_EQ(ReadBytes(path), original) << n;
    }
    if (done) {
      EXPECT_EQ(result, 0);
    }
  }
  EXPECT_TRUE(done);
}

TEST(DudozodDesktopDb, GetDbInfoFillsOnlyWhatIsAsked) {
  TempDir dir;
  CDudozodDesktopDb db(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 2);
  uint16_t flags = 77;
  uint16_t version = 77;
  db.GetDbInfo(&flags, nullptr, nullptr, &version, nullptr, nullptr, nullptr,
               nullptr);
  EXPECT_EQ(flags, 77);  // no header yet
  ASSERT_EQ(db.SetDbInfo("V", 0x18, 1, 2, 5, 6, 7, 8, 9), 0);
  uint32_t type = 0xDEAD;
  uint32_t modified = 0xDEAD;
  ASSERT_EQ(db.GetDbInfo(&flags, nullptr, nullptr, &version, nullptr, nullptr,
                         nullptr, nullptr),
            0);
  EXPECT_EQ(flags, 0x18);
  EXPECT_EQ(version, 5);
  EXPECT_EQ(type, 0xDEADu);
  EXPECT_EQ(modified, 0xDEADu);
  uint32_t mod_number = 0, created = 0, backed_up = 0, creator = 0;
  db.GetDbInfo(nullptr, &type, &creator, nullptr, &mod_number, &created,
               &modified, &backed_up);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(creator, 2u);
  EXPECT_EQ(mod_number, 6u);
  EXPECT_EQ(created, 7u);
  EXPECT_EQ(modified, 8u);
  EXPECT_EQ(backed_up, 9u);
}

TEST(DudozodBackupFile, BacksUpACardFileAsABytCopyAndReadsTruncatedAsEmpty) {
  TempDir dir;
  const std::vector<uint8_t> card = CardFileBytes({{"a", "b", "c", 1, "", ""}});
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.kkt"), card));
  CDudozodBackupFile backup(nullptr, kFlags, "Vocab", "Vocab.kkt",
                            dir.path().c_str(), 0);
  ASSERT_EQ(backup.Open(), 0);
  ASSERT_EQ(backup.Save(), 0);
  EXPECT_EQ(ReadBytes(dir.File("Vocab.BAK")), card);

  // A truncated product backup does not fail a slow sync.
  std::vector<uint8_t> bytes = RecordFile(0, 0, {"one", "two"});
  bytes.resize(bytes.size() - 2);
  ASSERT_TRUE(WriteBytes(dir.File("Other.BAK"), bytes));
  CDudozodBackupFile slow(nullptr, kFlags, "Other", "Other.dat",
                          dir.path().c_str(), 1);
  EXPECT_EQ(slow.Open(), 0);
  EXPECT_EQ(Records(slow).size(), 1u);
}

// ---- files that did not exist, empty files, held companions ------------------

// The desktop files of one Dudozod database: the card file, a product
// record file and an archive, each made by its first save.
struct FileKind {
  const char* name;  // the file as it appears in the folder
  // A manager for the first save (handheld overwrites desktop, or the
  // archive) and one that reads the file back.
  CDudozodDesktopDb* (*make_writer)(const std::string& dir);
  CDudozodDesktopDb* (*make_reader)(const std::string& dir);
};

const FileKind kFileKinds[] = {
    {"Vocab.kkt",
     [](const std::string& dir) {
       return new CDudozodDesktopDb(nullptr, kFlags, "Vocab", "Vocab.kkt",
                                    dir.c_str(), 5);
     },
     [](const std::string& dir) {
       return new CDudozodDesktopDb(nullptr, kFlags, "Vocab", "Vocab.kkt",
                                    dir.c_str(), 4);
     }},
    {"Vocab.dat",
     [](const std::string& dir) {
       return new CDudozodDesktopDb(nullptr, kFlags, "Vocab", "Vocab.dat",
                                    dir.c_str(), 2);
     },
     [](const std::string& dir) {
       return new CDudozodDesktopDb(nullptr, kFlags, "Vocab", "Vocab.dat",
                                    dir.c_str(), 0);
     }},
    {"Vocab.ARC",
     [](const std::string& dir) -> CDudozodDesktopDb* {
       return new CDudozodArchiveFile(nullptr, kFlags, "Vocab", "Vocab",
                                      dir.c_str());
     },
     [](const std::string& dir) -> CDudozodDesktopDb* {
       return new CDudozodArchiveFile(nullptr, kFlags, "Vocab", "Vocab",
                                      dir.c_str());
     }},
};

// Open, Load, two cards, Save: 0 or the first failure.
int32_t SaveTwoCards(CDudozodDesktopDb* db) {
  int32_t result = db->Open();
  if (result == 0) result = db->Load();
  if (result == 0) {
    result = db->SetDbInfo("Vocab", 8, 0x44415441, 0x4D496E64, 3, 1, 2, 3, 4);
  }
  for (const char* first : {"cat", "dog"}) {
    CSyncRecord record = CardRecord(first, "Tier", 1, 0);
    if (result == 0) result = db->AddRecord(&record);
  }
  if (result == 0) result = db->Save();
  return result;
}

// The first texts the file holds, read back by a fresh manager.
std::vector<std::string> FirstTexts(const FileKind& kind,
                                    const std::string& dir) {
  std::vector<std::string> texts;
  CDudozodDesktopDb* db = kind.make_reader(dir);
  int32_t result = db->Open();
  if (result == 0) result = db->Load();
  if (result == 0) {
    for (const CSyncRecord* record : Records(*db)) {
      texts.push_back(FieldsOf(record).first);
    }
  } else {
    texts.push_back("<" + std::to_string(result) + ">");
  }
  delete db;
  return texts;
}

// Interrupted at any file operation (once, or for good from there on), a
// first save leaves no file of that name, empty or not, and one clean run
// afterwards makes it whole.
TEST(DudozodFiles, InterruptedFirstSaveLeavesNoFile) {
  const std::vector<std::string> both = {"cat", "dog"};
  for (const FileKind& kind : kFileKinds) {
    for (auto mode : {platform::FaultInjectionEnv::Mode::kOnce,
                      platform::FaultInjectionEnv::Mode::kFromThenOn}) {
      SCOPED_TRACE(kind.name);
      TempDir dir;
      const std::string path = dir.File(kind.name);
      uint64_t n = 1;
      for (;; ++n) {
        SCOPED_TRACE("fault at " + std::to_string(n));
        ASSERT_LT(n, 200u);
        platform::FaultInjectionEnv env(platform::Env::Default());
        platform::Env::SetForTesting(&env);
        CDudozodDesktopDb* db = kind.make_writer(dir.path());
        env.Arm(n, 5, mode);
        const int32_t result = SaveTwoCards(db);
        const uint64_t faults = env.faults();
        env.Disarm();
        delete db;
        platform::Env::SetForTesting(nullptr);
        if (faults == 0) {
          ASSERT_EQ(result, 0);
          EXPECT_EQ(FirstTexts(kind, dir.path()), both);
          break;
        }
        if (result == 0) {
          // A fault that costs nothing (an unreadable earlier previous
          // version is no error): the file is whole.
          EXPECT_EQ(FirstTexts(kind, dir.path()), both);
        } else {
          EXPECT_FALSE(product_test::Exists(path));
          for (const std::string& name : dir.Names()) {
            // A temporary file may stay when even its removal failed.
            EXPECT_NE(name.find(".new"), std::string::npos) << name;
          }
          CDudozodDesktopDb* again = kind.make_writer(dir.path());
          ASSERT_EQ(SaveTwoCards(again), 0);
          delete again;
          EXPECT_EQ(FirstTexts(kind, dir.path()), both);
          EXPECT_EQ(dir.Names(), std::vector<std::string>{kind.name});
        }
        platform::Env::Default()->RemoveFile(path);
      }
      EXPECT_GT(n, 5u);
    }
  }
}

// A file that another program made while the manager held none stays.
TEST(DudozodFiles, FileMadeMeanwhileIsNeverReplaced) {
  for (const FileKind& kind : kFileKinds) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = dir.File(kind.name);
    CDudozodDesktopDb* db = kind.make_writer(dir.path());
    ASSERT_EQ(db->Open(), 0);
    ASSERT_EQ(db->Load(), 0);
    EXPECT_FALSE(product_test::Exists(path));
    ASSERT_EQ(db->SetDbInfo("Vocab", 8, 1, 2, 3, 1, 2, 3, 4), 0);
    CSyncRecord record = CardRecord("mine", "x", 1);
    ASSERT_EQ(db->AddRecord(&record), 0);
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    ASSERT_TRUE(WriteBytes(path, theirs));
    EXPECT_EQ(db->Save(), rc::kWriteFailed);
    delete db;
    EXPECT_EQ(ReadBytes(path), theirs);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kind.name});
  }
}

// An empty file holds no database. Read for a load, a card file or a
// product record file counts as missing (logged, 4387, left as it is) and
// an archive as empty; the next save replaces each whole.
TEST(DudozodFiles, EmptyFileIsNoDatabase) {
  struct Case {
    const FileKind* kind;
    int32_t reader_open;  // what the reading manager's Open says
    int32_t activity;     // of the line that names the file
  } const cases[] = {
      {&kFileKinds[0], rc::kDesktopMissing, activity::kWarning},
      {&kFileKinds[1], rc::kDesktopMissing, activity::kText},
      {&kFileKinds[2], 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->name);
    TempDir dir;
    const std::string path = dir.File(c.kind->name);
    ASSERT_TRUE(WriteBytes(path, {}));
    sync_log::Clear();
    CDudozodDesktopDb* reader = c.kind->make_reader(dir.path());
    EXPECT_EQ(reader->Open(), c.reader_open);
    EXPECT_TRUE(Records(*reader).empty());
    delete reader;
    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>{});
    if (c.reader_open != 0) {
      ASSERT_EQ(sync_log::Lines().size(), 1u);
      EXPECT_EQ(sync_log::Lines()[0].activity, c.activity);
      EXPECT_NE(sync_log::Lines()[0].text.find(path), std::string::npos);
    }
    CDudozodDesktopDb* writer = c.kind->make_writer(dir.path());
    ASSERT_EQ(SaveTwoCards(writer), 0);
    delete writer;
    EXPECT_EQ(FirstTexts(*c.kind, dir.path()),
              (std::vector<std::string>{"cat", "dog"}));
  }
  // Also in a fast sync of a product record file, whose missing file the
  // driver rebuilds from the handheld.
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("V.dat"), {}));
  CDudozodDesktopDb fast(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 0);
  EXPECT_EQ(fast.Open(), rc::kDesktopMissing);
  CDudozodDesktopDb slow(nullptr, kFlags, "V", "V.dat", dir.path().c_str(), 1);
  EXPECT_EQ(slow.Open(), rc::kDesktopMissing);
}

// Holds a file open as another program would.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    EXPECT_EQ(platform::Env::Default()->OpenFile(
                  path, platform::FileAccess::kRead,
                  platform::FileDisposition::kOpenExisting, &file_),
              0);
  }
  ~Holder() { delete file_; }

 private:
  platform::File* file_ = nullptr;
};

// A backup or a previous version that another program holds is not
// replaced behind its back: the save fails with a line naming it, and
// every file stays as it was.
TEST(DudozodFiles, HeldCompanionFilesAreNotReplaced) {
  TempDir dir;
  const std::vector<uint8_t> card =
      CardFileBytes({{"cat", "Katze", "kept", 1, "k1", "k2"}});
  const std::vector<uint8_t> previous =
      CardFileBytes({{"old", "alt", "", 1, "", ""}});
  const std::vector<uint8_t> backup = {'b', 'a', 'k'};
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.kkt"), card));
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.kkt.bak"), previous));
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.BAK"), backup));
  {
    Holder held(dir.File("Vocab.kkt.bak"));
    sync_log::Clear();
    CDudozodDesktopDb* db = kFileKinds[0].make_writer(dir.path());
    EXPECT_EQ(SaveTwoCards(db), rc::kWriteFailed);
    delete db;
    bool named = false;
    for (const sync_log::Line& e : sync_log::Lines()) {
      named = named || (e.activity == activity::kWarning &&
                        e.text.find(dir.File("Vocab.kkt.bak")) !=
                            std::string::npos);
    }
    EXPECT_TRUE(named);
  }
  {
    Holder held(dir.File("Vocab.BAK"));
    sync_log::Clear();
    CDudozodBackupFile db(nullptr, kFlags, "Vocab", "Vocab.kkt",
                          dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    EXPECT_EQ(db.Save(), rc::kBackupFailed);
    ASSERT_EQ(sync_log::Lines().size(), 1u);
    EXPECT_NE(sync_log::Lines()[0].text.find(dir.File("Vocab.BAK")),
              std::string::npos);
    EXPECT_EQ(sync_log::Lines()[0].activity, activity::kText);
  }
  EXPECT_EQ(ReadBytes(dir.File("Vocab.kkt")), card);
  EXPECT_EQ(ReadBytes(dir.File("Vocab.kkt.bak")), previous);
  EXPECT_EQ(ReadBytes(dir.File("Vocab.BAK")), backup);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Vocab.BAK", "Vocab.kkt",
                                                   "Vocab.kkt.bak"}));
}

// A file that a manager has read stays held, exclusively, until its Save:
// another program can neither open nor change it in between, so the save
// never overwrites a change it did not see.
TEST(DudozodFiles, ReadFileIsHeldUntilSave) {
  struct Case {
    const char* name;
    int32_t mode;
  } const cases[] = {{"Vocab.kkt", 3}, {"Vocab.kkt", 4}, {"Vocab.dat", 0},
                     {"Vocab.dat", 1}, {"Vocab.dat", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    TempDir dir;
    ASSERT_EQ(WriteStore(dir, c.name, {CardRecord("cat", "Katze", 1)}), 0);
    CDudozodDesktopDb db(nullptr, kFlags, "Vocab", c.name, dir.path().c_str(),
                         c.mode);
    ASSERT_EQ(db.Open(), 0);
    ASSERT_EQ(db.Load(), 0);
    ASSERT_EQ(Records(db).size(), 1u);
    platform::File* other = nullptr;
    EXPECT_NE(platform::Env::Default()->OpenFile(
                  dir.File(c.name), platform::FileAccess::kReadWrite,
                  platform::FileDisposition::kOpenExisting, &other),
              0);
    delete other;
    other = nullptr;
    ASSERT_EQ(db.Save(), 0);
    EXPECT_EQ(platform::Env::Default()->OpenFile(
                  dir.File(c.name), platform::FileAccess::kReadWrite,
                  platform::FileDisposition::kOpenExisting, &other),
              0);
    delete other;
  }
  // A backup read in a slow sync likewise, until its Save replaces it.
  TempDir dir;
  ASSERT_EQ(WriteStore(dir, "Vocab.dat", {CardRecord("cat", "Katze", 1)}), 0);
  ASSERT_TRUE(WriteBytes(dir.File("Vocab.BAK"), ReadBytes(dir.File("Vocab.dat"))));
  CDudozodBackupFile backup(nullptr, kFlags, "Vocab", "Vocab.dat",
                            dir.path().c_str(), 1);
  ASSERT_EQ(backup.Open(), 0);
  ASSERT_EQ(Records(backup).size(), 1u);
  EXPECT_FALSE(WriteBytes(dir.File("Vocab.BAK"), {}));
  ASSERT_EQ(backup.Save(), 0);
  EXPECT_EQ(ReadBytes(dir.File("Vocab.BAK")), ReadBytes(dir.File("Vocab.dat")));
}

}  // namespace
