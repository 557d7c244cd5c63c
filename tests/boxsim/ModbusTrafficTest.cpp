// The emulated box's modbus scenario, recorded through the box in this process and taken apart
// into frames as a protocol decoder would: CRCs, requests and their answers, the silences
// between frames, RTS around CH2's requests, and the same traffic for the same seed.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BoxTestSupport.h"
#include "ModbusTestSupport.h"
#include "base/IxError.h"
#include "boxsim/IxBoxConfig.h"
#include "boxsim/sources/IxModbusTraffic.h"
#include "capture/IxCaptureFile.h"
#include "comm/IxCommOption.h"
#include "wiring/IxCommDeviceFactory.h"

using ix::TCommParity;
using ixtest::ExpectPlannedFrames;
using ixtest::OfChannel;
using ixtest::TCapturedFrame;

namespace {

struct Format {
  int32_t speed;
  uint8_t data;
  TCommParity parity;
  uint8_t stop;
  ix::TIxLineFormat Line() const { return {speed, data, static_cast<uint8_t>(parity), stop}; }
  double CharNs() const { return 1e9 * (1 + data + (parity != TCommParity::cptNone) + stop) / speed; }
  std::string Text() const {
    return std::to_string(speed) + "-" + std::to_string(data) + "-" + "NOE"[static_cast<int>(parity)] + "-" +
           std::to_string(stop);
  }
};

const Format kModbusLine{19200, 8, TCommParity::cptEven, 1};

// `seconds` of box time of the scenario with both channels at `f`.
std::vector<uint16_t> Record(const std::string& options, const Format& f, double seconds) {
  ixtest::TSimBox box(options);
  ix::TIxCommOption o1, o2;
  ixtest::MakeOption(o1, f.speed, f.data, f.parity, f.stop);
  ixtest::MakeOption(o2, f.speed, f.data, f.parity, f.stop);
  EXPECT_EQ(box.Connect(), 0);
  EXPECT_EQ(box.Comm.capture_start(o1, o2), 0);
  auto words = ixtest::Words(box.Capture(seconds));
  box.Comm.capture_stop();
  return words;
}

// One recording at the scenario's own settings, shared by the tests that only read it.
class ModbusScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Words() = Record("modbus,fast", kModbusLine, 90.0);
    Frames() = ixtest::SplitFrames(Words());
  }
  static std::vector<uint16_t>& Words() {
    static std::vector<uint16_t> w;
    return w;
  }
  static std::vector<TCapturedFrame>& Frames() {
    static std::vector<TCapturedFrame> f;
    return f;
  }
};

}  // namespace

TEST(ModbusFrames, CrcAndFramesMatchPublishedExamples) {
  using namespace ix::modbus;
  EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x4B37);
  struct Case {
    TFrame built;
    TFrame expected;
  };
  // clang-format off
  const Case cases[] = {
      {ReadHoldingRequest(0x01, 0x0000, 10),     {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
      {ReadHoldingRequest(0x11, 0x006B, 3),      {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}},
      {WriteSingleRequest(0x11, 0x0001, 0x0003), {0x11, 0x06, 0x00, 0x01, 0x00, 0x03, 0x9A, 0x9B}},
      {ExceptionAnswer(0x01, 0x03, 0x02),        {0x01, 0x83, 0x02, 0xC0, 0xF1}},
      {ReadHoldingAnswer(0x0A, {0x002A, 0x012C}), {0x0A, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x2C, 0x61, 0x76}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(c.built, c.expected);
    EXPECT_TRUE(CrcMatches(c.built));
    for (size_t i = 0; i < c.built.size(); ++i) {
      TFrame broken = c.built;
      broken[i] ^= 0x10;
      EXPECT_FALSE(CrcMatches(broken)) << i;
    }
  }
  EXPECT_FALSE(CrcMatches({0xFF, 0xFF, 0xFF}));
}

TEST(ModbusFrames, TheScenarioIsNamedAndBringsItsLineSettings) {
  struct Case {
    const char* box;
    bool has_settings;
  };
  const Case cases[] = {{"sim:modbus", true},     {"SIM:modbus,fast,seed=4", true}, {"sim", false},
                        {"sim:demo", false},      {"tcp:127.0.0.1:5555", false},    {"ZURARA1", false},
                        {"sim:flood,fast", false}};
  for (const Case& c : cases) {
    ix::TIxCommOption o;
    ixtest::MakeOption(o, 2400, 7, TCommParity::cptOdd, 2);
    EXPECT_EQ(ix::BoxLineSettings(c.box, o), c.has_settings) << c.box;
    EXPECT_EQ(o.GetText(), c.has_settings ? "19200-8-E-1" : "2400-7-O-2") << c.box;
  }
  EXPECT_EQ(ix::ParseBoxConfig("modbus,seed=9").Scenario, ix::TBoxScenario::bsModbus);
  EXPECT_EQ(ix::ParseBoxConfig("modbus,seed=9").Seed, 9u);
  EXPECT_THROW(ix::ParseBoxConfig("demo,modbus"), ix::TIxError);
  ix::TIxCommOption o;
  EXPECT_THROW(ix::BoxLineSettings("sim:modbus,bogus", o), ix::TIxError);
}

TEST_F(ModbusScenario, EveryFrameIsCrcCheckedAndOnlyTheDeliberateOnesFail) {
  const auto s = ixtest::Summarize(Words());
  ASSERT_TRUE(s.Faults.empty()) << s.Faults.front();
  EXPECT_EQ(s.Overflows, 0);
  EXPECT_EQ(s.ParityFlags + s.FramingFlags, 0);
  for (int ch = 0; ch < 2; ++ch) {
    const size_t frames = OfChannel(Frames(), ch).size();
    EXPECT_GT(frames, ch == 0 ? 1000u : 200u) << ch;
    const int bad = ExpectPlannedFrames(Frames(), ch, kModbusLine.Line(), 1);
    // Now and then, not often.
    EXPECT_GE(bad, 2) << ch;
    EXPECT_LT(static_cast<size_t>(bad) * 10, frames) << ch;
  }
}

TEST_F(ModbusScenario, EveryAnswerBelongsToTheRequestBeforeIt) {
  for (int ch = 0; ch < 2; ++ch) {
    const auto frames = OfChannel(Frames(), ch);
    std::map<uint8_t, int> answered, unanswered;
    int exceptions = 0, reads = 0, writes = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
      const TCapturedFrame& f = frames[i];
      const TCapturedFrame& next = frames[i + 1];
      const bool request = f.Line == 2 * ch;
      if (!request) {
        // An answer never follows an answer.
        ASSERT_TRUE(next.Line == 2 * ch) << ch << " " << i;
        continue;
      }
      ASSERT_GE(f.Bytes.size(), 8u) << ch << " " << i;
      const uint8_t unit = f.Bytes[0], function = f.Bytes[1];
      ASSERT_TRUE(function == 0x03 || function == 0x06) << ch << " " << i;
      if (next.Line == 2 * ch) {
        ++unanswered[unit];
        continue;
      }
      // A slave answers only an intact request.
      ASSERT_TRUE(ixtest::CrcGood(f.Bytes)) << ch << " " << i;
      ++answered[unit];
      const std::vector<uint8_t>& a = next.Bytes;
      ASSERT_GE(a.size(), 5u) << ch << " " << i;
      EXPECT_EQ(a[0], unit) << ch << " " << i;
      EXPECT_EQ(a[1] & 0x7F, function) << ch << " " << i;
      if (a[1] & 0x80) {
        ++exceptions;
        EXPECT_EQ(a.size(), 5u);
        EXPECT_TRUE(a[2] >= 1 && a[2] <= 4) << int{a[2]};
      } else if (function == 0x03) {
        ++reads;
        const size_t count = (f.Bytes[4] << 8) | f.Bytes[5];
        EXPECT_EQ(a[2], 2 * count) << ch << " " << i;
        EXPECT_EQ(a.size(), 5 + 2 * count) << ch << " " << i;
      } else {
        ++writes;
        EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end() - 2),
                  std::vector<uint8_t>(f.Bytes.begin(), f.Bytes.end() - 2))
            << ch << " " << i;
      }
      // After a few milliseconds.
      EXPECT_GE(next.IdleBeforeMs, 2) << ch << " " << i;
      EXPECT_LE(next.IdleBeforeMs, 20) << ch << " " << i;
    }
    EXPECT_GT(reads, 10) << ch;
    EXPECT_GT(writes, 5) << ch;
    EXPECT_GT(exceptions, ch == 0 ? 5 : 0) << ch;
    EXPECT_GE(answered.size(), 2u) << ch;
    // CH1's master also polls a slave that never answers; the other requests without an answer
    // are the ones sent with a wrong CRC.
    std::set<uint8_t> never;
    for (const auto& [unit, n] : unanswered)
      if (!answered.count(unit)) never.insert(unit);
    EXPECT_EQ(never.size(), ch == 0 ? 1u : 0u) << ch;
  }
}

TEST(ModbusScenarioTiming, FramesAreSeparatedByAtLeastThreeAndAHalfCharacterTimes) {
  const Format cases[] = {kModbusLine,
                          {9600, 8, TCommParity::cptNone, 2},
                          {1200, 8, TCommParity::cptOdd, 1},
                          {115200, 8, TCommParity::cptNone, 1}};
  for (const Format& f : cases) {
    const auto frames = ixtest::SplitFrames(Record("modbus,fast", f, 40.0));
    for (int ch = 0; ch < 2; ++ch) {
      const auto mine = OfChannel(frames, ch);
      ASSERT_GT(mine.size(), 20u) << f.Text();
      // The traffic begins 50 ms after the start; every other frame follows a silence that the
      // idle time, rounded down to whole milliseconds, shows to be long enough.
      EXPECT_GE(mine.front().IdleBeforeMs, 50) << f.Text();
      for (size_t i = 1; i < mine.size(); ++i) {
        ASSERT_GE(mine[i].IdleBeforeMs, 0) << f.Text() << " CH" << ch + 1 << " frame " << i;
        ASSERT_GE(mine[i].IdleBeforeMs * 1e6, 3.5 * f.CharNs())
            << f.Text() << " CH" << ch + 1 << " frame " << i;
      }
      // Frames came whole: the split capture is the planned sequence.
      ExpectPlannedFrames(frames, ch, f.Line(), 1);
    }
  }
}

TEST_F(ModbusScenario, Ch2RaisesRtsAroundEachOfItsRequests) {
  const auto ch1 = OfChannel(Frames(), 0);
  const auto ch2 = OfChannel(Frames(), 1);
  ASSERT_GT(ch2.size(), 100u);
  for (const TCapturedFrame& f : ch1) ASSERT_EQ(f.RtsEdgesAtEnd, 0);
  int prev_request_end = 0;
  for (size_t i = 0; i < ch2.size(); ++i) {
    const TCapturedFrame& f = ch2[i];
    if (f.Line == 2) {
      // Up before the first byte, still up after the last; it fell and rose since the last one.
      EXPECT_TRUE(f.RtsAtStart && f.RtsAtEnd) << i;
      EXPECT_EQ(f.RtsEdgesAtStart, f.RtsEdgesAtEnd) << i;
      EXPECT_EQ(f.RtsEdgesAtStart, prev_request_end + (i == 0 ? 1 : 2)) << i;
      prev_request_end = f.RtsEdgesAtEnd;
    } else {
      // Down again before the slave answers.
      EXPECT_FALSE(f.RtsAtStart || f.RtsAtEnd) << i;
      EXPECT_EQ(f.RtsEdgesAtStart, prev_request_end + 1) << i;
    }
  }
}

TEST(ModbusScenarioTiming, TheSameSeedGivesTheSameTraffic) {
  const auto a = Record("modbus,fast,seed=3", kModbusLine, 20.0);
  const auto b = Record("modbus,fast,seed=3", kModbusLine, 20.0);
  const auto c = Record("modbus,fast,seed=4", kModbusLine, 20.0);
  ASSERT_GT(a.size(), 1000u);
  const size_t n = std::min({a.size(), b.size(), c.size()});
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), b.begin()));
  EXPECT_FALSE(std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), c.begin()));
  ExpectPlannedFrames(ixtest::SplitFrames(c), 0, kModbusLine.Line(), 4);
}
