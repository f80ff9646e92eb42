// Helpers of the product tests: a scratch folder, whole-file reads and
// writes through the platform seam, and card-file entries made byte by
// byte (never by the writer under test).
#ifndef PRODUCT_PRODUCT_TEST_UTIL_H_
#define PRODUCT_PRODUCT_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/testing/temp_dir.h"

namespace product_test {

using vvtest::TempDir;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Empty when the file cannot be read; *ok tells the two apart.
std::vector<uint8_t> ReadBytes(const std::string& path, bool* ok = nullptr);
bool Exists(const std::string& path);

struct CardEntry {
  std::string first;
  std::string second;
  std::string third;
  uint32_t value = 0;
  std::string short1;
  std::string short2;
};

// Appends one 838-byte entry, laid out field by field.
void AppendEntry(std::vector<uint8_t>* bytes, const CardEntry& entry);
// A header entry with recognizable texts, then the cards.
std::vector<uint8_t> CardFileBytes(const std::vector<CardEntry>& cards);

// Big-endian and little-endian words for hand-made product record files.
void AppendBE32(std::vector<uint8_t>* bytes, uint32_t v);
void AppendBE16(std::vector<uint8_t>* bytes, uint32_t v);
void AppendLE32(std::vector<uint8_t>* bytes, uint32_t v);

}  // namespace product_test

#endif  // PRODUCT_PRODUCT_TEST_UTIL_H_
