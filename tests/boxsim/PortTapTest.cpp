// The tap on real serial ports, with pseudo-terminal pairs standing in for the tapped lines:
// what is written on a line arrives on that line of the capture, in order, with idle pairs for
// the pauses; a long run loses and repeats nothing; modem-input changes become line-status
// words; a port that goes away ends the capture, one that cannot be opened fails naming it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "PortTestSupport.h"
#include "base/IxDebug.h"

using ixtest::TPortBox;
using ixtest::TPtyPair;
using ixtest::TStreamSummary;
namespace devstatus = ix::devstatus;

namespace {

std::string TapName(const std::array<TPtyPair, 4>& lines) {
  return "tap:TX1=" + lines[0].Slave + ",RX1=" + lines[1].Slave + ",TX2=" + lines[2].Slave +
         ",RX2=" + lines[3].Slave;
}

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

TEST(PortTap, BytesArriveOnTheirLinesInOrderWithAnIdlePairForEachPause) {
  constexpr int kPauseMs = 20;
  struct Burst {
    int line;
    std::string bytes;
  };
  // clang-format off
  const Burst bursts[] = {
      {0, "ID?\r\n"},
      {1, "UNIT 7\r\n"},
      {2, std::string("\x11\x03\x00\x10\x00\x02\xC6\x9A", 8)},
      {3, std::string("\x11\x03\x04\xFF\xFF\x00\xFF\x12\x34", 9)},  // 0xFF comes doubled by the line discipline
      {0, "STATUS?\r\n"},
      {0, std::string("\xFF\x00\x41", 3)},
      {1, "RUN\r\n"},
      {3, std::string(1, '\0')},
  };
  // clang-format on
  std::array<TPtyPair, 4> lines;
  TPortBox box(TapName(lines));
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(), 0);
  std::array<std::string, 4> sent;
  std::array<int, 2> bursts_on_channel{};
  for (const Burst& b : bursts) {
    // The pause is what the capture must show; it begins once the previous burst is in.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    ASSERT_TRUE(lines[static_cast<size_t>(b.line)].Write(b.bytes));
    sent[static_cast<size_t>(b.line)] += b.bytes;
    ++bursts_on_channel[static_cast<size_t>(b.line >> 1)];
    ASSERT_TRUE(box.ReadUntil([&](const TStreamSummary& s) {
      return s.Data[static_cast<size_t>(b.line)].size() >= sent[static_cast<size_t>(b.line)].size();
    })) << "burst on line "
        << b.line << " did not arrive, status " << box.LastStatus;
  }
  const TStreamSummary s = box.Summary();
  EXPECT_TRUE(s.Faults.empty()) << s.Faults.front();
  EXPECT_EQ(s.Overflows, 0);
  EXPECT_EQ(s.ParityFlags + s.FramingFlags, 0);
  for (size_t line = 0; line < 4; ++line) EXPECT_EQ(Text(s.Data[line]), sent[line]) << "line " << line;
  for (size_t ch = 0; ch < 2; ++ch) {
    // One idle pair before each burst on the channel, none inside a burst.
    EXPECT_EQ(static_cast<int>(s.Idle[ch].size()), bursts_on_channel[ch]) << "channel " << ch;
    for (int ms : s.Idle[ch]) EXPECT_GE(ms, kPauseMs - 2) << "channel " << ch;
  }
  // The data words come in the order the bursts were written.
  std::vector<int> order;
  for (uint16_t w : ixtest::Words(box.Stream))
    if (ix::TIxDSVDataDecoder::GetDataType(w) == ix::dsv::kData) {
      const int line = ix::TIxDSVDataDecoder::GetLineNo(w);
      if (order.empty() || order.back() != line) order.push_back(line);
    }
  std::vector<int> expected_order;
  for (const Burst& b : bursts)
    if (expected_order.empty() || expected_order.back() != b.line) expected_order.push_back(b.line);
  EXPECT_EQ(order, expected_order);
}

TEST(PortTap, ALongRunOnFourLinesLosesAndRepeatsNothing) {
  constexpr size_t kBytesPerLine = 256 * 1024;
  std::array<TPtyPair, 4> lines;
  TPortBox box(TapName(lines));
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(921600), 0);
  std::array<std::string, 4> data;
  std::mt19937 random(7);
  for (auto& d : data) {
    d.resize(kBytesPerLine);
    for (char& c : d) c = static_cast<char>(random() & 0xFF);  // every value, 0xFF and NUL too
  }
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (size_t line = 0; line < 4; ++line)
    writers.emplace_back([&, line] {
      std::mt19937 sizes(static_cast<uint32_t>(line));
      for (size_t at = 0; at < kBytesPerLine;) {
        const size_t n = std::min<size_t>(1 + sizes() % 3000, kBytesPerLine - at);
        if (!lines[line].Write(data[line].substr(at, n))) ++failed;
        at += n;
      }
    });
  const bool all = box.ReadUntil(
      [&](const TStreamSummary& s) {
        for (size_t line = 0; line < 4; ++line)
          if (s.Data[line].size() < kBytesPerLine) return false;
        return true;
      },
      120000);
  for (auto& w : writers) w.join();
  EXPECT_TRUE(all) << "status " << box.LastStatus;
  EXPECT_EQ(failed, 0);
  const TStreamSummary s = box.Summary();
  EXPECT_TRUE(s.Faults.empty());
  EXPECT_EQ(s.Overflows, 0);
  for (size_t line = 0; line < 4; ++line) EXPECT_TRUE(Text(s.Data[line]) == data[line]) << "line " << line;
}

TEST(PortTap, ModemInputChangesBecomeLineStatusWordsOfTheirChannel) {
  namespace m = ix::modem;
  std::array<TPtyPair, 4> lines;
  std::mutex lock;
  std::map<std::string, int> levels;  // TIOCM bits per port path
  auto reader = [&](const std::string& path, int, int& tiocm) {
    std::lock_guard g(lock);
    tiocm = levels[path];
    return true;
  };
  auto set = [&](size_t line, int tiocm) {
    std::lock_guard g(lock);
    levels[lines[line].Slave] = tiocm;
  };
  set(0, TIOCM_DSR);  // the link's DTR is up before the capture starts
  TPortBox box(TapName(lines), reader);
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(), 0);
  uint8_t ch1 = 0xFF, ch2 = 0xFF;
  ASSERT_EQ(box.Comm.read_line_status(ch1, ch2), 0);
  EXPECT_EQ(ch1, m::kDTR);
  EXPECT_EQ(ch2, 0);
  // The box reports the levels twice after the start, whatever the lines do.
  const size_t reports = ix::TIxPortTraffic::kLevelReportsNs.size();
  ASSERT_TRUE(box.ReadUntil([&](const TStreamSummary& s) { return s.LineStatus[0].size() == reports; }));
  EXPECT_EQ(box.Summary().LineStatus[0], std::vector<uint8_t>(reports, m::kDTR));
  struct Step {
    size_t line;
    int tiocm;
    size_t channel;
    uint8_t expected;
  };
  // clang-format off
  const Step steps[] = {
      {0, TIOCM_DSR | TIOCM_CTS, 0, m::kDTR | m::kRTS},            // the terminal raises RTS
      {1, TIOCM_CTS,             0, m::kDTR | m::kRTS | m::kCTS},  // the device answers with CTS
      {1, TIOCM_CTS | TIOCM_CAR, 0, m::kDTR | m::kRTS | m::kCTS | m::kDCD},
      {0, TIOCM_DSR,             0, m::kDTR | m::kCTS | m::kDCD},
      {3, TIOCM_RNG | TIOCM_DSR, 1, m::kRI | m::kDSR},
      {2, TIOCM_CTS,             1, m::kRI | m::kDSR | m::kRTS},
      {3, 0,                     1, m::kRTS},
  };
  // clang-format on
  size_t seen[2] = {reports, 0};
  for (const Step& st : steps) {
    set(st.line, st.tiocm);
    const size_t before = seen[st.channel];
    ASSERT_TRUE(box.ReadUntil([&](const TStreamSummary& s) {
      return s.LineStatus[st.channel].size() > before;
    })) << "no line-status word for line "
        << st.line;
    const TStreamSummary s = box.Summary();
    seen[0] = s.LineStatus[0].size();
    seen[1] = s.LineStatus[1].size();
    EXPECT_EQ(s.LineStatus[st.channel].back(), st.expected) << "line " << st.line << " tiocm " << st.tiocm;
    EXPECT_EQ(seen[0] + seen[1], reports + static_cast<size_t>(&st - steps + 1)) << "one word per change";
  }
}

TEST(PortTap, APseudoTerminalHasNoModemLinesAndSaysSoOncePerPort) {
  std::vector<std::string> debug;
  std::mutex lock;
  const ix::DebugSink previous = ix::SetDebugSink([&](std::string_view line) {
    std::lock_guard g(lock);
    debug.emplace_back(line);
  });
  {
    std::array<TPtyPair, 2> lines;
    TPortBox box("tap:TX1=" + lines[0].Slave + ",RX1=" + lines[1].Slave);
    ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
    ASSERT_EQ(box.Start(), 0);
    ASSERT_TRUE(lines[1].Write("ok"));
    ASSERT_TRUE(box.ReadUntil([](const TStreamSummary& s) { return s.Data[1].size() == 2; }));
    const TStreamSummary s = box.Summary();
    for (uint8_t levels : s.LineStatus[0]) EXPECT_EQ(levels, 0);
    EXPECT_TRUE(s.LineStatus[1].empty());
  }
  ix::SetDebugSink(previous);
  int tx = 0, rx = 0, other = 0;
  for (const std::string& l : debug)
    if (l.find("has no modem lines") != std::string::npos) {
      if (l.find("TX1 port /dev/pts/") != std::string::npos)
        ++tx;
      else if (l.find("RX1 port /dev/pts/") != std::string::npos)
        ++rx;
      else
        ++other;
    }
  EXPECT_EQ(tx, 1);
  EXPECT_EQ(rx, 1);
  EXPECT_EQ(other, 0);
}

TEST(PortTap, APortThatGoesAwayEndsTheCaptureAfterWhatItSent) {
  std::array<TPtyPair, 2> lines;
  TPortBox box("tap:TX1=" + lines[0].Slave + ",RX1=" + lines[1].Slave);
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(), 0);
  ASSERT_TRUE(lines[0].Write("REQ"));
  ASSERT_TRUE(lines[1].Write("ANSWER"));
  ASSERT_TRUE(
      box.ReadUntil([](const TStreamSummary& s) { return s.Data[0].size() == 3 && s.Data[1].size() == 6; }));
  lines[1].Hangup();
  EXPECT_FALSE(box.ReadUntil([](const TStreamSummary&) { return false; }, 10000));
  EXPECT_EQ(box.LastStatus, devstatus::kGone);
  const std::string why = box.Device->LastErrorText();
  EXPECT_NE(why.find("RX1 port " + lines[1].Slave), std::string::npos) << why;
  const TStreamSummary s = box.Summary();
  EXPECT_EQ(Text(s.Data[0]), "REQ");
  EXPECT_EQ(Text(s.Data[1]), "ANSWER");
}

TEST(PortTap, APortThatCannotBeOpenedFailsTheConnectionNamingIt) {
  TPtyPair good;
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::string name;
    std::string says;
  };
  const Case cases[] = {
      {"tap:TX1=" + good.Slave + ",RX2=/nonexistent/ttyUSB7",
       "cannot open RX2 port /nonexistent/ttyUSB7: No such file or directory"},
      {"tap:TX2=/dev/null", "cannot open TX2 port /dev/null: not a serial port"},
      {"proxy:/nonexistent/ttyS9,link=" + dir + "/never",
       "cannot open proxy device port /nonexistent/ttyS9: No such file or directory"},
      {"proxy:" + good.Slave + ",link=/nonexistent/dir/app", "cannot link the proxy at /nonexistent/dir/app"},
  };
  for (const Case& c : cases) {
    TPortBox box(c.name);
    EXPECT_EQ(box.Connect(), devstatus::kNotFound) << c.name;
    EXPECT_NE(box.Device->LastErrorText().find(c.says), std::string::npos)
        << c.name << ": " << box.Device->LastErrorText();
  }
  // The good port was let go again: the box can have it now.
  TPortBox box("tap:TX1=" + good.Slave);
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(), 0);
  ASSERT_TRUE(good.Write("x"));
  EXPECT_TRUE(box.ReadUntil([](const TStreamSummary& s) { return s.Data[0].size() == 1; }));
}

TEST(PortTap, ALineThatKeepsSendingAtItsSpeedShowsNoGapBetweenReads) {
  // A pseudo-terminal hands bytes over at once; a real line at 9600 baud needs about 1 ms per
  // character. Bursts written a few ms apart that the line could not have carried faster are
  // one stream without idle; the same pauses at a speed that carries the burst in far less
  // time are gaps.
  struct Case {
    int32_t speed;
    size_t burst;
    int pause_ms;
    bool idle_between;
  };
  const Case cases[] = {{9600, 300, 5, false}, {921600, 10, 20, true}};
  for (const Case& c : cases) {
    TPtyPair line;
    TPortBox box("tap:TX1=" + line.Slave);
    ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
    ASSERT_EQ(box.Start(c.speed), 0);
    // Past the box's level reports, so that the start's own gap comes first.
    ASSERT_TRUE(box.ReadUntil([](const TStreamSummary& s) { return s.LineStatus[0].size() == 2; }));
    constexpr int kBursts = 4;
    for (int i = 0; i < kBursts; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
      ASSERT_TRUE(line.Write(std::string(c.burst, static_cast<char>('a' + i))));
      ASSERT_TRUE(
          box.ReadUntil([&](const TStreamSummary& s) { return s.Data[0].size() == (i + 1) * c.burst; }));
    }
    const TStreamSummary s = box.Summary();
    // The first idle pair is the quiet time since the start.
    EXPECT_EQ(s.Idle[0].size(), c.idle_between ? static_cast<size_t>(kBursts) : 1u) << c.speed;
  }
}

TEST(PortProxy, ForwardingGoesOnWhenNobodyTakesTheCapture) {
  // 8 MiB from the application while the capture is not read: all of it reaches the device,
  // and the capture keeps what fits, then says that it lost some with the overflow word.
  constexpr size_t kBytes = 8 << 20;
  TPtyPair device;
  const std::string link = ::testing::TempDir() + "/sentrova-proxy-flood-" + std::to_string(getpid());
  TPortBox box("proxy:" + device.Slave + ",link=" + link);
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(), 0);
  const int app = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(app, 0);
  std::string data(kBytes, '\0');
  std::mt19937 random(3);
  for (char& c : data) c = static_cast<char>('A' + random() % 26);
  std::thread writer([&] {
    for (size_t at = 0; at < kBytes;) {
      const ssize_t n = ::write(app, data.data() + at, std::min<size_t>(65536, kBytes - at));
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  });
  std::string arrived;
  std::vector<char> buf(65536);
  while (arrived.size() < kBytes) {
    const ssize_t n = ::read(device.Master, buf.data(), buf.size());
    if (n <= 0) break;
    arrived.append(buf.data(), static_cast<size_t>(n));
  }
  writer.join();
  ::close(app);
  EXPECT_TRUE(arrived == data) << arrived.size() << " of " << kBytes << " bytes reached the device";
  ASSERT_TRUE(box.ReadUntil([](const TStreamSummary& s) { return s.Overflows > 0 && !s.Data[0].empty(); }));
  // What the capture kept: pieces of the data in order, the first from its start, each later
  // one after an overflow word and a gap.
  std::vector<std::string> pieces(1);
  for (uint16_t w : ixtest::Words(box.Stream)) {
    if (w == ix::dsv::kOverflow) pieces.emplace_back();
    if (ix::TIxDSVDataDecoder::GetDataType(w) == ix::dsv::kData)
      pieces.back().push_back(static_cast<char>(w & 0xFF));
  }
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_TRUE(data.compare(0, pieces[0].size(), pieces[0]) == 0) << "the first piece is the data's start";
  size_t at = pieces[0].size();
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;  // the loss came last
    const size_t found = data.find(pieces[i], at);
    ASSERT_NE(found, std::string::npos)
        << "piece " << i << " of " << pieces[i].size() << " bytes is not in the data";
    EXPECT_GT(found, at) << "piece " << i << " follows a gap";
    at = found + pieces[i].size();
  }
}
