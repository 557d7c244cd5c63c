// One suite for every byte device that can run here: the emulated box in this process, the
// emulated box behind a socket, and the FTDI device, whose open must fail cleanly where no
// box is attached. All run in real time, as the USB thread uses them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BoxTestSupport.h"
#include "ModbusTestSupport.h"
#include "base/IxError.h"
#include "boxsim/protocol/IxBoxServer.h"
#include "comm/IxCommDeviceFTDI.h"
#include "comm/IxCommDeviceSocket.h"
#include "comm/IxEnumD2XX.h"
#include "support/CommTestSupport.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace devstatus = ix::devstatus;

namespace {

// Opens the emulated box inside this process, configured by the options string.
struct SimBox {
  static constexpr bool kHasBox = true;
  std::unique_ptr<ix::TIxCommDeviceBasic> Make(const std::string& options) {
    return std::make_unique<ix::TIxCommDeviceSim>(options);
  }
};

struct SocketBox {
  static constexpr bool kHasBox = true;
  std::unique_ptr<ix::TIxBoxServer> Server;
  std::thread Thread;
  // Each call stops any server from the previous call before starting a new one on a free port. So
  // every Connect in a test talks to a fresh box with its own options.
  std::unique_ptr<ix::TIxCommDeviceBasic> Make(const std::string& options) {
    Stop();
    Server = std::make_unique<ix::TIxBoxServer>(ix::ParseBoxConfig(options), "127.0.0.1", 0);
    // The thread uses the raw server pointer. This is why Stop must join the thread before it
    // resets Server.
    Thread = std::thread([s = Server.get()] { s->Run(); });
    return std::make_unique<ix::TIxCommDeviceSocket>(Server->BoxName());
  }
  // Stop, then join, then reset: the server must outlive the thread that runs it. Calling this
  // with no server does nothing, so the destructor and Make can both call it.
  void Stop() {
    if (!Server) return;
    Server->Stop();
    Thread.join();
    Server.reset();
  }
  ~SocketBox() { Stop(); }
};

struct FtdiBox {
  // There is no box here, so tests that need answers skip this kind, and only the failure paths
  // are checked.
  static constexpr bool kHasBox = false;
  std::unique_ptr<ix::TIxCommDeviceBasic> Make(const std::string&) {
    auto d = std::make_unique<ix::TIxCommDeviceFTDI>();
    d->SetPath("ZURARA1A");
    return d;
  }
};

// Lists the attached D2XX devices and looks for the serial number FtdiBox opens. If one is found,
// an open would succeed, and the failing-open test is skipped.
bool BoxAttached() {
  ix::TIxEnumD2XX list;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i).SerialNumber() == "ZURARA1A") return true;
  return false;
}

template <class T>
class DeviceConformance : public ::testing::Test {
 protected:
  // The command layer over a fresh device of this kind, opened, stopped and purged.
  ix::TIxCommIFDsvbox& Connect(const std::string& options) {
    // Dev is a raw pointer into the device that Comm then owns. It stays valid only until the next
    // Connect replaces Comm.
    auto d = Box.Make(options);
    Dev = d.get();
    Comm = std::make_unique<ix::TIxCommIFDsvbox>();
    Comm->SetCommDevice(std::move(d));
    EXPECT_EQ(Comm->Open(), 0);
    Dev->SetTimeOuts(50, 50);
    // Stop and purge first, so a capture or stale bytes from the box's start do not mix into the
    // next command's reply.
    Comm->exec_stop();
    Comm->Purge();
    return *Comm;
  }
  T Box;
  ix::TIxCommDeviceBasic* Dev = nullptr;
  std::unique_ptr<ix::TIxCommIFDsvbox> Comm;
};

using DeviceKinds = ::testing::Types<SimBox, SocketBox, FtdiBox>;
// Every test below runs once for each device kind in DeviceKinds.
TYPED_TEST_SUITE(DeviceConformance, DeviceKinds);

}  // namespace

TYPED_TEST(DeviceConformance, OpenAndCloseAndClosedDevicesFailCleanly) {
  auto dev = this->Box.Make("demo");
  uint8_t b[8];
  // n starts at a nonzero value, so the test can see that a failing Read sets it to zero.
  uint32_t n = 5;
  EXPECT_EQ(dev->Close(), 0);
  EXPECT_EQ(dev->Read(b, 8, n), devstatus::kNotOpen);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dev->Write(b, 8, n), devstatus::kNotOpen);
  EXPECT_EQ(dev->Purge(), devstatus::kNotOpen);
  // The FTDI device cannot open without hardware, so its open must fail with a reason text. The
  // boxed kinds must open, close and reopen instead.
  if (!TypeParam::kHasBox) {
    if (BoxAttached()) GTEST_SKIP() << "a box is attached";
    EXPECT_NE(dev->Open(), 0);
    EXPECT_FALSE(dev->LastErrorText().empty());
  } else {
    EXPECT_EQ(dev->Open(), 0);
    EXPECT_EQ(dev->Close(), 0);
    EXPECT_EQ(dev->Read(b, 8, n), devstatus::kNotOpen);
    EXPECT_EQ(dev->Open(), 0);
  }
  EXPECT_EQ(dev->Close(), 0);
  // A second Close on a closed device must also return 0.
  EXPECT_EQ(dev->Close(), 0);
}

TYPED_TEST(DeviceConformance, ReadReturnsAtTheCountOrWithNothingAfterTheTimeOut) {
  if (!TypeParam::kHasBox) GTEST_SKIP() << "no box";
  auto& comm = this->Connect("demo");
  this->Dev->SetTimeOuts(100, 100);
  uint8_t b[16];
  uint32_t n = 9;
  auto start = Clock::now();
  // No command was sent, so nothing arrives. Read must return success with zero bytes after about
  // the 100 ms read time-out: the window is 95 to 600 ms.
  EXPECT_EQ(this->Dev->Read(b, 10, n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_GE(Clock::now() - start, milliseconds(95));
  EXPECT_LT(Clock::now() - start, milliseconds(600));
  comm.SetTimeouts(1000);
  start = Clock::now();
  uint16_t v = 0;
  EXPECT_EQ(comm.exec_cmd_get_ver(v), 0);
  EXPECT_EQ(v, 120);
  EXPECT_LT(Clock::now() - start, milliseconds(90));  // the count arrived: no waiting for the time-out
}

TYPED_TEST(DeviceConformance, AnswersTheCommandSetAndIgnoresBadPackets) {
  if (!TypeParam::kHasBox) GTEST_SKIP() << "no box";
  // The counter box also answers commands. The memory and I/O-register writes are read back to
  // check that the box keeps what was written.
  auto& comm = this->Connect("counter");
  EXPECT_EQ(comm.exec_cmd_get_hwt(), "SENTROVA-SIM");
  const uint8_t data[3] = {7, 8, 9};
  EXPECT_EQ(comm.exec_cmd_mem_wr(0x4000, 3, data), 0);
  uint8_t back[3] = {};
  EXPECT_EQ(comm.exec_cmd_mem_rd(0x4000, 3, back), 0);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(data, data + 3));
  EXPECT_EQ(comm.io_reg_wr_word(0x30, 0xBEEF), 0);
  uint16_t w = 0;
  EXPECT_EQ(comm.io_reg_rd_word(0x30, w), 0);
  EXPECT_EQ(w, 0xBEEF);
  ix::TIxCommOption o;
  EXPECT_EQ(comm.exec_comm_setting(0, o), 0);

  // A zero count with a checksum byte of 01 breaks the packet. The box must drop it without
  // answering, which is why a 150 ms read gets nothing.
  const std::string bad = ixtest::Bytes({0x02, 0xF1, 0x00, 0x00, 0x00, 0x01, 0x03});
  uint32_t n = 0;
  ASSERT_EQ(this->Dev->Write(reinterpret_cast<const uint8_t*>(bad.data()), 7, n), 0);
  uint8_t b[4];
  this->Dev->SetTimeOuts(150, 50);
  EXPECT_EQ(this->Dev->Read(b, 2, n), 0);
  EXPECT_EQ(n, 0u);
  uint16_t v = 0;
  // A normal command after the broken packet must still be understood.
  EXPECT_EQ(comm.exec_cmd_get_ver(v), 0);
  EXPECT_EQ(v, 120);
}

TYPED_TEST(DeviceConformance, CaptureArrivesByteExactAndStopsCleanly) {
  if (!TypeParam::kHasBox) GTEST_SKIP() << "no box";
  auto& comm = this->Connect("flood");
  ix::TIxCommOption o1, o2;
  o1.SetSpeed(115200);
  o2.SetSpeed(57600);
  ASSERT_EQ(comm.capture_start(o1, o2), 0);
  std::vector<uint8_t> bytes, block(4096);
  const auto until = Clock::now() + milliseconds(400);
  while (Clock::now() < until) {
    uint32_t n = 0;
    ASSERT_EQ(this->Dev->Read(block.data(), 4096, n), 0);
    bytes.insert(bytes.end(), block.begin(), block.begin() + n);
  }
  // After the stop and purge, the version command checks that the link is back in command mode
  // with no capture bytes left over.
  comm.capture_stop();
  ASSERT_EQ(comm.Purge(), 0);
  uint16_t v = 0;
  EXPECT_EQ(comm.exec_cmd_get_ver(v), 0);
  EXPECT_EQ(v, 120);

  const auto s = ixtest::Summarize(ixtest::Words(bytes));
  EXPECT_TRUE(s.Faults.empty());
  EXPECT_EQ(s.Overflows, 0);
  for (size_t line = 0; line < 4; ++line) {
    // 115200 baud sends 11520 characters a second, 57600 half that.
    EXPECT_GT(s.Data[line].size(), line < 2 ? 2000u : 1000u) << line;
    for (size_t i = 0; i < s.Data[line].size(); ++i)
      ASSERT_EQ(s.Data[line][i], static_cast<uint8_t>(i)) << line;
  }
}

TYPED_TEST(DeviceConformance, ModbusFramesArriveWholeAndInOrder) {
  if (!TypeParam::kHasBox) GTEST_SKIP() << "no box";
  auto& comm = this->Connect("modbus");
  ix::TIxCommOption o1, o2;
  ixtest::MakeOption(o1, 19200, 8, ix::TCommParity::cptEven, 1);
  ixtest::MakeOption(o2, 19200, 8, ix::TCommParity::cptEven, 1);
  ASSERT_EQ(comm.capture_start(o1, o2), 0);
  // Until a few exchanges of each channel have come; CH2's master is the slower one.
  std::vector<uint8_t> bytes, block(4096);
  std::vector<ixtest::TCapturedFrame> frames;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The loop ends at the 30-second deadline if too few frames arrive, and the checks below then
  // fail.
  while (Clock::now() < deadline &&
         (ixtest::OfChannel(frames, 0).size() < 12 || ixtest::OfChannel(frames, 1).size() < 4)) {
    uint32_t n = 0;
    ASSERT_EQ(this->Dev->Read(block.data(), 4096, n), 0);
    bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    // The whole buffer is split again after each read because a frame can cross the edge of a read
    // block.
    frames = ixtest::SplitFrames(ixtest::Words(bytes));
  }
  comm.capture_stop();
  ASSERT_EQ(comm.Purge(), 0);
  EXPECT_GE(ixtest::OfChannel(frames, 0).size(), 12u);
  EXPECT_GE(ixtest::OfChannel(frames, 1).size(), 4u);
  for (int ch = 0; ch < 2; ++ch) ixtest::ExpectPlannedFrames(frames, ch, ix::modbus::kLineFormat, 1);
}

TYPED_TEST(DeviceConformance, FirmwareIsAcknowledgedOrRefused) {
  if (!TypeParam::kHasBox) GTEST_SKIP() << "no box";
  ixtest::TScratchDir dir("conformfirm");
  ixtest::WriteFile("fw.bin", std::string(5000, '\x11'));
  // In fast mode the box's clock must not run past its wait for the rest of the image while
  // the host is still sending it.
  for (const char* options : {"demo", "demo,fast", "demo,nak"}) {
    // Each options string gets its own Connect, which for SocketBox also means a new server.
    auto& comm = this->Connect(options);
    ixtest::TRecordingNotify notify;
    comm.SetNotify(&notify);
    // With the nak option the box refuses the image, so firm_write must return false and the last
    // notification must say FAIL.
    const bool ok = std::string(options) != "demo,nak";
    EXPECT_EQ(comm.firm_write("fw.bin"), ok) << options;
    ASSERT_FALSE(notify.Texts.empty());
    EXPECT_EQ(notify.Texts.back(), ok ? "FIRMWRITE:PASS" : "FIRMWRITE:FAIL");
    EXPECT_EQ(notify.Texts[1], "> WRITE 5000 BYTES");
  }
}

TYPED_TEST(DeviceConformance, FaultOptionsFailAsTheRealBoxDoes) {
  if (!TypeParam::kHasBox) GTEST_SKIP() << "no box";
  {
    // This device is only opened, never connected. The scope destroys it before the next Connect.
    auto dev = this->Box.Make("absent");
    EXPECT_EQ(dev->Open(), devstatus::kNotFound);
  }
  uint16_t v = 1;
  EXPECT_EQ(this->Connect("hwt=").exec_cmd_get_hwt(), "");
  EXPECT_EQ(this->Connect("ver=0").exec_cmd_get_ver(v), 0);
  EXPECT_EQ(v, 0);
  {
    auto& comm = this->Connect("mute");
    comm.SetTimeouts(200);
    // The mute box never answers, so the command waits out the 200 ms time-out and throws instead
    // of returning a status.
    EXPECT_THROW(comm.exec_cmd_get_ver(v), ix::TIxError);
  }
  {
    auto& comm = this->Connect("slow=150");
    const auto start = Clock::now();
    EXPECT_EQ(comm.exec_cmd_get_ver(v), 0);
    EXPECT_GE(Clock::now() - start, milliseconds(150));
  }
  {
    // Open, stop (7 bytes), version (9 bytes): the link dies 14 bytes into the hardware type.
    auto& comm = this->Connect("drop-after=30,ver=3");
    EXPECT_EQ(comm.exec_cmd_get_ver(v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(comm.exec_cmd_get_hwt(), "");
    // Once the link has dropped, the next command fails with kGone rather than a time-out.
    EXPECT_EQ(comm.exec_cmd_get_ver(v), devstatus::kGone);
  }
}
