// HotSyncs of product databases holding card texts that their code page
// does not define or cannot hold: a byte that 1252 leaves undefined, a
// lone lead byte of 932. Every HotSync succeeds, the .dat file holds the
// bytes the Windows build writes, the next HotSync goes on from there, and
// a card that changed in the conversion is named in the log.
#include <cstring>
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
#include "product/card_record.h"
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

class OddTexts : public ::testing::Test {
 protected:
  OddTexts() : registry_(platform::Env::Default()) {}
  void SetUp() override {
    registry_.card_path = cards_.File("Vocab.kkt");
    platform::Env::SetForTesting(&registry_);
    hh::CHandheldInfo info;
    info.user_name = "Pat";
    info.user_id = 7;
    info.last_sync_pc = 1;
    info.last_sync_time = kBase;
    info.last_success_time = kBase;
    std::string error;
    ASSERT_EQ(info.Save(platform::Env::Default(),
                        handheld_.File(hh::kInfoFileName), &error),
              0)
        << error;
  }
  void TearDown() override { platform::Env::SetForTesting(nullptr); }

  // A handheld database whose first texts are in the code page that the
  // index in its settings words selects.
  void AddDb(const std::string& name, uint8_t code_page_index,
             const Texts& firsts) {
    hh::CPalmDatabase db;
    db.name = name;
    db.type = kType;
    db.creator = kCreator;
    db.version = 1;
    db.creation_date = kBase + kPalmEpoch;
    db.modification_date = kBase + 100 + kPalmEpoch;
    db.has_app_info = true;
    db.app_info.assign(292, 0);
    std::memcpy(db.app_info.data() + 2, "Unfiled", 7);
    db.app_info[276] = code_page_index;
    uint32_t id = 0x3000;
    for (const std::string& first : firsts) {
      hh::PalmRecord record;
      record.id = ++id;
      card_record::Fields fields;
      fields.value = 1;
      fields.first = first;
      fields.second = "x";
      record.data = card_record::Build(fields);
      db.records.push_back(record);
    }
    Store(db);
    RemoteDbInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.name, name.c_str(), sizeof(info.name) - 1);
    info.creator_id = kCreator;
    info.db_type = kType;
    info.version = 1;
    info.modification_time = kBase + 100;
    info.record_count = static_cast<uint32_t>(firsts.size());
    remote_.push_back(info);
  }

  hh::CPalmDatabase Load(const std::string& name) {
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    hh::FolderEntry entry;
    hh::CPalmDatabase db;
    std::string error;
    EXPECT_EQ(folder.Find(name, &entry, &error), 0) << error;
    EXPECT_EQ(folder.Load(entry.file_name, &db, &error), 0) << error;
    return db;
  }
  void Store(const hh::CPalmDatabase& db) {
    hh::CHandheldFolder folder(platform::Env::Default(), handheld_.path());
    std::string error;
    EXPECT_EQ(folder.Store(db, db.name + ".pdb", &error), 0) << error;
  }

  // A fast HotSync (a slow one when the desktop file is new).
  int32_t Sync() {
    hslog_host::Clear();
    const int32_t attached = SyncHostAttach(handheld_.path().c_str());
    if (attached != 0) return attached;
    std::vector<RemoteDbInfo*> pointers;
    SyncSession session = SessionOf(user_.path(), &remote_, &pointers);
    const int32_t result = OpenConduit(&Progress, &session);
    SyncHostDetach();
    return result;
  }

  // The first texts of a .dat file, in file order.
  Texts DesktopTexts(const std::string& name) {
    CDudozodDesktopDb db(nullptr, 3, name.c_str(), (name + ".dat").c_str(),
                         user_.path().c_str(), 0);
    Texts texts;
    EXPECT_EQ(db.Open(), 0);
    EXPECT_EQ(db.Load(), 0);
    for (uint32_t i = 0; i < db.capacity(); ++i) {
      const CSyncRecord* r = db.RecordAt(i);
      if (r != nullptr)
        texts.push_back(
            card_record::Parse(r->GetDataPointer(), r->GetDataSize()).first);
    }
    return texts;
  }

  std::string FileText(const std::string& name) {
    const std::vector<uint8_t> bytes =
        product_test::ReadBytes(user_.File(name + ".dat"));
    return std::string(bytes.begin(), bytes.end());
  }

  std::string Log() {
    std::string text;
    for (const hslog_host::Entry& e : hslog_host::Entries())
      text += std::to_string(e.activity) + " " + e.text + "\n";
    return text;
  }

  // The log lines of the last HotSync that name a card (activity 22).
  Texts NamedCards() {
    Texts lines;
    for (const hslog_host::Entry& e : hslog_host::Entries())
      if (e.activity == 22 && e.text.find("Card \"") != std::string::npos)
        lines.push_back(e.text);
    return lines;
  }

  TempDir handheld_{"odd_hh"}, user_{"odd_user"}, cards_{"odd_cards"};
  std::vector<RemoteDbInfo> remote_;
  RegistryEnv registry_;
};

TEST_F(OddTexts, EveryHotSyncSucceedsWithTheBytesOfTheWindowsBuild) {
  // Index 0 is 1252, 8 is 932.
  AddDb("Latin", 0, {"caf\x81", "plain"});
  AddDb("Kana", 8, {"x\x81", "\x93\xfa"});
  // The card database that the registry's card file belongs to.
  AddDb("Vocab", 0, {"a"});

  ASSERT_EQ(Sync(), 0) << Log();
  // 0x81 in 1252 is the control U+0081, as Windows writes it; the lone
  // lead byte is U+30FB, 932's replacement, and that card is named.
  EXPECT_NE(FileText("Latin").find("caf\xc2\x81"), std::string::npos);
  EXPECT_NE(FileText("Kana").find("x\xe3\x83\xbb"), std::string::npos);
  EXPECT_EQ(DesktopTexts("Latin"), (Texts{"caf\x81", "plain"}));
  EXPECT_EQ(DesktopTexts("Kana"), (Texts{"x\x81\x45", "\x93\xfa"}));
  Texts named = NamedCards();
  ASSERT_EQ(named.size(), 1u);
  EXPECT_NE(named[0].find("Kana.dat"), std::string::npos) << named[0];
  EXPECT_NE(named[0].find("12289"), std::string::npos) << named[0];

  // The handheld changes a card of each database; the fast HotSync that
  // follows reads and writes both files again.
  for (const char* name : {"Latin", "Kana"}) {
    hh::CPalmDatabase db = Load(name);
    ASSERT_EQ(db.records.size(), 2u);
    card_record::Fields fields = card_record::Parse(
        db.records[1].data.data(),
        static_cast<uint32_t>(db.records[1].data.size()));
    fields.first += "\x81";
    db.records[1].data = card_record::Build(fields);
    db.records[1].attributes |= hh::kAttrModified;
    Store(db);
  }
  ASSERT_EQ(Sync(), 0);
  EXPECT_EQ(DesktopTexts("Latin"), (Texts{"caf\x81", "plain\x81"}));
  EXPECT_EQ(DesktopTexts("Kana"), (Texts{"x\x81\x45", "\x93\xfa\x81\x45"}));
  named = NamedCards();
  ASSERT_EQ(named.size(), 1u);
  EXPECT_NE(named[0].find("12290"), std::string::npos) << named[0];

  // And the next HotSync, with nothing changed, succeeds as well.
  EXPECT_EQ(Sync(), 0);
}

}  // namespace
