/*
 * Checks the card-file conversions, the default header, the lookup in a previous version and the
 * card record's build and parse. The lookup tests use Entries to build a file in memory, so no
 * file on disk is needed. The expected numbers are written out by hand, which makes a change of
 * layout or limit show up here.
 */
#include "product/card_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "product/card_record.h"

namespace {

TEST(CardFile, ToCardFormInsertsCarriageReturns) {
  struct Case {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"a\nb", "a\r\nb"},
      {"\nb", "\nb"},           // a leading line feed stays alone
      {"a\r\nb", "a\r\nb"},     // already paired
      {"a\n\rb", "a\n\rb"},     // a carriage return after it counts too
      {"a\n\nb", "a\r\n\r\nb"},
      {"", ""},
      {"plain", "plain"},
  };
  // The compared texts contain line breaks, so the input is added to the failure message to tell
  // the cases apart.
  for (const Case& c : cases) {
    EXPECT_EQ(CCardFile::ToCardForm(c.text), c.expected) << c.text;
  }
}

TEST(CardFile, ToCardFormStopsBeforeWhatDoesNotFit) {
  // 254 bytes and a line feed: the pair needs two bytes, one is left.
  std::string text(254, 'x');
  // The result would need 256 bytes with the pair, so neither the carriage return nor the line
  // feed is written, and the b after them is dropped as well.
  text += "\nb";
  EXPECT_EQ(CCardFile::ToCardForm(text), std::string(254, 'x'));
  // 300 plain bytes are cut to the area.
  EXPECT_EQ(CCardFile::ToCardForm(std::string(300, 'y')).size(), 255u);
}

TEST(CardFile, FromCardFormRemovesCarriageReturnsAndCuts) {
  EXPECT_EQ(CCardFile::FromCardForm("a\r\nb\r"), "a\nb");
  // The explicit size of 5 carries the NUL and "cd" into the string; without it the literal would
  // end at "ab" and the test would prove nothing.
  EXPECT_EQ(CCardFile::FromCardForm(std::string("ab\0cd", 5)), "ab");
  // 255 bytes after the carriage returns are gone: cut to 254.
  std::string text(255, 'z');
  // The text is now 256 bytes long, but the limit applies to the 255 that remain once the carriage
  // return is removed.
  text.insert(10, "\r");
  EXPECT_EQ(CCardFile::FromCardForm(text), std::string(254, 'z'));
}

TEST(CardFile, DoubleByteCutNeverSplitsACharacter) {
  // The pair 0x82 0xA0 is one character in code page 932, and the cut follows the active code
  // page.
  if (platform::ActiveCodePage() != 932) GTEST_SKIP() << "needs code page 932";
  // 253 single bytes, then a double-byte character at 253..254.
  std::string text(253, 'a');
  text += "\x82\xa0";
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(CCardFile::FromCardForm(text), std::string(253, 'a'));
  // The writer does not put half a character into the area either.
  std::string wide(254, 'b');
  wide += "\x82\xa0";
  // With 254 bytes used, the two-byte character would reach 256, so the last byte of the area
  // stays unused.
  EXPECT_EQ(CCardFile::ToCardForm(wide), std::string(254, 'b'));
}

TEST(CardFile, DefaultHeaderHoldsTheNoticeAndFonts) {
  uint8_t entry[CCardFile::kEntrySize];
  CCardFile::DefaultHeader(entry);
  EXPECT_EQ(entry[0], 113);
  EXPECT_EQ(entry[1], 0xFF);
  const std::string notice = CCardFile::FieldText(entry, 0, 255);
  // Skips the 0xFF and stops before the last 18 bytes: 1 + 94 + 18 = 113.
  EXPECT_EQ(notice.substr(1, 94),
            " Diesen Eintrag NICHT l\xF6schen! Er dient der der Formatierung "
            "ab Version 4.0. - Download unter ");
  EXPECT_EQ(entry[256], 31);
  EXPECT_EQ(CCardFile::FieldText(entry, 256, 255),
            "Times New Roman\xFFTimes New Roman");
  // From the third text on, DefaultHeader leaves its zero fill: third text, value and both short
  // texts.
  for (uint32_t i = 512; i < CCardFile::kEntrySize; ++i) {
    ASSERT_EQ(entry[i], 0) << i;
  }
}

TEST(CardFile, ShortTextLengthAboveItsAreaReadsAsTheArea) {
  uint8_t entry[CCardFile::kEntrySize] = {};
  entry[CCardFile::kFirstShort] = 200;
  // Only the 32 bytes of the area are filled, so a read past it would pick up zeros and fail the
  // comparison.
  std::memset(entry + CCardFile::kFirstShort + 1, 's', 32);
  EXPECT_EQ(CCardFile::FieldText(entry, CCardFile::kFirstShort, 32),
            std::string(32, 's'));
}

// Builds a file with a zeroed header entry and one card per first text. Both lists need the same
// length, and each text must fit its 255-byte area, since nothing is cut here.
std::vector<uint8_t> Entries(const std::vector<std::string>& firsts,
                             const std::vector<std::string>& thirds) {
  std::vector<uint8_t> bytes(CCardFile::kEntrySize * (firsts.size() + 1), 0);
  for (size_t i = 0; i < firsts.size(); ++i) {
    uint8_t* e = bytes.data() + (i + 1) * CCardFile::kEntrySize;
    e[0] = static_cast<uint8_t>(firsts[i].size());
    std::memcpy(e + 1, firsts[i].data(), firsts[i].size());
    e[512] = static_cast<uint8_t>(thirds[i].size());
    std::memcpy(e + 513, thirds[i].data(), thirds[i].size());
  }
  return bytes;
}

TEST(CardFile, FindMatchTakesTheFirstEntryInFileOrder) {
  CCardFile file;
  EXPECT_FALSE(file.has_previous());
  EXPECT_EQ(file.FindMatch("dog"), nullptr);
  std::vector<uint8_t> bytes = Entries({"dog", "cat", "dog"}, {"1", "2", "3"});
  // Four entries make 3352 bytes; with 100 more the division by 838 still gives four.
  bytes.resize(bytes.size() + 100);  // a trailing part is no entry
  file.SetPrevious(bytes);
  ASSERT_TRUE(file.has_previous());
  const uint8_t* dog = file.FindMatch("dog");
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(CCardFile::FieldText(dog, CCardFile::kThirdText, 255), "1");
  EXPECT_EQ(CCardFile::FieldText(file.FindMatch("cat"), 512, 255), "2");
  EXPECT_EQ(file.FindMatch("do"), nullptr);
  // The zeroed header has an empty first text, so this would find it if entry 0 were indexed.
  EXPECT_EQ(file.FindMatch(""), nullptr);
}

TEST(CardFile, PreviousShorterThanAnEntryIsNone) {
  CCardFile file;
  // One byte less than an entry; the fill of 7 would show in header() if these bytes were used.
  file.SetPrevious(std::vector<uint8_t>(837, 7));
  EXPECT_FALSE(file.has_previous());
  EXPECT_EQ(file.header()[0], 113);  // the default header
}

TEST(CardRecord, BuildAndParseRoundTrip) {
  card_record::Fields fields;
  card_record::PutTime(fields.time, 0x01020304);
  fields.value = 9;
  fields.first = "front";
  fields.second = "back";
  const std::vector<uint8_t> data = card_record::Build(fields);
  // Seven fixed bytes, "front" and "back" with their terminators (6 + 5) and the pad byte: 19.
  ASSERT_EQ(data.size(), 5u + 4u + 10u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[3], 4);
  EXPECT_EQ(data[5], 6);
  EXPECT_EQ(data[6], 5);
  const card_record::Fields back = card_record::Parse(data.data(),
                                                      static_cast<uint32_t>(data.size()));
  EXPECT_EQ(back.first, "front");
  EXPECT_EQ(back.second, "back");
  EXPECT_EQ(back.value, 9);
}

TEST(CardRecord, ParseOfMalformedDataStaysInside) {
  // Lengths that run past the end of the data.
  const uint8_t data[] = {0, 0, 0, 1, 5, 200, 200, 'a', 'b'};
  const card_record::Fields fields = card_record::Parse(data, sizeof(data));
  EXPECT_EQ(fields.first, "ab");
  EXPECT_EQ(fields.second, "");
  const card_record::Fields empty = card_record::Parse(data, 3);
  EXPECT_EQ(empty.value, 0);
  EXPECT_EQ(empty.first, "");
}

}  // namespace
