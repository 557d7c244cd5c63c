// The box server with more than one host: one holds the box, others are refused at once, and
// a host that holds it idle is dropped so that it cannot block the box for everyone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/IxError.h"
#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxServer.h"
#include "capture/IxCaptureFile.h"
#include "comm/IxCommDeviceSocket.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxCommOption.h"
#include "support/CommTestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace devstatus = ix::devstatus;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// A server on a free port, served on a thread of its own while the object lives.
struct ServedBox {
  ServedBox(const std::string& options, std::chrono::milliseconds idle_timeout)
      : Server(ix::ParseBoxConfig(options), "127.0.0.1", 0) {
    Server.SetIdleTimeout(idle_timeout);
    Thread = std::thread([this] { Server.Run(); });
  }
  ~ServedBox() {
    Server.Stop();
    Thread.join();
  }
  ix::TIxBoxServer Server;
  std::thread Thread;
};

// True when a read finds the link closed by the box.
bool LinkClosed(ix::TIxCommDeviceSocket& dev) {
  uint8_t buf[4096];
  uint32_t n = 0;
  return dev.Read(buf, sizeof buf, n) == devstatus::kGone;
}

}  // namespace

TEST(BoxServer, ASecondHostIsRefusedAsBusyAndAnIdleHostIsDropped) {
  ServedBox box("demo", 500ms);
  ix::TIxCommDeviceSocket first(box.Server.BoxName()), second(box.Server.BoxName());
  ASSERT_EQ(first.Open(), 0);
  EXPECT_EQ(second.Open(), devstatus::kBusy);
  EXPECT_NE(second.LastErrorText().find("box busy"), std::string::npos) << second.LastErrorText();
  EXPECT_EQ(box.Server.Refused(), 1u);
  // The first host sends nothing: after the idle time-out the box lets it go.
  ASSERT_EQ(first.SetTimeOuts(50, 50), 0);
  EXPECT_TRUE(WaitFor([&] { return LinkClosed(first); }));
  EXPECT_EQ(box.Server.IdleDrops(), 1u);
  EXPECT_EQ(second.Open(), 0);  // and the box is free for the next one
  EXPECT_EQ(box.Server.Connections(), 2u);
}

TEST(BoxServer, AHostThatFollowsACaptureIsNotIdle) {
  // A capture host sends nothing for as long as the capture runs; it only reads, also while
  // the lines are quiet and the box has nothing to send (here: after the one character of
  // its replay file). It keeps the box however long that lasts.
  ixtest::TScratchDir dir("boxserver");
  const uint16_t one_char = 0x0141;
  ix::WriteCaptureFile("one.svdat", &one_char, 1);
  constexpr auto kIdle = 300ms;
  ServedBox box("replay:one.svdat", kIdle);
  ix::TIxCommIFDsvbox comm;
  comm.SetCommDevice(std::make_unique<ix::TIxCommDeviceSocket>(box.Server.BoxName()));
  ASSERT_EQ(comm.Open(), 0);
  comm.GetCommDevice()->SetTimeOuts(50, 50);
  comm.exec_stop();
  ASSERT_EQ(comm.exec_start(), 0);
  const auto until = std::chrono::steady_clock::now() + 5 * kIdle;
  uint8_t buf[4096];
  uint64_t bytes = 0;
  while (std::chrono::steady_clock::now() < until) {
    uint32_t n = 0;
    ASSERT_EQ(comm.GetCommDevice()->Read(buf, sizeof buf, n), 0);
    bytes += n;
  }
  EXPECT_EQ(bytes, 2u);  // the one character, then silence
  EXPECT_EQ(box.Server.IdleDrops(), 0u);
}

TEST(BoxServer, ServesTheBoxANameGivesAsTheProgramsReadIt) {
  struct Case {
    const char* name;
    bool ok;
    ix::TBoxScenario scenario;
    bool fast;
  };
  // clang-format off
  const Case cases[] = {
      {"sim",             true,  ix::TBoxScenario::bsDemo,    false},
      {"SIM:flood,fast",  true,  ix::TBoxScenario::bsFlood,   true},
      {"sim:counter",     true,  ix::TBoxScenario::bsCounter, false},
      {"flood,fast",      true,  ix::TBoxScenario::bsFlood,   true},
      {"demo",            true,  ix::TBoxScenario::bsDemo,    false},
      {"tcp:127.0.0.1:5", false, {},                          false},
      {"TCP:[::1]:5",     false, {},                          false},
      {"sim:nonsense",    false, {},                          false},
      {"flood,nonsense",  false, {},                          false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.ok) {
      EXPECT_THROW(ix::ParseServedBox(c.name), ix::TIxError);
      continue;
    }
    const ix::TIxBoxConfig config = ix::ParseServedBox(c.name);
    EXPECT_EQ(config.Scenario, c.scenario);
    EXPECT_EQ(config.Fast, c.fast);
  }
}

TEST(BoxServer, ASourceThatCannotBeOpenedFailsTheHostWithItsReason) {
  // The source is there when the server starts and gone when a host connects: the host's open
  // fails with the box's reason, and the server goes on serving.
  ixtest::TScratchDir dir("boxserver-source");
  const uint16_t one_char = 0x0141;
  ix::WriteCaptureFile("gone.svdat", &one_char, 1);
  ServedBox box("replay:gone.svdat", 60s);
  std::filesystem::remove("gone.svdat");
  for (int attempt = 0; attempt < 2; ++attempt) {
    ix::TIxCommDeviceSocket dev(box.Server.BoxName());
    EXPECT_EQ(dev.Open(), devstatus::kNotFound);
    EXPECT_NE(dev.LastErrorText().find("gone.svdat"), std::string::npos) << dev.LastErrorText();
  }
  EXPECT_EQ(box.Server.Connections(), 2u);
}

TEST(BoxServer, AFastStreamCrossesTheLinkInLargeBlocks) {
  // The flood of a fast box, read as the USB thread reads it: the socket is read in large
  // receives and each block read wakes the reader at most once, not once per frame.
  ServedBox box("flood,fast", 60s);
  auto owned = std::make_unique<ix::TIxCommDeviceSocket>(box.Server.BoxName());
  ix::TIxCommDeviceSocket* dev = owned.get();
  ix::TIxCommIFDsvbox comm;
  comm.SetCommDevice(std::move(owned));
  ASSERT_EQ(comm.Open(), 0);
  ASSERT_EQ(dev->SetTimeOuts(5000, 500), 0);
  comm.exec_stop();
  comm.Purge();
  const ix::TIxCommOption ch;
  ASSERT_EQ(comm.capture_start(ch, ch), 0);
  constexpr uint64_t kBytes = 4 << 20;
  std::vector<uint8_t> block(4096);
  uint64_t got = 0, reads = 0, full_blocks = 0;
  const uint64_t receives0 = dev->Receives(), bytes0 = dev->ReceivedBytes(), wakeups0 = dev->ReadWakeups();
  while (got < kBytes) {
    uint32_t n = 0;
    ASSERT_EQ(dev->Read(block.data(), static_cast<uint32_t>(block.size()), n), 0);
    got += n;
    ++reads;
    if (n == block.size()) ++full_blocks;
  }
  const uint64_t receives = dev->Receives() - receives0;
  const uint64_t bytes = dev->ReceivedBytes() - bytes0;
  ASSERT_GT(receives, 0u);
  EXPECT_GE(bytes / receives, 4096u) << receives << " receives of " << bytes << " bytes";
  EXPECT_LE(dev->ReadWakeups() - wakeups0, reads);
  EXPECT_EQ(full_blocks, reads);  // the data thread gets the blocks the USB path gives it
  comm.capture_stop();
}
