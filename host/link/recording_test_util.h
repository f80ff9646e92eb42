// The recorded HotSync sessions of testdata/ for the link's tests: each a
// list of chunks as the desktop saw them, received or sent.
#ifndef HOST_LINK_RECORDING_TEST_UTIL_H_
#define HOST_LINK_RECORDING_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/handheld/handheld_test_util.h"

namespace linktest {

struct Chunk {
  bool read = false;  // from the handheld
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

// The chunks of a recording file: its "type" and "data" strings in order.
inline std::vector<Chunk> LoadRecording(const std::string& name) {
  const std::vector<uint8_t> bytes =
      hhtest::ReadBytes(hhtest::SourcePath("host/link/testdata/" + name));
  const std::string text(bytes.begin(), bytes.end());
  std::vector<Chunk> chunks;
  size_t at = 0;
  for (;;) {
    const size_t type = text.find("\"type\": \"", at);
    if (type == std::string::npos) break;
    const size_t data = text.find("\"data\": \"", type);
    if (data == std::string::npos) break;
    const size_t end = text.find('"', data + 9);
    Chunk chunk;
    chunk.read = text.compare(type + 9, 4, "read") == 0;
    chunk.data = FromHex(text.substr(data + 9, end - data - 9));
    chunks.push_back(chunk);
    at = end;
  }
  return chunks;
}

inline const std::vector<std::string>& NetRecordings() {
  static const std::vector<std::string> names = {
      "no-op-test.net.json",     "device-info-test.net.json",
      "list-db-test.net.json",   "create-delete-db-test.net.json",
      "read-memo-test.net.json", "sync-db-test.net.json"};
  return names;
}

}  // namespace linktest

#endif  // HOST_LINK_RECORDING_TEST_UTIL_H_
