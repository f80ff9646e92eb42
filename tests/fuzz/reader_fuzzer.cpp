// A libFuzzer program over one reader (VV_FUZZ_TARGET names it), built when
// VV_FUZZ is on with clang:
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVV_FUZZ=ON
//   build/fuzz/bin/fuzz_card_file -max_total_time=60
// A run with no corpus folder starts from the target's seeds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/reader_targets.h"

namespace {
const fuzz::ReaderTarget* Target() {
  static const fuzz::ReaderTarget* target = fuzz::FindTarget(VV_FUZZ_TARGET);
  if (target == nullptr) std::abort();
  return target;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    for (const std::vector<uint8_t>& seed : Target()->seeds()) {
      if (Target()->read(seed.data(), seed.size()) != fuzz::kAccepted) {
        std::abort();
      }
    }
  }
  if (Target()->read(data, size) == fuzz::kBroken) std::abort();
  return 0;
}
