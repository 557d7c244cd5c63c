// Decoding and store filling over a full store, each beside a memcpy of the same words.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"

namespace {

constexpr int32_t kWords = ix::TIxRawData::kLargestCount;

// Mixed traffic: mostly data on the four lines, with idle pairs, line status, channel
// information and time stamps as a live capture has them.
const std::vector<uint16_t>& Traffic() {
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w(kWords);
    std::mt19937 rng(7);
    for (int32_t i = 0; i < kWords; ++i) {
      uint32_t r = rng();
      switch (r % 16) {
        case 0:
          w[i] = ix::TIxDSVDataGenerator::Gen_IDLE_1msec_h((r >> 8) & 1, (r >> 10) & 0x3FFFFF);
          if (i + 1 < kWords) {
            ++i;
            w[i] = ix::TIxDSVDataGenerator::Gen_IDLE_1msec_l((r >> 8) & 1, (r >> 10) & 0x3FFFFF);
          }
          break;
        case 1:
          w[i] = ix::TIxDSVDataGenerator::Gen_LineStatus((r >> 8) & 1, r >> 10);
          break;
        case 2:
          w[i] = ix::TIxDSVDataGenerator::Gen_TimeStamp_s((r >> 8) % 60);
          break;
        default:
          w[i] = static_cast<uint16_t>((r & 0x3FF) | ((r % 97 == 0) ? 0x0800 : 0));  // lines 0..3
      }
    }
    return w;
  }();
  return words;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const auto& src = Traffic();
  std::vector<uint16_t> dst(kWords);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kWords * sizeof(uint16_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_Decode(benchmark::State& state) {
  const auto mode = static_cast<ix::TViewDecodeMode>(state.range(0));
  const auto& src = Traffic();
  ix::TIxDSVDataDecoder decoder;
  for (auto _ : state) {
    size_t total = 0;
    for (int32_t i = 0; i < kWords; ++i) total += decoder.to_string(src[i], mode).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

// Steady state: the store's pages were touched by an earlier capture, as they are after the
// first fill of a session. BM_StoreFirstFill below includes the first-touch page faults.
template <typename Store>
void BM_StoreFill(benchmark::State& state) {
  const auto& src = Traffic();
  Store store;
  for (int32_t i = 0; i < kWords; ++i) store.Add(src[i]);
  for (auto _ : state) {
    state.PauseTiming();
    store.Clear();
    state.ResumeTiming();
    for (int32_t i = 0; i < kWords; ++i) store.Add(src[i]);
    benchmark::DoNotOptimize(store.Count());
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_StoreFirstFill(benchmark::State& state) {
  const auto& src = Traffic();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<ix::TIxRawDataPlus>();
    state.ResumeTiming();
    for (int32_t i = 0; i < kWords; ++i) store->Add(src[i]);
    benchmark::DoNotOptimize(store->Count());
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

}  // namespace

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)
    ->ArgName("mode")
    ->Arg(static_cast<int>(ix::TViewDecodeMode::vdmHex))
    ->Arg(static_cast<int>(ix::TViewDecodeMode::vdmDec))
    ->Arg(static_cast<int>(ix::TViewDecodeMode::vdmAscii))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_StoreFill, ix::TIxRawData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_StoreFill, ix::TIxRawDataPlus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreFirstFill)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
