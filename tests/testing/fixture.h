// The bytes of a fixture file of the source tree, or none when it cannot
// be read. Not through the Env: its opens are exclusive, as the product's
// are, and test programs running side by side read the same fixtures.
#ifndef TESTS_TESTING_FIXTURE_H_
#define TESTS_TESTING_FIXTURE_H_

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vvtest {

inline std::vector<uint8_t> ReadFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

}  // namespace vvtest

#endif  // TESTS_TESTING_FIXTURE_H_
