/*
 * Converts the pieces of a record file between stored bytes and memory, one piece per call and
 * with no state kept between calls. For text, CodePageIndex takes an index from the settings,
 * CodePage turns it into a code page, and FromUtf8 or ToUtf8 converts with that.
 * AsciiConvertsToItself and IsPlainText belong together: a text may skip conversion when both hold
 * for it and its code page. The number helpers take bare pointers, so the caller must first make
 * sure that the bytes are there.
 */
#include "product/product_record_file.h"

#include <cstring>

#include "platform/text.h"
#include "product/card_record.h"
#include "records/sync_record.h"

namespace {

// The position in this table is the index stored in files, so reordering entries would make
// existing files read in another code page.
constexpr uint32_t kCodePages[CProductRecordFile::kCodePageCount] = {
    1252, 1250, 1251, 1254, 1255, 1256, 1257, 1258, 932};

constexpr uint32_t kAttrDeleted = 0x80;
constexpr uint32_t kAttrModified = 0x40;
constexpr uint32_t kAttrPrivate = 0x10;
constexpr uint32_t kCategoryMask = 0x0F;
constexpr uint32_t kIdMask = 0x00FFFFFF;

// The gap from 0xA0 to 0xDF matters: half-width katakana there are single bytes.
bool IsLead932(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace

bool CProductRecordFile::CodePage(uint32_t index, uint32_t* code_page) {
  // The index comes straight from file bytes, so it can be any 32-bit value; on false *code_page
  // stays untouched.
  if (index >= kCodePageCount) return false;
  *code_page = kCodePages[index];
  return true;
}

uint32_t CProductRecordFile::CodePageIndex(const uint8_t* settings,
                                           int which) {
  const uint8_t* p = settings + (which == 0 ? 0 : 8);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t CProductRecordFile::AttributeWord(const CSyncRecord& record) {
  // Without the mask a category above 15 would spill into the flags: 0x12 would mark the record
  // private. Category 3, deleted, with ID 0x123 gives 0x83000123.
  uint32_t attributes =
      static_cast<uint32_t>(record.GetCategory()) & kCategoryMask;
  if (record.IsDeleted()) attributes |= kAttrDeleted;
  if (record.IsModified()) attributes |= kAttrModified;
  if (record.IsPrivate()) attributes |= kAttrPrivate;
  return (attributes << 24) | (record.GetId() & kIdMask);
}

void CProductRecordFile::ApplyAttributeWord(uint32_t word,
                                            CSyncRecord* record) {
  const uint32_t attributes = word >> 24;
  record->SetId(word & kIdMask);
  // Bit 0x20 of the top byte is neither read here nor set by AttributeWord, so it does not survive
  // a round trip.
  record->SetCategory(static_cast<int32_t>(attributes & kCategoryMask));
  record->SetDeleted((attributes & kAttrDeleted) ? 1 : 0);
  record->SetModified((attributes & kAttrModified) ? 1 : 0);
  record->SetPrivate((attributes & kAttrPrivate) ? 1 : 0);
}

std::string CProductRecordFile::FromUtf8(uint32_t code_page,
                                         const std::string& utf8,
                                         bool* replaced) {
  std::string text;
  FromUtf8(code_page, utf8, &text, replaced);
  return text;
}

void CProductRecordFile::FromUtf8(uint32_t code_page, const std::string& utf8,
                                  std::string* text, bool* replaced) {
  if (replaced != nullptr) *replaced = false;
  text->clear();
  if (utf8.empty()) return;
  // The size test comes before the cut at a NUL, so a text of 300 converted bytes ends up empty
  // even if a NUL stands early in it.
  if (!platform::ConvertFromUtf8(code_page, utf8, text, replaced) ||
      text->size() > kMaxConverted) {
    text->clear();
    return;
  }
  // A terminator inside the text would end it early in the card record.
  const size_t nul = text->find('\0');
  if (nul != std::string::npos) text->resize(nul);
  if (text->size() > 254) {
    size_t cut = 0;
    // The walk must start at the front, because in 932 a second byte can have the value of a lead
    // byte. With 253 single bytes and then a double-byte character, 253 + 2 passes 254, so the cut
    // falls at 253.
    while (cut < text->size()) {
      const size_t width = code_page == 932 &&
                                   IsLead932(static_cast<uint8_t>((*text)[cut]))
                               ? 2
                               : 1;
      if (cut + width > 254) break;
      cut += width;
    }
    text->resize(cut);
  }
}

bool CProductRecordFile::ToUtf8(uint32_t code_page, const std::string& text,
                                std::string* utf8, bool* replaced) {
  utf8->clear();
  if (replaced != nullptr) *replaced = false;
  // An empty text succeeds whatever the code page, as no conversion is called.
  if (text.empty()) return true;
  return platform::ConvertToUtf8(code_page, text, utf8, replaced);
}

bool CProductRecordFile::AsciiConvertsToItself(uint32_t code_page) {
  // Each ASCII character converts alone in these code pages, so all of
  // them in one text answer for every ASCII text.
  std::string ascii;
  // NUL is left out here, and IsPlainText rejects it too.
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  std::string there;
  std::string back;
  bool replaced = false;
  if (!platform::ConvertFromUtf8(code_page, ascii, &there, &replaced) ||
      replaced || there != ascii) {
    return false;
  }
  return platform::ConvertToUtf8(code_page, ascii, &back, &replaced) &&
         !replaced && back == ascii;
}

bool CProductRecordFile::IsPlainText(const uint8_t* text, size_t size) {
  if (size > card_record::kMaxText) return false;
  // Eight bytes at a time: a byte above 0x7F shows in its top bit; once
  // there is none, (v - 0x01..) & ~v sets a top bit exactly where a NUL is.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTops = 0x8080808080808080ull;
  // For a NUL byte, 0x00 - 0x01 gives 0xFF and the top bit stays set; for 0x41, 0x40 & 0xBE is 0.
  const auto bad = [](uint64_t v) {
    return (v & kTops) != 0 || ((v - kOnes) & ~v & kTops) != 0;
  };
  // A shorter text needs its own loop, since the final load at size - 8 would start before the
  // text.
  if (size < 8) {
    for (size_t i = 0; i < size; ++i) {
      if (text[i] == 0 || text[i] >= 0x80) return false;
    }
    return true;
  }
  uint64_t v;
  // The strict comparison leaves the end to the final load: size 16 loads at 0 and then 8, size 20
  // at 0, 8 and then 12.
  for (size_t i = 0; i + 8 < size; i += 8) {
    std::memcpy(&v, text + i, 8);
    if (bad(v)) return false;
  }
  // The last eight bytes, overlapping the words before.
  std::memcpy(&v, text + size - 8, 8);
  return !bad(v);
}

uint32_t CProductRecordFile::Get32(const uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
  // int.
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint16_t CProductRecordFile::Get16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void CProductRecordFile::Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Bits above the low 16 are dropped, so 0x10005 is stored as 5.
void CProductRecordFile::Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
