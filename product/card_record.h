// The card record: the data of every record of the flash-card database on
// the handheld, and so of every record the product's desktop managers hold.
//
//   0  4  time value, big-endian (carried as four bytes)
//   4  1  card value, 0-255
//   5  1  length of the first text including its terminator
//   6  1  length of the second text including its terminator
//   7  .  first text, NUL-terminated
//   .  .  second text, NUL-terminated
//   .  1  pad byte (zero)
//
// Each text holds at most 254 bytes, so that its length byte can hold the
// length with the terminator.
#ifndef PRODUCT_CARD_RECORD_H_
#define PRODUCT_CARD_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

namespace card_record {

constexpr uint32_t kFixedSize = 7;
constexpr uint32_t kMaxText = 254;

struct Fields {
  uint8_t time[4] = {0, 0, 0, 0};
  uint8_t value = 0;
  std::string first;
  std::string second;
};

// Where the fields of a record's data lie, read as Parse reads them: the
// texts point into the data (their terminators excluded).
struct Layout {
  uint8_t time[4] = {0, 0, 0, 0};
  uint8_t value = 0;
  const uint8_t* first = nullptr;
  uint32_t first_size = 0;
  const uint8_t* second = nullptr;
  uint32_t second_size = 0;
};
void Locate(const uint8_t* data, uint32_t size, Layout* layout);

// Reads the fields of a record's data. A record shorter than its fixed part
// or whose lengths run past its end yields what is there: missing bytes
// read as zero, a text ends at its terminator or at the end of the data.
Fields Parse(const uint8_t* data, uint32_t size);
// The same into *fields, whose text buffers are reused.
void Parse(const uint8_t* data, uint32_t size, Fields* fields);

// The record data of fields; texts longer than kMaxText bytes are cut by
// the caller beforehand (Build cuts bytes, it knows no code page).
std::vector<uint8_t> Build(const Fields& fields);
// The same into *data, whose buffer is reused.
void Build(const Fields& fields, std::vector<uint8_t>* data);

// Puts a time value into the record's four big-endian bytes.
void PutTime(uint8_t* time, uint32_t value);

}  // namespace card_record

#endif  // PRODUCT_CARD_RECORD_H_
