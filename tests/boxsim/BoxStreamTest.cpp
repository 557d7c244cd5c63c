// The emulated box's capture stream: it must decode cleanly and come at the rate the channel
// settings allow, for every scenario.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "BoxTestSupport.h"
#include "support/CommTestSupport.h"

using ix::TCommParity;
using ixtest::Summarize;
using ixtest::TSimBox;
using ixtest::Words;

namespace {

struct Settings {
  int32_t speed;
  uint8_t data;
  TCommParity parity;
  uint8_t stop;
  double CharMs() const { return 1000.0 * (1 + data + (parity != TCommParity::cptNone) + stop) / speed; }
};

constexpr double kLeadInMs = 50;

// Starts the capture on both channels and reads `seconds` of box time.
std::vector<uint16_t> RunCapture(TSimBox& box, const Settings& s1, const Settings& s2, double seconds) {
  ix::TIxCommOption o1, o2;
  ixtest::MakeOption(o1, s1.speed, s1.data, s1.parity, s1.stop);
  ixtest::MakeOption(o2, s2.speed, s2.data, s2.parity, s2.stop);
  EXPECT_EQ(box.Connect(), 0);
  EXPECT_EQ(box.Comm.capture_start(o1, o2), 0);
  auto words = Words(box.Capture(seconds));
  box.Comm.capture_stop();
  return words;
}

void ExpectDecodable(const std::vector<uint16_t>& words) {
  ix::TIxDSVDataDecoder decoder;
  for (uint16_t w : words)
    ASSERT_NE(decoder.to_string(w, ix::TViewDecodeMode::vdmHex), ix::kUndefinedText) << w;
}

}  // namespace

TEST(BoxStream, FloodSendsEveryLineBackToBackAtTheConfiguredRate) {
  const Settings cases[][2] = {
      {{9600, 8, TCommParity::cptNone, 1}, {115200, 7, TCommParity::cptEven, 2}},
      {{230400, 8, TCommParity::cptOdd, 1}, {1200, 8, TCommParity::cptNone, 2}},
  };
  for (const auto& c : cases) {
    TSimBox box("flood,fast");
    const auto words = RunCapture(box, c[0], c[1], 2.0);
    const double elapsed_ms = static_cast<double>(box.ElapsedNs) / 1e6;
    ExpectDecodable(words);
    const auto s = Summarize(words);
    EXPECT_TRUE(s.Faults.empty()) << s.Faults.front();
    EXPECT_EQ(s.Overflows, 0);
    for (int line = 0; line < 4; ++line) {
      const Settings& st = c[line / 2];
      const double expected = std::floor((elapsed_ms - kLeadInMs) / st.CharMs());
      EXPECT_NEAR(static_cast<double>(s.Data[static_cast<size_t>(line)].size()), expected, 1.0) << line;
      const uint8_t mask = st.data == 8 ? 0xFF : 0x7F;
      for (size_t i = 0; i < s.Data[static_cast<size_t>(line)].size(); ++i)
        ASSERT_EQ(s.Data[static_cast<size_t>(line)][i], static_cast<uint8_t>(i) & mask) << line << " " << i;
    }
    // Only the quiet start is an idle time: the lines never pause.
    for (int ch = 0; ch < 2; ++ch) EXPECT_EQ(s.Idle[static_cast<size_t>(ch)], std::vector<int>{50});
  }
}

TEST(BoxStream, CounterBurstsAreSeparatedByExactIdleTimes) {
  TSimBox box("counter,fast");
  const Settings s1{38400, 8, TCommParity::cptNone, 1}, s2{4800, 7, TCommParity::cptOdd, 1};
  const auto s = Summarize(RunCapture(box, s1, s2, 3.0));
  const double elapsed_ms = static_cast<double>(box.ElapsedNs) / 1e6;
  EXPECT_TRUE(s.Faults.empty());
  for (int ch = 0; ch < 2; ++ch) {
    const Settings& st = ch == 0 ? s1 : s2;
    const auto& idle = s.Idle[static_cast<size_t>(ch)];
    ASSERT_GT(idle.size(), 3u);
    EXPECT_EQ(idle.front(), 50);
    for (size_t i = 1; i < idle.size(); ++i) ASSERT_EQ(idle[i], 2) << ch << " " << i;
    // Each burst is 32 characters on each line of the channel, then 2 ms.
    const double cycle_ms = 64 * st.CharMs() + 2;
    const double cycles = (elapsed_ms - kLeadInMs) / cycle_ms;
    EXPECT_NEAR(static_cast<double>(s.Data[static_cast<size_t>(2 * ch)].size()), cycles * 32, 33);
    EXPECT_NEAR(static_cast<double>(idle.size()), cycles, 1.5);
  }
}

TEST(BoxStream, DemoDialogueAndFramesDecodeCleanlyWithConsistentTiming) {
  const Settings cases[] = {{9600, 8, TCommParity::cptNone, 1}, {19200, 7, TCommParity::cptEven, 2}};
  for (const Settings& st : cases) {
    TSimBox box("demo,fast");
    const auto words = RunCapture(box, st, st, 20.0);
    const double elapsed_ms = static_cast<double>(box.ElapsedNs) / 1e6;
    ExpectDecodable(words);
    const auto s = Summarize(words);
    ASSERT_TRUE(s.Faults.empty()) << s.Faults.front();
    EXPECT_EQ(s.Overflows, 0);

    // CH1 is text with CR LF line ends and some Shift_JIS (lead bytes show with 8 data bits).
    const std::string tx1(s.Data[0].begin(), s.Data[0].end()), rx1(s.Data[1].begin(), s.Data[1].end());
    EXPECT_NE(tx1.find("STATUS?\r\n"), std::string::npos);
    EXPECT_NE(rx1.find("\r\n"), std::string::npos);
    if (st.data == 8) {
      EXPECT_NE(rx1.find("STATUS RUN TEMP=23.5C\r\n"), std::string::npos);
      EXPECT_NE(rx1.find("\x89\x5E\x93\x5D\x92\x86"), std::string::npos);  // 運転中
    }
    // CH2 frames are framed by RTS and CTS: up, both, CTS only, none.
    const auto& ls = s.LineStatus[1];
    ASSERT_GE(ls.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(ls.begin(), ls.begin() + 4),
              (std::vector<uint8_t>{0x26, 0x2E, 0x2A, 0x22}));
    EXPECT_TRUE(s.LineStatus[0].empty());
    // Breaks come in on/off pairs of the same line.
    ASSERT_FALSE(s.Breaks.empty());
    std::map<int, uint16_t> last;
    for (uint16_t b : s.Breaks) {
      const uint16_t before = last.count(b & 7) ? last[b & 7] : 0xE200;
      EXPECT_EQ(b & 0xFF00, before == 0xE200 ? 0xE100 : 0xE200);
      last[b & 7] = b & 0xFF00;
    }
    EXPECT_GT(s.FramingFlags, 0);
    if (st.parity != TCommParity::cptNone)
      EXPECT_GT(s.ParityFlags, 0);
    else
      EXPECT_EQ(s.ParityFlags, 0);

    // Characters of a channel never overlap, so its idle times and character times add up to
    // the time that passed up to its last character (each idle time is rounded down to whole
    // milliseconds; after the last character less than one exchange, under a second, passed).
    for (int ch = 0; ch < 2; ++ch) {
      const auto& idle = s.Idle[static_cast<size_t>(ch)];
      const double idle_ms = std::accumulate(idle.begin(), idle.end(), 0.0);
      const double chars = static_cast<double>(s.Data[static_cast<size_t>(2 * ch)].size() +
                                               s.Data[static_cast<size_t>(2 * ch + 1)].size());
      const double busy_ms = idle_ms + chars * st.CharMs();
      EXPECT_LE(busy_ms, elapsed_ms) << ch;
      EXPECT_GE(busy_ms + static_cast<double>(idle.size()) + 1000, elapsed_ms) << ch;
    }
  }
}

TEST(BoxStream, ReplayReproducesARecordedCapture) {
  ixtest::TScratchDir dir("replay");
  const Settings st{9600, 8, TCommParity::cptNone, 1};
  TSimBox recorder("demo,fast,seed=5");
  const auto original = RunCapture(recorder, st, st, 8.0);
  std::string bytes;
  for (uint16_t w : original) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>(w >> 8));
  }
  ixtest::WriteFile("capture.svdat", bytes);

  TSimBox player("replay:" + dir.Path("capture.svdat") + ",fast");
  const auto replayed = RunCapture(player, st, st, 10.0);
  const auto a = Summarize(original), b = Summarize(replayed);
  ASSERT_TRUE(b.Faults.empty());
  for (int line = 0; line < 4; ++line)
    EXPECT_EQ(a.Data[static_cast<size_t>(line)], b.Data[static_cast<size_t>(line)]);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(a.Idle[static_cast<size_t>(ch)], b.Idle[static_cast<size_t>(ch)]) << ch;
    EXPECT_EQ(a.LineStatus[static_cast<size_t>(ch)], b.LineStatus[static_cast<size_t>(ch)]);
  }
  EXPECT_EQ(a.Breaks, b.Breaks);
  EXPECT_EQ(a.FramingFlags, b.FramingFlags);
}
