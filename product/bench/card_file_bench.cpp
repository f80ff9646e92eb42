// Writing a card file against a previous version of the same size: every
// card looks up its previous entry, so the write should grow with the
// number of cards, not with its square.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "platform/env.h"
#include "product/card_record.h"
#include "product/dudozod_desktop_db.h"
#include "product/product_test_util.h"
#include "records/sync_record.h"

namespace {

using product_test::CardEntry;

std::string Front(int i) { return "front text of card " + std::to_string(i); }

void BM_WriteCardFile(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  product_test::TempDir dir;
  std::vector<CardEntry> entries;
  entries.reserve(cards);
  for (int i = 0; i < cards; ++i) {
    entries.push_back({Front(i), "back " + std::to_string(i), "third", 3,
                       "s1", "s2"});
  }
  const std::vector<uint8_t> previous = product_test::CardFileBytes(entries);
  const std::string path = dir.File("Vocab.kkt");

  for (auto _ : state) {
    state.PauseTiming();
    product_test::WriteBytes(path, previous);
    CDudozodDesktopDb db(nullptr, 3, "Vocab", "Vocab.kkt", dir.path().c_str(),
                         2);
    (void)db.Open();
    (void)db.SetDbInfo("Vocab", 0, 0, 0, 1, 0, 0, 0, 0);
    // The handheld's cards in reverse order: each is found far from where
    // a scan from the start would begin.
    for (int i = cards - 1; i >= 0; --i) {
      card_record::Fields fields;
      fields.value = 1;
      fields.first = Front(i);
      fields.second = "back";
      const std::vector<uint8_t> data = card_record::Build(fields);
      CSyncRecord record;
      (void)record.SetData(static_cast<uint32_t>(data.size()), data.data());
      (void)db.InsertRecord(&record);
    }
    state.ResumeTiming();
    if (db.Save() != 0) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * cards);
}

BENCHMARK(BM_WriteCardFile)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
