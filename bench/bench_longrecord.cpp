// Long recording of a full store (33,554,431 words) in 4096-byte blocks, as the live path
// hands them over, beside plain write() calls of the same blocks into one file in the same
// run. After each measured pass the files are read back and must hold exactly the words sent.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "storage/IxLongRecord.h"
#include "storage/IxLongRecordOption.h"

namespace {

namespace fs = std::filesystem;

// 33,554,431 words are 67,108,862 bytes: 16,383 whole 4096-byte blocks and a last block of 4094
// bytes, so ForEachBlock always hands over a short tail.
constexpr int64_t kWords = 33554431;
constexpr int kBlockBytes = 4096;

// Built once, on the first call, and shared by all three benchmarks. A fixed seed gives the same
// bytes on every run, and each byte pair is one word.
const std::vector<uint8_t>& Capture() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(static_cast<size_t>(kWords) * 2);
    std::mt19937 rng(11);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return bytes;
}

// A non-empty SENTROVA_BENCH_DIR picks the base folder, otherwise the system temp folder is used.
// The process id keeps concurrent runs apart.
fs::path ScratchFolder() {
  const char* env = std::getenv("SENTROVA_BENCH_DIR");
  fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
  return base / ("sentrova-bench-lr-" + std::to_string(getpid()));
}

// Joins the folder's files in sorted name order and compares them with expected. The result is
// true only if every byte matches and the total length is exact, so a missing, short or extra file
// fails.
bool FolderHolds(const fs::path& folder, const std::vector<uint8_t>& expected) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  size_t at = 0;
  std::vector<char> buf;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    buf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (at + buf.size() > expected.size() || std::memcmp(buf.data(), expected.data() + at, buf.size()) != 0)
      return false;
    at += buf.size();
  }
  return at == expected.size();
}

// Blocks of the live path: all whole 4096-byte blocks and the rest.
template <class F>
void ForEachBlock(const std::vector<uint8_t>& bytes, F&& f) {
  // Both block sizes are even (4096 and 4094), so the n / 2 word count in the callers drops no
  // byte.
  for (size_t at = 0; at < bytes.size(); at += kBlockBytes)
    f(bytes.data() + at, std::min<size_t>(kBlockBytes, bytes.size() - at));
}

void BM_LongRecordAddBuffer(benchmark::State& state) {
  const auto& bytes = Capture();
  const fs::path folder = ScratchFolder();
  ix::TIxLongRecordOption option;
  option.SetPath(folder.string());
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    // Clearing before each pass means FolderHolds sees only this pass's files. This happens while
    // timing is paused, as do construction and the read-back.
    fs::remove_all(folder);
    {
      ix::TIxLongRecord record;
      record.SetActive(true);
      state.ResumeTiming();
      record.Start(option);
      ForEachBlock(bytes,
                   [&](const uint8_t* p, size_t n) { record.AddBuffer(p, static_cast<int32_t>(n / 2)); });
      record.Stop();
      state.PauseTiming();
      // The error is read before the record leaves scope, and the check below runs on the files of
      // the stopped record.
      error = record.LastError();
    }
    if (error.empty() && !FolderHolds(folder, bytes))
      error = "the long-record files differ from the words sent";
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    // Resuming here balances the pause at the top of the loop, so the timer is running when the
    // next iteration begins.
    state.ResumeTiming();
  }
  fs::remove_all(folder);
  // kIsRate divides by the elapsed time, turning the word total into words per second.
  state.counters["words/s"] =
      benchmark::Counter(static_cast<double>(kWords) * state.iterations(), benchmark::Counter::kIsRate);
}

// Single words, as time stamps and channel information arrive (buffered, 2048 per write).
void BM_LongRecordAddSingleWords(benchmark::State& state) {
  const auto& bytes = Capture();
  const fs::path folder = ScratchFolder();
  ix::TIxLongRecordOption option;
  option.SetPath(folder.string());
  // This is 4 Mi words, taken from the first 8 MiB of the capture; the files are not read back.
  const int64_t words = 4 * 1024 * 1024;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    {
      ix::TIxLongRecord record;
      record.SetActive(true);
      state.ResumeTiming();
      record.Start(option);
      for (int64_t i = 0; i < words; ++i)
        record.Add(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
      record.Stop();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  fs::remove_all(folder);
  state.counters["words/s"] =
      benchmark::Counter(static_cast<double>(words) * state.iterations(), benchmark::Counter::kIsRate);
}

// The baseline: the same blocks with plain write() into one file, no sync.
void BM_PlainWriteBaseline(benchmark::State& state) {
  const auto& bytes = Capture();
  const fs::path folder = ScratchFolder();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    int fd = ::open((folder / "plain.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ForEachBlock(bytes, [&](const uint8_t* p, size_t n) {
      if (::write(fd, p, n) != static_cast<ssize_t>(n)) state.SkipWithError("write failed");
    });
    ::close(fd);
  }
  fs::remove_all(folder);
  state.counters["words/s"] =
      benchmark::Counter(static_cast<double>(kWords) * state.iterations(), benchmark::Counter::kIsRate);
}

// Five fixed passes each. Real time is used so that time spent waiting on file I/O, which process
// CPU time leaves out, is counted.
BENCHMARK(BM_PlainWriteBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LongRecordAddBuffer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LongRecordAddSingleWords)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
