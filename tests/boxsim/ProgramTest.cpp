// sentrova-boxsim and the box subcommands of sentrova-cli, run as programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ModbusTestSupport.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "comm/IxCommDeviceSocket.h"
#include "comm/IxEnumD2XX.h"
#include "comm/IxSerialPorts.h"
#include "support/CommTestSupport.h"
#include "support/RunProgram.h"

namespace {

// Directory of the built programs, prefixed to sentrova-boxsim when it is started through popen.
const std::string kBin = SENTROVA_BIN_DIR;

// Runs one of our programs with its arguments written as one line, split at blanks.
ix::testing::ProgramResult RunArgs(const std::string& program, const std::string& args) {
  // Splitting at blanks means no single argument can contain a space; "firmware --box sim fw.bin"
  // becomes four arguments.
  std::vector<std::string> argv;
  std::istringstream in(args);
  for (std::string a; in >> a;) argv.push_back(a);
  return ix::testing::RunProgram(program, argv);
}

// Starts sentrova-boxsim on a free port for one connection; `box` receives its box name.
FILE* StartBoxServer(const std::string& options, std::string& box) {
  // Port 0 lets the server pick a free port, and popen in "r" mode hands back its standard output,
  // where it announces the address it took.
  FILE* server = popen((kBin + "/sentrova-boxsim --once --port 0 --box " + options).c_str(), "r");
  if (!server) return nullptr;
  char line[256] = {};
  const std::string prefix = "sentrova-boxsim listening on ";
  // Only the first line of output is read; if there is none, the text is empty and `box` is left
  // as it was, which callers catch by asserting that it is not empty.
  const std::string text = fgets(line, sizeof line, server) ? line : "";
  if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size())
    box = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  return server;
}

class Programs : public ::testing::Test {
 protected:
  // The member `dir` is built before this body runs, and the tests pass fw.bin and read
  // firm_write.log by relative name.
  Programs() : dir("programs") {
    std::string image(12000, '\0');
    // The 12000 bytes follow i % 251, so every byte value below 251 occurs; the size is what the
    // firmware test expects as "WRITE 12000 BYTES".
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i % 251);
    ixtest::WriteFile("fw.bin", image);
  }
  ixtest::TScratchDir dir;
};

}  // namespace

TEST_F(Programs, FirmwareSubcommandReportsTheBoxAnswerAndItsResult) {
  const auto ok = RunArgs("sentrova-cli", "firmware --box sim fw.bin");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("HardwareType = SENTROVA-SIM\nFirmwareVersion = 120\n"), std::string::npos);
  EXPECT_NE(ok.out.find("> WRITE 12000 BYTES\n"), std::string::npos);
  EXPECT_NE(ok.out.find("> VERIFY OK\nReceive ACK.\nFIRMWRITE:PASS\n"), std::string::npos);
  // The log must end in the ACK byte 0x06 that the box answered with.
  EXPECT_EQ(ixtest::ReadFile("firm_write.log").back(), '\x06');

  // The nak option makes the box refuse verification, which the subcommand reports with exit
  // status 1.
  const auto nak = RunArgs("sentrova-cli", "firmware --box sim:demo,nak fw.bin");
  EXPECT_EQ(nak.status, 1);
  EXPECT_NE(nak.out.find("> VERIFY NG\nReceive NAK.\nFIRMWRITE:FAIL\n"), std::string::npos);
}

TEST_F(Programs, FirmwareSubcommandFailuresAndUsageErrors) {
  struct Case {
    const char* args;
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {"firmware --box sim:absent fw.bin", 1},      {"firmware --box sim:demo,mute fw.bin", 1},
      {"firmware --box sim:hwt= fw.bin", 1},        {"firmware --box sim:ver=0 fw.bin", 1},
      {"firmware --box sim missing.bin", 1},        {"firmware --box sim:demo,bogus fw.bin", 2},
      {"firmware --box sim", 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Status 2 marks usage errors (an unknown box option, a missing image argument); status 1
    // marks failures of the box or of the file.
    const auto r = RunArgs("sentrova-cli", c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    ASSERT_FALSE(r.err.empty()) << c.args;
    // The first newline must be the last character, so each error message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << ": " << r.err;  // one line
    EXPECT_EQ(r.err.rfind("sentrova-cli: ", 0), 0u) << c.args;
  }
}

TEST_F(Programs, DevicesSubcommandAnswersWithOrWithoutDevices) {
  const auto r = RunArgs("sentrova-cli", "devices");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty());
  // The expected output depends on the machine, so the test counts FTDI devices itself and checks
  // only which form the answer takes.
  ix::TIxEnumD2XX list;
  if (list.Count() == 0)
    EXPECT_EQ(r.out, "no FTDI devices\n");
  else
    EXPECT_EQ(r.out.rfind("Index = 0 ,Flags = ", 0), 0u);
}

TEST_F(Programs, PortsSubcommandListsTheSerialPortsOfTheMachine) {
  const auto r = RunArgs("sentrova-cli", "ports");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty());
  std::string expected;
  // Builds the expected listing from the same enumeration the program uses, one port text per
  // line.
  for (const auto& p : ix::ListSerialPorts()) expected += p.GetText() + "\n";
  EXPECT_EQ(r.out, expected.empty() ? "no serial ports\n" : expected);
}

TEST_F(Programs, BoxsimServesTheBoxToAnotherProcess) {
  std::string box;
  FILE* server = StartBoxServer("demo", box);
  ASSERT_NE(server, nullptr);
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(box.rfind("tcp:127.0.0.1:", 0), 0u);

  const auto r = RunArgs("sentrova-cli", "firmware --box " + box + " fw.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FIRMWRITE:PASS"), std::string::npos);
  // pclose waits for the server to exit; with --once it ends when the client's connection closes.
  const int status = pclose(server);  // --once: it ends with the connection
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // An unknown box option is a usage error with status 2, as is a box name that is itself a socket
  // address.
  EXPECT_EQ(RunArgs("sentrova-boxsim", "--box flood,nonsense").status, 2);
  EXPECT_EQ(RunArgs("sentrova-boxsim", "--box tcp:127.0.0.1:1").status, 2);  // served elsewhere
}

TEST_F(Programs, RecordOverTheSocketFromTheFastBoxServer) {
  std::string box;
  // StartBoxServer puts --box in front, so the option string here is read as a box name.
  FILE* server = StartBoxServer("sim:counter,fast", box);  // a box name as the programs take it
  ASSERT_NE(server, nullptr);
  ASSERT_FALSE(box.empty());

  const auto r = RunArgs("sentrova-cli", "record --box " + box + " --seconds 1 -o rec.svdat");
  EXPECT_EQ(r.status, 0) << r.err;
  const int status = pclose(server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Time stamp, both channels' settings and line levels first; then the box's counters, each
  // line running on by one (nothing lost on the way), and no overflow of the box's buffer.
  std::vector<uint16_t> w;
  ix::ReadCaptureFile("rec.svdat", [&](const uint16_t* p, int32_t n) { w.insert(w.end(), p, p + n); });
  ASSERT_GT(w.size(), 10000u);
  // The header is six time-stamp words followed by channel settings and levels up to word 13; word
  // 11 must be the third channel-information word, and the counter check starts at word 14.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(ix::TIxDSVDataDecoder::IsTimeStamp(w[i])) << i;
  EXPECT_EQ(ix::TIxDSVDataDecoder::GetDataType(w[11]), ix::dsv::kChInfo3);
  int last[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int64_t data = 0, gaps = 0, overflows = 0;
  for (size_t i = 14; i < w.size(); ++i) {
    // 0xE000 is compared as a whole word, the overflow marker of the box's buffer.
    if (w[i] == 0xE000) ++overflows;
    if (!ix::TIxDSVDataDecoder::IsData(w[i])) continue;
    ++data;
    // Bits 8 to 10 hold the line and the low byte holds the counter, which must rise by one modulo
    // 256 on each line; after 0xFF the next value is 0x00.
    const int l = (w[i] >> 8) & 7;
    if (last[l] >= 0 && (w[i] & 0xFF) != ((last[l] + 1) & 0xFF)) ++gaps;
    last[l] = w[i] & 0xFF;
  }
  EXPECT_GT(data, 10000);
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(overflows, 0);
}

TEST_F(Programs, RecordFromTheModbusBoxTakesItsLineSettingsUnlessTold) {
  struct Case {
    const char* args;
    const char* ch1;
    const char* ch2;
  };
  // clang-format off
  const Case cases[] = {
      {"--box sim:modbus,fast",                   "19200-8-E-1", "19200-8-E-1"},
      {"--box sim:modbus,fast --ch2 9600-8-N-2",  "19200-8-E-1", "9600-8-N-2"},
      {"--box sim:demo,fast",                     "9600-8-N-1",  "9600-8-N-1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto r = RunArgs("sentrova-cli", std::string("record --seconds 1 -o rec.svdat ") + c.args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    std::vector<uint16_t> w;
    ix::ReadCaptureFile("rec.svdat", [&](const uint16_t* p, int32_t n) { w.insert(w.end(), p, p + n); });
    // Each channel's settings as its channel-information words give them.
    std::string settings[2];
    // Decodes every first channel-information word, so the last one seen for a channel decides its
    // settings; the i + 2 bound keeps the two words that follow in range.
    for (size_t i = 0; i + 2 < w.size(); ++i) {
      if (ix::TIxDSVDataDecoder::GetDataType(w[i]) != ix::dsv::kChInfo1) continue;
      // Bit 11 selects the channel, and the speed is split into 11-bit halves: 19200 arrives as
      // 768 in the first word and 9 in the second, giving 768 | 9 << 11 = 19200.
      const int ch = (w[i] >> 11) & 1;
      const int speed = (w[i] & 0x7FF) | ((w[i + 1] & 0x7FF) << 11);
      const uint16_t f = w[i + 2];
      // Bits 4 to 7 give the data bits, bits 2 to 3 index "NOE?" for the parity, and bits 0 to 1
      // give the stop bits.
      settings[ch] = std::to_string(speed) + "-" + std::to_string((f >> 4) & 0xF) + "-" +
                     "NOE?"[(f >> 2) & 3] + "-" + std::to_string(f & 3);
    }
    EXPECT_EQ(settings[0], c.ch1) << c.args;
    EXPECT_EQ(settings[1], c.ch2) << c.args;
    // Only the Modbus box sends frames worth checking; the demo case stops after its settings.
    if (std::string(c.args).find("modbus") == std::string::npos) continue;
    // Modbus RTU frames on CH1, nearly all with a good CRC.
    int good = 0, frames = 0;
    for (const auto& f : ixtest::SplitFrames(w)) {
      if (f.Channel != 0) continue;
      ++frames;
      good += ixtest::CrcGood(f.Bytes) ? 1 : 0;
    }
    EXPECT_GT(frames, 100) << c.args;
    // Integer form of "more than 90% good": good * 10 > frames * 9.
    EXPECT_GT(good * 10, frames * 9) << c.args;
  }
}

TEST_F(Programs, BoxsimRefusesASecondHostAndDropsAnIdleOne) {
  // While one host holds the box, a program that wants it is told why it cannot have it.
  std::string box;
  FILE* server = StartBoxServer("demo", box);
  ASSERT_NE(server, nullptr);
  ASSERT_FALSE(box.empty());
  // This socket keeps the box occupied for the whole record attempt, so the program must fail with
  // status 1 and name the reason.
  ix::TIxCommDeviceSocket holder(box);
  ASSERT_EQ(holder.Open(), 0);
  const auto r = RunArgs("sentrova-cli", "record --box " + box + " --seconds 1 -o busy.svdat");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("box busy"), std::string::npos) << r.err;
  holder.Close();  // --once: the server ends with the connection
  int status = pclose(server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A holder that sends nothing is let go after the idle time-out set on the command line.
  server = StartBoxServer("demo --idle-timeout 1", box);
  ASSERT_NE(server, nullptr);
  ASSERT_FALSE(box.empty());
  ix::TIxCommDeviceSocket idle(box);
  ASSERT_EQ(idle.Open(), 0);
  // The 100 ms time-outs make each Read return promptly, so the loop keeps polling until the
  // server drops the connection or 30 seconds pass.
  ASSERT_EQ(idle.SetTimeOuts(100, 100), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int32_t read_status = 0;
  while (read_status == 0 && std::chrono::steady_clock::now() < limit) {
    uint8_t buf[256];
    uint32_t n = 0;
    read_status = idle.Read(buf, sizeof buf, n);
  }
  // kGone shows that the server closed the silent connection, not that the loop ran out of time.
  EXPECT_EQ(read_status, ix::devstatus::kGone);
  idle.Close();
  status = pclose(server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
