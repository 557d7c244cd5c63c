// The proxy end to end with a protocol stack written elsewhere: Debian's libmodbus as a Modbus
// RTU server on one end of a socat pseudo-terminal pair (the "device"), the proxy on the
// other end, and a libmodbus client on the proxy's link. Every request and answer completes
// with valid CRCs through the proxy, the capture holds exactly the bytes exchanged (requests
// on TX1, answers on RX1), each frame between idle pairs, and the link goes with the device.
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "PortTestSupport.h"

extern char** environ;

using ixtest::TPortBox;
using ixtest::TStreamSummary;
namespace fs = std::filesystem;

namespace {

constexpr int kSlave = 17;
constexpr int kRegisters = 16;
constexpr int kTurnaroundMs = 5;  // the device's time to answer, and the client's pause

// Two pseudo-terminals joined by socat, with stable names; gone with the object.
struct TSocatPair {
  pid_t Pid = -1;
  TSocatPair(const std::string& a, const std::string& b) {
    const std::string end_a = "pty,raw,echo=0,link=" + a;
    const std::string end_b = "pty,raw,echo=0,link=" + b;
    const char* argv[] = {"socat", end_a.c_str(), end_b.c_str(), nullptr};
    if (posix_spawnp(&Pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) Pid = -1;
  }
  ~TSocatPair() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
};

bool WaitForPath(const std::string& path) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(path))
    if (std::chrono::steady_clock::now() > limit)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

std::string WithCrc(std::string frame) {
  uint16_t crc = 0xFFFF;
  for (char c : frame) {
    crc ^= static_cast<uint8_t>(c);
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  frame.push_back(static_cast<char>(crc & 0xFF));
  frame.push_back(static_cast<char>(crc >> 8));
  return frame;
}

std::string Be16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

// The device: answers until told to stop, a little after each request as a real one would.
struct TServer {
  modbus_t* Ctx = nullptr;
  modbus_mapping_t* Map = nullptr;
  std::atomic<bool> Stop{false};
  std::thread Thread;

  explicit TServer(const std::string& path) {
    Ctx = modbus_new_rtu(path.c_str(), 19200, 'E', 8, 1);
    Map = modbus_mapping_new(0, 0, kRegisters, 0);
    modbus_set_slave(Ctx, kSlave);
    modbus_set_indication_timeout(Ctx, 0, 100000);
    if (modbus_connect(Ctx) != 0) return;
    Thread = std::thread([this] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      while (!Stop) {
        const int n = modbus_receive(Ctx, query);
        if (n <= 0) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTurnaroundMs));
        modbus_reply(Ctx, query, n, Map);
      }
    });
  }
  ~TServer() {
    Stop = true;
    if (Thread.joinable()) Thread.join();
    modbus_close(Ctx);
    modbus_mapping_free(Map);
    modbus_free(Ctx);
  }
};

}  // namespace

TEST(PortProxy, ModbusThroughTheProxyCompletesAndIsCapturedFrameByFrame) {
  const std::string dir = ::testing::TempDir() + "/sentrova-proxy-" + std::to_string(getpid());
  fs::create_directories(dir);
  const std::string device = dir + "/device", proxy_side = dir + "/proxy-side", link = dir + "/app";
  TSocatPair pair(device, proxy_side);
  ASSERT_GT(pair.Pid, 0) << "socat did not start";
  ASSERT_TRUE(WaitForPath(device) && WaitForPath(proxy_side));

  // Registers whose bytes include 0xFF and NUL: 0xFF comes doubled from the device's side.
  TServer server(device);
  ASSERT_TRUE(server.Thread.joinable()) << modbus_strerror(errno);
  std::vector<uint16_t> model(kRegisters);
  for (int i = 0; i < kRegisters; ++i)
    model[i] = server.Map->tab_registers[i] = static_cast<uint16_t>(0xFF00 + i * 0x1111);

  auto box = std::make_unique<TPortBox>("proxy:" + proxy_side + ",link=" + link);
  ASSERT_EQ(box->Connect(), 0) << box->Device->LastErrorText();
  ASSERT_EQ(box->Start(115200, ix::TCommParity::cptEven), 0);
  ASSERT_TRUE(fs::is_symlink(link));

  modbus_t* client = modbus_new_rtu(link.c_str(), 19200, 'E', 8, 1);
  modbus_set_slave(client, kSlave);
  modbus_set_response_timeout(client, 2, 0);
  ASSERT_EQ(modbus_connect(client), 0) << modbus_strerror(errno);
  // The capture is not read while the exchange runs: forwarding does not wait for it.
  std::vector<std::pair<int, std::string>> frames;  // line, bytes, in the order they pass
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kTurnaroundMs));
    const int addr = (i * 5) % (kRegisters - 4);
    if (i % 3 == 2) {
      const int value = (i % 2) ? 0xFFFF : 0x00FF + i;
      ASSERT_EQ(modbus_write_register(client, addr, value), 1) << i << ": " << modbus_strerror(errno);
      model[addr] = static_cast<uint16_t>(value);
      const std::string req = WithCrc(std::string{kSlave, 0x06} + Be16(addr) + Be16(value));
      frames.push_back({0, req});
      frames.push_back({1, req});
    } else {
      const int count = 1 + i % 4;
      uint16_t got[kRegisters] = {};
      ASSERT_EQ(modbus_read_registers(client, addr, count, got), count)
          << i << ": " << modbus_strerror(errno);
      std::string answer{kSlave, 0x03, static_cast<char>(2 * count)};
      for (int k = 0; k < count; ++k) {
        EXPECT_EQ(got[k], model[addr + k]) << "request " << i;
        answer += Be16(model[addr + k]);
      }
      frames.push_back({0, WithCrc(std::string{kSlave, 0x03} + Be16(addr) + Be16(count))});
      frames.push_back({1, WithCrc(answer)});
    }
  }
  modbus_close(client);
  modbus_free(client);

  std::string tx, rx;
  for (const auto& [line, bytes] : frames) (line == 0 ? tx : rx) += bytes;
  ASSERT_TRUE(box->ReadUntil([&](const TStreamSummary& s) {
    return s.Data[0].size() >= tx.size() && s.Data[1].size() >= rx.size();
  })) << "status "
      << box->LastStatus;
  const TStreamSummary s = box->Summary();
  EXPECT_EQ(std::string(s.Data[0].begin(), s.Data[0].end()), tx);
  EXPECT_EQ(std::string(s.Data[1].begin(), s.Data[1].end()), rx);
  EXPECT_EQ(s.ParityFlags + s.FramingFlags + s.Overflows, 0);
  // Walk the words: an idle pair, then one whole frame on its line, and so on.
  std::vector<std::pair<int, std::string>> captured;
  bool after_idle = false;
  for (uint16_t w : ixtest::Words(box->Stream)) {
    const uint16_t type = ix::TIxDSVDataDecoder::GetDataType(w);
    if (type == ix::dsv::kIdleL) after_idle = true;
    if (type != ix::dsv::kData) continue;
    const int line = ix::TIxDSVDataDecoder::GetLineNo(w);
    if (after_idle || captured.empty() || captured.back().first != line) captured.push_back({line, ""});
    captured.back().second.push_back(static_cast<char>(w & 0xFF));
    after_idle = false;
  }
  EXPECT_EQ(captured, frames);

  box.reset();  // the capture ends: the device is closed
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link outlived the proxy";
  fs::remove_all(dir);
}
