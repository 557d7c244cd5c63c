// Box communication: one command round trip (get firmware version: a 7-byte packet out, a
// 2-byte reply back) and a firmware transfer of the largest image the 16-bit header can
// announce (64 KiB - 1 byte) until the box's ACK, over the emulated box in this process and
// over the loopback socket to the emulated box server (the code of sentrova-boxsim, run on a
// thread of this program). Baseline in the same run: a bare loopback TCP echo of 8 bytes
// between two threads, the floor of any round trip over the socket.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxServer.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxSocketLink.h"
#include "wiring/IxCommDeviceFactory.h"

namespace {

constexpr size_t kImageBytes = 65535;

// The emulated box server on a free loopback port, serving until destroyed.
struct Server {
  explicit Server(const std::string& box) : server(ix::ParseBoxConfig(box), "127.0.0.1", 0) {
    thread = std::thread([this] { server.Run(); });
  }
  ~Server() {
    server.Stop();
    thread.join();
  }
  ix::TIxBoxServer server;
  std::thread thread;
};

// A connected box: "sim:..." in this process, or a socket to a server with `box` options.
struct Box {
  explicit Box(bool socket, const std::string& box) {
    if (socket) server = std::make_unique<Server>(box);
    comm.SetCommDevice(ix::NewCommDevice(socket ? server->server.BoxName() : "sim:" + box));
    ok = comm.Open() == 0 && comm.GetCommDevice()->SetTimeOuts(50, 50) == 0;
  }
  ~Box() { comm.Close(); }
  std::unique_ptr<Server> server;
  ix::TIxCommIFDsvbox comm;
  bool ok = false;
};

void BM_LoopbackEcho(benchmark::State& state) {
  uint16_t port = 0;
  std::string error;
  const int listener = ix::socklink::ListenTcp("127.0.0.1", 0, port, error);
  if (listener < 0) return state.SkipWithError(error.c_str());
  std::thread echo([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    char buf[8];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_WAITALL);
      if (n <= 0 || send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    close(fd);
  });
  const int fd = ix::socklink::ConnectTcp("127.0.0.1", std::to_string(port), 1000, error);
  char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    if (send(fd, buf, sizeof buf, MSG_NOSIGNAL) != sizeof buf ||
        recv(fd, buf, sizeof buf, MSG_WAITALL) != sizeof buf)
      return state.SkipWithError("echo failed");
  }
  close(fd);
  echo.join();
  close(listener);
}

void BM_CommandRoundTrip(benchmark::State& state) {
  Box box(state.range(0) == 1, "demo");
  if (!box.ok) return state.SkipWithError("the box does not open");
  uint16_t version = 0;
  for (auto _ : state) {
    if (box.comm.exec_cmd_get_ver(version) != 0 || version == 0) return state.SkipWithError("no answer");
  }
  state.SetLabel(state.range(0) == 1 ? "socket to the box server" : "box in this process");
}

void BM_FirmwareWrite64K(benchmark::State& state) {
  const auto image =
      std::filesystem::temp_directory_path() / ("sentrova-bench-fw-" + std::to_string(getpid()));
  {
    std::ofstream out(image, std::ios::binary);
    for (size_t i = 0; i < kImageBytes; ++i) out.put(static_cast<char>(i * 7));
  }
  // The box's own answer (text lines 20 ms apart, then ACK) runs in box time: "fast" skips
  // that wait, so the figure is the transfer and the host's handling of the answer.
  Box box(state.range(0) == 1, "demo,fast");
  if (!box.ok) return state.SkipWithError("the box does not open");
  for (auto _ : state) {
    box.comm.Purge();
    if (!box.comm.firm_write(image.string())) return state.SkipWithError("the box refused the image");
    box.comm.GetCommDevice()->SetTimeOuts(50, 50);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
  state.SetLabel(state.range(0) == 1 ? "socket to the box server" : "box in this process");
  std::filesystem::remove(image);
  std::filesystem::remove("firm_write.log");
}

}  // namespace

BENCHMARK(BM_LoopbackEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandRoundTrip)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirmwareWrite64K)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
