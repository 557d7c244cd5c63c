// The search thread's scan over a full view store, beside glibc's memmem over the same
// words' low bytes copied into one array (the scan must stay within 2× of it).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "BenchTraffic.h"
#include "capture/IxRawData.h"
#include "threads/IxSearcherThread.h"

namespace {

// Patterns of four data bytes: one that the traffic never holds (the whole store is scanned
// with no hit), and one whose first byte is the lead byte of the frequent Shift_JIS pair,
// so that many attempts pass the first-byte test and a few hundred complete.
const uint8_t kRare[] = {'S', 'v', 'd', '~'};
const uint8_t kFrequent[] = {0x82, 0xA0, 0x82, 0xA0};

ix::TIxRawDataPlus& Store() {
  static ix::TIxRawDataPlus* store = [] {
    auto* s = new ix::TIxRawDataPlus;
    for (uint16_t w : bench::FullStoreTraffic()) s->Append(w);
    return s;
  }();
  return *store;
}

const std::vector<uint8_t>& LowBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    b.reserve(bench::FullStoreTraffic().size());
    for (uint16_t w : bench::FullStoreTraffic()) b.push_back(static_cast<uint8_t>(w & 0xFF));
    return b;
  }();
  return bytes;
}

std::span<const uint8_t> Pattern(int64_t which) {
  return which == 0 ? std::span(kRare) : std::span(kFrequent);
}

// Every occurrence, as memmem finds them one after the other (not overlapping).
void BM_MemmemBaseline(benchmark::State& state) {
  const auto& bytes = LowBytes();
  const auto pattern = Pattern(state.range(0));
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    const uint8_t* p = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    while (const void* hit = memmem(p, static_cast<size_t>(end - p), pattern.data(), pattern.size())) {
      ++found;
      p = static_cast<const uint8_t*>(hit) + pattern.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_SearchScan(benchmark::State& state) {
  ix::TIxRawDataPlus& store = Store();
  const auto pattern = Pattern(state.range(0));
  const std::atomic<bool> cancel{false}, terminated{false};
  int64_t marked = 0;
  for (auto _ : state) {
    bool hit = false;
    int32_t next_from = 0;
    const bool done = ix::TIxSearcherThread::ScanStore(store, 0, pattern, ix::TIxSearchType::stData, cancel,
                                                       terminated, hit, next_from);
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(next_from);
  }
  for (int32_t i = 0; i < store.Count(); ++i)
    marked += (store.Highlight(i) & ix::TIxRawDataPlus::kHitFirst) != 0;
  state.counters["hits"] = static_cast<double>(marked);
  state.SetItemsProcessed(state.iterations() * store.Count());
}

}  // namespace

BENCHMARK(BM_MemmemBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
