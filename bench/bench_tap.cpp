// The tap on pseudo-terminals at the highest rate they carry: writer threads push a fixed
// amount of random bytes into the masters of 1 or 4 pseudo-terminal pairs as fast as the
// kernel takes them, the tap (box name tap:..., through its byte device and the box's
// protocol) listens on the slaves, and the host side reads capture words until every byte is
// in. Counters: bytes per second of line data, CPU seconds of the whole process per MiB, and
// words lost (bytes written that never arrived, or arrived changed: must be 0). Baseline in
// the same run: the same bytes through the same kind of pair read raw, without Sentrova.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "boxsim/protocol/IxCommDevicePorts.h"
#include "capture/IxDSVDataDecoder.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxCommOption.h"

namespace {

constexpr size_t kBytesPerLine = 16 << 20;

struct Pty {
  int master = -1;
  int slave = -1;
  std::string name;
  Pty() {
    char n[128] = {};
    openpty(&master, &slave, n, nullptr, nullptr);
    name = n;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 r(seed);
  for (auto& b : v) b = static_cast<uint8_t>(r());
  return v;
}

void WriteAll(int fd, const std::vector<uint8_t>& data) {
  size_t at = 0;
  while (at < data.size()) {
    const ssize_t n = write(fd, data.data() + at, std::min<size_t>(65536, data.size() - at));
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

void Report(benchmark::State& state, size_t bytes, double seconds, double cpu, int64_t lost) {
  state.SetIterationTime(seconds);
  state.counters["bytes_per_s"] = bytes / seconds;
  state.counters["cpu_s_per_MiB"] = cpu / (bytes / 1048576.0);
  state.counters["words_lost"] = static_cast<double>(lost);
}

// Baseline: a raw pair, no Sentrova; the slave is read by a plain loop.
void BM_PlainPtyPair(benchmark::State& state) {
  const auto lines = static_cast<size_t>(state.range(0));
  std::vector<std::vector<uint8_t>> data;
  for (size_t i = 0; i < lines; ++i) data.push_back(RandomBytes(kBytesPerLine, static_cast<uint32_t>(i)));
  for (auto _ : state) {
    std::vector<std::unique_ptr<Pty>> ptys;
    for (size_t i = 0; i < lines; ++i) {
      ptys.push_back(std::make_unique<Pty>());
      termios t{};
      tcgetattr(ptys[i]->slave, &t);
      cfmakeraw(&t);
      tcsetattr(ptys[i]->slave, TCSANOW, &t);
    }
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    std::atomic<int64_t> lost{0};
    for (size_t i = 0; i < lines; ++i) {
      threads.emplace_back([&, i] { WriteAll(ptys[i]->master, data[i]); });
      threads.emplace_back([&, i] {
        std::vector<uint8_t> buf(65536);
        size_t at = 0;
        int64_t wrong = 0;
        while (at < kBytesPerLine) {
          const ssize_t n = read(ptys[i]->slave, buf.data(), buf.size());
          if (n <= 0) break;
          for (ssize_t k = 0; k < n && at < kBytesPerLine; ++k, ++at) wrong += buf[k] != data[i][at];
        }
        lost += wrong + static_cast<int64_t>(kBytesPerLine - at);
      });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Report(state, lines * kBytesPerLine, seconds, ProcessCpuSeconds() - cpu0, lost);
  }
}

// The tap: the slaves are read by Sentrova, the capture words checked against what was written.
void BM_TapOverPty(benchmark::State& state) {
  const auto lines = static_cast<size_t>(state.range(0));
  std::vector<std::vector<uint8_t>> data;
  for (size_t i = 0; i < lines; ++i) data.push_back(RandomBytes(kBytesPerLine, static_cast<uint32_t>(i)));
  static const char* kKeys[] = {"TX1", "RX1", "TX2", "RX2"};
  for (auto _ : state) {
    std::vector<std::unique_ptr<Pty>> ptys;
    std::string name = "tap:";
    for (size_t i = 0; i < lines; ++i) {
      ptys.push_back(std::make_unique<Pty>());
      close(ptys[i]->slave);
      ptys[i]->slave = -1;
      name += std::string(i ? "," : "") + kKeys[i] + "=" + ptys[i]->name;
    }
    ix::TIxCommIFDsvbox comm;
    comm.SetCommDevice(std::make_unique<ix::TIxCommDevicePorts>(name));
    if (comm.Open() != 0) return state.SkipWithError(comm.GetCommDevice()->LastErrorText().c_str());
    comm.GetCommDevice()->SetTimeOuts(50, 50);
    comm.exec_stop();
    comm.Purge();
    ix::TIxCommOption o;
    o.SetSpeed(4000000);
    comm.capture_start(o, o);
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (size_t i = 0; i < lines; ++i) writers.emplace_back([&, i] { WriteAll(ptys[i]->master, data[i]); });
    std::array<size_t, 4> at{};
    int64_t wrong = 0, other_words = 0;
    size_t total = 0;
    std::vector<uint8_t> block(4096);
    int idle_reads = 0;
    while (total < lines * kBytesPerLine && idle_reads < 40) {
      uint32_t n = 0;
      if (comm.GetCommDevice()->Read(block.data(), 4096, n) != 0) break;
      idle_reads = n == 0 ? idle_reads + 1 : 0;
      for (uint32_t k = 0; k + 1 < n; k += 2) {
        const auto w = static_cast<uint16_t>(block[k] | (block[k + 1] << 8));
        if (ix::TIxDSVDataDecoder::GetDataType(w) != ix::dsv::kData) {
          ++other_words;
          continue;
        }
        const auto line = static_cast<size_t>(ix::TIxDSVDataDecoder::GetLineNo(w));
        if (line >= lines || at[line] >= kBytesPerLine) {
          ++wrong;
          continue;
        }
        wrong += static_cast<uint8_t>(w) != data[line][at[line]];
        ++at[line];
        ++total;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    for (auto& w : writers) w.join();
    comm.exec_stop();
    comm.Close();
    Report(state, lines * kBytesPerLine, seconds, cpu,
           wrong + static_cast<int64_t>(lines * kBytesPerLine - total));
    state.counters["other_words"] = static_cast<double>(other_words);
  }
}

BENCHMARK(BM_PlainPtyPair)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TapOverPty)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
