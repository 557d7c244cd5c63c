// Live ingest: the emulated box in flood mode (every line sending back to back, box time as
// fast as the host reads) through the USB thread and the data thread into the stores, with
// the data thread rendering every 100 ms into a 1920 x 1080 view, as in the window. Baseline
// in the same run: the same box read alone, 4096-byte reads straight from the device.
// The live capture runs twice: with the box in this process ("sim:flood,fast"), and with the
// same box behind the loopback socket ("tcp:127.0.0.1:PORT", the server code of
// sentrova-boxsim run on a thread of this program, so its CPU time is counted too).
//
// Each pass measures 48 MiB after the start of the capture (well before the store is full)
// and checks that no word was lost: every line of the flood is a byte counter, so each data
// word must follow the previous one of its line. Counters: bytes per second, the process CPU
// time over the wall time of the pass (1.0 = one core busy), process CPU milliseconds per MiB
// taken in, renders per second.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "base/IxRequestId.h"
#include "base/app_const.h"
#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxServer.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxCommOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxUiBridge.h"
#include "wiring/IxCommDeviceFactory.h"

namespace {

constexpr const char* kBoxOptions = "flood,fast";
constexpr const char* kBox = "sim:flood,fast";
constexpr int64_t kBytes = 48 << 20;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

using Clock = std::chrono::steady_clock;

// Data words of each line that do not follow the previous data word of that line.
int64_t CounterGaps(const ix::TIxRawData& all, int32_t from, int32_t to) {
  int last[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int64_t gaps = 0;
  for (int32_t i = from; i < to; ++i) {
    const uint16_t w = all.Data(i);
    if (!ix::TIxDSVDataDecoder::IsData(w)) continue;
    const int line = (w >> 8) & 7;
    const int b = w & 0xFF;
    if (last[line] >= 0 && b != ((last[line] + 1) & 0xFF)) ++gaps;
    last[line] = b;
  }
  return gaps;
}

void BM_FloodDeviceReadAlone(benchmark::State& state) {
  ix::TIxCommIFDsvbox box;
  box.SetCommDevice(ix::NewCommDevice(kBox));
  if (box.Open() != 0) return state.SkipWithError("the emulated box does not open");
  box.GetCommDevice()->SetTimeOuts(50, 50);
  const ix::TIxCommOption ch;
  box.capture_start(ch, ch);
  std::vector<uint8_t> buf(ix::TIxUsbRxData::kBufferSize);
  int64_t total = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    int64_t got_total = 0;
    while (got_total < kBytes) {
      uint32_t got = 0;
      if (box.GetCommDevice()->Read(buf.data(), static_cast<uint32_t>(buf.size()), got) != 0)
        return state.SkipWithError("read failed");
      got_total += got;
    }
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(dt);
    cpu += CpuSeconds() - cpu0;
    wall += dt;
    total += got_total;
  }
  box.capture_stop();
  state.SetBytesProcessed(total);
  state.counters["cpu/wall"] = cpu / wall;
  state.counters["cpu_ms/MiB"] = cpu * 1000 / (static_cast<double>(total) / (1 << 20));
}

// The box server on a free loopback port, serving until destroyed.
struct SocketBox {
  SocketBox() : server(ix::ParseBoxConfig(kBoxOptions), "127.0.0.1", 0) {
    thread = std::thread([this] { server.Run(); });
  }
  ~SocketBox() {
    server.Stop();
    thread.join();
  }
  ix::TIxBoxServer server;
  std::thread thread;
};

void BM_LiveIngestThreads(benchmark::State& state) {
  const bool socket = state.range(0) == 1;
  std::unique_ptr<SocketBox> remote;
  if (socket) remote = std::make_unique<SocketBox>();
  ix::app_const::SetBoxSerial(socket ? remote->server.BoxName() : kBox);
  int64_t total = 0, lost = 0, renders = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    ix::TIxPlainUiBridge ui;
    ix::TIxDSVDataDecoder decoder;
    ix::TIxEvent end_event;
    ix::TIxDataThread::TSetup setup;
    setup.DeviceFactory = ix::NewCommDevice;
    auto thread = std::make_unique<ix::TIxDataThread>(ui, decoder, end_event, setup);
    thread->Option().RenderingOption().SetClientWidth(1920);
    thread->Option().RenderingOption().SetClientHeight(1080);
    thread->Start();
    ix::PostDataRequest(ix::NewMessage(ix::rqBoxStart, 0));
    while (thread->StartMarkers() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const ix::TIxRawData& all = thread->ViewManager().AllRawData();
    // Past the start-up discard phase: the box's words flow.
    while (all.Count() < 100000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t from = all.Count();
    const int renders0 = ui.Repaints();
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    while (all.Count() - from < kBytes / 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    const int32_t to = all.Count();
    cpu += CpuSeconds() - cpu0;
    wall += dt;
    renders += ui.Repaints() - renders0;
    state.SetIterationTime(dt);
    total += 2 * static_cast<int64_t>(to - from);
    ix::PostDataRequest(ix::NewMessage(ix::rqBoxStop));
    while (thread->StopMarkers() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lost += CounterGaps(all, from, to);
    thread.reset();
  }
  ix::app_const::SetBoxSerial(ix::app_const::kDefaultBoxSerial);
  if (lost != 0) state.SkipWithError("words were lost");
  state.SetBytesProcessed(total);
  state.counters["cpu/wall"] = cpu / wall;
  state.counters["cpu_ms/MiB"] = cpu * 1000 / (static_cast<double>(total) / (1 << 20));
  state.counters["renders/s"] = static_cast<double>(renders) / wall;
  state.counters["lost"] = static_cast<double>(lost);
  state.SetLabel(socket ? "socket to the box server" : "box in this process");
}

}  // namespace

BENCHMARK(BM_FloodDeviceReadAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LiveIngestThreads)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The renderer draws text, which needs a Qt application (offscreen without a display).
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
