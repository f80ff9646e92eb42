// A first HotSync of a card database and of a product database, whose
// desktop files (the card file, the .dat file, an archive) do not exist
// yet, interrupted at every file operation and at every sync-library call:
// no desktop file is left empty or half made, and one clean HotSync
// afterwards leaves both sides holding every record.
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
#include "host/hslog/hslog_host.h"
#include "host/sync/sync_host.h"
#include "platform/env.h"
#include "platform/fault_injection_env.h"
#include "product/card_record.h"
#include "product/dudozod_archive_file.h"
#include "product/dudozod_desktop_db.h"
#include "product/product_test_util.h"
#include "records/sync_record.h"
#include "tests/testing/conduit_run.h"

namespace {

using product_test::TempDir;
using Texts = std::vector<std::string>;

using vvtest::kCreator;
using vvtest::kPalmEpoch;
using vvtest::kType;
using vvtest::Progress;
using vvtest::RegistryEnv;
using vvtest::SessionOf;

constexpr uint32_t kBase = 1766000000u;  // December 2025

// One world: a handheld with the card database Vocab and the database
// Phrases (one of whose records is archived), an empty user directory and
// an empty card folder.
class World {
 public:
  explicit World(const std::string& name)
      : handheld_(name + "_hh"), user_(name + "_user"), cards_(name + "_cards") {
    AddDb("Vocab", {{"a", 0}, {"b", 0}, {"c", 0}});
    AddDb("Phrases", {{"p", 0},
                      {"old", hh::kAttrDeleted | hh::kAttrArchived},
                      {"q", 0}});
    hh::CHandheldInfo info;
    info.user_name = "Pat";
    info.user_id = 7;
    info.last_sync_pc = 1;
    info.last_sync_time = kBase;
    info.last_success_time = kBase;
    std::string error;
    EXPECT_EQ(info.Save(platform::Env::Default(),
                        handheld_.File(hh::kInfoFileName), &error),
              0)
        << error;
  }

  std::string CardPath() const { return cards_.File("Vocab.kkt"); }
  // Library calls of the last Sync.
  uint32_t calls() const { return calls_; }

  // fail_from: the library call from which on every call fails (0: none).
  int32_t Sync(uint32_t fail_from = 0) {
    // The host's own reading of the handheld may be what fails.
    const int32_t attached = SyncHostAttach(handheld_.path().c_str());
    if (attached != 0) return attached;
    if (fail_from != 0) SyncHostFailFrom(fail_from, 0);
    std::vector<RemoteDbInfo*> pointers;
    SyncSession session = SessionOf(user_.path(), &remote_, &pointers);
    const int32_t result = OpenConduit(&Progress, &session);
    calls_ = SyncHostCallCount();
    SyncHostDetach();
    return result;
  }

  // Every file of the user directory and the card folder, with its size.
  std::vector<std::pair<std::string, size_t>> DesktopFiles() const {
    std::vector<std::pair<std::string, size_t>> files;
    for (const TempDir* dir : {&user_, &cards_}) {
      for (const std::string& name : dir->Names()) {
        files.emplace_back(name, product_test::ReadBytes(dir->File(name)).size());
      }
    }
    return files;
  }

  // The first texts of a desktop file read by a fresh manager; "absent"
  // when there is no such file, "<code>" when it cannot be read.
  Texts CardFile() const {
    return Read(new CDudozodDesktopDb(nullptr, 3, "Vocab", "Vocab.kkt",
                                      cards_.path().c_str(), 4),
                CardPath());
  }
  Texts RecordFile() const {
    return Read(new CDudozodDesktopDb(nullptr, 3, "Phrases", "Phrases.dat",
                                      user_.path().c_str(), 0),
                user_.File("Phrases.dat"));
  }
  Texts Archive() const {
    return Read(new CDudozodArchiveFile(nullptr, 3, "Phrases", "Unfiled",
                                        user_.path().c_str()),
                user_.File("Unfiled.ARC"));
  }
  // The first texts of a handheld database's records that are not deleted.
  Texts Handheld(const std::string& name) const {
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    hh::FolderEntry entry;
    hh::CPalmDatabase db;
    std::string error;
    Texts texts;
    if (folder.Find(name, &entry, &error) != 0 ||
        folder.Load(entry.file_name, &db, &error) != 0) {
      return {"absent"};
    }
    for (const hh::PalmRecord& r : db.records) {
      if ((r.attributes & hh::kAttrDeleted) != 0) continue;
      texts.push_back(card_record::Parse(r.data.data(),
                                         static_cast<uint32_t>(r.data.size()))
                          .first);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

 private:
  void AddDb(const std::string& name,
             const std::vector<std::pair<std::string, uint8_t>> cards) {
    hh::CPalmDatabase db;
    db.name = name;
    db.type = kType;
    db.creator = kCreator;
    db.version = 1;
    db.creation_date = kBase + kPalmEpoch;
    db.modification_date = kBase + 100 + kPalmEpoch;
    db.has_app_info = true;
    db.app_info.assign(276, 0);
    std::memcpy(db.app_info.data() + 2, "Unfiled", 7);
    uint32_t id = 0x2000;
    for (const auto& card : cards) {
      hh::PalmRecord record;
      record.id = ++id;
      record.attributes = card.second;
      card_record::Fields fields;
      fields.value = 1;
      fields.first = card.first;
      fields.second = "x";
      record.data = card_record::Build(fields);
      db.records.push_back(record);
    }
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    std::string error;
    EXPECT_EQ(folder.Store(db, name + ".pdb", &error), 0) << error;
    RemoteDbInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.name, name.c_str(), sizeof(info.name) - 1);
    info.creator_id = kCreator;
    info.db_type = kType;
    info.version = 1;
    info.modification_time = kBase + 100;
    info.record_count = static_cast<uint32_t>(cards.size());
    remote_.push_back(info);
  }

  static Texts Read(CDudozodDesktopDb* db, const std::string& path) {
    Texts texts;
    if (!product_test::Exists(path)) {
      texts.push_back("absent");
    } else {
      int32_t result = db->Open();
      if (result == 0) result = db->Load();
      if (result != 0) texts.push_back("<" + std::to_string(result) + ">");
      for (uint32_t i = 0; result == 0 && i < db->capacity(); ++i) {
        const CSyncRecord* r = db->RecordAt(i);
        if (r == nullptr) continue;
        texts.push_back(
            card_record::Parse(r->GetDataPointer(), r->GetDataSize()).first);
      }
      std::sort(texts.begin(), texts.end());
    }
    delete db;
    return texts;
  }

  TempDir handheld_, user_, cards_;
  std::vector<RemoteDbInfo> remote_;
  uint32_t calls_ = 0;
};

const Texts kCards = {"a", "b", "c"};
const Texts kPhrases = {"p", "q"};

bool IsTemporary(const std::string& name) {
  return name.find(".new") != std::string::npos ||
         name.find(".copying") != std::string::npos;
}

// After an interrupted HotSync: every desktop file is absent or whole. (A
// temporary file may stay when the interruption came before its removal.)
void ExpectNothingHalfMade(const World& world) {
  for (const auto& file : world.DesktopFiles()) {
    if (IsTemporary(file.first)) continue;
    EXPECT_GT(file.second, 0u) << file.first << " is empty";
  }
  const Texts cards = world.CardFile();
  EXPECT_TRUE(cards == Texts{"absent"} || cards == kCards);
  const Texts phrases = world.RecordFile();
  EXPECT_TRUE(phrases == Texts{"absent"} || phrases == kPhrases);
  const Texts archive = world.Archive();
  EXPECT_TRUE(archive == Texts{"absent"} ||
              std::find(archive.begin(), archive.end(), "old") != archive.end());
}

// One clean HotSync later both sides hold every record.
void ExpectRepairedByTheNextHotSync(World* world) {
  EXPECT_EQ(world->Sync(), 0);
  EXPECT_EQ(world->CardFile(), kCards);
  EXPECT_EQ(world->Handheld("Vocab"), kCards);
  EXPECT_EQ(world->RecordFile(), kPhrases);
  EXPECT_EQ(world->Handheld("Phrases"), kPhrases);
  ExpectNothingHalfMade(*world);
  // The files this HotSync saved left no temporary file behind, stale
  // ones of the interrupted run included.
  for (const auto& file : world->DesktopFiles()) {
    const bool saved = file.first.compare(0, 5, "Vocab") == 0 ||
                       file.first.compare(0, 7, "Phrases") == 0;
    EXPECT_FALSE(saved && IsTemporary(file.first)) << file.first;
  }
}

class InterruptedFirstCopy : public ::testing::Test {
 protected:
  InterruptedFirstCopy() : registry_(platform::Env::Default()) {}
  void SetUp() override { platform::Env::SetForTesting(&registry_); }
  void TearDown() override {
    SyncHostFailFrom(0, 0);
    platform::Env::SetForTesting(nullptr);
  }
  RegistryEnv registry_;
};

TEST_F(InterruptedFirstCopy, AtEveryFileOperation) {
  for (auto mode : {platform::FaultInjectionEnv::Mode::kOnce,
                    platform::FaultInjectionEnv::Mode::kFromThenOn}) {
    uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE("file operation " + std::to_string(n) +
                   (mode == platform::FaultInjectionEnv::Mode::kOnce
                        ? " fails"
                        : " and every later one fail"));
      ASSERT_LT(n, 2000u);
      World world("io" + std::to_string(n));
      registry_.card_path = world.CardPath();
      platform::FaultInjectionEnv faults(&registry_);
      faults.Arm(n, 5, mode);
      platform::Env::SetForTesting(&faults);
      const int32_t result = world.Sync();
      const uint64_t fired = faults.faults();
      platform::Env::SetForTesting(&registry_);
      if (fired == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(world.CardFile(), kCards);
        EXPECT_EQ(world.RecordFile(), kPhrases);
        break;
      }
      ExpectNothingHalfMade(world);
      ExpectRepairedByTheNextHotSync(&world);
    }
    EXPECT_GT(n, 20u);
  }
}

TEST_F(InterruptedFirstCopy, AtEverySyncLibraryCall) {
  uint32_t n = 1;
  for (;; ++n) {
    SCOPED_TRACE("library call " + std::to_string(n) + " and later fail");
    ASSERT_LT(n, 2000u);
    World world("call" + std::to_string(n));
    registry_.card_path = world.CardPath();
    const int32_t result = world.Sync(n);
    const bool fired = world.calls() >= n;
    if (!fired) {
      EXPECT_EQ(result, 0);
      break;
    }
    ExpectNothingHalfMade(world);
    ExpectRepairedByTheNextHotSync(&world);
  }
  EXPECT_GT(n, 20u);
}

}  // namespace
