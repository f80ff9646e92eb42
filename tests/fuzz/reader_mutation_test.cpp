// Every reader of outside input, fed its seeds and a few thousand
// deterministic mutations of them: cut short, grown, bytes flipped, words
// set to the sizes and counts a reader must not trust. Under the sanitizer
// build a read out of bounds, a leak or undefined behaviour fails the case;
// in every build a reader that crashes or changes the file it read does.
#include <cstdint>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fuzz/reader_targets.h"

namespace {

constexpr int kMutationsPerSeed = 1500;

void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value,
             bool big_endian) {
  for (int i = 0; i < 4 && at + i < bytes->size(); ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    (*bytes)[at + i] = static_cast<uint8_t>(value >> shift);
  }
}

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed,
                            std::mt19937* random) {
  static const uint32_t kWords[] = {0,          1,          0x7F,
                                    0x80,       0xFF,       0x7FFF,
                                    0x8000,     0xFFFF,     0x10000,
                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                    838,        65520,      65535};
  std::vector<uint8_t> bytes = seed;
  const int changes = 1 + static_cast<int>((*random)() % 4);
  for (int c = 0; c < changes; ++c) {
    const size_t at = bytes.empty() ? 0 : (*random)() % bytes.size();
    switch ((*random)() % 6) {
      case 0:  // cut short
        bytes.resize(at);
        break;
      case 1:  // grown with bytes of the file itself
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin(),
                     bytes.begin() + static_cast<std::ptrdiff_t>(
                                         std::min<size_t>(at, 64)));
        break;
      case 2:
        if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << ((*random)() % 8));
        break;
      case 3:
        if (!bytes.empty()) bytes[at] = static_cast<uint8_t>((*random)());
        break;
      default:
        PutWord(&bytes, at, kWords[(*random)() % (sizeof(kWords) / sizeof(kWords[0]))],
                (*random)() % 2 == 0);
        break;
    }
  }
  return bytes;
}

class ReaderMutation : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderMutation, NeverCrashesNorChangesWhatItReads) {
  const fuzz::ReaderTarget* target = fuzz::FindTarget(GetParam());
  ASSERT_NE(target, nullptr);
  const std::vector<std::vector<uint8_t>> seeds = target->seeds();
  ASSERT_FALSE(seeds.empty()) << "no seed for " << target->name;
  std::mt19937 random(20261226);
  int accepted = 0;
  for (const std::vector<uint8_t>& seed : seeds) {
    ASSERT_EQ(fuzz::kAccepted, target->read(seed.data(), seed.size()))
        << "the unchanged seed must read";
    ASSERT_NE(fuzz::kBroken, target->read(nullptr, 0)) << "empty input";
    for (int i = 0; i < kMutationsPerSeed; ++i) {
      const std::vector<uint8_t> input = Mutate(seed, &random);
      const int outcome = target->read(input.data(), input.size());
      ASSERT_NE(fuzz::kBroken, outcome)
          << target->name << ": mutation " << i << " of " << input.size()
          << " bytes changed the file it read";
      if (outcome == fuzz::kAccepted) ++accepted;
    }
  }
  // Mutations that still read reach past the first checks of the reader.
  EXPECT_GT(accepted, 0) << target->name;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderMutation,
                         ::testing::Values("pdb", "generic_file",
                                           "product_file", "card_file", "ini",
                                           "setup_config", "net_session",
                                           "link_frame", "app_info",
                                           "handheld_info", "decision_file"));

}  // namespace
