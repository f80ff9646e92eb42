/*
 * Exercises the Palm database codec by building databases in memory, encoding them to bytes,
 * decoding those bytes and comparing the two field by field. The round-trip helper holds only if
 * the database's seed is already one that encoding keeps, so tests with records set a high seed or
 * raise it first. Damaged copies of a valid file check that a refusal gives a reason and leaves
 * the output alone. Header checks on partial files are held to the verdict on the whole file. The
 * remaining tests cover the attribute byte, ID allocation, the written seed and date conversion.
 */
#include "host/handheld/pdb_codec.h"

#include <gtest/gtest.h>

#include "host/handheld/big_endian.h"
#include "host/handheld/handheld_status.h"
#include "host/handheld/handheld_test_util.h"
#include "host/handheld/pdb_format.h"

namespace hh {
namespace {

// A record database with a distinct value in nearly every field, so that a codec that swaps or
// drops one is caught by the comparison. The three records cover data with an attribute, an empty
// record and the highest category, 15.
CPalmDatabase SampleRecordDb() {
  CPalmDatabase db;
  db.name = "Sample";
  db.attributes = 0x0008;
  db.version = 4;
  // Both dates are above 2^31, so they survive only if handled as unsigned 32-bit values; they lie
  // 86400 seconds, one day, apart.
  db.creation_date = 3786825600u;
  db.modification_date = 3786912000u;
  db.backup_date = 1;
  db.modification_number = 9;
  db.type = 0x44415441;     // DATA
  db.creator = 0x56764564;  // VvEd
  // Above the largest record ID, 0x103, so encoding writes it unchanged and the round trip can
  // compare seeds for equality.
  db.unique_id_seed = 0x300;
  db.has_app_info = true;
  db.app_info = {1, 2, 3};
  db.has_sort_info = true;
  db.sort_info = {9};
  db.records.push_back({0x101, kAttrModified, 3, {'a', 'b'}});
  db.records.push_back({0x102, 0, 0, {}});
  db.records.push_back({0x103, kAttrPrivate, 15, {'z'}});
  return db;
}

// Records and resources are compared by index, so a change of order counts as a difference. A
// fatal assertion in here returns from this helper only; the calling test carries on.
void ExpectSameDatabase(const CPalmDatabase& a, const CPalmDatabase& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.creation_date, b.creation_date);
  EXPECT_EQ(a.modification_date, b.modification_date);
  EXPECT_EQ(a.backup_date, b.backup_date);
  EXPECT_EQ(a.modification_number, b.modification_number);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.creator, b.creator);
  EXPECT_EQ(a.unique_id_seed, b.unique_id_seed);
  EXPECT_EQ(a.has_app_info, b.has_app_info);
  EXPECT_EQ(a.app_info, b.app_info);
  EXPECT_EQ(a.has_sort_info, b.has_sort_info);
  EXPECT_EQ(a.sort_info, b.sort_info);
  // Fatal, unlike the checks above, because the loop indexes b by a's size and would run past the
  // end of a shorter list.
  ASSERT_EQ(a.records.size(), b.records.size());
  for (size_t i = 0; i < a.records.size(); ++i) {
    EXPECT_EQ(a.records[i].id, b.records[i].id) << i;
    EXPECT_EQ(a.records[i].attributes, b.records[i].attributes) << i;
    EXPECT_EQ(a.records[i].category, b.records[i].category) << i;
    EXPECT_EQ(a.records[i].data, b.records[i].data) << i;
  }
  ASSERT_EQ(a.resources.size(), b.resources.size());
  for (size_t i = 0; i < a.resources.size(); ++i) {
    EXPECT_EQ(a.resources[i].type, b.resources[i].type) << i;
    EXPECT_EQ(a.resources[i].id, b.resources[i].id) << i;
    EXPECT_EQ(a.resources[i].data, b.resources[i].data) << i;
  }
}

// Encodes db and expects the same database from decoding the bytes.
void ExpectRoundTrip(const CPalmDatabase& db) {
  // The seed of db must already be above its record IDs (or db have none), since encoding writes a
  // raised seed and the comparison would then fail. Passing nullptr for the error text is allowed.
  std::vector<uint8_t> bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(db, &bytes, nullptr));
  CPalmDatabase back;
  ASSERT_EQ(kOk, CPdbCodec::Decode(bytes.data(), bytes.size(), &back, nullptr));
  ExpectSameDatabase(db, back);
}

TEST(PdbCodec, RecordDatabaseRoundTrips) {
  const CPalmDatabase db = SampleRecordDb();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(kOk, CPdbCodec::Encode(db, &bytes, nullptr));
  // After the header and three entries come 2 bytes that belong to no block, then 3 of application
  // block, 1 of sort block, and 2 + 0 + 1 = 3 bytes of record data.
  EXPECT_EQ(kPdbHeaderSize + 3 * kPdbRecordEntrySize + 2 + 3 + 1 + 3,
            bytes.size());
  CPalmDatabase back;
  std::string error;
  ASSERT_EQ(kOk, CPdbCodec::Decode(bytes.data(), bytes.size(), &back, &error))
      << error;
  ExpectSameDatabase(db, back);
}

TEST(PdbCodec, ResourceDatabaseRoundTrips) {
  CPalmDatabase db;
  db.name = "Tool";
  db.attributes = kPdbAttrResource;
  db.type = 0x6170706C;  // appl
  // The two resources of one type are kept apart by an empty one of another type, so the test
  // fails if the codec sorts or groups entries, or gives the empty one its neighbour's data.
  db.resources.push_back({0x636F6465, 0, {1, 2, 3, 4}});  // code 0
  db.resources.push_back({0x74414942, 1000, {}});         // tAIB, empty
  db.resources.push_back({0x636F6465, 1, {5}});
  ExpectRoundTrip(db);
}

// The record attribute byte of a file and what it means, both ways.
// A database far larger than one piece: the pieces, in order, are the
// file, and its offsets still point at each record's data.
TEST(PdbCodec, ALargeDatabaseIsWrittenInPiecesThatMakeItsFile) {
  CPalmDatabase db = SampleRecordDb();
  db.app_info.assign(3000, 0x41);
  db.unique_id_seed = 0x10000;  // above every ID, so it reads back as it is
  db.records.clear();
  for (uint32_t i = 0; i < 3000; ++i) {
    // Lengths run from 37 to 126 bytes, 243600 in all, so with pieces of about 64 KiB the data
    // alone takes several pieces after the one with the header and entry list.
    std::vector<uint8_t> data(37 + i % 90);
    for (size_t k = 0; k < data.size(); ++k)
      data[k] = static_cast<uint8_t>(i * 7 + k);
    // The largest ID is 0x1000 + 2999 = 0x1BB7, well under the seed set above.
    db.records.push_back({0x1000 + i, 0, static_cast<uint8_t>(i % 16), data});
  }
  std::vector<uint8_t> whole;
  ASSERT_EQ(kOk, CPdbCodec::Encode(db, &whole, nullptr));
  CPalmDatabase back;
  ASSERT_EQ(kOk, CPdbCodec::Decode(whole.data(), whole.size(), &back, nullptr));
  ExpectSameDatabase(db, back);

  std::vector<uint8_t> joined;
  size_t pieces = 0;
  ASSERT_EQ(kOk, CPdbCodec::EncodeInPieces(
                     db,
                     [&](const std::vector<uint8_t>& piece) {
                       ++pieces;
                       joined.insert(joined.end(), piece.begin(), piece.end());
                       return true;
                     },
                     nullptr));
  EXPECT_EQ(whole, joined);
  EXPECT_GT(pieces, 3u);

  // A piece that cannot be put stops the writing there.
  size_t calls = 0;
  EXPECT_EQ(kIoError, CPdbCodec::EncodeInPieces(
                          db,
                          [&](const std::vector<uint8_t>&) {
                            // True for the first piece and false for the second. The count staying
                            // at 2 shows that put is not called again once it has refused a piece.
                            return ++calls < 2;
                          },
                          nullptr));
  EXPECT_EQ(2u, calls);
}

TEST(PdbCodec, AttributeByteFollowsPalmConvention) {
  // The low four bits hold the category, unless the record is deleted or busy: then bit 0x08 is
  // the archive mark and only three bits are left for the category. So 0x0F is category 15, while
  // 0xCD is 0x80 + 0x40 + 0x08 + 5: deleted, modified, archived, category 5. Likewise 0x29 is
  // busy, archived, category 1.
  struct Case {
    uint8_t attributes;
    uint8_t category;
    uint8_t file_byte;
  } const kCases[] = {
      {0, 0, 0x00},
      {0, 15, 0x0F},
      {kAttrModified, 7, 0x47},
      {kAttrPrivate, 9, 0x19},
      {kAttrDeleted, 0, 0x80},
      {kAttrDeleted | kAttrArchived, 0, 0x88},
      {kAttrDeleted | kAttrModified | kAttrArchived, 5, 0xCD},
      {kAttrDeleted | kAttrModified | kAttrPrivate, 3, 0xD3},
      {kAttrBusy | kAttrArchived, 1, 0x29},
  };
  // Each row is checked in both directions, so the table may hold only combinations that the byte
  // can express; a lossy one needs a test of its own.
  for (const Case& c : kCases) {
    PalmRecord record;
    record.attributes = c.attributes;
    record.category = c.category;
    EXPECT_EQ(c.file_byte, CPdbCodec::FileAttributes(record))
        << std::hex << int(c.attributes) << "/" << int(c.category);
    PalmRecord back;
    CPdbCodec::FromFileAttributes(c.file_byte, &back);
    EXPECT_EQ(c.attributes, back.attributes) << std::hex << int(c.file_byte);
    EXPECT_EQ(c.category, back.category) << std::hex << int(c.file_byte);
  }
}

// Without the deleted or busy bit, 0x08 belongs to the category. Writing the mark here would give
// 0x4C, which reads back as category 12, so it is dropped and 0x40 + 4 remains.
TEST(PdbCodec, ArchivedWithoutDeletedHasNoFileForm) {
  PalmRecord record;
  record.attributes = kAttrArchived | kAttrModified;
  record.category = 4;
  // The category survives; the archive mark cannot be written.
  EXPECT_EQ(0x44, CPdbCodec::FileAttributes(record));
}

// The file stores where a chunk starts, not how long it is, so a length has to come from the chunk
// that follows. If it were taken from the next larger offset, the empty application block would
// swallow the sort block's byte, and the first two records, both empty here, the third record's
// 'z'.
TEST(PdbCodec, EmptyChunkBeforeAnotherAtTheSameOffsetStaysEmpty) {
  CPalmDatabase db = SampleRecordDb();
  db.app_info.clear();  // present but empty: same offset as the sort block
  db.records[0].data.clear();
  ExpectRoundTrip(db);
}

TEST(PdbCodec, NameMustFitItsField) {
  CPalmDatabase db;
  // The name field is 32 bytes and must keep a terminating zero, so 31 characters are the most
  // that fit.
  db.name = std::string(31, 'n');
  std::vector<uint8_t> bytes;
  EXPECT_EQ(kOk, CPdbCodec::Encode(db, &bytes, nullptr));
  db.name = std::string(32, 'n');
  EXPECT_EQ(kBadName, CPdbCodec::Encode(db, &bytes, nullptr));
}

// One case per kind of damage; each is refused with a reason and leaves the
// caller's database as it was.
TEST(PdbCodec, MalformedFilesAreRefused) {
  // Every damaged case but the empty one starts from this valid file and spoils a single thing, so
  // a refusal can be put down to that one change.
  std::vector<uint8_t> good;
  ASSERT_EQ(kOk, CPdbCodec::Encode(SampleRecordDb(), &good, nullptr));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // One byte short of the 78-byte header.
  cases.push_back({"short header", std::vector<uint8_t>(good.begin(),
                                                        good.begin() + 77)});
  {
    std::vector<uint8_t> b = good;
    // Fills the whole field, leaving no zero byte to end the name.
    for (uint32_t i = 0; i < kPdbNameSize; ++i) b[i] = 'x';
    cases.push_back({"unterminated name", b});
  }
  {
    std::vector<uint8_t> b = good;
    // Claims 65535 entries in a file that has room for three.
    Put16(b.data() + kPdbOffCount, 0xFFFF);
    cases.push_back({"list past the end", b});
  }
  {
    std::vector<uint8_t> b = good;
    // The first entry starts right after the header, and its first four bytes are the data offset.
    // One more than the file size is beyond even the place of an empty chunk at the very end.
    Put32(b.data() + kPdbHeaderSize, static_cast<uint32_t>(b.size() + 1));
    cases.push_back({"record offset past the end", b});
  }
  {
    std::vector<uint8_t> b = good;
    // This offset is within the file, so an upper bound alone would accept it; data must not start
    // inside the header.
    Put32(b.data() + kPdbHeaderSize, 10);
    cases.push_back({"record offset inside the header", b});
  }
  {
    std::vector<uint8_t> b = good;
    Put32(b.data() + kPdbOffAppInfo, 0x7FFFFFFF);
    cases.push_back({"application block past the end", b});
  }
  {
    std::vector<uint8_t> b = good;
    // 100 is a position inside this 111-byte file, so it is the presence of a further list that is
    // refused, not an offset out of range.
    Put32(b.data() + kPdbOffNextList, 100);
    cases.push_back({"chained list", b});
  }
  for (const Case& c : cases) {
    CPalmDatabase db;
    db.name = "untouched";
    std::string error;
    // For the empty case data() may be null, so the size has to be checked before a byte is read.
    EXPECT_EQ(kCorrupt,
              CPdbCodec::Decode(c.bytes.data(), c.bytes.size(), &db, &error))
        << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ("untouched", db.name) << c.what;
  }
}

// A check given only the start of a file asks for more until it has what
// it looks at, and then says what it says of the whole file: the same
// result, message, header and count, at every length it may be given.
TEST(PdbCodec, TheStartOfAFileGivesTheVerdictOfTheWholeFile) {
  for (const hhtest::NamedFile& file : hhtest::GoodAndBadDatabaseFiles()) {
    const hhtest::Bytes& bytes = file.bytes;
    CPalmDatabase whole;
    uint32_t whole_count = 0;
    std::string whole_error;
    const int32_t verdict = CPdbCodec::DecodeHeader(
        bytes.data(), bytes.size(), &whole, &whole_count, &whole_error);
    {
      // A header check says what a whole decode says.
      CPalmDatabase decoded;
      std::string error;
      ASSERT_EQ(verdict, CPdbCodec::Decode(bytes.data(), bytes.size(),
                                           &decoded, &error))
          << file.what;
      EXPECT_EQ(whole_error, error) << file.what;
      if (verdict == kOk) {
        EXPECT_EQ(decoded.records.size() + decoded.resources.size(),
                  whole_count)
            << file.what;
        // A header check delivers no entries, so they are removed from the full decode before the
        // two are compared.
        decoded.records.clear();
        decoded.resources.clear();
        ExpectSameDatabase(decoded, whole);
      }
    }
    // What a reader does: give it exactly what it asks for.
    size_t asked = 0;
    for (int round = 0;; ++round) {
      // At most three requests may precede the answer, which also keeps a codec that never settles
      // from looping forever.
      ASSERT_LT(round, 4) << file.what;
      // A copy cut to exactly the bytes granted, so the codec cannot quietly use later bytes of
      // the file.
      const hhtest::Bytes start(bytes.begin(), bytes.begin() + asked);
      size_t needed = 0;
      CPalmDatabase db;
      uint32_t count = 0;
      std::string error;
      const int32_t status = CPdbCodec::DecodeHeaderOfStart(
          start.data(), start.size(), bytes.size(), &db, &count, &needed,
          &error);
      if (needed == 0) break;
      // Each request must exceed what was already given, or the reader would make no progress, and
      // must stay within the file, or it could not be met.
      ASSERT_GT(needed, asked) << file.what;
      ASSERT_LE(needed, bytes.size()) << file.what;
      EXPECT_EQ(kOk, status) << file.what;
      asked = needed;
    }
    if (file.what == "good") {
      EXPECT_EQ(kOk, verdict) << whole_error;
      EXPECT_LT(asked * 4, bytes.size()) << file.what;  // no record read
    }
    // Any longer start, as a reader that reads ahead has.
    std::vector<size_t> lengths;
    // Every length up to 100, where the header is cut at each possible byte, then steps of 97 to
    // keep the run short. The stride can miss the exact threshold and the full size, so both are
    // added below.
    for (size_t n = 0; n <= bytes.size(); n += n < 100 ? 1 : 97) {
      lengths.push_back(n);
    }
    lengths.push_back(asked);
    lengths.push_back(bytes.size());
    for (size_t n : lengths) {
      const hhtest::Bytes start(bytes.begin(), bytes.begin() + n);
      size_t needed = 0;
      CPalmDatabase db;
      // The name and the count of 7 are markers that show whether a call asking for more bytes
      // wrote to its outputs.
      db.name = "untouched";
      uint32_t count = 7;
      std::string error;
      const int32_t status = CPdbCodec::DecodeHeaderOfStart(
          start.data(), start.size(), bytes.size(), &db, &count, &needed,
          &error);
      if (needed != 0) {
        EXPECT_GT(needed, n) << file.what << " at " << n;
        // A shorter start may not ask for more than the reader above needed in total. With the
        // check below that no answer comes before that length, this makes `asked` the exact point
        // where the verdict appears.
        EXPECT_LE(needed, asked) << file.what << " at " << n;
        EXPECT_EQ("untouched", db.name) << file.what << " at " << n;
        EXPECT_EQ(7u, count) << file.what << " at " << n;
        continue;
      }
      EXPECT_GE(n, asked) << file.what;
      ASSERT_EQ(verdict, status) << file.what << " at " << n;
      EXPECT_EQ(whole_error, error) << file.what << " at " << n;
      if (verdict == kOk) {
        EXPECT_EQ(whole_count, count) << file.what;
        ExpectSameDatabase(whole, db);
      }
    }
  }
}

TEST(PdbCodec, RealDatebookDatabaseOpensAndRoundTrips) {
  const hhtest::Bytes bytes =
      hhtest::ReadBytes(hhtest::SourcePath("host/handheld/testdata/DatebookDB.pdb"));
  // Fatal, so a missing or altered test file stops the test here and does not show up as a
  // decoding failure.
  ASSERT_EQ(437u, bytes.size());
  CPalmDatabase db;
  std::string error;
  ASSERT_EQ(kOk, CPdbCodec::Decode(bytes.data(), bytes.size(), &db, &error))
      << error;
  EXPECT_EQ("DatebookDB", db.name);
  EXPECT_EQ("DATA", FourCcText(db.type));
  EXPECT_EQ("date", FourCcText(db.creator));
  EXPECT_FALSE(db.IsResource());
  EXPECT_TRUE(db.has_app_info);
  EXPECT_GE(db.app_info.size(), 276u);

  // The device's file names seed 0; written again, the seed is above the
  // record IDs and everything else is as it was.
  EXPECT_EQ(0u, db.unique_id_seed);
  // Raised before the round trip because encoding would write the raised seed anyway, and
  // comparing it with the original 0 would fail.
  db.unique_id_seed = CPdbCodec::SeedAbove(db);
  for (const PalmRecord& r : db.records) EXPECT_GT(db.unique_id_seed, r.id);
  ExpectRoundTrip(db);
}

TEST(PdbCodec, RealResourceDatabaseOpensAndRoundTrips) {
  const hhtest::Bytes bytes =
      hhtest::ReadBytes(hhtest::SourcePath("host/handheld/testdata/OnBoard.prc"));
  ASSERT_EQ(67222u, bytes.size());
  CPalmDatabase db;
  std::string error;
  ASSERT_EQ(kOk, CPdbCodec::Decode(bytes.data(), bytes.size(), &db, &error))
      << error;
  EXPECT_TRUE(db.IsResource());
  EXPECT_EQ("appl", FourCcText(db.type));
  ASSERT_FALSE(db.resources.empty());
  size_t total = 0;
  // Adds up the decoded data to show that the bulk of the 67222 bytes ended up in resources, which
  // a decoder returning short or empty ones would not achieve.
  for (const PalmResource& r : db.resources) total += r.data.size();
  EXPECT_GT(total, 60000u);

  ExpectRoundTrip(db);
}

TEST(PdbCodec, NewUniqueIdsSkipIdsInUse) {
  CPalmDatabase db;
  db.unique_id_seed = 5;
  db.records.push_back({7, 0, 0, {}});
  // 5 and 6 are free but not handed out: the new ID is above the largest in use, 7, although the
  // seed is lower.
  const uint32_t first = db.NewUniqueId();
  EXPECT_EQ(8u, first);
  // The record is added before asking again, so the second call has to take the ID just given into
  // account.
  db.records.push_back({first, 0, 0, {}});
  EXPECT_EQ(9u, db.NewUniqueId());

  CPalmDatabase full;
  // The largest possible ID is taken, so nothing above it is left and the search starts over from
  // the bottom: 0 is never given out, 1 is in use, 2 is free.
  full.records.push_back({kPdbUniqueIdMask, 0, 0, {}});
  full.records.push_back({1, 0, 0, {}});
  EXPECT_EQ(2u, full.NewUniqueId());  // wraps past 0 and the ID in use
}

TEST(PdbCodec, TheSeedWrittenIsAboveEveryRecordId) {
  // A seed equal to the largest ID is raised too, since it would be handed out next: 6 becomes 7,
  // whatever the order of the records. A seed already above stays as it is, as does that of a
  // database without records or with resources.
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> ids;
    bool resource;
    uint32_t written;
  } cases[] = {
      {1, {5, 6}, false, 7},
      {6, {6, 5}, false, 7},
      {9, {5, 6}, false, 9},
      {0, {}, false, 0},
      {3, {kPdbUniqueIdMask}, false, 3},  // nothing above: the search finds one
      {1, {}, true, 1},
  };
  for (const Case& c : cases) {
    CPalmDatabase db;
    db.name = "Seed";
    db.unique_id_seed = c.seed;
    if (c.resource) {
      db.attributes = 0x0001;
      db.resources.push_back({0x636F6465, 1, {9}});
    }
    for (uint32_t id : c.ids) db.records.push_back({id, 0, 0, {}});
    std::vector<uint8_t> bytes;
    ASSERT_EQ(kOk, CPdbCodec::Encode(db, &bytes, nullptr));
    // The seed is read back from the encoded bytes, because Encode takes the database as const and
    // the raised value exists only in its output.
    CPalmDatabase back;
    ASSERT_EQ(kOk, CPdbCodec::Decode(bytes.data(), bytes.size(), &back, nullptr));
    EXPECT_EQ(c.written, back.unique_id_seed) << c.seed;
  }
}

// Palm dates count seconds from 1904 and Unix dates from 1970, 2082844800 seconds later.
// 1766400000 becomes 3849244800, which still fits an unsigned 32-bit value but not a signed one. A
// Palm date before 1970 gives 0, where a plain unsigned subtraction would wrap to a date far in
// the future.
TEST(PdbCodec, PalmDatesConvertToUnixTime) {
  EXPECT_EQ(0u, PalmToUnix(kPalmEpochDelta));
  EXPECT_EQ(1766400000u, PalmToUnix(UnixToPalm(1766400000u)));
  EXPECT_EQ(0u, PalmToUnix(100));  // before 1970
}

}  // namespace
}  // namespace hh
