// Converting card texts, as the product record file does four times per
// card, and stepping through multibyte text, as the card writer does at
// every byte: neither should open a converter or read the environment per
// text or per byte.
#include <string>

#include "benchmark/benchmark.h"
#include "platform/text.h"

namespace {

const char kText1252[] = "caf\xe9 cr\xe8me br\xfbl\xe9" "e, \x80 12,50 \x81";
const char kText1258[] = "Vi\xea\xf2t Nam, a\xec\xf2 ti\xea\xcc";
const char kText932[] = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c"
                        "\x83\x58\x83\x67 abc \x82";

void BM_ToUtf8(benchmark::State& state, uint32_t code_page, const char* text) {
  const std::string in(text);
  std::string out;
  for (auto _ : state) {
    platform::ConvertToUtf8(code_page, in, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(in.size()));
}

void BM_FromUtf8(benchmark::State& state, uint32_t code_page, const char* text) {
  std::string utf8;
  platform::ConvertToUtf8(code_page, text, &utf8);
  std::string out;
  for (auto _ : state) {
    platform::ConvertFromUtf8(code_page, utf8, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(utf8.size()));
}

void BM_StepThroughText(benchmark::State& state) {
  const std::string text(std::string(kText932) + kText932 + kText932);
  for (auto _ : state) {
    size_t steps = 0;
    for (const char* p = text.c_str(); *p != 0; p = platform::CharNext(p))
      ++steps;
    benchmark::DoNotOptimize(steps);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_ToUtf8, cp1252, 1252, kText1252);
BENCHMARK_CAPTURE(BM_ToUtf8, cp1258, 1258, kText1258);
BENCHMARK_CAPTURE(BM_ToUtf8, cp932, 932, kText932);
BENCHMARK_CAPTURE(BM_FromUtf8, cp1252, 1252, kText1252);
BENCHMARK_CAPTURE(BM_FromUtf8, cp1258, 1258, kText1258);
BENCHMARK_CAPTURE(BM_FromUtf8, cp932, 932, kText932);
BENCHMARK(BM_StepThroughText);

}  // namespace

BENCHMARK_MAIN();
