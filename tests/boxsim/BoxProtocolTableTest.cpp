// The host's command layer and the emulated box against the one command table: each of the
// host's executors sends its table code with the table's parameter count and reads exactly the
// table's reply, and the emulated box answers that very packet with that many bytes.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "boxsim/protocol/IxBoxEmulator.h"
#include "comm/IxBoxProtocol.h"
#include "comm/IxCommOption.h"
#include "support/CommTestSupport.h"

namespace ix {
namespace {

using Exec = std::function<void(TIxCommIFDsvbox&)>;
constexpr int64_t kMs = 1'000'000;

struct Case {
  const char* name;  // the table's name of the command the executor sends
  Exec exec;
  int64_t box_ns;  // box time the emulated box needs for its reply
};

uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

TEST(BoxProtocolTable, HostAndEmulatedBoxFollowTheTable) {
  // The test-pattern commands address channel 2 or no bytes, so that no capture words follow
  // them: their reply, which is none, is what the box's output then holds.
  // clang-format off
  const Case cases[] = {
      {"exec_start", [](TIxCommIFDsvbox& c) { c.exec_start(); }, 0},
      {"exec_stop", [](TIxCommIFDsvbox& c) { c.exec_stop(); }, 0},
      {"exec_comm_setting", [](TIxCommIFDsvbox& c) { c.exec_comm_setting(1, TIxCommOption()); }, 0},
      {"exec_firm_header",
       [](TIxCommIFDsvbox& c) { c.exec_firm_header(box::kFirmAdr1, 4096, box::kFirmAdr2, 2048); }, 0},
      {"exec_test_c16reset", [](TIxCommIFDsvbox& c) { c.exec_test_c16reset(7); }, 0},
      {"exec_test_c16out", [](TIxCommIFDsvbox& c) { c.exec_test_c16out(2, 4); }, 0},
      {"exec_test_lsout", [](TIxCommIFDsvbox& c) { c.exec_test_lsout(2, 0x3F); }, 0},
      {"exec_test_waitmsec", [](TIxCommIFDsvbox& c) { c.exec_test_waitmsec(1); }, 2 * kMs},
      {"exec_test_c32reset", [](TIxCommIFDsvbox& c) { c.exec_test_c32reset(9); }, 0},
      {"exec_test_c32outall", [](TIxCommIFDsvbox& c) { c.exec_test_c32outall(0); }, 0},
      {"exec_cmd_get_hwt", [](TIxCommIFDsvbox& c) { c.exec_cmd_get_hwt(); }, 0},
      {"exec_cmd_get_ver", [](TIxCommIFDsvbox& c) { uint16_t v; c.exec_cmd_get_ver(v); }, 0},
      {"exec_cmd_mem_rd", [](TIxCommIFDsvbox& c) { uint8_t b[5]; c.exec_cmd_mem_rd(0x100, 5, b); }, 0},
      {"exec_cmd_mem_wr", [](TIxCommIFDsvbox& c) { c.exec_cmd_mem_wr(0x100, 3, reinterpret_cast<const uint8_t*>("abc")); },
       0},
      {"exec_cmd_io_rd", [](TIxCommIFDsvbox& c) { uint8_t b; c.exec_cmd_io_rd(0x20, b); }, 0},
      {"exec_cmd_io_wr", [](TIxCommIFDsvbox& c) { c.exec_cmd_io_wr(0x20, 0x55); }, 0},
      {"exec_cmd_wait_io", [](TIxCommIFDsvbox& c) { c.exec_cmd_wait_io(0x20, 0xFF, 0x55, 5); }, 10 * kMs},
      {"exec_cmd_wait_usec", [](TIxCommIFDsvbox& c) { c.exec_cmd_wait_usec(100); }, kMs},
      {"exec_cmd_wait_msec", [](TIxCommIFDsvbox& c) { c.exec_cmd_wait_msec(5); }, 10 * kMs},
      {"exec_cmd_jump", [](TIxCommIFDsvbox& c) { c.exec_cmd_jump(box::kFirmAdr1, 100); }, 0},
      {"exec_cmd_tick_clr", [](TIxCommIFDsvbox& c) { c.exec_cmd_tick_clr(); }, 0},
      {"exec_cmd_tick_get", [](TIxCommIFDsvbox& c) { uint16_t v; c.exec_cmd_tick_get(v); }, 0},
  };
  // clang-format on
  std::set<uint8_t> sent;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TIxCommIFDsvbox comm;
    comm.SetTimeouts(50);
    auto owned = std::make_unique<ixtest::TScriptedDevice>();
    ixtest::TScriptedDevice& dev = *owned;
    comm.SetCommDevice(std::move(owned));

    // The host's packet, from a run with no reply (a command that waits for one times out):
    // the table names its code, its length is the table's count.
    dev.SleepWhenEmpty = false;
    try {
      k.exec(comm);
    } catch (const std::exception&) {
    }
    const std::string packet = dev.Written;
    ASSERT_GE(packet.size(), 7u);
    const box::TCommand* command = box::FindCommand(static_cast<uint8_t>(packet[1]));
    ASSERT_NE(command, nullptr) << "code " << int(static_cast<uint8_t>(packet[1]));
    EXPECT_STREQ(command->Name, k.name);
    sent.insert(command->Code);
    const size_t params = U16(packet, 3);
    ASSERT_EQ(packet.size(), params + 7);
    if (command->Params == box::kByLength)
      EXPECT_EQ(params, 6u + U16(packet, 5 + 4));
    else
      EXPECT_EQ(params, static_cast<size_t>(command->Params));
    const size_t reply = command->ReplyBytes == box::kByLength ? U16(packet, 5 + 4) : command->ReplyBytes;

    // The host reads exactly the table's reply: given that many bytes, it neither waits for
    // more nor leaves any.
    dev.Written.clear();
    if (reply > 0) dev.Reply(std::string(reply, 'K'));
    EXPECT_NO_THROW(k.exec(comm));
    EXPECT_TRUE(dev.Reads.empty());
    EXPECT_EQ(dev.Written, packet);

    // The emulated box answers the host's packet with exactly that many bytes.
    TIxBoxEmulator box{TIxBoxConfig{}};
    box.Receive(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), 0);
    box.AdvanceTo(k.box_ns);
    EXPECT_EQ(box.OutputSize(), reply);
    EXPECT_EQ(box.RejectedPackets(), 0u);
  }
  // Every command of the table has its executor.
  for (const box::TCommand& c : box::kCommands) EXPECT_TRUE(sent.count(c.Code)) << c.Name;
}

// An unknown code or a count other than the table's gets no answer from the emulated box.
TEST(BoxProtocolTable, EmulatedBoxIgnoresWhatTheTableDoesNotHold) {
  auto packet = [](uint8_t cmd, const std::string& params) {
    std::string p = ixtest::Bytes({0x02, cmd, 0x00, static_cast<int>(params.size()), 0});
    uint8_t sum = 0;
    for (char c : params) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return p + params + static_cast<char>(sum) + '\x03';
  };
  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"unknown code", packet(0xF2, "")},
      {"version with a parameter", packet(box::kCmdGetVer, "x")},
      {"io read one byte short", packet(box::kCmdIoRd, "abc")},
      {"memory write longer than its length", packet(box::kCmdMemWr, std::string(6, '\0') + "a")},
  };
  for (const auto& c : cases) {
    TIxBoxEmulator box{TIxBoxConfig{}};
    box.Receive(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), 0);
    box.AdvanceTo(10 * kMs);
    EXPECT_EQ(box.OutputSize(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace ix
