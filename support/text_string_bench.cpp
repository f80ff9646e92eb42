// How the growth policy pays off for short texts that change often: the
// 256-byte minimum block and the slack keep reallocation rare.
#include <string>

#include <benchmark/benchmark.h>

#include "support/text_string.h"

namespace {

void BM_AppendShortTexts(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    CTextString s;
    for (int64_t i = 0; i < count; ++i) s += "word ";
    benchmark::DoNotOptimize(s.text());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AppendShortTexts)->Arg(10)->Arg(100)->Arg(1000);

void BM_AssignChangingNames(benchmark::State& state) {
  const char* names[] = {"Unfiled", "Business", "Personal", "QuickList",
                         "A somewhat longer category name"};
  CTextString s;
  size_t i = 0;
  for (auto _ : state) {
    s = names[i++ % 5];
    benchmark::DoNotOptimize(s.text());
  }
}
BENCHMARK(BM_AssignChangingNames);

void BM_Format(benchmark::State& state) {
  CTextString s;
  uint32_t n = 0;
  for (auto _ : state) {
    s.Format("%s, Record ID %u", "VocabDB", n++);
    benchmark::DoNotOptimize(s.text());
  }
}
BENCHMARK(BM_Format);

}  // namespace

BENCHMARK_MAIN();
