// Building display lines over a full store of mixed traffic in every new-line mode, the memory
// of the line list, and finding the line of a view-store index; each beside a baseline over
// the same words in the same run (a memcpy, a plain scan, and filling the view store alone).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "capture/IxRawData.h"
#include "view/IxViewData.h"

namespace {

using G = ix::TIxDSVDataGenerator;
constexpr int32_t kWords = ix::TIxRawData::kLargestCount;

// Mixed traffic as a live capture has it: data on all four lines (runs of one line, with
// CR and LF bytes and a few flagged bytes), idle pairs between runs, line status, channel
// information and time stamps.
const std::vector<uint16_t>& Traffic() {
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w;
    w.reserve(kWords + 16);
    std::mt19937 rng(11);
    int line = 0;
    while (static_cast<int32_t>(w.size()) < kWords) {
      const uint32_t r = rng();
      switch (r % 64) {
        case 0:
        case 1:
        case 2:
        case 3: {  // end of a run: an idle gap, then maybe another line talks
          const int ms = static_cast<int>((r >> 8) % 5000);
          w.push_back(G::Gen_IDLE_1msec_h(line / 2, ms));
          w.push_back(G::Gen_IDLE_1msec_l(line / 2, ms));
          line = static_cast<int>((r >> 24) & 3);
          break;
        }
        case 4:
          w.push_back(G::Gen_LineStatus((r >> 8) & 1, static_cast<int>(r >> 10)));
          break;
        case 5:
          if ((r >> 8) % 64 == 0) {
            for (uint16_t x : {G::Gen_TimeStamp_y(24), G::Gen_TimeStamp_m(1), G::Gen_TimeStamp_d(27),
                               G::Gen_TimeStamp_h(12), G::Gen_TimeStamp_n(34), G::Gen_TimeStamp_s(56)})
              w.push_back(x);
          } else if ((r >> 8) % 64 == 1) {
            const int ch = (r >> 16) & 1;
            for (uint16_t x :
                 {G::Gen_ChInfo1(ch, 115200), G::Gen_ChInfo2(ch, 115200), G::Gen_ChInfo3(ch, 8, 0, 1)})
              w.push_back(x);
          } else {
            w.push_back(static_cast<uint16_t>(((line ^ 1) << 8) | 0x0D));
            w.push_back(static_cast<uint16_t>(((line ^ 1) << 8) | 0x0A));
          }
          break;
        default: {
          const uint16_t flags = (r >> 8) % 256 == 0 ? 0x0800 : 0;
          w.push_back(static_cast<uint16_t>(((line ^ 1) << 8) | flags | (0x20 + (r >> 16) % 0x5F)));
        }
      }
    }
    w.resize(kWords);
    return w;
  }();
  return words;
}

// Lines of a new list cost their blocks and the block table; measured from the heap.
size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void BM_BaselineMemcpy(benchmark::State& state) {
  const auto& src = Traffic();
  std::vector<uint16_t> dst(kWords);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kWords * sizeof(uint16_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

// Classifies every word by type: the least a word-by-word pass can cost.
void BM_BaselineScan(benchmark::State& state) {
  const auto& src = Traffic();
  for (auto _ : state) {
    uint32_t counts[32] = {};
    for (int32_t i = 0; i < kWords; ++i) ++counts[ix::TIxDSVDataDecoder::GetDataType(src[i]) >> 11];
    benchmark::DoNotOptimize(counts);
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

// Appending every word to the view store, with no filter and no lines.
void BM_BaselineViewStoreFill(benchmark::State& state) {
  const auto& src = Traffic();
  auto store = std::make_unique<ix::TIxRawDataPlus>();
  for (auto _ : state) {
    store->Clear();
    for (int32_t i = 0; i < kWords; ++i) store->Add(src[i]);
    benchmark::DoNotOptimize(store->Count());
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

// A rebuild: empty the view store and the list, then every word of the capture, either as
// one block (as a rebuild from the all-words store does) or word by word through Add.
template <bool kPerWord>
void BM_BuildLines(benchmark::State& state) {
  const auto& src = Traffic();
  auto store = std::make_unique<ix::TIxRawDataPlus>();
  ix::TIxViewOption option;
  option.SetNewLineMode(static_cast<ix::TNewLineMode>(state.range(0)));
  option.SetNewLineWidth(16);
  ix::TIxViewData data(*store, option);
  for (auto _ : state) {
    store->Clear();
    data.Clear();
    if (kPerWord) {
      for (int32_t i = 0; i < kWords; ++i) data.Add(src[i]);
    } else {
      data.AddBlock(src.data(), kWords);
    }
    benchmark::DoNotOptimize(data.LinesCount());
  }
  state.SetItemsProcessed(state.iterations() * kWords);
  state.counters["lines"] = data.LinesCount();
  state.counters["stored"] = store->Count();
}

// A full store of data words cut at width 8: about 4.2 million lines.
void BM_LineMemoryWidth8(benchmark::State& state) {
  auto store = std::make_unique<ix::TIxRawDataPlus>();
  ix::TIxViewOption option;
  option.SetNewLineWidth(8);
  size_t heap = 0, counted = 0;
  int32_t lines = 0;
  for (auto _ : state) {
    store->Clear();
    const size_t before = HeapInUse();
    auto data = std::make_unique<ix::TIxViewData>(*store, option);
    for (int32_t i = 0; i < kWords; ++i) data->Add(static_cast<uint16_t>(0x0100 | (i & 0xFF)));
    heap = HeapInUse() - before;
    counted = data->LinesMemoryBytes();
    lines = data->LinesCount();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
  state.counters["lines"] = lines;
  state.counters["heap_bytes_per_line"] = static_cast<double>(heap) / lines;
  state.counters["list_bytes_per_line"] = static_cast<double>(counted) / lines;
}

struct Width8Lines {
  std::unique_ptr<ix::TIxRawDataPlus> store = std::make_unique<ix::TIxRawDataPlus>();
  ix::TIxViewOption option;
  std::unique_ptr<ix::TIxViewData> data;
  Width8Lines() {
    option.SetNewLineWidth(8);
    data = std::make_unique<ix::TIxViewData>(*store, option);
    data->AddBlock(Traffic().data(), kWords);
  }
};

Width8Lines& Lines8() {
  static Width8Lines lines;
  return lines;
}

void BM_SearchLineByRawIndex(benchmark::State& state) {
  const auto& l = Lines8();
  std::mt19937 rng(3);
  const int32_t count = l.store->Count();
  for (auto _ : state)
    benchmark::DoNotOptimize(l.data->SearchLineByRawIndex(static_cast<int32_t>(rng() % count)));
  state.counters["lines"] = l.data->LinesCount();
}

// The walk over the lines in order that a search would otherwise do.
void BM_SearchLinearWalk(benchmark::State& state) {
  const auto& l = Lines8();
  std::mt19937 rng(3);
  const int32_t count = l.store->Count();
  for (auto _ : state) {
    const int32_t index = static_cast<int32_t>(rng() % count);
    int32_t found = -1;
    for (int32_t i = 0; i < l.data->LinesCount(); ++i) {
      if (l.data->Line(i).Contains(index)) {
        found = i;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}

}  // namespace

BENCHMARK(BM_BaselineMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineViewStoreFill)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BuildLines, false)
    ->Name("BM_BuildLines")
    ->ArgName("mode")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_BuildLines, true)
    ->Name("BM_BuildLinesPerWord")
    ->ArgName("mode")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LineMemoryWidth8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchLineByRawIndex);
BENCHMARK(BM_SearchLinearWalk)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
