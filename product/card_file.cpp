/*
 * Turns card-file entries into texts and values and back, and finds a card's entry in the previous
 * file. SetPrevious indexes that file by first text. FindMatch then looks up a text that must
 * already be in card-file form, because the index keys are the raw field bytes. A caller holding a
 * record text passes it through ToCardForm first.
 */
#include "product/card_file.h"

#include <cstring>
#include <utility>

#include "platform/text.h"

namespace {

// The notice of the default header entry, in code page 1252 (0xF6 is the
// o with diaeresis). Its length byte counts the leading 0xFF and 112
// notice bytes: 113.
constexpr char kNotice[] =
    "\xFF Diesen Eintrag NICHT l\xF6schen! Er dient der der Formatierung ab "
    "Version 4.0. - Download unter www.dudozod.de/dl/";
// Two font names of 15 bytes around one 0xFF: 31 bytes, which PutField stores as the length byte.
constexpr char kFonts[] = "Times New Roman\xFFTimes New Roman";

}  // namespace

CCardFile::CCardFile() { DefaultHeader(default_header_); }

std::string CCardFile::FieldText(const uint8_t* entry, uint32_t offset,
                                 uint32_t area) {
  uint32_t length = entry[offset];
  // A length of 200 in a 32-byte short text is read as 32, so the read stays inside the field.
  if (length > area) length = area;
  return std::string(reinterpret_cast<const char*>(entry + offset + 1),
                     length);
}

void CCardFile::PutField(uint8_t* entry, uint32_t offset, uint32_t area,
                         const std::string& text) {
  const uint32_t length =
      text.size() < area ? static_cast<uint32_t>(text.size()) : area;
  entry[offset] = static_cast<uint8_t>(length);
  // Clearing the whole area first leaves no tail of a longer earlier text behind the new one.
  std::memset(entry + offset + 1, 0, area);
  std::memcpy(entry + offset + 1, text.data(), length);
}

uint32_t CCardFile::Value(const uint8_t* entry) {
  const uint8_t* p = entry + kValue;
  // The bytes are widened before the shift; as a plain int, a top byte of 0x80 or more would not
  // fit after shifting by 24.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void CCardFile::PutValue(uint8_t* entry, uint32_t value) {
  uint8_t* p = entry + kValue;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

void CCardFile::DefaultHeader(uint8_t* entry) {
  std::memset(entry, 0, kEntrySize);
  PutField(entry, kFirstText, kTextArea, std::string(kNotice));
  PutField(entry, kSecondText, kTextArea, std::string(kFonts));
}

std::string CCardFile::FromCardForm(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c == '\0') break;
    if (c != '\r') plain.push_back(c);
  }
  if (plain.size() > kMaxRecordText) {
    // FitBytes stops at a NUL, and the loop above let none through, so it sees the whole text.
    plain.resize(platform::FitBytes(plain.c_str(), kMaxRecordText));
  }
  return plain;
}

std::string CCardFile::ToCardForm(const std::string& text) {
  std::string out;
  out.reserve(kTextArea);
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] != '\0') {
    const char c = text[i];
    if (c == '\n') {
      // The neighbours are looked up in the input, not in the output: in "a\n\nb" the second line
      // feed follows a line feed, so it gets a carriage return too.
      const bool needs_cr = i > 0 && text[i - 1] != '\r' &&
                            !(i + 1 < n && text[i + 1] == '\r');
      const size_t need = needs_cr ? 2 : 1;
      if (out.size() + need > kTextArea) break;
      if (needs_cr) out.push_back('\r');
      out.push_back(c);
      ++i;
      continue;
    }
    size_t width = 1;
    // A lead byte at the end of the text or before a NUL has no partner and is copied as a single
    // byte.
    if (platform::IsLeadByte(static_cast<uint8_t>(c)) && i + 1 < n &&
        text[i + 1] != '\0') {
      width = 2;
    }
    if (out.size() + width > kTextArea) break;
    out.append(text, i, width);
    i += width;
  }
  return out;
}

void CCardFile::SetPrevious(std::vector<uint8_t> bytes) {
  previous_ = std::move(bytes);
  first_entry_.clear();
  has_previous_ = previous_.size() >= kEntrySize;
  if (!has_previous_) return;
  const uint32_t entries = static_cast<uint32_t>(previous_.size() / kEntrySize);
  first_entry_.reserve(entries);
  // Starts at 1 because entry 0 is the header, which must not match a card.
  for (uint32_t e = 1; e < entries; ++e) {
    const uint8_t* entry = previous_.data() + size_t{e} * kEntrySize;
    // emplace keeps the earlier entry of a repeated text.
    first_entry_.emplace(FieldText(entry, kFirstText, kTextArea), e);
  }
}

const uint8_t* CCardFile::header() const {
  return has_previous_ ? previous_.data() : default_header_;
}

// The result points into previous_ and holds only until the next SetPrevious.
const uint8_t* CCardFile::FindMatch(const std::string& card_form_first) const {
  if (!has_previous_) return nullptr;
  const auto found = first_entry_.find(card_form_first);
  if (found == first_entry_.end()) return nullptr;
  return previous_.data() + size_t{found->second} * kEntrySize;
}
