#include "product/dudozod_sync_driver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conduit/host_records.h"
#include "gtest/gtest.h"
#include "host/handheld/handheld_folder.h"
#include "host/handheld/handheld_info.h"
#include "host/handheld/palm_database.h"
#include "host/sync/sync_host.h"
#include "platform/env.h"
#include "platform/env_wrapper.h"
#include "platform/fault_injection_env.h"
#include "platform/exports.h"
#include "product/card_file.h"
#include "product/card_record.h"
#include "product/dudozod_desktop_db.h"
#include "records/sync_record.h"
#include "product/product_test_util.h"
#include "support/hotsync_log.h"
#include "support/result_codes.h"
#include "product/sync_test_log.h"
#include "tests/testing/fixture.h"

extern "C" int32_t VV_CDECL OpenConduit(void(VV_CDECL* progress)(const char*),
                                        SyncSession* session);

namespace {

using product_test::CardEntry;
using product_test::CardFileBytes;
using product_test::ReadBytes;
using product_test::TempDir;
using product_test::WriteBytes;

constexpr uint32_t kCreator = 0x4D496E64;  // MInd
constexpr uint32_t kType = 0x44415441;     // DATA
constexpr uint32_t kPalmEpoch = 2082844800u;  // 1904 to 1970
constexpr int64_t kBase = 1766000000;       // December 2025

void VV_CDECL Progress(const char*) {}

uint64_t FileTime(int64_t unix_utc) {
  return static_cast<uint64_t>(unix_utc + 11644473600ll) * 10000000ull;
}

// The registry and the host's command line as a test wants them.
class HostEnv : public platform::EnvWrapper {
 public:
  explicit HostEnv(platform::Env* target) : EnvWrapper(target) {}
  int32_t ReadRegistryString(const std::string& key, const std::string& value,
                             uint32_t capacity, std::string* text) override {
    if (!use_registry_override) {
      return EnvWrapper::ReadRegistryString(key, value, capacity, text);
    }
    if (registry_error != 0) return registry_error;
    if (key != kCardPathKey || value != kCardPathValue || card_path.empty()) {
      return 2;
    }
    // EOVERFLOW natively, ERROR_MORE_DATA on Windows.
    if (card_path.size() + 1 > capacity) {
      return platform::PathSeparator() == '/' ? 75 : 234;
    }
    *text = card_path;
    return 0;
  }
  std::string CommandLine() override { return command_line; }
  // The directory listing in a chosen order: 0 as the system lists it,
  // 1 ascending, -1 descending.
  int32_t ListDirectory(const std::string& dir, const std::string& pattern,
                        std::vector<std::string>* names) override {
    const int32_t result = EnvWrapper::ListDirectory(dir, pattern, names);
    if (result == 0 && listing_order != 0) {
      std::sort(names->begin(), names->end());
      if (listing_order < 0) std::reverse(names->begin(), names->end());
    }
    return result;
  }
  bool CTimeText(int64_t unix_time, std::string* text) override {
    if (no_time_text) return false;
    return EnvWrapper::CTimeText(unix_time, text);
  }
  int32_t LocalOffset(int64_t unix_utc) override {
    if (!fixed_zone) return EnvWrapper::LocalOffset(unix_utc);
    offset_asked.push_back(unix_utc);
    return zone_offset;
  }
  // One path's attributes as a test wants them: an error, or a file that
  // is there but no regular file (a FIFO, say, without making one).
  int32_t GetFileInfo(const std::string& path,
                      platform::FileInfo* info) override {
    if (path == info_path && info_error != 0) return info_error;
    const int32_t result = EnvWrapper::GetFileInfo(path, info);
    if (path == info_path && result == 0 && info_not_regular) {
      info->is_regular = false;
    }
    return result;
  }
  // Reads of one path fail with read_error.
  int32_t OpenFile(const std::string& path, platform::FileAccess access,
                   platform::FileDisposition disposition,
                   platform::File** result) override {
    const int32_t opened = EnvWrapper::OpenFile(path, access, disposition, result);
    if (opened == 0 && path == failing_read_path) {
      *result = new FailingReads(*result, read_error);
    }
    return opened;
  }

  bool use_registry_override = true;
  int32_t registry_error = 0;
  int listing_order = 0;
  bool no_time_text = false;
  // A time zone of its own: seconds east of UTC, and the moments asked.
  bool fixed_zone = false;
  int32_t zone_offset = 0;
  std::vector<int64_t> offset_asked;
  std::string card_path;
  std::string command_line = "HotSync.exe";
  std::string info_path;
  int32_t info_error = 0;
  bool info_not_regular = false;
  std::string failing_read_path;
  int32_t read_error = 0;

 private:
  class FailingReads : public platform::FileWrapper {
   public:
    FailingReads(platform::File* file, int32_t error)
        : FileWrapper(file), error_(error) {}
    int32_t Read(void*, uint32_t, uint32_t* got) override {
      *got = 0;
      return error_;
    }

   private:
    int32_t error_;
  };
};

// A system error that is no "not found" on either build: access denied,
// an I/O error.
int32_t AccessDenied() { return platform::PathSeparator() == '/' ? 13 : 5; }
int32_t IoError() { return platform::PathSeparator() == '/' ? 5 : 1117; }

std::vector<uint8_t> CardData(const std::string& first,
                              const std::string& second, uint8_t value) {
  card_record::Fields fields;
  fields.value = value;
  fields.first = first;
  fields.second = second;
  return card_record::Build(fields);
}

// One HotSync operation's world: a virtual handheld, a user directory, a
// card folder, and the session the host hands over.
class ProductSync : public ::testing::Test {
 protected:
  ProductSync() : env_(platform::Env::Default()) {}

  void SetUp() override {
    platform::Env::SetForTesting(&env_);
    Reset();
  }
  // A fresh world: new folders, no databases, an empty log.
  void Reset() {
    if (handheld_attached_) SyncHostDetach();
    handheld_attached_ = false;
    hold_.reset(new TempDir);
    hold_user_.reset(new TempDir);
    hold_cards_.reset(new TempDir);
    remote_.clear();
    sync_log::Clear();
  }
  void TearDown() override {
    SyncHostDetach();
    platform::Env::SetForTesting(nullptr);
  }

  // A database on the handheld with cards (first, second).
  void AddHandheldDb(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& cards,
                     uint32_t modified) {
    hh::CPalmDatabase db;
    db.name = name;
    db.type = kType;
    db.creator = kCreator;
    db.version = 2;
    db.creation_date = static_cast<uint32_t>(kBase) + kPalmEpoch;
    db.modification_date = modified + kPalmEpoch;
    db.has_app_info = true;
    db.app_info.assign(276, 0);
    std::memcpy(db.app_info.data() + 2, "Unfiled", 7);
    uint32_t id = 0x1000;
    for (const auto& card : cards) {
      hh::PalmRecord record;
      record.id = ++id;
      record.data = CardData(card.first, card.second, 1);
      db.records.push_back(record);
    }
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    std::string error;
    ASSERT_EQ(folder.Store(db, name + ".pdb", &error), 0) << error;
    RemoteDbInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.name, name.c_str(), sizeof(info.name) - 1);
    info.creator_id = kCreator;
    info.db_type = kType;
    info.version = 2;
    info.modification_time = modified;
    info.record_count = static_cast<uint32_t>(cards.size());
    remote_.push_back(info);
  }

  void SetLastSync(uint32_t last_sync, uint32_t pc = 1) {
    hh::CHandheldInfo info;
    info.user_name = "Pat";
    info.user_id = 7;
    info.last_sync_pc = pc;
    info.last_sync_time = last_sync;
    info.last_success_time = last_sync;
    std::string error;
    ASSERT_EQ(info.Save(platform::Env::Default(),
                        handheld_.File(hh::kInfoFileName), &error),
              0)
        << error;
  }

  std::string WriteCardFile(const std::vector<CardEntry>& cards,
                            int64_t modified_utc) {
    const std::string path = cards_.File("Vocab.kkt");
    EXPECT_TRUE(WriteBytes(path, CardFileBytes(cards)));
    EXPECT_EQ(platform::Env::Default()->SetFileTime(path, FileTime(modified_utc)),
              0);
    env_.card_path = path;
    return path;
  }

  int32_t Sync(int32_t mode) {
    if (!handheld_attached_) {
      EXPECT_EQ(SyncHostAttach(handheld_.path().c_str()), 0);
      handheld_attached_ = true;
    }
    std::memset(&session_, 0, sizeof(session_));
    session_.sync_mode = mode;
    std::strncpy(session_.user_directory, user_.path().c_str(),
                 sizeof(session_.user_directory) - 1);
    pointers_.clear();
    for (RemoteDbInfo& info : remote_) pointers_.push_back(&info);
    session_.remote_list = pointers_.empty() ? nullptr : pointers_.data();
    session_.remote_count = static_cast<int16_t>(remote_.size());
    session_.creator_id = kCreator;
    session_.database_type = kType;
    const int32_t result = OpenConduit(&Progress, &session_);
    EXPECT_EQ(SyncHostDetach(), 0);
    handheld_attached_ = false;
    return result;
  }

  hh::CPalmDatabase HandheldDb(const std::string& name) {
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    hh::FolderEntry entry;
    std::string error;
    hh::CPalmDatabase db;
    if (folder.Find(name, &entry, &error) == 0) {
      EXPECT_EQ(folder.Load(entry.file_name, &db, &error), 0) << error;
    }
    return db;
  }

  // Seconds east of UTC at a moment, as the driver computes the desktop
  // time.
  int32_t Offset(int64_t utc) { return platform::Env::Default()->LocalOffset(utc); }

  HostEnv env_;
  std::unique_ptr<TempDir> hold_, hold_user_, hold_cards_;
  // The folders of the current world.
  struct Folder {
    std::unique_ptr<TempDir>* dir;
    std::string path() const { return (*dir)->path(); }
    std::string File(const std::string& name) const { return (*dir)->File(name); }
  };
  Folder handheld_{&hold_};
  Folder user_{&hold_user_};
  Folder cards_{&hold_cards_};
  std::vector<RemoteDbInfo> remote_;
  std::vector<RemoteDbInfo*> pointers_;
  SyncSession session_;
  bool handheld_attached_ = false;
};

TEST_F(ProductSync, NullProgressCallbackReturnsMinusOne) {
  EXPECT_EQ(OpenConduit(nullptr, nullptr), -1);
}

TEST_F(ProductSync, ModeSixDoesNothingAndLogsNothing) {
  AddHandheldDb("Vocab", {{"a", "b"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase));
  ASSERT_EQ(SyncHostAttach(handheld_.path().c_str()), 0);
  handheld_attached_ = true;
  const uint32_t calls = SyncHostCallCount();
  EXPECT_EQ(Sync(kModeDoNothing), 0);
  EXPECT_TRUE(sync_log::Lines().empty());
  EXPECT_EQ(SyncHostCallCount(), calls);
}

TEST_F(ProductSync, ModeAboveSevenFailsAtTheStart) {
  EXPECT_EQ(Sync(8), rc::kBadModeAtStart);
  EXPECT_EQ(Sync(-1), rc::kBadModeAtStart);
}

// DecideDirection's six outcomes, with the three times set where they
// live: the handheld database's modification time, the user record's last
// sync time and the card file's write time.
TEST_F(ProductSync, DecideDirectionOutcomes) {
  struct Case {
    int64_t last_sync;  // S is this + 300
    int64_t desktop;    // local time of the card file
    int64_t handheld;
    int32_t mode;
    int32_t activity;
    const char* message;
  } const cases[] = {
      {0, 2000, 3000, 5, activity::kWarning,
       "Both databases are changed since last sync. Handheld seems to be newer."},
      {0, 3000, 2000, 4, activity::kWarning,
       "Both databases are changed since last sync. Desktop seems to be newer."},
      {0, 2000, 2000, 6, activity::kWarning,
       "Both databases are changed since last sync. Can not decide which one is "
       "most current."},
      {1000, 2000, 500, 4, activity::kText, "Desktop was changed since last sync."},
      {1000, 500, 2000, 5, activity::kText, "Handheld was changed since last sync."},
      {1000, 1200, 1300, 6, activity::kText, "Nothing to do."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Reset();
    env_.command_line = "HotSync.exe -v";
    AddHandheldDb("Vocab", {{"hh", "card"}},
                  static_cast<uint32_t>(kBase + c.handheld));
    SetLastSync(static_cast<uint32_t>(kBase + c.last_sync));
    const int64_t local = kBase + c.desktop;
    const std::string path =
        WriteCardFile({{"desk", "card", "third", 1, "", ""}},
                      local - Offset(local));
    EXPECT_EQ(Sync(kModeFast), 0);
    const std::string line = "(" + path + ") " + c.message;
    EXPECT_TRUE(sync_log::Has(c.activity, line)) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(activity::kText,
                              "SyncMode: " + std::to_string(c.mode)))
        << sync_log::Dump();
    // The effect: 4 puts the card file on the handheld, 5 the other way.
    const hh::CPalmDatabase db = HandheldDb("Vocab");
    ASSERT_EQ(db.records.size(), 1u);
    const card_record::Fields on_handheld = card_record::Parse(
        db.records[0].data.data(), static_cast<uint32_t>(db.records[0].data.size()));
    EXPECT_EQ(on_handheld.first, c.mode == 4 ? "desk" : "hh");
    const std::vector<uint8_t> card = ReadBytes(path);
    ASSERT_EQ(card.size(), 838u * 2);
    EXPECT_EQ(CCardFile::FieldText(card.data() + 838, 0, 255),
              c.mode == 5 ? "hh" : "desk");
  }
}

TEST_F(ProductSync, WithoutUserRecordAnyChangeCounts) {
  // S = 0: the handheld never recorded a HotSync.
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 10));
  SetLastSync(static_cast<uint32_t>(kBase + 99999), 0);
  const int64_t local = kBase + 20;
  WriteCardFile({{"desk", "x", "", 1, "", ""}}, local - Offset(local));
  EXPECT_EQ(Sync(kModeFast), 0);
  EXPECT_EQ(HandheldDb("Vocab").records.size(), 1u);
  EXPECT_TRUE(sync_log::Contains("Desktop seems to be newer.")) << sync_log::Dump();
}

TEST_F(ProductSync, MissingCardFileChoosesHandheldOverwrites) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase + 5000));
  env_.card_path = cards_.File("Vocab.kkt");
  EXPECT_EQ(Sync(kModeFast), 0);
  const std::vector<uint8_t> card = ReadBytes(env_.card_path);
  ASSERT_EQ(card.size(), 838u * 2);
  EXPECT_EQ(CCardFile::FieldText(card.data() + 838, 0, 255), "hh");
  // No "Hotsync:" lines: the times were never compared.
  EXPECT_FALSE(sync_log::Contains("Hotsync: ")) << sync_log::Dump();
}

TEST_F(ProductSync, VerboseSwitchAnywhereOnTheCommandLine) {
  struct Case {
    const char* command_line;
    bool verbose;
  } const cases[] = {{"HotSync.exe", false},
                     {"HotSync.exe -V", true},
                     {"C:\\my-vault\\HotSync.exe", true},
                     {"HotSync.exe -x", false},
                     {"HotSync.exe -", false}};
  for (const Case& c : cases) {
    env_.command_line = c.command_line;
    SyncSession session;
    std::memset(&session, 0, sizeof(session));
    CDudozodSyncDriver driver(&session, kProductOptionFlags);
    EXPECT_EQ(driver.verbose(), c.verbose ? kVerbose : 0) << c.command_line;
  }
}

TEST(DudozodSyncDriver, CardPathParts) {
  const char sep = platform::PathSeparator();
  const std::string dir = std::string("data") + sep + "dudo" + sep;
  EXPECT_EQ(CDudozodSyncDriver::CardFileName(dir + "Vocab.kkt"), "Vocab.kkt");
  EXPECT_EQ(CDudozodSyncDriver::CardDirectory(dir + "Vocab.kkt"), dir);
  EXPECT_EQ(CDudozodSyncDriver::CardFileName("C:Vocab.kkt"), "Vocab.kkt");
  EXPECT_EQ(CDudozodSyncDriver::CardFileName("Vocab.kkt"), "Vocab.kkt");
  EXPECT_EQ(CDudozodSyncDriver::CardStemLength("Vocab.kkt"), 5u);
  EXPECT_EQ(CDudozodSyncDriver::CardStemLength("a.b.kkt"), 3u);
  EXPECT_EQ(CDudozodSyncDriver::CardStemLength("Vocab"), 5u);
}

TEST_F(ProductSync, CapitalExtensionIsNotInstalledButStillPairs) {
  // Vocab.KKT: not put on the install list, yet the database named Vocab is
  // the card database and is paired with that file.
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 5000));
  SetLastSync(static_cast<uint32_t>(kBase));
  const std::string path = cards_.File("Vocab.KKT");
  env_.card_path = path;
  env_.command_line = "hotsync -v";
  EXPECT_EQ(Sync(kModeFast), 0);
  EXPECT_FALSE(sync_log::Contains("RudozeDB: ")) << sync_log::Dump();
  // Its local name is Vocab.kkt, not the card file's name: a desktop file of
  // that name in the user directory, written in the card format.
  EXPECT_EQ(ReadBytes(user_.File("Vocab.kkt")).size(), 838u * 2);
}

TEST_F(ProductSync, NamesakeDatabasePairsWithItsOwnFile) {
  // Vocab.kkt is the card file; VocabPlus matches its stem but is paired
  // with VocabPlus.kkt in the user directory, decided by that file's time.
  AddHandheldDb("Vocab", {{"v", "x"}}, static_cast<uint32_t>(kBase));
  AddHandheldDb("VocabPlus", {{"plus", "x"}}, static_cast<uint32_t>(kBase + 5000));
  SetLastSync(static_cast<uint32_t>(kBase + 1000));
  const int64_t local = kBase;
  const std::string card =
      WriteCardFile({{"v", "x", "", 1, "", ""}}, local - Offset(local));
  EXPECT_EQ(Sync(kModeFast), 0);
  const std::vector<uint8_t> plus = ReadBytes(user_.File("VocabPlus.kkt"));
  ASSERT_EQ(plus.size(), 838u * 2);
  EXPECT_EQ(CCardFile::FieldText(plus.data() + 838, 0, 255), "plus");
  // The card file itself was left alone (nothing changed for it) and no
  // previous version was made for the namesake.
  EXPECT_FALSE(product_test::Exists(user_.File("VocabPlus.kkt.bak")));
  EXPECT_EQ(ReadBytes(card).size(), 838u * 2);
}

TEST_F(ProductSync, MarkedRecordFilesAreInstalled) {
  // Record files made by a product record writer: 0x80 starts a count with
  // the top bit set, which the reader ignores.
  auto record_file = [](uint8_t first_byte) {
    std::vector<uint8_t> bytes;
    product_test::AppendBE32(&bytes, 1);
    bytes[0] = first_byte;
    product_test::AppendBE32(&bytes, 0x00000001);
    bytes.insert(bytes.end(), 276 + 16, 0);
    product_test::AppendBE32(&bytes, 0);
    bytes.push_back(3);
    product_test::AppendBE16(&bytes, 4);
    bytes.insert(bytes.end(), {'w', 'o', 'r', 'd'});
    product_test::AppendBE16(&bytes, 0);
    return bytes;
  };
  ASSERT_TRUE(WriteBytes(user_.File("Marked.dat"), record_file(0x80)));
  ASSERT_TRUE(WriteBytes(user_.File("Plain.dat"), record_file(0x54)));
  ASSERT_TRUE(WriteBytes(user_.File("Empty.dat"), {}));
  ASSERT_TRUE(WriteBytes(user_.File("Notes.data"), record_file(0x80)));
  SetLastSync(static_cast<uint32_t>(kBase));
  EXPECT_EQ(Sync(kModeFast), 0);
  EXPECT_TRUE(sync_log::Has(activity::kText, "Install Marked.dat."))
      << sync_log::Dump();
  EXPECT_EQ(HandheldDb("Marked").records.size(), 1u);
  EXPECT_TRUE(HandheldDb("Plain").name.empty());
  EXPECT_TRUE(HandheldDb("Empty").name.empty());
  EXPECT_TRUE(HandheldDb("Notes").name.empty());
}

// An install that fails does not stop the next one; the last entry's
// result is the operation's.
TEST_F(ProductSync, InstallPhaseGoesOnAfterAFailureAndReportsTheLastEntry) {
  struct Case {
    int listing_order;  // ascending: Bad.dat first
    int32_t result;
  } const cases[] = {{1, 0}, {-1, rc::kNoFileOrUnreadable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing_order);
    Reset();
    env_.listing_order = c.listing_order;
    // Marked, but cut short inside its record count: unreadable.
    ASSERT_TRUE(WriteBytes(user_.File("Bad.dat"), {0x80, 0, 0}));
    std::vector<uint8_t> good(4 + 292, 0);
    good[0] = 0x80;
    ASSERT_TRUE(WriteBytes(user_.File("Good.dat"), good));
    SetLastSync(static_cast<uint32_t>(kBase));
    EXPECT_EQ(Sync(kModeFast), c.result) << sync_log::Dump();
    env_.listing_order = 0;
    EXPECT_TRUE(sync_log::Has(activity::kText, "Install Bad.dat.")) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(activity::kText, "Install Good.dat.")) << sync_log::Dump();
    EXPECT_TRUE(HandheldDb("Bad").name.empty());
    EXPECT_EQ(HandheldDb("Good").name, "Good");
  }
}

TEST_F(ProductSync, OverLongInstallNameIsSkipped) {
  const std::string name = std::string(32, 'n') + ".dat";
  std::vector<uint8_t> bytes(4 + 292, 0);
  bytes[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File(name), bytes));
  SetLastSync(static_cast<uint32_t>(kBase));
  EXPECT_EQ(Sync(kModeFast), rc::kTooLong);
  EXPECT_TRUE(sync_log::ContainsWith(activity::kWarning, name)) << sync_log::Dump();
}

TEST_F(ProductSync, HostModeTwoSkipsDecisionAndInstall) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase + 9000));
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File("Marked.dat"), marked));
  const int64_t local = kBase + 20000;
  WriteCardFile({{"desk", "x", "", 1, "", ""}}, local - Offset(local));
  EXPECT_EQ(Sync(kModeHandheldOverwrites), 0);
  EXPECT_FALSE(sync_log::Contains("Hotsync: ")) << sync_log::Dump();
  EXPECT_TRUE(HandheldDb("Marked").name.empty());
  const std::vector<uint8_t> card = ReadBytes(env_.card_path);
  EXPECT_EQ(CCardFile::FieldText(card.data() + 838, 0, 255), "hh");
}

// The whole operation, with the registry as the host keeps it: the card
// file goes to the handheld (it changed since the last HotSync), the marked
// record file is installed, and the log tells the story.
TEST_F(ProductSync, EndToEnd) {
  TempDir home;
  std::string old_home;
  const bool had_home = platform::Env::Default()->GetVariable("HOTSYNC_HOME", &old_home);
  const bool native = platform::PathSeparator() == '/';
  const std::string path = cards_.File("Vocab.kkt");
  if (native) {
    // The stand-in registry file of the HotSync home.
    env_.use_registry_override = false;
    const std::string text = "[Software\\Rorizuviz\\Dudozod]\nRudoze-DB=" + path + "\n";
    ASSERT_TRUE(WriteBytes(home.File("registry.ini"),
                           std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_EQ(platform::Env::Default()->SetVariable("HOTSYNC_HOME", home.path()), 0);
  }
  env_.command_line = "HotSync.exe -v";
  AddHandheldDb("Vocab", {{"old", "alt"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase + 100));
  const int64_t local = kBase + 5000;
  WriteCardFile({{"Haus", "house", "keep me", 3, "k1", "k2"},
                 {"Baum", "tree", "", 300, "", ""}},
                local - Offset(local));
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File("Lessons.dat"), marked));

  EXPECT_EQ(Sync(kModeFast), 0);
  if (native) {
    if (had_home) {
      platform::Env::Default()->SetVariable("HOTSYNC_HOME", old_home);
    } else {
      platform::Env::Default()->SetVariable("HOTSYNC_HOME", "");
    }
  }

  const hh::CPalmDatabase vocab = HandheldDb("Vocab");
  ASSERT_EQ(vocab.records.size(), 2u);
  const card_record::Fields first = card_record::Parse(
      vocab.records[0].data.data(), static_cast<uint32_t>(vocab.records[0].data.size()));
  EXPECT_EQ(first.first, "Haus");
  const card_record::Fields second = card_record::Parse(
      vocab.records[1].data.data(), static_cast<uint32_t>(vocab.records[1].data.size()));
  EXPECT_EQ(second.value, 255);
  EXPECT_FALSE(HandheldDb("Lessons").name.empty());

  const char* expected[] = {
      "RudozeDB: Vocab.kkt", "DesktopDB: Lessons.dat", "Hotsync: ", "Desktop: ",
      "Handheld: ", ") Desktop was changed since last sync.", "SyncMode: 4",
      "Install Lessons.dat.",
  };
  size_t at = 0;
  const std::vector<sync_log::Line> lines = sync_log::Lines();
  for (const char* text : expected) {
    while (at < lines.size() && lines[at].text.find(text) == std::string::npos) ++at;
    EXPECT_LT(at, lines.size()) << "missing in order: " << text << "\n"
                                << sync_log::Dump();
  }
}

// A HotSync from the handheld to a card file that has no previous version
// yet keeps every card's third and short texts and the header entry; and a
// handheld failure at any point leaves the card file as it was, or written
// whole.
TEST_F(ProductSync, HandheldToCardFileKeepsWhatTheHandheldLacks) {
  const std::vector<CardEntry> cards = {{"Haus", "house", "keep me", 3, "k1", "k2"},
                                        {"Baum", "tree", "keep too", 2, "b1", "b2"}};
  std::string path;
  auto world = [&]() {
    Reset();
    AddHandheldDb("Vocab", {{"Haus", "house!"}, {"Baum", "tree!"}, {"neu", "new"}},
                  static_cast<uint32_t>(kBase + 5000));
    SetLastSync(static_cast<uint32_t>(kBase + 100));
    path = WriteCardFile(cards, kBase - Offset(kBase));
  };
  world();
  const std::vector<uint8_t> original = ReadBytes(path);
  ASSERT_FALSE(product_test::Exists(path + ".bak"));
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  const std::vector<uint8_t> written = ReadBytes(path);
  ASSERT_EQ(written.size(), 838u * 4);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 838, written.begin()));
  for (int i = 0; i < 2; ++i) {
    const uint8_t* e = written.data() + 838 * (i + 1);
    EXPECT_EQ(CCardFile::FieldText(e, 0, 255), cards[i].first);
    EXPECT_EQ(CCardFile::FieldText(e, 256, 255), i == 0 ? "house!" : "tree!");
    EXPECT_EQ(CCardFile::FieldText(e, 512, 255), cards[i].third);
    EXPECT_EQ(CCardFile::FieldText(e, 772, 32), cards[i].short1);
    EXPECT_EQ(CCardFile::FieldText(e, 805, 32), cards[i].short2);
  }
  EXPECT_EQ(CCardFile::FieldText(written.data() + 838 * 3, 512, 255), "");
  EXPECT_TRUE(sync_log::Has(activity::kText, "Found match (Haus Haus)"))
      << sync_log::Dump();
  EXPECT_EQ(ReadBytes(path + ".bak"), original);

  // The handheld fails from its n-th call on.
  int kept = 0;
  for (uint32_t n = 1; n < 80; ++n) {
    world();
    ASSERT_EQ(SyncHostAttach(handheld_.path().c_str()), 0);
    handheld_attached_ = true;
    SyncHostFailFrom(n, 0);
    const int32_t result = Sync(kModeFast);
    SyncHostFailFrom(0, 0);
    if (result == 0) break;
    const std::vector<uint8_t> now = ReadBytes(path);
    if (now == original) {
      ++kept;
    } else {
      // Only a failure after the card file was saved (the end of the
      // session) may find it written, and then whole.
      EXPECT_EQ(now, written) << "handheld failing from call " << n;
    }
  }
  EXPECT_GT(kept, 3);
}

}  // namespace

namespace {

// A card path that does not fit the desktop file's path field is never cut:
// the card database's open fails and says so.
TEST_F(ProductSync, CardPathBounds) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase));
  env_.card_path = cards_.File(std::string(280, 'd')) +
                   platform::PathSeparator() + "Vocab.kkt";
  EXPECT_EQ(Sync(kModeFast), rc::kOpenFailed);
  EXPECT_TRUE(sync_log::ContainsWith(activity::kWarning, env_.card_path))
      << sync_log::Dump();

}

// The registry's card-file value: absent is no card file (Vocab pairs with
// Vocab.dat); one that is there but cannot be read, or does not fit its 512
// bytes, fails the conduit at the start with a line naming the value and
// the reason, and nothing is synchronized (the card database would
// otherwise be taken for an ordinary one and its change flags used up).
TEST_F(ProductSync, RegistryValueThatCannotBeReadStopsTheConduit) {
  const std::string value = "(HKEY_LOCAL_MACHINE\\Software\\Rorizuviz\\Dudozod\\Rudoze-DB) ";
  struct Case {
    const char* what;
    int32_t error;          // the registry's answer, 0: the value below
    size_t length;          // of the card path, 0: none
    int32_t result;
    std::string line;
  } const cases[] = {
      {"absent", 0, 0, rc::kOk, ""},
      {"too long", 0, 600, rc::kOpenFailed,
       value + "The value does not fit its 512 bytes"},
      {"unreadable", AccessDenied(), 0, rc::kOpenFailed,
       value + "The value cannot be read: " +
           platform::Env::Default()->ErrorText(AccessDenied())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 50));
    SetLastSync(static_cast<uint32_t>(kBase));
    env_.registry_error = c.error;
    env_.card_path = c.length == 0 ? std::string()
                                   : std::string(c.length - 9, 'p') + "Vocab.kkt";
    EXPECT_EQ(Sync(kModeFast), c.result) << sync_log::Dump();
    env_.registry_error = 0;
    if (c.result == rc::kOk) {
      // No usable card file: an ordinary database, made from the handheld.
      EXPECT_FALSE(ReadBytes(user_.File("Vocab.dat")).empty());
      continue;
    }
    EXPECT_TRUE(sync_log::Has(activity::kWarning, c.line)) << sync_log::Dump();
    EXPECT_FALSE(product_test::Exists(user_.File("Vocab.dat")));
    EXPECT_FALSE(sync_log::Contains("SyncMode")) << sync_log::Dump();
    // The end entry reports the failure.
    EXPECT_TRUE(sync_log::ContainsWith(activity::kFailed, ""))
        << sync_log::Dump();
  }
}

#if !defined(VV_WINDOWS)
// The stand-in registry file: missing is no card file, one that cannot be
// parsed or read stops the conduit.
TEST_F(ProductSync, RegistryFileThatCannotBeParsedStopsTheConduit) {
  struct Case {
    const char* what;
    const char* content;  // null: no registry file; "": a folder in its place
    int32_t result;
  } const cases[] = {
      {"no file", nullptr, rc::kOk},
      {"other values only", "[Software\\Other]\nx=1\n", rc::kOk},
      {"line without =", "[Software\\Rorizuviz\\Dudozod]\nRudoze-DB\n",
       rc::kOpenFailed},
      {"unclosed section", "[Software\\Rorizuviz\\Dudozod\nRudoze-DB=/x/Vocab.kkt\n",
       rc::kOpenFailed},
      {"a folder", "", rc::kOpenFailed},
  };
  std::string old_home;
  const bool had_home = platform::Env::Default()->GetVariable("HOTSYNC_HOME", &old_home);
  env_.use_registry_override = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    TempDir home;
    ASSERT_EQ(platform::Env::Default()->SetVariable("HOTSYNC_HOME", home.path()), 0);
    if (c.content != nullptr && c.content[0] == '\0') {
      ASSERT_EQ(platform::Env::Default()->CreateDirectory(home.File("registry.ini")), 0);
    } else if (c.content != nullptr) {
      const std::string text = c.content;
      ASSERT_TRUE(WriteBytes(home.File("registry.ini"),
                             std::vector<uint8_t>(text.begin(), text.end())));
    }
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 50));
    SetLastSync(static_cast<uint32_t>(kBase));
    EXPECT_EQ(Sync(kModeFast), c.result) << sync_log::Dump();
    EXPECT_EQ(product_test::Exists(user_.File("Vocab.dat")), c.result == rc::kOk);
    if (c.result != rc::kOk) {
      EXPECT_TRUE(sync_log::ContainsWith(activity::kWarning, "The value cannot be read: "))
          << sync_log::Dump();
    }
  }
  platform::Env::Default()->SetVariable("HOTSYNC_HOME", had_home ? old_home : "");
}
#endif

}  // namespace

namespace {

TEST_F(ProductSync, TimeTheCLibraryCannotConvertIsLoggedAsItsNumber) {
  env_.no_time_text = true;
  AddHandheldDb("Vocab", {{"hh", "x"}}, 0xFFFFFFF0u);
  SetLastSync(static_cast<uint32_t>(kBase));
  const int64_t local = kBase;
  WriteCardFile({{"desk", "x", "", 1, "", ""}}, local - Offset(local));
  EXPECT_EQ(Sync(kModeFast), 0);
  EXPECT_TRUE(sync_log::Has(activity::kText, "Handheld: -16")) << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kText,
                            "Hotsync: " + std::to_string(kBase + 300)))
      << sync_log::Dump();
}

TEST_F(ProductSync, InstallListFollowsTheFileSystemsLetterCase) {
  // Notes.DAT on the desktop and Notes on the handheld: on Windows the same
  // file, synchronized in mode 3 and not installed a second time.
  if (platform::PathSeparator() != '\\') GTEST_SKIP() << "Windows file names";
  env_.command_line = "HotSync.exe -v";
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File("Notes.DAT"), marked));
  AddHandheldDb("Notes", {{"a", "b"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase));
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  int installs = 0;
  for (const sync_log::Line& line : sync_log::Lines()) {
    if (line.text.rfind("Install ", 0) == 0) ++installs;
  }
  EXPECT_EQ(installs, 1) << sync_log::Dump();
  // Crossed off when the database was synchronized with its file (as an
  // installation, mode 3), not installed once more afterwards.
  EXPECT_TRUE(sync_log::Has(activity::kText,
                            "SyncMode: " + std::to_string(kModeDesktopOverwrites)))
      << sync_log::Dump();
  EXPECT_FALSE(sync_log::Contains("Install Notes.DAT")) << sync_log::Dump();
}

}  // namespace

namespace {

// A record file on the desktop, written by the product's own manager.
void WriteRecordFile(const std::string& dir, const std::string& name,
                     const std::vector<std::pair<uint32_t, std::string>>& cards,
                     bool marked) {
  {
    CDudozodDesktopDb db(nullptr, 3, "W", name.c_str(), dir.c_str(), 2);
    ASSERT_EQ(db.Open(), 0);
    (void)db.SetDbInfo("W", 0, kType, kCreator, 1, 0, 0, 0, 0);
    for (const auto& card : cards) {
      const std::vector<uint8_t> data = CardData(card.second, "x", 1);
      CSyncRecord record;
      ASSERT_EQ(record.SetData(static_cast<uint32_t>(data.size()), data.data()), 0);
      record.SetId(card.first);
      ASSERT_EQ(db.InsertRecord(&record), 0);
    }
    ASSERT_EQ(db.Save(), 0);
  }
  if (marked) {
    const std::string path = dir + platform::PathSeparator() + name;
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    bytes[0] |= 0x80;
    ASSERT_TRUE(WriteBytes(path, bytes));
  }
}

uint32_t HandheldIdOf(const hh::CPalmDatabase& db, size_t i) {
  return db.records[i].id;
}

TEST_F(ProductSync, MarkedFileWithAHandheldNamesakeOverwritesIt) {
  AddHandheldDb("Words", {{"old1", "x"}, {"old2", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase));
  WriteRecordFile(user_.path(), "Words.dat", {{0, "new"}}, true);
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kText, "Install Words.dat.")) << sync_log::Dump();
  const hh::CPalmDatabase db = HandheldDb("Words");
  ASSERT_EQ(db.records.size(), 1u);
  const card_record::Fields f = card_record::Parse(
      db.records[0].data.data(), static_cast<uint32_t>(db.records[0].data.size()));
  EXPECT_EQ(f.first, "new");
}

TEST_F(ProductSync, SlowSyncTakesDesktopOnlyRecordsToTheHandheld) {
  AddHandheldDb("Words", {{"both", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase));
  const uint32_t id = 0x1001;  // the first record's ID in AddHandheldDb
  WriteRecordFile(user_.path(), "Words.dat", {{id, "both"}, {0, "desk only"}},
                  false);
  // The desktop program changed the second record: its attribute word
  // (the file's third word) gets the modified bit.
  std::vector<uint8_t> bytes = ReadBytes(user_.File("Words.dat"));
  ASSERT_GT(bytes.size(), 12u);
  bytes[8] |= 0x40;
  ASSERT_TRUE(WriteBytes(user_.File("Words.dat"), bytes));
  EXPECT_EQ(Sync(kModeSlow), 0) << sync_log::Dump();
  const hh::CPalmDatabase db = HandheldDb("Words");
  ASSERT_EQ(db.records.size(), 2u) << sync_log::Dump();
  EXPECT_EQ(HandheldIdOf(db, 0), id);
}

}  // namespace

namespace {

// The card file's write time is compared as local time with the zone's own
// offset at that moment. Far from central Europe a fixed hour would take a
// card file untouched since the last HotSync for a newer one (west), or a
// fresh edit for an old one (east), and overwrite the other side's change.
TEST_F(ProductSync, DesktopTimeTakesTheZonesOwnOffset) {
  struct Case {
    int32_t offset;       // seconds east of UTC
    int64_t written_utc;  // the card file's write time, from kBase
    int32_t mode;
    const char* message;
    const char* on_handheld;
  } const cases[] = {
      // Five hours west: written 8000 s before the last HotSync, local time.
      {-5 * 3600, 10000, 5, "Handheld was changed since last sync.", "hh"},
      // Ten hours east: written 6000 s after it, after the handheld's change.
      {10 * 3600, -30000, 4,
       "Both databases are changed since last sync. Desktop seems to be newer.",
       "desk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Reset();
    env_.fixed_zone = true;
    env_.zone_offset = c.offset;
    env_.offset_asked.clear();
    env_.command_line = "HotSync.exe -v";
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 5000));
    SetLastSync(static_cast<uint32_t>(kBase));  // S is kBase + 300
    const int64_t written = kBase + c.written_utc;
    const std::string path = WriteCardFile({{"desk", "x", "", 1, "", ""}}, written);
    EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
    env_.fixed_zone = false;
    EXPECT_TRUE(sync_log::Contains(") " + std::string(c.message))) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(activity::kText, "SyncMode: " + std::to_string(c.mode)))
        << sync_log::Dump();
    // The offset is the one at the moment the card file was written.
    EXPECT_NE(std::find(env_.offset_asked.begin(), env_.offset_asked.end(), written),
              env_.offset_asked.end());
    const hh::CPalmDatabase db = HandheldDb("Vocab");
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(card_record::Parse(db.records[0].data.data(),
                                 static_cast<uint32_t>(db.records[0].data.size()))
                  .first,
              c.on_handheld);
  }
}

// A handheld database whose application block is the category area alone
// (276 bytes, no settings words) comes to the desktop with its categories;
// the next fast sync then finds them on both sides and deletes none.
TEST_F(ProductSync, CategoryAreaWithoutSettingsSurvivesTheFirstSyncAndTheNext) {
  AddHandheldDb("Words", {{"gehen", "to go"}, {"Hund", "dog"}, {"Brot", "bread"}},
                static_cast<uint32_t>(kBase));
  hh::CPalmDatabase db = HandheldDb("Words");
  ASSERT_EQ(db.records.size(), 3u);
  std::vector<uint8_t> area(276, 0);
  const char* names[] = {"Unfiled", "Verbs", "Nouns"};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(area.data() + 2 + 16 * i, names[i], std::strlen(names[i]));
    area[258 + i] = static_cast<uint8_t>(i);
  }
  area[274] = 2;
  db.app_info = area;
  db.records[0].category = 1;
  db.records[1].category = 2;
  db.records[2].category = 2;
  {
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    std::string error;
    ASSERT_EQ(folder.Store(db, "Words.pdb", &error), 0) << error;
  }
  SetLastSync(static_cast<uint32_t>(kBase));

  // The first HotSync of this database: the desktop file is made from the
  // handheld.
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  const std::vector<uint8_t> file = ReadBytes(user_.File("Words.dat"));
  ASSERT_GE(file.size(), 4u + 4 * 3 + 292);
  EXPECT_TRUE(std::equal(area.begin(), area.end(), file.begin() + 4 + 4 * 3));

  sync_log::Clear();
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  const hh::CPalmDatabase after = HandheldDb("Words");
  ASSERT_GE(after.app_info.size(), 276u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.app_info.data() + 2 + 16 * i)),
              names[i]);
  }
  ASSERT_EQ(after.records.size(), 3u);
  EXPECT_EQ(after.records[0].category, 1);
  EXPECT_EQ(after.records[1].category, 2);
  EXPECT_EQ(after.records[2].category, 2);
  EXPECT_FALSE(sync_log::Contains("deleted")) << sync_log::Dump();
  const std::vector<uint8_t> again = ReadBytes(user_.File("Words.dat"));
  ASSERT_GE(again.size(), 4u + 4 * 3 + 292);
  EXPECT_TRUE(std::equal(area.begin() + 2, area.end(), again.begin() + 4 + 4 * 3 + 2));
}

}  // namespace

namespace {

// The first HotSync of a card file whose database the handheld lacks: the
// card file goes to the handheld and is written again (its cards lose the
// pending mark). The card file as it stood is the previous version, not a
// missing or stale .bak: the header entry and every card's third and short
// texts stay.
TEST_F(ProductSync, FirstHotSyncOfACardFileKeepsItsHeaderAndTexts) {
  const std::vector<CardEntry> cards = {{"Haus", "house", "keep me", 3, "k1", "k2"},
                                        {"Baum", "tree", "keep too", 2, "b1", "b2"}};
  for (bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale .bak" : "no .bak");
    Reset();
    SetLastSync(static_cast<uint32_t>(kBase));
    const std::string path = WriteCardFile(cards, kBase + 5000);
    if (stale) {
      ASSERT_TRUE(WriteBytes(path + ".bak",
                             CardFileBytes({{"Haus", "house", "old", 3, "o1", "o2"}})));
    }
    const std::vector<uint8_t> original = ReadBytes(path);
    EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
    const hh::CPalmDatabase db = HandheldDb("Vocab");
    ASSERT_EQ(db.records.size(), 2u) << sync_log::Dump();
    const std::vector<uint8_t> written = ReadBytes(path);
    ASSERT_EQ(written.size(), 838u * 3);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 838, written.begin()));
    for (int i = 0; i < 2; ++i) {
      const uint8_t* e = written.data() + 838 * (i + 1);
      EXPECT_EQ(CCardFile::FieldText(e, 0, 255), cards[i].first);
      EXPECT_EQ(CCardFile::FieldText(e, 512, 255), cards[i].third);
      EXPECT_EQ(CCardFile::FieldText(e, 772, 32), cards[i].short1);
      EXPECT_EQ(CCardFile::FieldText(e, 805, 32), cards[i].short2);
    }
  }
}

}  // namespace

namespace {

// Every .BAK file under a folder, by name, with its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Backups(const std::string& dir) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  std::vector<std::string> names;
  (void)platform::Env::Default()->ListDirectory(dir, "*", &names);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BAK") == 0) {
      out.push_back({name, ReadBytes(dir + platform::PathSeparator() + name)});
    }
  }
  return out;
}

// The saves that end a desktop-to-handheld copy stop at the first failure,
// whose code is the result: a handheld that fails while its database is
// saved does not get a renewed backup, which would claim that the handheld
// holds the desktop's records.
TEST_F(ProductSync, DesktopToHandheldCopyStopsAtTheFirstFailedSave) {
  auto world = [&]() {
    Reset();
    env_.command_line = "HotSync.exe -v";
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 500));
    SetLastSync(static_cast<uint32_t>(kBase + 1000));
    const int64_t local = kBase + 2000;  // changed since the last HotSync
    WriteCardFile({{"desk", "x", "", 1, "", ""}}, local - Offset(local));
  };
  world();
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  const hh::CPalmDatabase db = HandheldDb("Vocab");
  ASSERT_EQ(db.records.size(), 1u);
  ASSERT_EQ(card_record::Parse(db.records[0].data.data(),
                               static_cast<uint32_t>(db.records[0].data.size()))
                .first,
            "desk");
  const auto renewed = Backups(cards_.path());
  ASSERT_FALSE(renewed.empty());

  int failed = 0;
  for (uint32_t n = 1; n < 80; ++n) {
    world();
    ASSERT_EQ(SyncHostAttach(handheld_.path().c_str()), 0);
    handheld_attached_ = true;
    SyncHostFailFrom(n, 0);
    const int32_t result = Sync(kModeFast);
    SyncHostFailFrom(0, 0);
    if (result == 0) break;
    ++failed;
    // A backup exists only once the handheld holds what it records (a
    // failure after every save, at the end of the operation).
    if (!Backups(cards_.path()).empty()) {
      const hh::CPalmDatabase now = HandheldDb("Vocab");
      EXPECT_EQ(now.records.size(), 1u) << "handheld failing from call " << n;
      if (now.records.size() == 1u) {
        EXPECT_EQ(card_record::Parse(now.records[0].data.data(),
                                     static_cast<uint32_t>(now.records[0].data.size()))
                      .first,
                  "desk")
            << "handheld failing from call " << n;
      }
    }
  }
  EXPECT_GT(failed, 3);
}

}  // namespace

namespace {

// A namesake of the card database (VocabPlus beside Vocab.kkt) takes its
// direction from its own file: here that file changed since the last
// HotSync while the card file and the handheld did not.
TEST_F(ProductSync, NamesakeTakesItsDirectionFromItsOwnFile) {
  env_.command_line = "HotSync.exe -v";
  AddHandheldDb("Vocab", {{"v", "x"}}, static_cast<uint32_t>(kBase));
  AddHandheldDb("VocabPlus", {{"plus", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase + 1000));
  WriteCardFile({{"v", "x", "", 1, "", ""}}, kBase - Offset(kBase));
  const std::string plus = user_.File("VocabPlus.kkt");
  ASSERT_TRUE(WriteBytes(plus, CardFileBytes({{"plus desk", "x", "", 1, "", ""}})));
  const int64_t changed = kBase + 5000;
  ASSERT_EQ(platform::Env::Default()->SetFileTime(
                plus, FileTime(changed - Offset(changed))),
            0);
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  // The line names the file whose time decided.
  EXPECT_TRUE(sync_log::Contains("(" + plus + ") Desktop was changed since last sync."))
      << sync_log::Dump();
  const hh::CPalmDatabase db = HandheldDb("VocabPlus");
  ASSERT_EQ(db.records.size(), 1u);
  EXPECT_EQ(card_record::Parse(db.records[0].data.data(),
                               static_cast<uint32_t>(db.records[0].data.size()))
                .first,
            "plus desk");
}

// A product record file that is there but unreadable (cut short, or naming
// a code page outside the table) is no missing file: the turn fails with
// the reader's code, and neither the file nor its backup is made afresh
// from the handheld.
TEST_F(ProductSync, UnreadableRecordFileIsNotRebuiltFromTheHandheld) {
  struct Case {
    const char* label;
    bool cut;
    uint8_t code_page;
  } const cases[] = {{"cut short", true, 0}, {"code page 9", false, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    AddHandheldDb("Words", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 5000));
    SetLastSync(static_cast<uint32_t>(kBase));
    WriteRecordFile(user_.path(), "Words.dat", {{0x1001, "desk"}, {0, "more"}}, false);
    std::vector<uint8_t> bytes = ReadBytes(user_.File("Words.dat"));
    ASSERT_GT(bytes.size(), 4u + 8 + 292);
    if (c.cut) bytes.resize(bytes.size() - 3);
    bytes[4 + 8 + 276] = c.code_page;  // the first text's code-page index
    ASSERT_TRUE(WriteBytes(user_.File("Words.dat"), bytes));
    const std::vector<uint8_t> backup = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(WriteBytes(user_.File("Words.BAK"), backup));
    EXPECT_NE(Sync(kModeFast), 0) << sync_log::Dump();
    EXPECT_EQ(ReadBytes(user_.File("Words.dat")), bytes);
    EXPECT_EQ(ReadBytes(user_.File("Words.BAK")), backup);
    EXPECT_EQ(HandheldDb("Words").records.size(), 1u);
  }
}

}  // namespace

namespace {

// The product's own handheld-to-desktop copy, with an archived card in the
// middle: it goes to its archive, found through the handheld's categories,
// and every other card reaches the card file.
TEST_F(ProductSync, HandheldToCardFileArchivesTheArchivedCardAndCopiesTheRest) {
  AddHandheldDb("Vocab", {{"first", "1"}, {"middle", "2"}, {"last", "3"}},
                static_cast<uint32_t>(kBase + 5000));
  hh::CPalmDatabase db = HandheldDb("Vocab");
  ASSERT_EQ(db.records.size(), 3u);
  db.records[1].attributes = hh::kAttrDeleted | hh::kAttrArchived;
  {
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    std::string error;
    ASSERT_EQ(folder.Store(db, "Vocab.pdb", &error), 0) << error;
  }
  SetLastSync(static_cast<uint32_t>(kBase + 100));
  const std::string path = WriteCardFile({{"old", "x", "", 1, "", ""}}, kBase - Offset(kBase));
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  const std::vector<uint8_t> card = ReadBytes(path);
  ASSERT_EQ(card.size(), 838u * 3) << sync_log::Dump();
  EXPECT_EQ(CCardFile::FieldText(card.data() + 838, 0, 255), "first");
  EXPECT_EQ(CCardFile::FieldText(card.data() + 838 * 2, 0, 255), "last");
  std::vector<std::string> names;
  ASSERT_EQ(platform::Env::Default()->ListDirectory(user_.path(), "*.ARC", &names), 0);
  ASSERT_EQ(names.size(), 1u);
  // Named after the card's category, read from the handheld for the copy.
  EXPECT_EQ(names[0], "Unfiled.ARC");
  CDudozodDesktopDb archive(nullptr, kProductOptionFlags, "Vocab", names[0].c_str(),
                            user_.path().c_str(), 0);
  ASSERT_EQ(archive.Open(), 0) << names[0];
  ASSERT_EQ(archive.Load(), 0);
  CSyncRecord record;
  ASSERT_EQ(archive.FirstRecord(&record), 0);
  EXPECT_EQ(card_record::Parse(record.GetDataPointer(), record.GetDataSize()).first, "middle");
  EXPECT_NE(archive.NextRecord(&record), 0);
}

}  // namespace

namespace {

// A card file that cannot be examined (other than "not found") is not
// absent: the card database's turn fails with a failed-open line and
// neither side changes, where taking it for absent would let the handheld
// overwrite it.
TEST_F(ProductSync, CardFileThatCannotBeExaminedFailsTheTurn) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 5000));
  SetLastSync(static_cast<uint32_t>(kBase));
  const int64_t local = kBase + 9000;
  const std::string path =
      WriteCardFile({{"desk", "x", "third", 1, "s", ""}}, local - Offset(local));
  const std::vector<uint8_t> before = ReadBytes(path);
  env_.info_path = path;
  env_.info_error = AccessDenied();
  EXPECT_EQ(Sync(kModeFast), rc::kOpenFailed);
  EXPECT_TRUE(sync_log::Has(
      activity::kWarning,
      "(" + path + ") " + platform::Env::Default()->ErrorText(AccessDenied())))
      << sync_log::Dump();
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_FALSE(product_test::Exists(path + ".bak"));
  const hh::CPalmDatabase db = HandheldDb("Vocab");
  ASSERT_EQ(db.records.size(), 1u);
  EXPECT_EQ(card_record::Parse(db.records[0].data.data(),
                               static_cast<uint32_t>(db.records[0].data.size()))
                .first,
            "hh");
}

// An empty card file holds no cards: it counts as absent, so the handheld
// is copied to it, however new it looks.
TEST_F(ProductSync, EmptyCardFileCountsAsAbsent) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase + 1000));
  const std::string path = cards_.File("Vocab.kkt");
  ASSERT_TRUE(WriteBytes(path, {}));
  const int64_t local = kBase + 9000;
  ASSERT_EQ(platform::Env::Default()->SetFileTime(path, FileTime(local - Offset(local))), 0);
  env_.card_path = path;
  env_.command_line = "HotSync.exe -v";
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kText, "SyncMode: 5")) << sync_log::Dump();
  EXPECT_EQ(HandheldDb("Vocab").records.size(), 1u);
  const std::vector<uint8_t> card = ReadBytes(path);
  ASSERT_EQ(card.size(), 838u * 2);
  EXPECT_EQ(CCardFile::FieldText(card.data() + 838, 0, 255), "hh");
}

// A card path that names a folder or a FIFO is refused before anything
// opens it, whatever the mode: opening a FIFO would wait for ever, and
// the handheld must not be copied over something that is no card file.
TEST_F(ProductSync, CardPathThatIsNoRegularFileIsRefused) {
  struct Case {
    bool folder;  // else a file that reports itself as no regular file
    int32_t mode;
  } const cases[] = {{true, kModeFast},  {false, kModeFast},
                     {true, kModeDesktopOverwrites}, {false, kModeDesktopOverwrites},
                     {true, kModeHandheldOverwrites}, {false, kModeHandheldOverwrites}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder ? "folder" : "fifo") + " mode " +
                 std::to_string(c.mode));
    Reset();
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
    SetLastSync(static_cast<uint32_t>(kBase + 1000));
    const int64_t local = kBase + 9000;
    std::string path;
    if (c.folder) {
      path = cards_.File("Vocab.kkt");
      ASSERT_EQ(platform::Env::Default()->CreateDirectory(path), 0);
      env_.card_path = path;
    } else {
      path = WriteCardFile({{"desk", "x", "", 1, "", ""}}, local - Offset(local));
    }
    const std::vector<uint8_t> before = c.folder ? std::vector<uint8_t>() : ReadBytes(path);
    env_.info_path = path;
    env_.info_not_regular = !c.folder;
    EXPECT_EQ(Sync(c.mode), rc::kOpenFailed) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(activity::kWarning, "(" + path + ") Not a regular file"))
        << sync_log::Dump();
    const hh::CPalmDatabase db = HandheldDb("Vocab");
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(card_record::Parse(db.records[0].data.data(),
                                 static_cast<uint32_t>(db.records[0].data.size()))
                  .first,
              "hh");
    platform::FileInfo info;
    ASSERT_EQ(platform::Env::Default()->GetFileInfo(path, &info), 0);
    EXPECT_EQ(info.is_directory, c.folder);
    if (!c.folder) {
      EXPECT_EQ(ReadBytes(path), before);
    }
  }
}

// Whether a .dat file is marked for installation is known only from its
// first byte: when that read fails, the file is named and not installed
// (installing it would overwrite the handheld's changes).
TEST_F(ProductSync, RecordFileWhoseMarkCannotBeReadIsNotInstalled) {
  for (uint8_t first : {uint8_t{0x54}, uint8_t{0xD4}}) {
    SCOPED_TRACE(first);
    Reset();
    std::vector<uint8_t> bytes(4 + 292, 0);
    bytes[0] = first;
    const std::string path = user_.File("Words.dat");
    ASSERT_TRUE(WriteBytes(path, bytes));
    SetLastSync(static_cast<uint32_t>(kBase));
    env_.failing_read_path = path;
    env_.read_error = IoError();
    EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
    env_.failing_read_path.clear();
    EXPECT_TRUE(sync_log::Has(
        activity::kWarning,
        "(" + path + ") " + platform::Env::Default()->ErrorText(IoError())))
        << sync_log::Dump();
    EXPECT_FALSE(sync_log::Contains("Install Words.dat.")) << sync_log::Dump();
    EXPECT_TRUE(HandheldDb("Words").name.empty());
  }
}

// A FIFO or folder named like a record file is passed over with a line,
// never opened.
TEST_F(ProductSync, RecordFileThatIsNoRegularFileIsPassedOver) {
  std::vector<uint8_t> bytes(4 + 292, 0);
  bytes[0] = 0x80;
  const std::string path = user_.File("Pipe.dat");
  ASSERT_TRUE(WriteBytes(path, bytes));
  ASSERT_EQ(platform::Env::Default()->CreateDirectory(user_.File("Folder.dat")), 0);
  env_.info_path = path;
  env_.info_not_regular = true;
  SetLastSync(static_cast<uint32_t>(kBase));
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kWarning, "(" + path + ") Not a regular file"))
      << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kWarning,
                            "(" + user_.File("Folder.dat") + ") Not a regular file"))
      << sync_log::Dump();
  EXPECT_TRUE(HandheldDb("Pipe").name.empty());
  EXPECT_TRUE(HandheldDb("Folder").name.empty());
}

}  // namespace

namespace {

// The walk over the handheld's databases: what cannot be synchronized is
// left out with a line, a failed turn does not keep the others nor the
// install phase from theirs, and the first failure is the result.
TEST_F(ProductSync, TheWalkGoesOnPastSkippedAndFailedDatabases) {
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  // The application itself, and a record file of its name marked for
  // installation: the install must not replace the application.
  RemoteDbInfo app;
  std::memset(&app, 0, sizeof(app));
  std::strcpy(app.name, "Dudozod");
  app.creator_id = kCreator;
  app.db_type = 0x6170706C;  // appl
  app.db_flags = 0x0001;
  remote_.push_back(app);
  ASSERT_TRUE(WriteBytes(user_.File("Dudozod.dat"), marked));
  // A name the handheld allows and no desktop file can carry.
  RemoteDbInfo odd = app;
  std::strcpy(odd.name, "a/b");
  odd.db_type = kType;
  odd.db_flags = 0;
  remote_.push_back(odd);
  // A database whose desktop file cannot be read.
  AddHandheldDb("Broken", {{"keep", "me"}}, static_cast<uint32_t>(kBase));
  ASSERT_TRUE(WriteBytes(user_.File("Broken.dat"), {0x01, 0, 0}));
  const std::vector<uint8_t> broken = ReadBytes(user_.File("Broken.dat"));
  AddHandheldDb("Other", {{"other", "card"}}, static_cast<uint32_t>(kBase));
  ASSERT_TRUE(WriteBytes(user_.File("Marked.dat"), marked));
  SetLastSync(static_cast<uint32_t>(kBase));

  const int32_t result = Sync(kModeFast);
  EXPECT_NE(result, 0);
  EXPECT_FALSE(LinkLost(result));
  EXPECT_EQ(ReadBytes(user_.File("Broken.dat")), broken);
  EXPECT_EQ(HandheldDb("Broken").records.size(), 1u);
  EXPECT_FALSE(ReadBytes(user_.File("Other.dat")).empty()) << sync_log::Dump();
  EXPECT_EQ(HandheldDb("Marked").name, "Marked") << sync_log::Dump();
  EXPECT_TRUE(HandheldDb("Dudozod").name.empty());
  EXPECT_TRUE(sync_log::ContainsWith(activity::kText, "(Dudozod) ")) << sync_log::Dump();
  EXPECT_TRUE(sync_log::ContainsWith(activity::kWarning, "a/b")) << sync_log::Dump();

  // The same walk without the broken database succeeds: the skips alone
  // fail nothing.
  Reset();
  remote_.push_back(app);
  remote_.push_back(odd);
  AddHandheldDb("Other", {{"other", "card"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase));
  EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
}

}  // namespace

namespace {

// A database without an application-information block (as palm-pdb writes
// one, a block of no bytes, or none at all) synchronizes as one without
// categories in every mode, the card database as well as a record file's,
// and no block appears on the handheld.
TEST_F(ProductSync, ADatabaseWithoutAnApplicationBlockSynchronizesInEveryMode) {
  std::string source_dir = ".";
  (void)platform::Env::Default()->GetVariable("VV_SOURCE_DIR", &source_dir);
  const std::vector<uint8_t> palm_pdb = vvtest::ReadFixture(
      source_dir + platform::PathSeparator() + "tests" + platform::PathSeparator() +
      "engine" + platform::PathSeparator() + "testdata" + platform::PathSeparator() +
      "NoAppInfo.pdb");
  ASSERT_GT(palm_pdb.size(), 78u);
  struct Case {
    const char* label;
    bool palm_pdb;
    bool card_db;
    std::vector<int32_t> modes;
  } const cases[] = {
      {"record file, palm-pdb", true, false, {0, 0, 1, 2, 3, 0}},
      {"record file, no block", false, false, {0, 0, 1, 2, 3, 0}},
      {"card database, palm-pdb", true, true, {2, 3, 0, 5, 4}},
      {"card database, no block", false, true, {2, 3, 0, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    const std::string name = c.card_db ? "Vocab" : "NoBlockDB";
    hh::CPalmDatabase db;
    if (c.palm_pdb) {
      // The file as palm-pdb wrote it, renamed and given the conduit's
      // creator in its header.
      std::vector<uint8_t> bytes = palm_pdb;
      std::memset(bytes.data(), 0, 32);
      std::memcpy(bytes.data(), name.c_str(), name.size());
      for (int i = 0; i < 4; ++i) {
        bytes[64 + i] = static_cast<uint8_t>(kCreator >> (24 - 8 * i));
      }
      ASSERT_TRUE(WriteBytes(handheld_.File(name + ".pdb"), bytes));
    } else {
      db.name = name;
      db.type = kType;
      db.creator = kCreator;
      db.version = 1;
      db.modification_date = static_cast<uint32_t>(kBase) + kPalmEpoch;
      db.has_app_info = false;
      for (uint32_t i = 0; i < 2; ++i) {
        hh::PalmRecord record;
        record.id = 0x2001 + i;
        record.data = CardData("word" + std::to_string(i), "meaning", 1);
        db.records.push_back(record);
      }
      hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
      std::string error;
      ASSERT_EQ(folder.Store(db, name + ".pdb", &error), 0) << error;
    }
    RemoteDbInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.name, name.c_str());
    info.creator_id = kCreator;
    info.db_type = kType;
    info.modification_time = static_cast<uint32_t>(kBase);
    remote_.push_back(info);
    SetLastSync(static_cast<uint32_t>(kBase));
    if (c.card_db) env_.card_path = cards_.File("Vocab.kkt");
    const size_t records = HandheldDb(name).records.size();
    ASSERT_GT(records, 0u);
    for (int32_t mode : c.modes) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(Sync(mode), 0) << sync_log::Dump();
      const hh::CPalmDatabase after = HandheldDb(name);
      EXPECT_EQ(after.records.size(), records);
      EXPECT_FALSE(after.has_app_info && !after.app_info.empty())
          << after.app_info.size();
      const std::string desktop =
          c.card_db ? env_.card_path : user_.File(name + ".dat");
      EXPECT_FALSE(ReadBytes(desktop).empty());
    }
  }
}

}  // namespace

namespace {

// A card file that is no card file never overwrites the handheld, in any
// of the modes that copy the card file there; and the times alone never
// empty a handheld database with records (the user's explicit choice
// still does).
TEST_F(ProductSync, CardFileThatIsNoCardFileNeverOverwritesTheHandheld) {
  struct Case {
    const char* what;
    int cards;            // whole card entries after the header entry
    int32_t bytes;        // the file's length instead, when not 0
    int short_at;         // card (1-based) whose second short text is long
    uint8_t short_length;
    uint32_t trailing;    // bytes of 0xFF after the last entry
    int32_t mode;
    const char* reason;   // null: the copy goes ahead
  } const cases[] = {
      {"shorter than the header", 0, 500, 0, 0, 0, kModeFast,
       "The card file is shorter than its header entry"},
      {"one byte", 0, 1, 0, 0, 0, kModeDesktopOverwrites,
       "The card file is shorter than its header entry"},
      {"long short text", 1, 0, 1, 33, 0, kModeDesktopOverwrites,
       "The card file is no card file: card 1 has a short text of 33 bytes"},
      {"long short text later", 3, 0, 3, 200, 0, kModeDesktopOverwrites7,
       "The card file is no card file: card 3 has a short text of 200 bytes"},
      {"long short text, times", 2, 0, 2, 255, 0, kModeFast,
       "The card file is no card file: card 2 has a short text of 255 bytes"},
      {"no cards, times", 0, 0, 0, 0, 0, kModeFast, "The card file holds no cards"},
      {"no cards, explicit", 0, 0, 0, 0, 0, kModeDesktopOverwrites, nullptr},
      {"short text of 32", 1, 0, 1, 32, 0, kModeFast, nullptr},
      {"trailing part", 1, 0, 0, 0, 837, kModeFast, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
    SetLastSync(static_cast<uint32_t>(kBase + 1000));
    const int64_t local = kBase + 9000;  // the card file changed since
    std::vector<CardEntry> cards;
    for (int i = 0; i < c.cards; ++i) {
      cards.push_back({"desk" + std::to_string(i), "x", "", 1, "", ""});
    }
    std::vector<uint8_t> bytes = CardFileBytes(cards);
    if (c.short_at > 0) bytes[838u * c.short_at + 805] = c.short_length;
    bytes.insert(bytes.end(), c.trailing, 0xFF);
    if (c.bytes > 0) bytes.assign(static_cast<size_t>(c.bytes), 'k');
    const std::string path = cards_.File("Vocab.kkt");
    ASSERT_TRUE(WriteBytes(path, bytes));
    ASSERT_EQ(platform::Env::Default()->SetFileTime(path, FileTime(local - Offset(local))), 0);
    env_.card_path = path;
    const int32_t result = Sync(c.mode);
    const hh::CPalmDatabase db = HandheldDb("Vocab");
    if (c.reason == nullptr) {
      EXPECT_EQ(result, 0) << sync_log::Dump();
      EXPECT_EQ(db.records.size(), static_cast<size_t>(c.cards));
      continue;
    }
    EXPECT_EQ(result, rc::kOpenFailed) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(activity::kWarning, "(" + path + ") " + c.reason))
        << sync_log::Dump();
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(card_record::Parse(db.records[0].data.data(),
                                 static_cast<uint32_t>(db.records[0].data.size()))
                  .first,
              "hh");
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

// A handheld-to-desktop copy of the card file copies the card file to its
// previous version once, by the card writer, right before it replaces it:
// the previous version is written once and holds the card file as it was.
TEST_F(ProductSync, CardFileIsCopiedToItsPreviousVersionOnce) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase + 5000));
  SetLastSync(static_cast<uint32_t>(kBase + 1000));
  const std::string path =
      WriteCardFile({{"desk", "x", "third", 1, "s1", "s2"}}, kBase - Offset(kBase));
  const std::vector<uint8_t> before = ReadBytes(path);
  platform::FaultInjectionEnv counting(&env_);
  platform::Env::SetForTesting(&counting);
  const int32_t result = Sync(kModeFast);
  platform::Env::SetForTesting(&env_);
  ASSERT_EQ(result, 0) << sync_log::Dump();
  const std::string previous = path + ".bak";
  int copies = 0, replaces = 0;
  for (const std::string& op : counting.trace()) {
    if (op == "CopyFileOver " + previous) ++copies;
    if (op == "ReplaceFile " + previous) ++replaces;
  }
  EXPECT_EQ(copies + replaces, 1);
  EXPECT_EQ(ReadBytes(previous), before);
}

}  // namespace

namespace {

std::string DecisionFileText(const std::string& user_dir) {
  const std::vector<uint8_t> bytes =
      ReadBytes(user_dir + platform::PathSeparator() + "VavavadEdadure.ini");
  return std::string(bytes.begin(), bytes.end());
}

// The time kept for a database in [LastDecided], or -1.
int64_t LastDecidedIn(const std::string& text, const std::string& db) {
  const std::string section = "[LastDecided]\r\n";
  size_t at = text.find(section);
  if (at == std::string::npos) return -1;
  at = text.find(db + "=", at);
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + db.size() + 1));
}

bool UnfinishedIn(const std::string& text, const std::string& db) {
  const size_t at = text.find("[UnfinishedCopy]\r\n");
  if (at == std::string::npos) return false;
  const std::string section = text.substr(at, text.find("\r\n[", at + 1) - at);
  return section.find("\n" + db + "=") != std::string::npos;
}

class DecisionSync : public ProductSync {
 protected:
  void SetUp() override {
    ProductSync::SetUp();
    // Every time in one base: the zone is UTC.
    env_.fixed_zone = true;
    env_.zone_offset = 0;
    now_ = env_.NowUnix();
  }
  void SetCardTime(const std::string& path, int64_t utc) {
    ASSERT_EQ(platform::Env::Default()->SetFileTime(path, FileTime(utc)), 0);
  }
  std::string FirstCard(const hh::CPalmDatabase& db) {
    if (db.records.empty()) return "";
    return card_record::Parse(db.records[0].data.data(),
                              static_cast<uint32_t>(db.records[0].data.size()))
        .first;
  }
  int64_t now_ = 0;
};

// "Do nothing" moves the handheld's last-sync time on without deciding
// anything: a card file edited before it still counts as changed, because
// the conduit compares with the time it last really decided the database.
TEST_F(DecisionSync, DoNothingIsNoSynchronization) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(now_ - 10000));
  SetLastSync(static_cast<uint32_t>(now_ - 20000));
  const std::string path = WriteCardFile({{"desk", "x", "", 1, "", ""}}, now_ - 30000);
  const int64_t before = env_.NowUnix();
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  const int64_t after = env_.NowUnix();
  ASSERT_TRUE(sync_log::Contains("Handheld was changed since last sync.")) << sync_log::Dump();
  const int64_t decided = LastDecidedIn(DecisionFileText(user_.path()), "Vocab");
  EXPECT_GE(decided, before);
  EXPECT_LE(decided, after);

  // Dudozod edits the card file; then a HotSync with "Do nothing" records
  // a later last-sync time on the handheld.
  ASSERT_TRUE(WriteBytes(path, CardFileBytes({{"edited", "x", "", 1, "", ""}})));
  SetCardTime(path, decided + 1000);
  SetLastSync(static_cast<uint32_t>(decided + 2000));
  sync_log::Clear();
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  EXPECT_TRUE(sync_log::Contains("Desktop was changed since last sync.")) << sync_log::Dump();
  std::string shown;
  ASSERT_TRUE(platform::Env::Default()->CTimeText(decided + 300, &shown));
  EXPECT_TRUE(sync_log::Has(activity::kText, "Hotsync: " + shown)) << sync_log::Dump();
  EXPECT_EQ(FirstCard(HandheldDb("Vocab")), "edited");
  EXPECT_GE(LastDecidedIn(DecisionFileText(user_.path()), "Vocab"), decided);
}

// Only a decision carried out counts: a copy whose saves succeeded, or
// "Nothing to do"; not "Can not decide", nor a failed turn.
TEST_F(DecisionSync, OnlyADecisionCarriedOutIsKept) {
  struct Case {
    const char* what;
    int64_t desktop, handheld;  // against a last HotSync at -20000
    bool card_file;             // else 500 bytes: no card file
    bool kept;
  } const cases[] = {
      {"handheld changed", -30000, -10000, true, true},
      {"desktop changed", -10000, -30000, true, true},
      {"nothing to do", -30000, -40000, true, true},
      {"can not decide", -10000, -10000, true, false},
      {"failed turn", -10000, -30000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(now_ + c.handheld));
    SetLastSync(static_cast<uint32_t>(now_ - 20000));
    const std::string path =
        WriteCardFile({{"desk", "x", "", 1, "", ""}}, now_ + c.desktop);
    if (!c.card_file) {
      ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(500, 'k')));
      SetCardTime(path, now_ + c.desktop);
    }
    const int32_t result = Sync(kModeFast);
    EXPECT_EQ(result == 0, c.card_file) << sync_log::Dump();
    EXPECT_EQ(LastDecidedIn(DecisionFileText(user_.path()), "Vocab") >= now_, c.kept)
        << DecisionFileText(user_.path());
  }
}

// A copy from the card file to the handheld that stopped half-way is made
// again by the next HotSync, whatever the times say (a handheld database
// rewritten in part looks newer than the card file); the user's explicit
// action still wins over it.
TEST_F(DecisionSync, UnfinishedCopyToTheHandheldIsMadeAgain) {
  const std::vector<CardEntry> cards = {{"c1", "x", "", 1, "", ""},
                                        {"c2", "x", "", 1, "", ""},
                                        {"c3", "x", "", 1, "", ""}};
  std::string path;
  auto world = [&]() {
    Reset();
    AddHandheldDb("Vocab", {{"old", "x"}}, static_cast<uint32_t>(now_ - 30000));
    SetLastSync(static_cast<uint32_t>(now_ - 20000));
    path = WriteCardFile(cards, now_ - 10000);
  };
  int checked = 0;
  for (uint32_t n = 1; n < 80; ++n) {
    SCOPED_TRACE(n);
    world();
    ASSERT_EQ(SyncHostAttach(handheld_.path().c_str()), 0);
    handheld_attached_ = true;
    SyncHostFailFrom(n, 0);
    const int32_t result = Sync(kModeFast);
    SyncHostFailFrom(0, 0);
    if (result == 0) {
      // Completed: no mark left.
      EXPECT_FALSE(UnfinishedIn(DecisionFileText(user_.path()), "Vocab"));
      break;
    }
    if (!UnfinishedIn(DecisionFileText(user_.path()), "Vocab")) continue;
    ++checked;
    const std::vector<uint8_t> card_file = ReadBytes(path);
    // The handheld's copy looks newer than the card file now.
    remote_[0].modification_time = static_cast<uint32_t>(now_ + 5000);
    sync_log::Clear();
    ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(activity::kWarning,
                              "(" + path + ") The last copy to the handheld did not "
                              "complete: it is made again."))
        << sync_log::Dump();
    EXPECT_EQ(HandheldDb("Vocab").records.size(), 3u);
    EXPECT_EQ(ReadBytes(path), card_file);
    EXPECT_FALSE(UnfinishedIn(DecisionFileText(user_.path()), "Vocab"))
        << DecisionFileText(user_.path());
  }
  EXPECT_GT(checked, 0);

  // The same unfinished copy, then the user's explicit choice: the handheld
  // overwrites the card file, and the mark goes.
  for (uint32_t n = 1; n < 80; ++n) {
    world();
    ASSERT_EQ(SyncHostAttach(handheld_.path().c_str()), 0);
    handheld_attached_ = true;
    SyncHostFailFrom(n, 0);
    const int32_t result = Sync(kModeFast);
    SyncHostFailFrom(0, 0);
    ASSERT_NE(result, 0) << "no failure left a mark";
    if (!UnfinishedIn(DecisionFileText(user_.path()), "Vocab")) continue;
    sync_log::Clear();
    ASSERT_EQ(Sync(kModeHandheldOverwrites), 0) << sync_log::Dump();
    EXPECT_FALSE(sync_log::Contains("it is made again")) << sync_log::Dump();
    EXPECT_FALSE(UnfinishedIn(DecisionFileText(user_.path()), "Vocab"));
    break;
  }
}

// A decision file that cannot be read is not "nothing decided": the card
// database's turn fails with a line naming it, nothing changes.
TEST_F(DecisionSync, UnreadableDecisionFileFailsTheCardTurn) {
  for (const char* content : {"[LastDecided]\nVocab\n", "[LastDecided]\nVocab=soon\n"}) {
    SCOPED_TRACE(content);
    Reset();
    AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(now_ - 10000));
    SetLastSync(static_cast<uint32_t>(now_ - 20000));
    const std::string path = WriteCardFile({{"desk", "x", "", 1, "", ""}}, now_ - 30000);
    const std::string text = content;
    const std::string ini = user_.File("VavavadEdadure.ini");
    ASSERT_TRUE(WriteBytes(ini, std::vector<uint8_t>(text.begin(), text.end())));
    const std::vector<uint8_t> card = ReadBytes(path);
    EXPECT_EQ(Sync(kModeFast), rc::kOpenFailed) << sync_log::Dump();
    EXPECT_TRUE(sync_log::ContainsWith(activity::kWarning, "(" + ini + ") "))
        << sync_log::Dump();
    EXPECT_EQ(ReadBytes(path), card);
    EXPECT_EQ(DecisionFileText(user_.path()), text);
  }
}

}  // namespace

namespace {

// Host mode 5 (the handheld overwrites the desktop) skips the install
// phase, as mode 2 does: a marked record file is not copied to the
// handheld, and the card database keeps the host's mode.
TEST_F(ProductSync, HostModeFiveSkipsDecisionAndInstall) {
  AddHandheldDb("Vocab", {{"hh", "x"}}, static_cast<uint32_t>(kBase));
  SetLastSync(static_cast<uint32_t>(kBase + 9000));
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File("Marked.dat"), marked));
  const int64_t local = kBase + 20000;
  WriteCardFile({{"desk", "x", "", 1, "", ""}}, local - Offset(local));
  EXPECT_EQ(Sync(kModeHandheldNewer), 0) << sync_log::Dump();
  EXPECT_FALSE(sync_log::Contains("Hotsync: ")) << sync_log::Dump();
  EXPECT_FALSE(sync_log::Contains("Install ")) << sync_log::Dump();
  EXPECT_TRUE(HandheldDb("Marked").name.empty());
  const std::vector<uint8_t> card = ReadBytes(env_.card_path);
  ASSERT_EQ(card.size(), 838u * 2);
  EXPECT_EQ(CCardFile::FieldText(card.data() + 838, 0, 255), "hh");
}

// After a copy from the handheld to the desktop, the records deleted on the
// handheld are purged there.
TEST_F(ProductSync, HandheldToDesktopCopyPurgesTheHandheld) {
  for (int32_t mode : {kModeHandheldOverwrites, kModeHandheldNewer}) {
    SCOPED_TRACE(mode);
    Reset();
    AddHandheldDb("Words", {{"keep", "x"}, {"gone", "y"}}, static_cast<uint32_t>(kBase));
    hh::CPalmDatabase db = HandheldDb("Words");
    ASSERT_EQ(db.records.size(), 2u);
    db.records[1].attributes = hh::kAttrDeleted;
    {
      hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
      std::string error;
      ASSERT_EQ(folder.Store(db, "Words.pdb", &error), 0) << error;
    }
    SetLastSync(static_cast<uint32_t>(kBase));
    ASSERT_EQ(Sync(mode), 0) << sync_log::Dump();
    const hh::CPalmDatabase after = HandheldDb("Words");
    ASSERT_EQ(after.records.size(), 1u);
    EXPECT_EQ(card_record::Parse(after.records[0].data.data(),
                                 static_cast<uint32_t>(after.records[0].data.size()))
                  .first,
              "keep");
  }
}

// The three times are compared as signed 32-bit numbers: a time at or above
// 2^31 counts as before 1970, so it is older than any other.
TEST_F(ProductSync, DecideDirectionComparesSigned) {
  struct Case {
    uint32_t last_sync;  // S is this + 300
    uint32_t desktop;    // local time of the card file
    uint32_t handheld;
    const char* message;
  } const cases[] = {
      {static_cast<uint32_t>(kBase), static_cast<uint32_t>(kBase - 1000), 0x80000100u,
       "Nothing to do."},
      {static_cast<uint32_t>(kBase), 0x80000100u, static_cast<uint32_t>(kBase - 1000),
       "Nothing to do."},
      {0x90000000u, static_cast<uint32_t>(kBase - 1000), static_cast<uint32_t>(kBase - 2000),
       "Both databases are changed since last sync. Desktop seems to be newer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Reset();
    env_.fixed_zone = true;
    env_.zone_offset = 0;
    AddHandheldDb("Vocab", {{"hh", "x"}}, c.handheld);
    SetLastSync(c.last_sync);
    WriteCardFile({{"desk", "x", "", 1, "", ""}}, static_cast<int64_t>(c.desktop));
    EXPECT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
    EXPECT_TRUE(sync_log::Has(c.message[0] == 'B' ? activity::kWarning : activity::kText,
                              "(" + env_.card_path + ") " + c.message))
        << sync_log::Dump();
  }
  env_.fixed_zone = false;
}

// A copy from a product file to the handheld takes the desktop file's
// database flags and version into the current database and creates the
// handheld database with them.
TEST_F(ProductSync, DesktopToHandheldCopyTakesTheDesktopsFlagsAndVersion) {
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File("Notes.dat"), marked));
  AddHandheldDb("Notes", {{"a", "b"}}, static_cast<uint32_t>(kBase));
  remote_[0].version = 2;
  remote_[0].db_flags = 0x0008;
  SetLastSync(static_cast<uint32_t>(kBase));
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  // The product record file's header: version 1, no flags.
  EXPECT_EQ(remote_[0].version, 1);
  EXPECT_EQ(remote_[0].db_flags, 0);
  const hh::CPalmDatabase db = HandheldDb("Notes");
  EXPECT_EQ(db.version, 1);
  EXPECT_EQ(db.attributes & 0x0008, 0);
}

// An install entry loses only its last extension: "Word.List.dat" is the
// handheld database "Word.List".
TEST_F(ProductSync, InstallNameLosesOnlyItsLastExtension) {
  std::vector<uint8_t> marked(4 + 292, 0);
  marked[0] = 0x80;
  ASSERT_TRUE(WriteBytes(user_.File("Word.List.dat"), marked));
  SetLastSync(static_cast<uint32_t>(kBase));
  ASSERT_EQ(Sync(kModeFast), 0) << sync_log::Dump();
  EXPECT_TRUE(sync_log::Has(activity::kText, "Install Word.List.dat.")) << sync_log::Dump();
  EXPECT_EQ(HandheldDb("Word.List").name, "Word.List");
  EXPECT_TRUE(HandheldDb("Word").name.empty());
}

}  // namespace
