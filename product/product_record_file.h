// CProductRecordFile: the byte layout of the product record file (.dat,
// and the product's .BAK and .ARC files). Numbers are big-endian, the
// handheld's byte order, except the two code-page indices (below).
//
//   0         4    record count N (top bit ignored on reading)
//   4         4N   attribute words, in record order
//   4+4N      276  category area (handheld application-information layout)
//   280+4N    16   settings: first-text code-page index, word 2,
//                  second-text code-page index, word 4
//   296+4N    ...  N record bodies:
//                  4 card record bytes 0-3, 1 card value,
//                  2 length L1, L1 bytes first text in UTF-8,
//                  2 length L2, L2 bytes second text in UTF-8
//
// The settings are carried exactly as they stand; the code-page indices
// in them are read little-endian, the byte order of the desktop that wrote
// them, whatever the build.
//
// Attribute word: top byte 0x80 deleted, 0x40 modified, 0x10 private, low
// four bits the category; the low 24 bits of the word the record ID.
#ifndef PRODUCT_PRODUCT_RECORD_FILE_H_
#define PRODUCT_PRODUCT_RECORD_FILE_H_

#include <cstdint>
#include <cstddef>
#include <string>

class CSyncRecord;

class CProductRecordFile {
 public:
  static constexpr uint32_t kCategoryArea = 276;
  static constexpr uint32_t kSettingsSize = 16;
  static constexpr uint32_t kAppInfoSize = kCategoryArea + kSettingsSize;
  static constexpr uint32_t kCodePageCount = 9;
  // A converted text longer than this is empty; one longer than a card
  // record text holds is cut to 254 bytes.
  static constexpr uint32_t kMaxConverted = 256;

  // The Windows code page of a code-page index; false for 9 and above.
  static bool CodePage(uint32_t index, uint32_t* code_page);
  // The first (which 0) or second (which 1) code-page index of the 16
  // settings bytes.
  static uint32_t CodePageIndex(const uint8_t* settings, int which);

  static uint32_t AttributeWord(const CSyncRecord& record);
  // Sets ID, category and the deleted, modified and private flags of a
  // record whose status was reset.
  static void ApplyAttributeWord(uint32_t word, CSyncRecord* record);

  // A text from the file (UTF-8) in a code page. Empty when it needs more
  // than 256 bytes; cut to 254 bytes, never inside a double-byte character
  // of that code page, when longer. A character the code page lacks (or
  // broken UTF-8) becomes its default character and sets *replaced.
  static std::string FromUtf8(uint32_t code_page, const std::string& utf8,
                              bool* replaced = nullptr);
  // The same into *text, whose buffer is reused.
  static void FromUtf8(uint32_t code_page, const std::string& utf8,
                       std::string* text, bool* replaced = nullptr);
  // A card text in UTF-8. Bytes the code page does not define (a lone lead
  // byte of 932) convert as the Windows calls convert them and set
  // *replaced; false only for a code page outside the table.
  static bool ToUtf8(uint32_t code_page, const std::string& text,
                     std::string* utf8, bool* replaced = nullptr);

  // True when every ASCII text converts to itself both ways in the code
  // page (true for the code pages of the table): such texts need no
  // conversion.
  static bool AsciiConvertsToItself(uint32_t code_page);
  // True for a text that both conversions leave as it is wherever ASCII
  // converts to itself: ASCII without NUL, short enough for a card record.
  static bool IsPlainText(const uint8_t* text, size_t size);

  static uint32_t Get32(const uint8_t* p);
  static uint16_t Get16(const uint8_t* p);
  static void Put32(uint8_t* p, uint32_t v);
  static void Put16(uint8_t* p, uint32_t v);
};

#endif  // PRODUCT_PRODUCT_RECORD_FILE_H_
