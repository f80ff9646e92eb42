// A libFuzzer program over one reader (VV_FUZZ_TARGET names it), built when
// VV_FUZZ is on with clang:
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVV_FUZZ=ON
//   build/fuzz/bin/fuzz_card_file -max_total_time=60
//   build/fuzz/bin/fuzz_card_file --write-seeds corpus/   (then fuzz corpus/)
// --write-seeds puts the target's valid inputs into a folder to start from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/reader_targets.h"

namespace {
const fuzz::ReaderTarget* Target() {
  static const fuzz::ReaderTarget* target = fuzz::FindTarget(VV_FUZZ_TARGET);
  if (target == nullptr) std::abort();
  return target;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp((*argv)[i], "--write-seeds") != 0) continue;
    const std::vector<std::vector<uint8_t>> seeds = Target()->seeds();
    for (size_t n = 0; n < seeds.size(); ++n) {
      const std::string path =
          std::string((*argv)[i + 1]) + "/seed" + std::to_string(n);
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) std::exit(1);
      std::fwrite(seeds[n].data(), 1, seeds[n].size(), file);
      std::fclose(file);
    }
    std::exit(0);
  }
  return 0;
}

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
