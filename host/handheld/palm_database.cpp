#include "host/handheld/palm_database.h"

#include "host/handheld/pdb_format.h"

namespace hh {

int32_t CPalmDatabase::FindRecord(uint32_t id) const {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CPalmDatabase::FindResource(uint32_t type_code, uint16_t id) const {
  for (size_t i = 0; i < resources.size(); ++i) {
    if (resources[i].type == type_code && resources[i].id == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

uint32_t CPalmDatabase::NewUniqueId() {
  // Start past every ID in use, so that IDs are not handed out twice even
  // when a file's seed lags behind its records.
  uint32_t next = unique_id_seed & kPdbUniqueIdMask;
  for (const PalmRecord& record : records) {
    if (record.id >= next) next = record.id + 1;
  }
  next &= kPdbUniqueIdMask;
  // The 24-bit space wrapped: search from 1 for a free ID.
  while (next == 0 || FindRecord(next) >= 0) {
    next = (next + 1) & kPdbUniqueIdMask;
  }
  unique_id_seed = (next + 1) & kPdbUniqueIdMask;
  return next;
}

std::string FourCcText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
  }
  return text;
}

bool FourCcFromText(const std::string& text, uint32_t* code) {
  if (text.size() != 4) return false;
  uint32_t value = 0;
  for (char c : text) value = (value << 8) | static_cast<uint8_t>(c);
  *code = value;
  return true;
}

}  // namespace hh
