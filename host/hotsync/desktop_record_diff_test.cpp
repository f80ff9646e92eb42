// The records a HotSync changed in a desktop file, on files made byte by
// byte (never by the conduit's writers).
#include "host/hotsync/desktop_record_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "product/product_test_util.h"
#include "tests/engine/generic_file.h"

namespace hotsync {
namespace {

using product_test::AppendBE16;
using product_test::AppendBE32;
using product_test::AppendLE32;
using product_test::CardEntry;
using product_test::CardFileBytes;
using product_test::TempDir;
using product_test::WriteBytes;

// One record as a test states it; ProductFile spreads it over the word table at the front and the
// bodies at the end.
struct ProductRecord {
  uint32_t word;  // attributes in the top byte, the ID below
  std::string first, second;
};

// Builds the layout that ReadProductFile expects: a big-endian count, one big-endian word per
// record, 276 zero bytes, four little-endian words, then the bodies. The first of those four words
// is the code page index, which a test can set to a bad value.
std::vector<uint8_t> ProductFile(const std::vector<ProductRecord>& records,
                                 uint32_t code_page_index = 0) {
  std::vector<uint8_t> bytes;
  AppendBE32(&bytes, static_cast<uint32_t>(records.size()));
  for (const ProductRecord& r : records) AppendBE32(&bytes, r.word);
  bytes.resize(bytes.size() + 276, 0);
  AppendLE32(&bytes, code_page_index);
  AppendLE32(&bytes, 0);
  AppendLE32(&bytes, 0);
  AppendLE32(&bytes, 0);
  for (const ProductRecord& r : records) {
    // These five bytes are the fixed start of a body. They are the same for every record, so
    // differences in the tests come only from the words and the texts.
    AppendBE32(&bytes, 0x11223344);
    bytes.push_back(3);
    for (const std::string& text : {r.first, r.second}) {
      // The length counts bytes, not characters, and is big-endian like the words.
      AppendBE16(&bytes, static_cast<uint32_t>(text.size()));
      bytes.insert(bytes.end(), text.begin(), text.end());
    }
  }
  return bytes;
}

// Leaves the encoding to the engine's test helper, so the tests here give only the records.
std::vector<uint8_t> GenericFile(
    const std::vector<engine_test::FileRecord>& records) {
  engine_test::GenericFile file;
  file.db_name = "Memos";
  file.records = records;
  return engine_test::Encode(file);
}

// Writes both versions of a file into a scratch folder and compares them there.
class DesktopRecordDiffTest : public ::testing::Test {
 protected:
  // The prefix goes in front of the name so that the extension, by which the format is chosen,
  // stays as the test gave it. A failed comparison is reported with its error text, and the counts
  // are still returned.
  CDesktopRecordDiff::Counts Compare(const std::string& name,
                                     const std::vector<uint8_t>& before,
                                     const std::vector<uint8_t>& after) {
    EXPECT_TRUE(WriteBytes(dir_.File("before-" + name), before));
    EXPECT_TRUE(WriteBytes(dir_.File("after-" + name), after));
    CDesktopRecordDiff::Counts counts;
    std::string error;
    EXPECT_TRUE(CDesktopRecordDiff::Compare(
        platform::Env::Default(), dir_.File("before-" + name),
        dir_.File("after-" + name), &counts, &error))
        << error;
    return counts;
  }

  TempDir dir_{"desktop_record_diff"};
};

// Takes the numbers in the order before, after, added, changed, deleted, as the calls below list
// them.
void ExpectCounts(const CDesktopRecordDiff::Counts& counts, size_t before,
                  size_t after, size_t added, size_t changed, size_t deleted) {
  EXPECT_EQ(before, counts.before);
  EXPECT_EQ(after, counts.after);
  EXPECT_EQ(added, counts.added);
  EXPECT_EQ(changed, counts.changed);
  EXPECT_EQ(deleted, counts.deleted);
}

TEST_F(DesktopRecordDiffTest, ProductRecordsMatchByIdAndNewOnesByContent) {
  // 1 stays (only its modified mark goes), 2 changes, 3 goes, 4 comes, and
  // the desktop's new record gets the ID 5 from the handheld.
  const auto counts = Compare(
      "Grammar.dat",
      ProductFile({{0x40000001, "der", "the"},
                   {0x00000002, "ein", "a"},
                   {0x00000003, "und", "and"},
                   {0x41000000, "neu", "new"}}),
      ProductFile({{0x00000001, "der", "the"},
                   {0x00000002, "ein, eine", "a, an"},
                   {0x00000004, "oder", "or"},
                   {0x01000005, "neu", "new"}}));
  // The presence flags are separate from the counts, and "dat" must not be taken for a card file.
  EXPECT_TRUE(counts.existed);
  EXPECT_TRUE(counts.exists);
  EXPECT_FALSE(counts.cards);
  // Three pairs are found: ID 1, ID 2, and the record without an ID through its content. That
  // leaves ID 3 deleted and ID 4 added, so 4 - 1 = 3 on both sides.
  ExpectCounts(counts, 4, 4, 1, 1, 1);
  // A record moved to another category, or made private, is changed.
  ExpectCounts(Compare("Moved.ARC", ProductFile({{0x00000001, "a", "b"},
                                                 {0x00000002, "c", "d"}}),
                       ProductFile({{0x02000001, "a", "b"},
                                    {0x10000002, "c", "d"}})),
               2, 2, 0, 2, 0);
}

TEST_F(DesktopRecordDiffTest, GenericRecordsMatchByIdWithoutTheirMarks) {
  using engine_test::FileRecord;
  // The same record with and without its modified mark must compare equal, as the marks are
  // cleared before the contents are compared.
  const FileRecord kept{7, 1, engine_test::kFileModified, "kept"};
  FileRecord synced = kept;
  synced.attributes = 0;
  const auto counts = Compare(
      "GenericDB.DAT",
      GenericFile({kept, {8, 1, 0, "old text"}, {9, 2, 0, "gone"},
                   {0, 3, engine_test::kFilePending, "from the desktop"}}),
      GenericFile({synced, {8, 1, 0, "new text"}, {10, 2, 0, "came"},
                   {11, 3, 0, "from the desktop"}}));
  // ID 8 is the one change, 9 is deleted and 10 added. The record with ID 0 pairs with ID 11 by
  // content, which works only because its pending mark was removed first.
  ExpectCounts(counts, 4, 4, 1, 1, 1);
}

TEST_F(DesktopRecordDiffTest, CardsMatchByContentThenFirstTextThenPlace) {
  // The old cards differ in every first text, so a pairing by key can have just one outcome.
  const CardEntry a{"A", "a", "note", 1, "", ""};
  const CardEntry b{"B", "b", "", 2, "", ""};
  const CardEntry c{"C", "c", "", 3, "", ""};
  const CardEntry d{"D", "d", "", 4, "x", "y"};
  CardEntry b2 = b;
  // With a changed second text the content no longer matches, but the key "B" still does.
  b2.second = "bee";
  CardEntry c2 = c;
  // A changed first text defeats both content and key, which leaves only the place: index 2 in
  // both files.
  c2.first = "See";
  const CardEntry n{"N", "n", "", 0, "", ""};
  // D moves to the front unchanged; B keeps its first text; C changes
  // where it stands; A goes; N is new.
  const auto counts = Compare("Vocab.kkt", CardFileBytes({a, b, c, d}),
                              CardFileBytes({d, b2, c2, n}));
  EXPECT_TRUE(counts.cards);
  // D pairs by content, B by first text and C by place, so two cards are changed. At index 0 the
  // new card D is already paired, and at index 3 the old card D is; so A stays unpaired and is
  // deleted, and N is added.
  ExpectCounts(counts, 4, 4, 1, 2, 1);
  // What the handheld does not hold counts too: a card that loses its
  // third text is changed.
  CardEntry a2 = a;
  // Only the third text differs. The first text pairs the two cards, and the count must be one
  // change, not a deletion and an addition.
  a2.third.clear();
  ExpectCounts(Compare("Notes.kkt", CardFileBytes({a}), CardFileBytes({a2})),
               1, 1, 0, 1, 0);
  // Capital letters make a product record file, as the conduit reads it.
  EXPECT_FALSE(Compare("Upper.KKT", ProductFile({}), ProductFile({})).cards);
}

// Checks one-sided comparisons: with one list empty, every entry of the other must come out as
// added or deleted.
TEST_F(DesktopRecordDiffTest, AFileMadeOrDeletedCountsAllItsRecords) {
  ASSERT_TRUE(WriteBytes(dir_.File("made.dat"),
                         ProductFile({{1, "a", "b"}, {2, "c", "d"}})));
  ASSERT_TRUE(WriteBytes(dir_.File("empty.dat"), {}));
  // The same counts object serves three comparisons in a row, which also checks that Compare
  // clears what the call before left in it.
  CDesktopRecordDiff::Counts counts;
  std::string error;
  platform::Env* env = platform::Env::Default();
  ASSERT_TRUE(CDesktopRecordDiff::Compare(env, dir_.File("absent.dat"),
                                          dir_.File("made.dat"), &counts,
                                          &error));
  EXPECT_FALSE(counts.existed);
  ExpectCounts(counts, 0, 2, 2, 0, 0);
  ASSERT_TRUE(CDesktopRecordDiff::Compare(env, dir_.File("made.dat"),
                                          dir_.File("absent.dat"), &counts,
                                          &error));
  EXPECT_FALSE(counts.exists);
  // The same two records that were added above are now deleted, because the files have changed
  // sides.
  ExpectCounts(counts, 2, 0, 0, 0, 2);
  // An empty file holds no database.
  ASSERT_TRUE(CDesktopRecordDiff::Compare(env, dir_.File("empty.dat"),
                                          dir_.File("made.dat"), &counts,
                                          &error));
  // The empty file exists but gives no entries, so the presence flag is true while the count
  // before is 0.
  EXPECT_TRUE(counts.existed);
  ExpectCounts(counts, 0, 2, 2, 0, 0);
}

TEST_F(DesktopRecordDiffTest, AFileThatCannotBeReadIsNamedNotCounted) {
  // Losing one byte cuts the last text of the second record: its length still says 1, but no byte
  // follows.
  std::vector<uint8_t> truncated = ProductFile({{1, "a", "b"}, {2, "c", "d"}});
  truncated.resize(truncated.size() - 1);
  // The record header stays whole and only the data is cut, so the check of the image size must
  // catch it, not the one of the header.
  std::vector<uint8_t> short_generic = GenericFile({{1, 0, 0, "data"}});
  short_generic.resize(short_generic.size() - 2);
  // Forty bytes are fewer than the 84 of the header, but the first four are intact, so the file is
  // still taken as generic and fails there.
  std::vector<uint8_t> header_only = GenericFile({});
  header_only.resize(40);
  const std::vector<uint8_t> good = ProductFile({{1, "a", "b"}});
  // Each row holds a file that must fail and a part of the reason expected for it.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } kCases[] = {
      {"truncated.dat", truncated, "it ends inside record 2 of 2"},
      {"count.dat", {0, 0}, "it ends inside its record count"},
      {"many.dat", {0, 0, 1, 0, 0, 0, 0, 0}, "too short for its 256 records"},
      {"code_page.dat", ProductFile({{1, "a", "b"}}, 9),
       "code page index 9"},
      {"generic.DAT", short_generic, "it ends inside record 1 of 1"},
      {"header.dat", header_only, "it ends inside its database header"},
  };
  platform::Env* env = platform::Env::Default();
  ASSERT_TRUE(WriteBytes(dir_.File("good.dat"), good));
  // Each bad file is tried on both sides of the comparison, since the message must say whether the
  // old or the new file could not be read.
  for (const auto& c : kCases) {
    ASSERT_TRUE(WriteBytes(dir_.File(c.name), c.bytes));
    CDesktopRecordDiff::Counts counts;
    std::string error;
    EXPECT_FALSE(CDesktopRecordDiff::Compare(env, dir_.File(c.name),
                                             dir_.File("good.dat"), &counts,
                                             &error))
        << c.name;
    EXPECT_NE(std::string::npos, error.find("the file as it is")) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    // Here the good file is read first and its entries are already loaded; the call must fail all
    // the same.
    EXPECT_FALSE(CDesktopRecordDiff::Compare(env, dir_.File("good.dat"),
                                             dir_.File(c.name), &counts,
                                             &error))
        << c.name;
    EXPECT_NE(std::string::npos, error.find("as the HotSync leaves it"))
        << error;
  }
  // Unreadable is not absent: a folder where the file should be.
  ASSERT_EQ(0, env->CreateDirectory(dir_.File("folder.dat")));
  CDesktopRecordDiff::Counts counts;
  std::string error;
  EXPECT_FALSE(CDesktopRecordDiff::Compare(env, dir_.File("folder.dat"),
                                           dir_.File("good.dat"), &counts,
                                           &error));
  // The path comes from the reading error itself, which Compare passes on behind its own words.
  EXPECT_NE(std::string::npos, error.find("folder.dat")) << error;
}

// Needs no files on disk, as only the path text is examined. The rows cover upper and lower case,
// a backup with two extensions, and a dot that belongs to a folder.
TEST(DesktopRecordFiles, RecordFilesAreTheConduitsNotTheirBackups) {
  const struct {
    const char* path;
    bool record_file;
  } kCases[] = {
      {"Grammar.dat", true},     {"GenericDB.DAT", true},
      {"Grammar.ARC", true},     {"Unfiled.arc", true},
      {"Vocab.kkt", true},       {"Vocab.KKT", true},
      {"Grammar.BAK", false},    {"Vocab.kkt.bak", false},
      {"HotSync.log", false},    {"dir.dat/file", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.record_file, CDesktopRecordDiff::IsRecordFile(c.path))
        << c.path;
  }
}

}  // namespace
}  // namespace hotsync
