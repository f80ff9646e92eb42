/*
 * Drives CSyncReport as a host would, with fake counters in place of the sync library's. Each
 * counting test moves the two globals between events, then compares the totals per database. The
 * first test also checks the events handed on and fragments of the JSON; the last one checks Quote
 * and TimeText directly.
 */
#include "host/hotsync/sync_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace hotsync {
namespace {

// Globals, because CountsFn is a plain function pointer and carries no object. They outlive a
// test, so each test that counts sets them to zero first.
uint32_t g_read = 0;
uint32_t g_written = 0;

void Counts(uint32_t* read, uint32_t* written) {
  *read = g_read;
  *written = g_written;
}

// Joins the events into one string, so a single comparison checks their order, number and
// arguments.
class Recorder : public CSyncObserver {
 public:
  void OnDatabase(const std::string& name) override { seen += name + ";"; }
  void OnRecords(uint32_t done, uint32_t count) override {
    seen += std::to_string(done) + "/" + std::to_string(count) + ";";
  }
  std::string seen;
};

TEST(SyncReport, RecordsAreCountedPerDatabaseAndEventsHandedOn) {
  g_read = g_written = 0;
  Recorder next;
  CSyncReport report(&Counts);
  report.set_next(&next);
  report.Start(1798000000, "Ada", "/hh");
  report.ConduitStarts("Cards", "MInd", 1);
  report.OnDatabase("Vocab");
  g_read = 5;
  report.OnRecords(5, 36);
  // Vocab is charged these 34 reads and 2 writes when Phrases is named, not at OnRecords. Phrases
  // then gets 36 - 34 = 2 reads and no writes.
  g_read = 34;
  g_written = 2;
  report.OnRecords(36, 36);
  report.OnDatabase("Phrases");
  g_read = 36;
  report.OnRecords(2, 2);
  report.ConduitEnds(0);
  // The next conduit's attach starts the counters afresh.
  g_read = g_written = 0;
  report.ConduitStarts("Memos", "memo", 0);
  // This reading finds 0 below the stored 36, so the baselines go back to zero and Memo's single
  // record counts as 1.
  report.OnDatabase("Memo");
  g_read = g_written = 1;
  report.OnRecords(1, 1);
  report.ConduitEnds(4373);
  EXPECT_EQ("Vocab;5/36;36/36;Phrases;2/2;Memo;1/1;", next.seen);

  ASSERT_EQ(3u, report.databases().size());
  const struct {
    const char* name;
    const char* conduit;
    uint32_t read, written;
  } expected[] = {{"Vocab", "Cards", 34, 2}, {"Phrases", "Cards", 2, 0},
                  {"Memo", "Memos", 1, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i].name, report.databases()[i].name);
    EXPECT_EQ(expected[i].conduit, report.databases()[i].conduit);
    EXPECT_EQ(expected[i].read, report.databases()[i].records_read) << i;
    EXPECT_EQ(expected[i].written, report.databases()[i].records_written) << i;
  }
  report.End(1798000060, 1, {{-1, "HotSync started"}, {22, "Both \"x\"\nchanged"}});
  const std::string json = report.Json();
  // Looks for fragments rather than the whole text. The endings matter: the first conduit closes
  // with "},\n" and the last with "}\n", which pins down the separators.
  for (const char* line : {
           "  \"start\": \"2026-12-23T04:26:40\",\n",
           "  \"end\": \"2026-12-23T04:27:40\",\n",
           "  \"exit_status\": 1,\n",
           "    {\"name\": \"Cards\", \"creator\": \"MInd\", \"mode\": 1, "
           "\"mode_name\": \"Synchronize the files (slow sync)\", \"result\": 0, "
           "\"result_text\": \"\"},\n",
           "\"result\": 4373, \"result_text\": \"a desktop file could not be "
           "opened\"}\n",
           "    {\"name\": \"Vocab\", \"conduit\": \"Cards\", \"records_read\": "
           "34, \"records_written\": 2},\n",
           "    {\"activity\": 22, \"text\": \"Both \\\"x\\\"\\nchanged\"}\n",
       }) {
    EXPECT_NE(std::string::npos, json.find(line)) << line << "\nin\n" << json;
  }
}

// Records are counted for the database named last, however often it is
// named; a database met again, in the same conduit or another, keeps its
// own counts.
TEST(SyncReport, ADatabaseNamedAgainKeepsItsCounts) {
  g_read = g_written = 0;
  CSyncReport report(&Counts);
  report.ConduitStarts("Cards", "MInd", 1);
  // Each further naming charges the one record read since the previous naming; the third is
  // charged when Phrases is named, which makes 3.
  for (uint32_t i = 1; i <= 3; ++i) {
    report.OnDatabase("Vocab");
    g_read = i;
    report.OnRecords(i, 3);
  }
  report.OnDatabase("Phrases");
  g_written = 1;
  report.OnRecords(1, 1);
  // Naming Vocab again books the one write to Phrases. The counter then goes from 1 to 3, so
  // ConduitEnds adds 2 writes to Vocab's first entry.
  report.OnDatabase("Vocab");
  g_written = 3;
  report.OnRecords(3, 3);
  report.ConduitEnds(0);
  g_read = g_written = 0;
  report.ConduitStarts("Other", "othr", 1);
  report.OnDatabase("Vocab");
  g_read = 4;
  report.OnRecords(4, 4);
  // The second naming books the 4 reads; ConduitEnds then finds no difference and adds nothing, so
  // they are not counted twice.
  report.OnDatabase("Vocab");
  report.ConduitEnds(0);
  ASSERT_EQ(3u, report.databases().size());
  EXPECT_EQ("Vocab", report.databases()[0].name);
  EXPECT_EQ(3u, report.databases()[0].records_read);
  EXPECT_EQ(2u, report.databases()[0].records_written);
  EXPECT_EQ("Phrases", report.databases()[1].name);
  EXPECT_EQ(0u, report.databases()[1].records_read);
  EXPECT_EQ(1u, report.databases()[1].records_written);
  // Vocab under the second conduit is a third entry, and the first keeps its 3 reads.
  EXPECT_EQ("Other", report.databases()[2].conduit);
  EXPECT_EQ(4u, report.databases()[2].records_read);
}

TEST(SyncReport, TextsAndTimesAsJson) {
  struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"tab\tand \\ and \x01", "\"tab\\tand \\\\ and \\u0001\""},
      {"K\xC3\xA4se", "\"K\xC3\xA4se\""},  // UTF-8 stays
  };
  for (const auto& c : cases) EXPECT_EQ(c.json, CSyncReport::Quote(c.text));
  // The expected text holds just for code page 1252, where 0xE4 is a-umlaut. The byte is not UTF-8
  // here because the "s" after it is no continuation byte.
  if (platform::ActiveCodePage() == 1252) {
    EXPECT_EQ("\"K\xC3\xA4se\"", CSyncReport::Quote("K\xE4se"));
  }
  EXPECT_EQ("1970-01-01T00:00:00", CSyncReport::TimeText(0));
  // A leap day in a century year, which counts as one because 2000 is divisible by 400.
  EXPECT_EQ("2000-02-29T00:00:00", CSyncReport::TimeText(951782400));
  // One day and one second before 1970: the day has to round down to -2, leaving 86399 seconds, or
  // 23:59:59. Rounding towards zero would give the wrong day.
  EXPECT_EQ("1969-12-30T23:59:59", CSyncReport::TimeText(-86401));
}

}  // namespace
}  // namespace hotsync
