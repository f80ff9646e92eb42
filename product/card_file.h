// CCardFile: the byte layout of Dudozod's card file (.kkt) and the previous
// version that a write takes the card fields from which the handheld does
// not keep.
//
// A card file is a sequence of 838-byte entries; the first is the header
// entry, every further one a card. A trailing part shorter than an entry is
// ignored. Entry layout (texts: a length byte, then a fixed area of which
// only the first length bytes count; lines end with CR LF):
//
//     0    1  first text length      1  255  first text
//   256    1  second text length   257  255  second text
//   512    1  third text length    513  255  third text
//   768    4  card value, 32-bit little-endian
//   772    1  first short text length (0-32)    773  32  first short text
//   805    1  second short text length (0-32)   806  32  second short text
#ifndef PRODUCT_CARD_FILE_H_
#define PRODUCT_CARD_FILE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CCardFile {
 public:
  static constexpr uint32_t kEntrySize = 838;
  static constexpr uint32_t kTextArea = 255;
  static constexpr uint32_t kShortArea = 32;
  static constexpr uint32_t kFirstText = 0;
  static constexpr uint32_t kSecondText = 256;
  static constexpr uint32_t kThirdText = 512;
  static constexpr uint32_t kValue = 768;
  static constexpr uint32_t kFirstShort = 772;
  static constexpr uint32_t kSecondShort = 805;
  // A card record text holds at most this many bytes.
  static constexpr uint32_t kMaxRecordText = 254;

  CCardFile();
  CCardFile(const CCardFile&) = delete;
  CCardFile& operator=(const CCardFile&) = delete;

  // ---- entries --------------------------------------------------------
  // The meaningful bytes of a text field (length byte at offset, area
  // after it); a short-text length above its area is read as the area.
  static std::string FieldText(const uint8_t* entry, uint32_t offset,
                               uint32_t area);
  // Writes a text field: length byte and area, the area's rest zero.
  // Bytes beyond the area are not written.
  static void PutField(uint8_t* entry, uint32_t offset, uint32_t area,
                       const std::string& text);
  static uint32_t Value(const uint8_t* entry);
  static void PutValue(uint8_t* entry, uint32_t value);
  // The header entry written when no previous version is available.
  static void DefaultHeader(uint8_t* entry);

  // ---- texts ------------------------------------------------------------
  // A card-file text as the card record keeps it: up to its first NUL,
  // every carriage return removed, cut to 254 bytes without splitting a
  // double-byte character.
  static std::string FromCardForm(const std::string& text);
  // A card record text in card-file form: a carriage return before every
  // line feed that is not the first character and has no carriage return
  // directly before or after it. At most 255 bytes: the conversion stops
  // before a character, or a carriage return and line feed pair, that
  // would not fit.
  static std::string ToCardForm(const std::string& text);

  // ---- the previous version ---------------------------------------------
  // Takes the previous version's bytes. Shorter than one entry counts as
  // no previous version. Indexes the first text of every whole card entry,
  // keeping the first entry of each text, so that a lookup costs no scan.
  void SetPrevious(std::vector<uint8_t> bytes);
  bool has_previous() const { return has_previous_; }
  // The header entry to write: the previous version's, else the default.
  const uint8_t* header() const;
  // The first previous card entry, in file order, whose first text equals
  // card_form_first byte for byte; null when there is none.
  const uint8_t* FindMatch(const std::string& card_form_first) const;

 private:
  std::vector<uint8_t> previous_;
  bool has_previous_ = false;
  std::unordered_map<std::string, uint32_t> first_entry_;
  uint8_t default_header_[kEntrySize] = {};
};

#endif  // PRODUCT_CARD_FILE_H_
