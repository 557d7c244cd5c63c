// The view manager's bulk paths over a full store (33,554,431 words of mixed traffic):
// opening a 64 MiB capture file against one fread of it, rebuilding the view after an option
// change, and the live path (4096-byte blocks, long recording to files).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchTraffic.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxLongRecordOption.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace {

namespace fs = std::filesystem;
// The store's word count; the capture file and every byte total below are twice this, one 16-bit
// word being two bytes.
constexpr int32_t kWords = ix::TIxRawData::kLargestCount;

const std::vector<uint16_t>& Traffic() { return bench::FullStoreTraffic(); }

// The process id in the name keeps two benchmark runs on one machine from sharing scratch files.
fs::path Temp(const std::string& name) {
  return fs::temp_directory_path() / ("sentrova-bench-vm-" + std::to_string(getpid()) + "-" + name);
}

// Members are built in declaration order, so the three options and the decoder exist before the
// view manager is made from them.
struct Manager {
  ix::TIxViewOption view;
  ix::TIxDrawOption draw;
  ix::TIxRenderingOption rendering;
  ix::TIxDSVDataDecoder decoder;
  ix::TIxViewManager vm{view, draw, rendering, decoder};
};

// The static initialiser writes the file once, on the first call; main makes that call before any
// benchmark runs.
const std::string& CaptureFile() {
  static const std::string path = [] {
    const std::string p = Temp("full.svdat").string();
    ix::WriteCaptureFile(p, Traffic().data(), kWords);
    return p;
  }();
  return path;
}

// Only the file's bytes are read here, with no decoding, as the floor for LoadFromFile.
void BM_FreadBaseline(benchmark::State& state) {
  std::vector<char> buf(static_cast<size_t>(kWords) * 2);
  for (auto _ : state) {
    FILE* f = std::fopen(CaptureFile().c_str(), "rb");
    const size_t n = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
}

// One manager serves every iteration; Clear empties it first, so each load starts from an empty
// store.
void BM_LoadFromFile(benchmark::State& state) {
  Manager m;
  for (auto _ : state) {
    m.vm.Clear();
    m.vm.LoadFromFile(CaptureFile());
  }
  state.SetItemsProcessed(state.iterations() * kWords);
  state.counters["lines"] = m.vm.LinesCount();
}

void BM_RefreshViewData(benchmark::State& state) {
  Manager m;
  m.vm.LoadFromFile(CaptureFile());
  bool width8 = false;
  for (auto _ : state) {
    // The width flips between 8 and 16, so each refresh sees a real option change and recuts the
    // lines.
    width8 = !width8;
    m.view.SetNewLineWidth(width8 ? 8 : 16);
    m.vm.RefreshViewData();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_AddBufferLongRecording(benchmark::State& state) {
  Manager m;
  const fs::path folder = Temp("long");
  ix::TIxLongRecordOption opt;
  opt.SetPath(folder.string());
  const auto* bytes = reinterpret_cast<const uint8_t*>(Traffic().data());
  const int64_t total = static_cast<int64_t>(kWords) * 2;
  for (auto _ : state) {
    // Removing the previous run's files and resetting the manager stay outside the timed part.
    state.PauseTiming();
    fs::remove_all(folder);
    m.vm.Stop();
    m.vm.Clear();
    state.ResumeTiming();
    m.vm.Start(opt, true);
    // Whole 4096-byte blocks; the last block carries only what is left, by the min below.
    for (int64_t off = 0; off < total; off += 4096)
      m.vm.AddBuffer(bytes + off, static_cast<int32_t>(std::min<int64_t>(4096, total - off)));
    m.vm.Stop();
  }
  // The long-record files must hold exactly the words added.
  uintmax_t on_disk = 0;
  // The folder is removed at the start of each iteration, so only the last run's files are counted
  // here.
  for (const auto& e : fs::directory_iterator(folder)) on_disk += fs::file_size(e);
  if (on_disk != static_cast<uintmax_t>(total))
    state.SkipWithError("long-record files do not hold every word");
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kWords);
}

}  // namespace

BENCHMARK(BM_FreadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshViewData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddBufferLongRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  CaptureFile();  // written before any timing starts
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The file is removed only after every benchmark has finished with it.
  std::filesystem::remove(CaptureFile());
  return 0;
}
