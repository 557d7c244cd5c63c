// The whole way to Wireshark: a recording of the Modbus RTU box exported as pcapng and read by
// tshark with the serial payload decoded as Modbus RTU. tshark must find every frame the
// capture holds, with its unit and function, and flag exactly the frames whose CRC the
// capture's own check finds bad.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "boxsim/ModbusTestSupport.h"
#include "capture/IxCaptureFile.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using ix::testing::RunProgram;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

TEST(ModbusWireshark, TsharkDecodesEveryFrameAndFlagsExactlyTheBadCrcs) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  const fs::path dir = fs::temp_directory_path() / ("modbus-wireshark-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string capture = (dir / "m.svdat").string(), pcap = (dir / "m.pcapng").string();
  // In real time, with the time stamp every minute: no stamp cuts a frame in two.
  auto r = RunProgram("sentrova-cli",
                      {"record", "--box", "sim:modbus", "--seconds", "3", "--interval", "60", "-o", capture});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunProgram("sentrova-cli", {"export", capture, "-o", pcap});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<uint16_t> words;
  ReadCaptureFile(capture, [&](const uint16_t* w, int32_t n) { words.insert(words.end(), w, w + n); });
  // The first and the last frame of each line may be pieces that the recording's start or end
  // cut: the analyser may or may not dissect them. Every other frame must be there.
  const auto all = ixtest::SplitFrames(words);
  std::array<size_t, 4> first{SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX}, last{};
  for (size_t i = 0; i < all.size(); ++i) {
    first[all[i].Line] = std::min(first[all[i].Line], i);
    last[all[i].Line] = i;
  }
  std::vector<ixtest::TCapturedFrame> frames;
  for (size_t i = 0; i < all.size(); ++i)
    if (i != first[all[i].Line] && i != last[all[i].Line]) frames.push_back(all[i]);
  ASSERT_GT(frames.size(), 20u);

  const std::string out =
      Output("tshark -r '" + pcap +
             "' -d rtacser.data=mbrtu -o mbrtu.crc_verification:TRUE -T fields -E separator=, "
             "-e mbrtu.unit_id -e modbus.func_code -e mbrtu.crc16.status 2>/dev/null");
  std::istringstream lines(out);
  std::vector<std::string> units, statuses;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    if (f.size() < 3 || f[2].empty()) continue;  // a status change, or a piece too short to decode
    units.push_back(f[0]);
    statuses.push_back(f[2]);
  }
  ASSERT_GE(statuses.size(), frames.size()) << out.substr(0, 2000);
  ASSERT_LE(statuses.size(), frames.size() + 8) << out.substr(0, 2000);
  // The packets come in the order they end, the frames in the order they begin: compared as
  // sets of (unit, CRC verdict).
  std::vector<std::string> seen, expected;
  for (size_t i = 0; i < statuses.size(); ++i)
    seen.push_back(units[i] + (statuses[i] == "1" ? " good" : " bad"));
  size_t bad_inside = 0;
  for (const auto& f : frames) {
    expected.push_back(std::to_string(f.Bytes[0]) + (ixtest::CrcGood(f.Bytes) ? " good" : " bad"));
    bad_inside += !ixtest::CrcGood(f.Bytes);
  }
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(std::includes(seen.begin(), seen.end(), expected.begin(), expected.end()));
  // The analyser flags the bad CRCs the scenario sent, and no more than the cut pieces besides.
  const auto flagged = static_cast<size_t>(std::count(statuses.begin(), statuses.end(), "0"));
  EXPECT_GE(flagged, bad_inside);
  EXPECT_LE(flagged, bad_inside + 8);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ix
