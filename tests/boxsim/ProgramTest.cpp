// sentrova-boxsim and the box subcommands of sentrova-cli, run as programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "comm/IxEnumD2XX.h"
#include "support/CommTestSupport.h"

namespace {

const std::string kBin = SENTROVA_BIN_DIR;

struct Result {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs a command line in the current directory; stderr goes to a file beside it.
Result RunProgram(const std::string& command) {
  Result r;
  FILE* p = popen((command + " 2>stderr.txt").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  const int status = pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Err = ixtest::ReadFile("stderr.txt");
  return r;
}

class Programs : public ::testing::Test {
 protected:
  Programs() : dir("programs") {
    std::string image(12000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i % 251);
    ixtest::WriteFile("fw.bin", image);
  }
  ixtest::TScratchDir dir;
};

}  // namespace

TEST_F(Programs, FirmwareSubcommandReportsTheBoxAnswerAndItsResult) {
  const Result ok = RunProgram(kBin + "/sentrova-cli firmware --box sim fw.bin");
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_NE(ok.Out.find("HardwareType = SENTROVA-SIM\nFirmwareVersion = 120\n"), std::string::npos);
  EXPECT_NE(ok.Out.find("> WRITE 12000 BYTES\n"), std::string::npos);
  EXPECT_NE(ok.Out.find("> VERIFY OK\nReceive ACK.\nFIRMWRITE:PASS\n"), std::string::npos);
  EXPECT_EQ(ixtest::ReadFile("firm_write.log").back(), '\x06');

  const Result nak = RunProgram(kBin + "/sentrova-cli firmware --box sim:demo,nak fw.bin");
  EXPECT_EQ(nak.Status, 1);
  EXPECT_NE(nak.Out.find("> VERIFY NG\nReceive NAK.\nFIRMWRITE:FAIL\n"), std::string::npos);
}

TEST_F(Programs, FirmwareSubcommandFailuresAndUsageErrors) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"firmware --box sim:absent fw.bin", 1},      {"firmware --box sim:demo,mute fw.bin", 1},
      {"firmware --box sim:hwt= fw.bin", 1},        {"firmware --box sim:ver=0 fw.bin", 1},
      {"firmware --box sim missing.bin", 1},        {"firmware --box sim:demo,bogus fw.bin", 2},
      {"firmware --box sim", 2},
  };
  for (const Case& c : cases) {
    const Result r = RunProgram(kBin + "/sentrova-cli " + c.args);
    EXPECT_EQ(r.Status, c.status) << c.args;
    ASSERT_FALSE(r.Err.empty()) << c.args;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << c.args << ": " << r.Err;  // one line
    EXPECT_EQ(r.Err.rfind("sentrova-cli: ", 0), 0u) << c.args;
  }
}

TEST_F(Programs, DevicesSubcommandAnswersWithOrWithoutDevices) {
  const Result r = RunProgram(kBin + "/sentrova-cli devices");
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(r.Err.empty());
  ix::TIxEnumD2XX list;
  if (list.Count() == 0)
    EXPECT_EQ(r.Out, "no FTDI devices\n");
  else
    EXPECT_EQ(r.Out.rfind("Index = 0 ,Flags = ", 0), 0u);
}

TEST_F(Programs, BoxsimServesTheBoxToAnotherProcess) {
  FILE* server = popen((kBin + "/sentrova-boxsim --once --port 0 --box demo").c_str(), "r");
  ASSERT_NE(server, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, server), nullptr);
  const std::string text = line;
  const std::string prefix = "sentrova-boxsim listening on ";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::string box = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  EXPECT_EQ(box.rfind("tcp:127.0.0.1:", 0), 0u);

  const Result r = RunProgram(kBin + "/sentrova-cli firmware --box " + box + " fw.bin");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("FIRMWRITE:PASS"), std::string::npos);
  const int status = pclose(server);  // --once: it ends with the connection
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(RunProgram(kBin + "/sentrova-boxsim --box flood,nonsense").Status, 2);
}

TEST_F(Programs, RecordOverTheSocketFromTheFastBoxServer) {
  FILE* server = popen((kBin + "/sentrova-boxsim --once --port 0 --box counter,fast").c_str(), "r");
  ASSERT_NE(server, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, server), nullptr);
  const std::string text = line;
  const std::string prefix = "sentrova-boxsim listening on ";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::string box = text.substr(prefix.size(), text.size() - prefix.size() - 1);

  const Result r = RunProgram(kBin + "/sentrova-cli record --box " + box + " --seconds 1 -o rec.svdat");
  EXPECT_EQ(r.Status, 0) << r.Err;
  const int status = pclose(server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Time stamp, both channels' settings and line levels first; then the box's counters, each
  // line running on by one (nothing lost on the way), and no overflow of the box's buffer.
  std::vector<uint16_t> w;
  ix::ReadCaptureFile("rec.svdat", [&](const uint16_t* p, int32_t n) { w.insert(w.end(), p, p + n); });
  ASSERT_GT(w.size(), 10000u);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(ix::TIxDSVDataDecoder::IsTimeStamp(w[i])) << i;
  EXPECT_EQ(ix::TIxDSVDataDecoder::GetDataType(w[11]), ix::dsv::kChInfo3);
  int last[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int64_t data = 0, gaps = 0, overflows = 0;
  for (size_t i = 14; i < w.size(); ++i) {
    if (w[i] == 0xE000) ++overflows;
    if (!ix::TIxDSVDataDecoder::IsData(w[i])) continue;
    ++data;
    const int l = (w[i] >> 8) & 7;
    if (last[l] >= 0 && (w[i] & 0xFF) != ((last[l] + 1) & 0xFF)) ++gaps;
    last[l] = w[i] & 0xFF;
  }
  EXPECT_GT(data, 10000);
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(overflows, 0);
}
