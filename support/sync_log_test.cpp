/*
 * Runs CSyncLog against the hslog_host log and compares what arrives there, text and activity
 * number, with literal expectations. The fixture empties that log before a test and marks the
 * start of a conduit, so the header rule begins from a count of zero; Lines then reads the entries
 * back in order. The messages come from the module's string table, so a changed resource text
 * fails these tests just as a changed report does. The last two tests build their own CSyncLog to
 * examine how the conduit name is cut.
 */
#include "support/sync_log.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/hslog/hslog_host.h"
#include "platform/module.h"
#include "platform/text.h"
#include "records/sync_record.h"
#include "support/hotsync_log.h"

namespace {

// One log entry reduced to the two values the reports choose; the switch value is checked in Lines
// instead.
struct Line {
  std::string text;
  int32_t activity;
  bool operator==(const Line& o) const {
    return text == o.text && activity == o.activity;
  }
};

// Lets a failed comparison print its lines readably. Googletest finds the operator because it
// stands in the same namespace as Line.
std::ostream& operator<<(std::ostream& os, const Line& line) {
  return os << "{" << line.activity << ", \"" << line.text << "\"}";
}

class SyncLogTest : public ::testing::Test {
 protected:
  // The entries live outside the fixture, so those of an earlier test have to go first.
  // ConduitStarts then sets the count that LogQueryState reports back to zero.
  void SetUp() override {
    hslog_host::Clear();
    hslog_host::ConduitStarts();
  }
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    for (const hslog_host::Entry& e : hslog_host::Entries()) {
      // EXPECT is needed here, since ASSERT does not compile in a function that returns a value.
      EXPECT_EQ(0, e.switch_value);
      lines.push_back({e.text, e.activity});
    }
    return lines;
  }
  CSyncLog log_{platform::ThisModule(), "VavavadEdadure"};
};

CSyncRecord RecordWithId(uint32_t id) {
  CSyncRecord record;
  record.SetId(id);
  return record;
}

TEST_F(SyncLogTest, StartAndEndMarks) {
  log_.ReportSyncStart();
  log_.ReportSyncEnd(1);
  log_.ReportSyncEnd(0);
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ((std::vector<Line>{{"", 19},
                               {"", 20},
                               {"", 19},
                               {"VavavadEdadure", 21},
                               {"VavavadEdadure", 20}}),
            Lines());
}

TEST_F(SyncLogTest, CodeTextReports) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas below capture nothing; the log is
    // handed in as the argument.
    int32_t (*report)(CSyncLog*);
    Line expected;
  };
  // The codes cover the corners of the hexadecimal text: 0 must give one digit, -1 all eight, and
  // -2002 is 0x100000000 - 0x7d2 = 0xfffff82e.
  const Case cases[] = {
      {"save", [](CSyncLog* l) { return l->ReportSaveFailure(4377); },
       {" -- Could not save the local database. Error Code 1119", 17}},
      {"purge desktop",
       [](CSyncLog* l) { return l->ReportPurgeFailure(-1, 0); },
       {"Could not purge the deleted records on Desktop. Error Code ffffffff",
        22}},
      {"purge handheld",
       [](CSyncLog* l) { return l->ReportPurgeFailure(0x4003, 1); },
       {"Could not purge the deleted records on Palm organizer. 4003", 10}},
      {"purge side 2 is the desktop",
       [](CSyncLog* l) { return l->ReportPurgeFailure(1, 2); },
       {"Could not purge the deleted records on Desktop. Error Code 1", 22}},
      {"close handheld",
       [](CSyncLog* l) { return l->ReportCloseFailure(0x2004, 1); },
       {" -- Could not close remote database. Error Code 2004", 22}},
      {"close desktop",
       [](CSyncLog* l) { return l->ReportCloseFailure(0, 0); },
       {" -- Could not close local database. Error Code 0", 17}},
      {"flags handheld",
       [](CSyncLog* l) { return l->ReportFlagsFailure(255, 1); },
       {"Could not clear Palm organizer's status flags. Error Code ff", 18}},
      {"flags desktop",
       [](CSyncLog* l) { return l->ReportFlagsFailure(-2002, 0); },
       {" -- Could not clear Desktop's Database's status flags. Error Code "
        "fffff82e",
        22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One log serves all cases, so it is emptied for each; otherwise lines of earlier cases would
    // be compared too.
    hslog_host::Clear();
    hslog_host::ConduitStarts();
    c.report(&log_);
    EXPECT_EQ(std::vector<Line>{c.expected}, Lines());
  }
}

TEST_F(SyncLogTest, CategoryReportsOnlySideOneIsTheHandheld) {
  log_.ReportCategoryDeleted("Work", 1);
  // Side 2 here and side 0 below both have to choose the local text. None of these reports asks
  // for the header, so six calls give six lines.
  log_.ReportCategoryDeleted("Home", 2);
  log_.ReportCategoryNotMoved("Work", 1);
  log_.ReportCategoryNotMoved("Home", 0);
  log_.ReportCategoryLimit("Extra", 1);
  log_.ReportCategoryLimit("Extra", 0);
  EXPECT_EQ(
      (std::vector<Line>{
          {"-- Remote category Work has been deleted. The records in this "
           "category have been moved to 'Unfiled'.",
           4},
          {"-- Local category Home has been deleted. The records in this "
           "category have been moved to 'Unfiled'.",
           4},
          {"Could not move the Palm organizer records in category 'Work' to "
           "'Unfiled'.",
           7},
          {"Could not move the local records in category 'Home' to 'Unfiled'.",
           7},
          {"Only 15 categories are allowed.  All records in remote category "
           "Extra were changed to 'Unfiled'.",
           3},
          {"Only 15 categories are allowed.  All records in local category "
           "Extra were changed to 'Unfiled'.",
           3}}),
      Lines());
}

// The texts' %2u and %4d are minimum widths (wsprintfA): "Error  5".
TEST_F(SyncLogTest, RecordReportsWithHeaderOnce) {
  // The ID 0x10 is printed in decimal as 16. The second record gets an index and no ID, and its
  // description names the index.
  CSyncRecord by_id = RecordWithId(0x10);
  CSyncRecord by_index;
  by_index.SetIndex(3);
  // Writes the header and its own line. The later reports find the log no longer empty and add one
  // line each, so six reports make seven lines.
  log_.ReportAddFailure(5, by_id, 2);  // any nonzero side: the handheld
  log_.ReportAddFailure(-1, by_index, 0);
  log_.ReportReadFailure(0x4003, by_id, 1);
  log_.ReportReadFailure(7, by_id, 0);
  log_.ReportBothModified(by_id);
  log_.ReportModifiedDeleted(by_index);
  EXPECT_EQ(
      (std::vector<Line>{
          {"-- VavavadEdadure", -1},
          {" -- HH failed to add record: Record ID 16, Error  5", 9},
          {" -- PC failed to add record: Record Index 3, Error 4294967295", 13},
          {" -- HH failed to read record: Record ID 16, Error 16387", 8},
          {" -- PC failed to read record: Record ID 16, Error  7", -1},
          {"The following record was modified on both Palm organizer and the "
           "Desktop: Record ID 16. This record will be duplicated on each "
           "platform. Delete the unwanted record and HotSync again.",
           0},
          {"The following record, Record Index 3,  was modified on one "
           "platform and deleted on the other. The modified version will "
           "appear on both platforms.",
           2}}),
      Lines());
}

TEST_F(SyncLogTest, CreateFailureWithDatabaseText) {
  char text[CSyncLog::kDatabaseTextSize];
  log_.set_detail(1);
  // The values show the conversions: the creator appears as hexadecimal digits, the type
  // 0x44415441 as decimal 1145132097, flags 0x10008 lose their upper half and give 8, and version
  // -1 gives 65535.
  int32_t n = log_.DescribeDatabase(text, sizeof(text), "VocabDB", 0x41424344,
                                    0x44415441, 0x10008, -1);
  EXPECT_STREQ(
      "DB Name VocabDB, Creator ID 41424344, Type 1145132097, Flags    8, "
      "Version 65535",
      text);
  // The result counts the characters without the terminator.
  EXPECT_EQ(static_cast<int32_t>(std::strlen(text)), n);
  EXPECT_EQ(0u, hslog_host::Count());  // describing logs nothing

  log_.ReportCreateFailure(0x4003, text, 1);
  log_.set_detail(0);
  // Fills the same buffer again after the first report was logged, so the expected lines also show
  // that the entry kept its own copy. A creator with the top bit set must print unsigned, as
  // 8000000a.
  n = log_.DescribeDatabase(text, sizeof(text), "VocabDB", 0x8000000A, 0, 0,
                            0);
  EXPECT_STREQ("DB Name VocabDB, Creator ID 8000000a", text);
  log_.ReportCreateFailure(3, text, 0);
  EXPECT_EQ(
      (std::vector<Line>{
          {"-- VavavadEdadure", -1},
          {" -- Failed to create HH Database: DB Name VocabDB, Creator ID "
           "41424344, Type 1145132097, Flags    8, Version 65535, Error 16387",
           -1},
          {" -- Failed to create PC Database: DB Name VocabDB, Creator ID "
           "8000000a, Error  3",
           -1}}),
      Lines());
}

TEST_F(SyncLogTest, HeaderWaitsForAnEmptyConduitLog) {
  // The three marks have empty text but count as entries, which already rules out the header.
  log_.ReportSyncStart();
  log_.ReportSaveFailure(1);  // no header for this one
  CSyncRecord record = RecordWithId(1);
  log_.ReportAddFailure(1, record, 1);
  // The conduit has written since its start: no header now.
  std::vector<Line> lines = Lines();
  // Three marks, the save line and the add line make five; a header would be a sixth. ASSERT stops
  // the test before the indexing below could run past the end.
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(17, lines[3].activity);
  EXPECT_EQ(9, lines[4].activity);
}

// The log reports its whole count, and only its low 16 bits decide the
// header: after 65,536 entries of the conduit's own the header comes again,
// after one more it does not.
TEST_F(SyncLogTest, OnlyTheLowSixteenBitsOfTheLogsCountDecideTheHeader) {
  // 65,536 is 0x10000, whose low 16 bits are zero, so WriteHeader takes the log for empty.
  for (int i = 0; i < 65536; ++i) LogAppendText("x", -1, 0);
  EXPECT_EQ(65536, LogQueryState());
  CSyncRecord record = RecordWithId(1);
  log_.ReportAddFailure(1, record, 1);
  std::vector<Line> lines = Lines();
  // 65,536 fillers, the header at index 65536 and the report at 65537.
  ASSERT_EQ(65538u, lines.size());
  EXPECT_EQ((Line{"-- VavavadEdadure", -1}), lines[65536]);
  EXPECT_EQ(9, lines[65537].activity);
  EXPECT_EQ(65538, LogQueryState());

  hslog_host::ConduitStarts();
  // 65,537 is 0x10001; its low bits are 1 and hold the header back, so the entry before the report
  // must be a filler.
  for (int i = 0; i < 65537; ++i) LogAppendText("x", -1, 0);
  EXPECT_EQ(65537, LogQueryState());
  log_.ReportAddFailure(1, record, 1);
  lines = Lines();
  EXPECT_EQ(9, lines.back().activity);
  EXPECT_NE("-- VavavadEdadure", lines[lines.size() - 2].text);
}

// Every line is bounded by its 512-byte buffer, whatever it is given.
TEST_F(SyncLogTest, LongValuesAreCutNotOverrun) {
  std::string name(2000, 'c');
  log_.ReportCategoryDeleted(name.c_str(), 1);
  std::string database(600, 'd');
  log_.ReportCreateFailure(1, database.c_str(), 1);
  // A null name prints as nothing, which leaves the two spaces in the expected text.
  log_.ReportCategoryLimit(nullptr, 0);
  // The first line counts as the conduit's own: no header afterwards.
  std::vector<Line> lines = Lines();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(511u, lines[0].text.size());
  EXPECT_EQ(0u, lines[0].text.find("-- Remote category cccc"));
  EXPECT_EQ(511u, lines[1].text.size());
  EXPECT_EQ(
      "Only 15 categories are allowed.  All records in local category  were "
      "changed to 'Unfiled'.",
      lines[2].text);

  // The buffer is larger than the capacity passed, so that the byte behind can be watched: 19
  // characters and the terminator fill bytes 0 to 19, and byte 20 must keep its '#'.
  char small[24];
  std::memset(small, '#', sizeof(small));
  int32_t n = log_.DescribeDatabase(small, 20, "VocabDB", 1, 2, 3, 4);
  EXPECT_EQ(19, n);
  EXPECT_EQ('#', small[20]);
}

TEST(SyncLog, ConduitNameHolds127Bytes) {
  std::string long_name(300, 'n');
  CSyncLog log(platform::ThisModule(), long_name.c_str());
  EXPECT_EQ(std::string(127, 'n'), log.conduit_name());
  CSyncLog unnamed(platform::ThisModule(), nullptr);
  EXPECT_STREQ("", unnamed.conduit_name());
}

// Run natively with HOTSYNC_ACP=932.
TEST(SyncLog, DoubleByteConduitNameIsNeverSplit) {
  if (platform::ActiveCodePage() != 932) GTEST_SKIP() << "needs code page 932";
  // The double-byte character occupies bytes 126 and 127, while the field takes text in bytes 0 to
  // 126. Keeping its first byte would leave half a character, so the whole of it is dropped and
  // 126 bytes remain.
  std::string name = std::string(126, 'n') + "\x82\xA0" + "tail";
  CSyncLog log(platform::ThisModule(), name.c_str());
  EXPECT_EQ(std::string(126, 'n'), log.conduit_name());
}

}  // namespace
