// The emulated box's answers, commands, faults and firmware reception, through its byte
// device as the host sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>

#include "BoxTestSupport.h"
#include "base/IxError.h"
#include "support/CommTestSupport.h"

using ix::TIxCommDeviceSim;
using ixtest::Bytes;
using ixtest::TSimBox;
namespace devstatus = ix::devstatus;

namespace {

// Box clock Now() readings are compared in multiples of this: 100 * kMs is the 100 ms wait.
constexpr int64_t kMs = 1'000'000;

// The frame is 0x02, the command, 0x00, a little-endian length, the parameters, their byte sum mod
// 256, then 0x03. Packet(0xF1, "") is 02 F1 00 00 00 00 03: seven bytes with the checksum at index
// 5, which the bad-checksum step overwrites.
std::string Packet(uint8_t cmd, const std::string& params) {
  std::string p =
      Bytes({0x02, cmd, 0x00, static_cast<int>(params.size() & 0xFF), static_cast<int>(params.size() >> 8)});
  uint8_t sum = 0;
  for (char c : params) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  p += params;
  p.push_back(static_cast<char>(sum));
  p.push_back(0x03);
  return p;
}

// Little-endian: Le32(0x100) gives 00 01 00 00.
std::string Le32(uint32_t v) {
  return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}
std::string Le16(uint16_t v) { return Bytes({v & 0xFF, v >> 8}); }

// Writes bytes and returns everything the box answers within the read time-out.
std::string Exchange(TIxCommDeviceSim& dev, const std::string& bytes) {
  uint32_t n = 0;
  EXPECT_EQ(dev.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), n),
            0);
  // One read of up to 8192 bytes; the reply ends only when the read time-out runs out.
  std::string reply(8192, '\0');
  uint32_t got = 0;
  EXPECT_EQ(dev.Read(reinterpret_cast<uint8_t*>(reply.data()), 8192, got), 0);
  reply.resize(got);
  return reply;
}

// Drains up to 64 KiB in one read and turns the bytes into 16-bit words. The read's status is
// ignored, and nothing waiting gives an empty vector.
std::vector<uint16_t> ReadWords(TIxCommDeviceSim& dev) {
  std::vector<uint8_t> buf(65536);
  uint32_t n = 0;
  dev.Read(buf.data(), static_cast<uint32_t>(buf.size()), n);
  buf.resize(n);
  return ixtest::Words(buf);
}

}  // namespace

TEST(BoxEmulator, EveryCommandGetsExactlyTheReplyItsProtocolFixes) {
  TIxCommDeviceSim dev("demo,fast");
  ASSERT_EQ(dev.Open(), 0);
  dev.SetTimeOuts(20, 50);
  struct Step {
    const char* what;
    std::string bytes;
    std::string reply;  // "#N": any N bytes
  };
  // The memory read from 0xFF for 5 bytes spans one byte on each side of "abc" at 0x100, hence the
  // zero bytes around it. The "missed" wait asks for 0x54 from register 0x20, which holds 0x55.
  // Channel index 2 and parity 3 are refused. Commands without replies, malformed packets and
  // unknown codes yield nothing, and noise before a packet is skipped.
  const Step steps[] = {
      {"hardware type", Packet(0xF0, ""), "#16"},
      {"version", Packet(0xF1, ""), Le16(120)},
      {"memory write", Packet(0xF4, Le32(0x100) + Le16(3) + "abc"), "OK"},
      {"memory read", Packet(0xF3, Le32(0xFF) + Le16(5)), Bytes({0}) + "abc" + Bytes({0})},
      {"io write", Packet(0xF6, Le32(0x20) + "\x55"), "OK"},
      {"io read", Packet(0xF5, Le32(0x20)), "\x55"},
      {"modem register", Packet(0xF5, Le32(0x00FFFF44)), Bytes({0})},
      {"modem registers are read-only", Packet(0xF6, Le32(0x00FFFF44) + "\x3F"), "OK"},
      {"modem register unchanged", Packet(0xF5, Le32(0x00FFFF44)), Bytes({0})},
      {"wait io met", Packet(0xF7, Le32(0x20) + "\xFF\x55" + Le16(10)), "OK"},
      {"wait io missed", Packet(0xF7, Le32(0x20) + "\xFF\x54" + Le16(5)), "NG"},
      {"wait usec", Packet(0xF8, Le16(100)), "OK"},
      {"wait msec", Packet(0xF9, Le16(5)), "OK"},
      {"jump", Packet(0xFA, Le32(0xFF2000) + Le32(100)), "OK"},
      {"tick clear", Packet(0xFB, ""), "OK"},
      {"tick", Packet(0xFC, ""), "#2"},
      {"channel setting", Packet(0x12, Bytes({0}) + Le32(9600) + Bytes({8, 0, 1})), "OK"},
      {"channel 3 refused", Packet(0x12, Bytes({2}) + Le32(9600) + Bytes({8, 0, 1})), "NG"},
      {"parity 3 refused", Packet(0x12, Bytes({1}) + Le32(9600) + Bytes({8, 3, 1})), "NG"},
      {"stop", Packet(0x11, ""), ""},
      {"counter reset", Packet(0x30, Le16(1)), ""},
      {"test wait", Packet(0x33, Le16(1)), ""},
      {"counter32 reset", Packet(0x34, Le32(1)), ""},
      {"bad checksum", Packet(0xF1, "").replace(5, 1, "\x01"), ""},
      {"unknown code", Packet(0x99, ""), ""},
      {"wrong parameter count", Packet(0xF5, "abc"), ""},
      {"noise and a stray start byte before a packet", "xyz\x02" + Packet(0xF1, ""), Le16(120)},
  };
  for (const Step& s : steps) {
    const std::string reply = Exchange(dev, s.bytes);
    // rfind with position 0 tests whether the expected reply starts with "#".
    if (s.reply.rfind("#", 0) == 0)
      EXPECT_EQ(reply.size(), std::stoul(s.reply.substr(1))) << s.what;
    else
      EXPECT_EQ(reply, s.reply) << s.what;
  }
}

TEST(BoxEmulator, IdentityComesFromTheOptions) {
  struct Case {
    const char* spec;
    const char* hwt;
    uint16_t version;
  };
  // Without options the hardware type is "SENTROVA-SIM" and the version 120. "hwt=" may set an
  // empty type, and "ver=0" a zero version.
  const Case cases[] = {
      {"fast", "SENTROVA-SIM", 120}, {"hwt=,fast", "", 120}, {"counter,hwt=BOX-7,ver=0,fast", "BOX-7", 0}};
  for (const Case& c : cases) {
    TSimBox box(c.spec);
    ASSERT_EQ(box.Connect(), 0);
    EXPECT_EQ(box.Comm.exec_cmd_get_hwt(), c.hwt);
    uint16_t v = 1;
    EXPECT_EQ(box.Comm.exec_cmd_get_ver(v), 0);
    EXPECT_EQ(v, c.version);
  }
  // Raises for an unknown option, for two scenario names, for a non-number after "slow=", and for
  // an unreadable replay file (a file error).
  EXPECT_THROW(TIxCommDeviceSim("demo,bogus"), ix::TIxError);
  EXPECT_THROW(TIxCommDeviceSim("demo,flood"), ix::TIxError);
  EXPECT_THROW(TIxCommDeviceSim("slow=x"), ix::TIxError);
  EXPECT_THROW(TIxCommDeviceSim("replay:/no/such/file.svdat"), ix::TIxFileError);
}

TEST(BoxEmulator, WaitsHoldBackTheCommandsAfterThem) {
  TSimBox box("fast");
  ASSERT_EQ(box.Connect(), 0);
  ASSERT_EQ(box.Comm.exec_cmd_tick_clr(), 0);
  ASSERT_EQ(box.Comm.exec_cmd_wait_msec(250), 0);
  uint16_t tick = 0;
  ASSERT_EQ(box.Comm.exec_cmd_tick_get(tick), 0);
  // The tick must show the full 250 ms wait, plus at most 10 ms more.
  EXPECT_GE(tick, 250);
  EXPECT_LT(tick, 260);
  const int64_t before = box.Device->Box()->Now();
  // This wait gets no reply, yet it holds back the version command after it by at least 100 ms of
  // box time.
  box.Comm.exec_test_waitmsec(100);
  uint16_t v = 0;
  ASSERT_EQ(box.Comm.exec_cmd_get_ver(v), 0);
  EXPECT_GE(box.Device->Box()->Now() - before, 100 * kMs);
}

TEST(BoxEmulator, WaitForAnIoRegisterFollowsTheModemLines) {
  TSimBox box("demo,fast");
  ASSERT_EQ(box.Connect(), 0);
  ix::TIxCommOption o;
  ASSERT_EQ(box.Comm.capture_start(o, o), 0);
  uint8_t ch1 = 0, ch2 = 0;
  ASSERT_EQ(box.Comm.read_line_status(ch1, ch2), 0);
  // Both channels report the 0x22 line status once capture runs.
  EXPECT_EQ(ch1, 0x22);  // DTR and DSR
  EXPECT_EQ(ch2, 0x22);
  // CH2 raises RTS before each frame; CH1 never does. The stream is purged before each reply
  // is read, as capture words share the link.
  box.Comm.Purge();
  int64_t t0 = box.Device->Box()->Now();
  box.Comm.Params().Clear();
  // The parameters are register 0x00FFFF4D, mask 0x04, value 0x04 and 3000 ms. The packet goes out
  // without waiting, and "OK" is then searched for among the capture words.
  box.Comm.Params().AddLong(0x00FFFF4D);
  box.Comm.Params().AddByte(0x04);
  box.Comm.Params().AddByte(0x04);
  box.Comm.Params().AddWord(3000);
  uint32_t n = 0;
  box.Comm.exec_cmd_noreply(0xF7);
  std::vector<uint8_t> buf(65536);
  std::string all;
  // Bounded by box time, not wall time, so a reply that never comes ends the loop after 4 s of box
  // time.
  while (all.find("OK") == std::string::npos && box.Device->Box()->Now() - t0 < 4000 * kMs) {
    box.Device->Read(buf.data(), 65536, n);
    all.append(reinterpret_cast<char*>(buf.data()), n);
  }
  EXPECT_NE(all.find("OK"), std::string::npos);
  // Register 0x4D matches within a second, while the wait on 0x44 at 756 runs its full 300 ms and
  // fails, as CH2 raises RTS and CH1 never does.
  EXPECT_LT(box.Device->Box()->Now() - t0, 1000 * kMs);
  box.Comm.capture_stop();
  box.Comm.Purge();
  t0 = box.Device->Box()->Now();
  EXPECT_EQ(box.Comm.exec_cmd_wait_io(0x00FFFF44, 0x04, 0x04, 300), ix::TIxCommIFBasic::kResultNotOk);
  EXPECT_GE(box.Device->Box()->Now() - t0, 300 * kMs);
}

TEST(BoxEmulator, TestPatternsPutCountersAndLineStatusIntoTheStream) {
  TSimBox box("fast");
  ASSERT_EQ(box.Connect(), 0);
  auto& c = box.Comm;
  c.exec_test_c16reset(0x1234);
  c.exec_test_c16out(1, 4);
  c.exec_test_lsout(0, 0x2A);
  c.exec_test_c32reset(0x04030201);
  c.exec_test_c32outall(2);
  // The second group of four words repeats the first with each low byte one higher, as the counter
  // advances between outputs.
  EXPECT_EQ(ReadWords(*box.Device),
            (std::vector<uint16_t>{0x0334, 0x0312, 0x0335, 0x0312, 0x602A, 0x0101, 0x0001, 0x0301, 0x0201,
                                   0x0102, 0x0002, 0x0302, 0x0202}));
  // Far more than the box's buffer holds: what does not fit is lost, the counter runs on, and
  // the next output begins with an overflow word.
  const auto start = std::chrono::steady_clock::now();
  c.exec_test_c32outall(0xFFFFFFFF);
  // The huge output must return within two seconds of wall time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Reads until the box has nothing left.
  while (!ReadWords(*box.Device).empty()) {
  }
  // The whole run counts as a single overflow.
  EXPECT_EQ(box.Device->Box()->Overflows(), 1u);
  c.exec_test_c32outall(1);
  // Starting at c, 2 + (2^32 - 1) values have gone out, so the 32-bit counter is at c + 2^32 + 1 ≡
  // c + 1. The words after the 0xE000 marker therefore match the second group at 769.
  EXPECT_EQ(ReadWords(*box.Device), (std::vector<uint16_t>{0xE000, 0x0102, 0x0002, 0x0302, 0x0202}));
}

TEST(BoxEmulator, UnreadCaptureOverflowsTheBoxBufferAndIsMarked) {
  TSimBox box("flood,fast,buffer=1024");
  ASSERT_EQ(box.Connect(), 0);
  ix::TIxCommOption o;
  o.SetSpeed(115200);
  ASSERT_EQ(box.Comm.capture_start(o, o), 0);
  // Box time runs on with nobody reading, so the 1024-byte buffer fills and the rest is dropped.
  box.Device->Box()->AdvanceTo(box.Device->Box()->Now() + 500 * kMs);  // nobody reads
  EXPECT_LE(box.Device->Box()->OutputSize(), 1024u);
  EXPECT_EQ(box.Device->Box()->Overflows(), 1u);
  const auto words = ixtest::Words(box.Capture(0.2));
  const auto s = ixtest::Summarize(words);
  EXPECT_TRUE(s.Faults.empty());
  EXPECT_EQ(s.Overflows, 1);
  const size_t at = static_cast<size_t>(std::find(words.begin(), words.end(), 0xE000) - words.begin());
  // 1024 bytes make 512 words, so the marker is word 512, right after the full buffer.
  EXPECT_EQ(at, 512u);  // right after the full buffer
  EXPECT_GT(box.Device->Box()->LostWords(), 10000u);
}

TEST(BoxEmulator, PurgeDiscardsWhatWaitsForTheHost) {
  TSimBox box("flood,fast");
  ASSERT_EQ(box.Connect(), 0);
  ix::TIxCommOption o;
  ASSERT_EQ(box.Comm.capture_start(o, o), 0);
  box.Device->Box()->AdvanceTo(box.Device->Box()->Now() + 200 * kMs);
  EXPECT_GT(box.Device->Box()->OutputSize(), 0u);
  // After capture stops, Purge throws away the queued words so the version reply can be read
  // cleanly.
  box.Comm.capture_stop();
  ASSERT_EQ(box.Comm.Purge(), 0);
  uint16_t v = 0;
  ASSERT_EQ(box.Comm.exec_cmd_get_ver(v), 0);
  EXPECT_EQ(v, 120);
}

TEST(BoxEmulator, FirmwareIsReceivedCheckedAndAnswered) {
  ixtest::TScratchDir dir("boxfirm");
  std::string image(10000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31);
  ixtest::WriteFile("fw.bin", image);
  ixtest::WriteFile("small.bin", image.substr(0, 1000));
  // The byte sum as a 32-bit value, printed in eight hex digits as the box reports it.
  const uint32_t sum = std::accumulate(image.begin(), image.end(), 0u,
                                       [](uint32_t a, char b) { return a + static_cast<uint8_t>(b); });
  char sum_line[32];
  std::snprintf(sum_line, sizeof sum_line, "> SUM %08X", sum);
  struct Case {
    const char* spec;
    const char* file;
    bool ok;
    std::vector<std::string> texts;
  };
  // clang-format off
  const Case cases[] = {
      {"fast", "fw.bin", true,
       {"> ERASE OK", "> WRITE 10000 BYTES", sum_line, "> VERIFY OK", "Receive ACK.", "FIRMWRITE:PASS"}},
      {"demo,nak,fast", "fw.bin", false,
       {"> ERASE OK", "> WRITE 10000 BYTES", sum_line, "> VERIFY NG", "Receive NAK.", "FIRMWRITE:FAIL"}},
      {"fast", "small.bin", false, {"> SIZE NG", "Receive NAK.", "FIRMWRITE:FAIL"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    TSimBox box(c.spec);
    ixtest::TRecordingNotify notify;
    box.Comm.SetNotify(&notify);
    ASSERT_EQ(box.Connect(), 0);
    EXPECT_EQ(box.Comm.firm_write(c.file), c.ok) << c.spec;
    EXPECT_EQ(notify.Texts, c.texts) << c.spec;
    // Each case still keeps all the bytes it sent, even when the size is refused or the check
    // fails.
    EXPECT_EQ(box.Device->Box()->FirmwareImage().size(), std::string(c.file) == "fw.bin" ? 10000u : 1000u);
  }
  TSimBox box("fast");
  ASSERT_EQ(box.Connect(), 0);
  ixtest::TRecordingNotify notify;
  box.Comm.SetNotify(&notify);
  box.Comm.firm_write("fw.bin");
  EXPECT_EQ(box.Device->Box()->FirmwareImage(), std::vector<uint8_t>(image.begin(), image.end()));

  // An image that stops coming is refused after two seconds of silence.
  box.Device->SetTimeOuts(3000, 50);
  const std::string reply = Exchange(
      *box.Device, Packet(0x20, Le32(0xFF2000) + Le16(4096) + Le32(0xFF2800) + Le16(2048)) + "partial");
  EXPECT_EQ(reply, "OKTIMEOUT\r\n\x15");
}

TEST(BoxEmulator, AChatteringBoxReportsWithoutEndAndNeverAnswers) {
  // After the image the box reports as usual, then sends numbered text lines without end and
  // neither ACK nor NAK; the host's stop flag is what ends the wait here, within one read.
  ixtest::TScratchDir dir("boxchatter");
  ixtest::WriteFile("fw.bin", std::string(4000, '\x11'));
  struct StopAtLine : ix::TIxCommNotify {
    std::vector<std::string> Texts;
    std::atomic<bool> Stop{false};
    void Notify(const std::string& text) override {
      Texts.push_back(text);
      // Sets the stop flag on the twentieth line; more lines may arrive in the same read, so later
      // checks use at least that many.
      if (text == "> BUSY 20") Stop = true;
    }
  } notify;
  TSimBox box("chatter,fast");
  box.Comm.SetNotify(&notify);
  box.Comm.SetStopFlag(&notify.Stop);
  ASSERT_EQ(box.Connect(), 0);
  EXPECT_FALSE(box.Comm.firm_write("fw.bin"));
  ASSERT_GE(notify.Texts.size(), 4u + 20u + 2u);
  EXPECT_EQ(notify.Texts[0], "> ERASE OK");
  EXPECT_EQ(notify.Texts[3], "> VERIFY OK");
  // Subtracts the four report lines at the start and the two closing lines.
  const size_t lines = notify.Texts.size() - 6;
  for (size_t i = 0; i < lines; ++i) EXPECT_EQ(notify.Texts[4 + i], "> BUSY " + std::to_string(i + 1));
  EXPECT_EQ(notify.Texts[notify.Texts.size() - 2], "Firmware update interrupted.");
  EXPECT_EQ(notify.Texts.back(), "FIRMWRITE:FAIL");
}

TEST(BoxEmulator, MuteSlowAbsentAndDroppedBoxesFailAsRealOnesDo) {
  {
    TSimBox box("mute,fast");
    ASSERT_EQ(box.Connect(), 0);
    box.Comm.SetTimeouts(200);
    uint16_t v = 0;
    // A box that never answers makes the command raise once the 200 ms time-out passes.
    EXPECT_THROW(box.Comm.exec_cmd_get_ver(v), ix::TIxError);
  }
  {
    TSimBox box("slow=150");
    ASSERT_EQ(box.Connect(), 0);
    const auto start = std::chrono::steady_clock::now();
    uint16_t v = 0;
    EXPECT_EQ(box.Comm.exec_cmd_get_ver(v), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    box.Comm.SetTimeouts(100);
    // A 100 ms time-out is shorter than the 150 ms delay, so the same command raises.
    EXPECT_THROW(box.Comm.exec_cmd_get_ver(v), ix::TIxError);
  }
  {
    TSimBox box("absent");
    EXPECT_EQ(box.Connect(), devstatus::kNotFound);
  }
  {
    // 9 bytes for the version, then the link dies 14 bytes into the hardware type's reply.
    TSimBox box("drop-after=30,fast");
    ASSERT_EQ(box.Comm.Open(), 0);
    box.Device->SetTimeOuts(50, 50);
    uint16_t v = 0;
    EXPECT_EQ(box.Comm.exec_cmd_get_ver(v), 0);
    // The cut-off reply yields an empty type. From then on every call reports kGone until Open
    // succeeds again.
    EXPECT_EQ(box.Comm.exec_cmd_get_hwt(), "");
    EXPECT_EQ(box.Comm.exec_cmd_get_ver(v), devstatus::kGone);
    EXPECT_EQ(box.Comm.Purge(), devstatus::kGone);
    ASSERT_EQ(box.Comm.Open(), 0);  // plugged in again
    EXPECT_EQ(box.Comm.exec_cmd_get_ver(v), 0);
  }
}
