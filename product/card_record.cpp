/*
 * Reads and writes the byte form of a card record. Reading goes through Locate, which bounds each
 * field by the data's size and yields pointers into it; Parse then copies what they point at.
 * Build goes the other way and derives the length bytes from the texts.
 */
#include "product/card_record.h"

#include <algorithm>
#include <cstring>

namespace card_record {

namespace {

// The text at offset within size bytes, at most length - 1 bytes (the
// length counts the terminator), ending early at a NUL.
void TextAt(const uint8_t* data, uint32_t size, uint32_t offset,
            uint32_t length, const uint8_t** text, uint32_t* text_size) {
  *text = nullptr;
  *text_size = 0;
  // A length of 1 is the terminator alone, so the text is empty. The offset check also keeps the
  // subtraction below from wrapping.
  if (offset >= size || length <= 1) return;
  uint32_t n = length - 1;
  if (n > size - offset) n = size - offset;
  const uint8_t* at = data + offset;
  const void* nul = std::memchr(at, 0, n);
  if (nul != nullptr) n = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - at);
  *text = at;
  *text_size = n;
}

// An empty text may come with a null pointer from TextAt, so it is cleared rather than assigned.
void AssignText(const uint8_t* text, uint32_t size, std::string* out) {
  if (size == 0) {
    out->clear();
  } else {
    out->assign(reinterpret_cast<const char*>(text), size);
  }
}

}  // namespace

void Locate(const uint8_t* data, uint32_t size, Layout* layout) {
  *layout = Layout();
  if (data == nullptr) return;
  for (uint32_t i = 0; i < 4 && i < size; ++i) layout->time[i] = data[i];
  if (size > 4) layout->value = data[4];
  const uint32_t first_length = size > 5 ? data[5] : 0;
  // A length byte the data does not reach counts as 0, which makes its text empty.
  const uint32_t second_length = size > 6 ? data[6] : 0;
  TextAt(data, size, kFixedSize, first_length, &layout->first,
         &layout->first_size);
  // The second text is placed by the first one's length byte, not by where a NUL ended it: length
  // 6 puts it at 13 even if the first text stops after two bytes.
  TextAt(data, size, kFixedSize + first_length, second_length,
         &layout->second, &layout->second_size);
}

Fields Parse(const uint8_t* data, uint32_t size) {
  Fields fields;
  Parse(data, size, &fields);
  return fields;
}

void Parse(const uint8_t* data, uint32_t size, Fields* fields) {
  Layout layout;
  Locate(data, size, &layout);
  std::memcpy(fields->time, layout.time, 4);
  fields->value = layout.value;
  AssignText(layout.first, layout.first_size, &fields->first);
  AssignText(layout.second, layout.second_size, &fields->second);
}

std::vector<uint8_t> Build(const Fields& fields) {
  std::vector<uint8_t> data;
  Build(fields, &data);
  return data;
}

void Build(const Fields& fields, std::vector<uint8_t>* data) {
  // The texts are cut in place: a card file holds many thousands of them.
  const size_t first = std::min(fields.first.size(), size_t{kMaxText});
  const size_t second = std::min(fields.second.size(), size_t{kMaxText});
  const auto* first_bytes = reinterpret_cast<const uint8_t*>(fields.first.data());
  const auto* second_bytes =
      reinterpret_cast<const uint8_t*>(fields.second.data());
  // The 3 are two terminators and the pad byte.
  data->resize(kFixedSize + first + second + 3);
  uint8_t* at = data->data();
  std::memcpy(at, fields.time, 4);
  at[4] = fields.value;
  // Cut to 254, a text gives at most 255 here, which still fits the byte.
  at[5] = static_cast<uint8_t>(first + 1);
  at[6] = static_cast<uint8_t>(second + 1);
  at += kFixedSize;
  if (first > 0) std::memcpy(at, first_bytes, first);
  at[first] = 0;
  at += first + 1;
  if (second > 0) std::memcpy(at, second_bytes, second);
  at[second] = 0;
  at[second + 1] = 0;  // pad byte
}

// Highest byte first, unlike the card value in a card file: 0x01020304 becomes 1, 2, 3, 4.
void PutTime(uint8_t* time, uint32_t value) {
  time[0] = static_cast<uint8_t>(value >> 24);
  time[1] = static_cast<uint8_t>(value >> 16);
  time[2] = static_cast<uint8_t>(value >> 8);
  time[3] = static_cast<uint8_t>(value);
}

}  // namespace card_record
