#include "product/product_record_file.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "product/card_record.h"
#include "product/dudozod_desktop_db.h"
#include "product/product_test_util.h"
#include "records/sync_record.h"

namespace {

using product_test::AppendBE16;
using product_test::AppendBE32;
using product_test::AppendLE32;
using product_test::TempDir;
using product_test::WriteBytes;

// A product record file of one card, made byte by byte: the first text in
// UTF-8, read in the code page that the first settings word names.
std::vector<uint8_t> OneCard(uint32_t code_page_index, const std::string& utf8) {
  std::vector<uint8_t> bytes;
  AppendBE32(&bytes, 1);
  AppendBE32(&bytes, 1);  // attribute word: record ID 1
  bytes.insert(bytes.end(), 276, 0);
  AppendLE32(&bytes, code_page_index);
  AppendLE32(&bytes, 0);
  AppendLE32(&bytes, 0);
  AppendLE32(&bytes, 0);
  AppendBE32(&bytes, 0);
  bytes.push_back(1);
  AppendBE16(&bytes, static_cast<uint32_t>(utf8.size()));
  bytes.insert(bytes.end(), utf8.begin(), utf8.end());
  AppendBE16(&bytes, 0);
  return bytes;
}

// Every index of the code-page table selects its own code page: a letter
// that only that code page (of the nine) holds at that byte reads as that
// byte, and a wrong table entry would give another byte or the default
// character.
TEST(ProductRecordFile, EveryCodePageIndex) {
  const struct {
    uint32_t index;
    uint32_t code_page;
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {0, 1252, "\xC3\xA9", "\xE9"},          // e acute
      {1, 1250, "\xC5\x99", "\xF8"},          // r caron
      {2, 1251, "\xD0\x96", "\xC6"},          // Cyrillic Zhe
      {3, 1254, "\xC5\x9F", "\xFE"},          // s cedilla
      {4, 1255, "\xD7\x90", "\xE0"},          // Hebrew alef
      {5, 1256, "\xD8\xA8", "\xC8"},          // Arabic beh
      {6, 1257, "\xC4\x85", "\xE0"},          // a ogonek
      {7, 1258, "\xC6\xA1", "\xF5"},          // o horn
      {8, 932, "\xE3\x81\x82", "\x82\xA0"},   // hiragana a
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("V.dat"), OneCard(c.index, c.utf8)));
    CDudozodDesktopDb db(nullptr, 3, "V", "V.dat", dir.path().c_str(), 0);
    ASSERT_EQ(db.Open(), 0);
    ASSERT_EQ(db.Load(), 0);
    CSyncRecord record;
    ASSERT_EQ(db.FirstRecord(&record), 0);
    EXPECT_EQ(card_record::Parse(record.GetDataPointer(), record.GetDataSize()).first,
              c.bytes);
  }
  uint32_t code_page = 0;
  EXPECT_FALSE(CProductRecordFile::CodePage(9, &code_page));
}

// The word-wise test of plain text agrees with the byte by byte one for
// every length up to past the limit, with a NUL or a byte above 0x7F at
// every place (word edges and the overlapping last word included), and
// with the bytes next to those the words mistake most easily (0x01, 0x7F,
// 0x80, 0xFF).
TEST(ProductRecordFile, PlainTextIsAsciiWithoutNulAndShortEnough) {
  const auto plain = [](const std::vector<uint8_t>& text) {
    if (text.size() > card_record::kMaxText) return false;
    for (uint8_t byte : text) {
      if (byte == 0 || byte >= 0x80) return false;
    }
    return true;
  };
  for (size_t size = 0; size <= card_record::kMaxText + 2; ++size) {
    std::vector<uint8_t> text(size);
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>('a' + i % 26);
    ASSERT_EQ(plain(text), CProductRecordFile::IsPlainText(text.data(), size))
        << size;
    for (size_t at = 0; at < size; ++at) {
      for (uint8_t odd : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> changed = text;
        changed[at] = odd;
        ASSERT_EQ(plain(changed),
                  CProductRecordFile::IsPlainText(changed.data(), size))
            << size << " " << at << " " << int{odd};
      }
    }
  }
}

}  // namespace
