// The packet exports: pcapng read back block by block, CSV read back with a small RFC 4180
// reader, the times of packets, failures that must leave no file, and the pcapng opened by the
// packet analyser's command-line reader when it is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/IxError.h"
#include "capture/IxDSVDataDecoder.h"
#include "render/RenderSamples.h"
#include "storage/IxCapturePackets.h"
#include "storage/IxCsvExport.h"
#include "storage/IxPcapngExport.h"
#include "support/SmallDisk.h"

namespace ix {
namespace {

using testing::Data;
using testing::FileSizeLimit;
using testing::G;
using testing::kRawRX1;
using testing::kRawRX2;
using testing::kRawTX1;
using testing::kRawTX2;
using testing::SmallDisk;
using Words = std::vector<uint16_t>;

// Nanoseconds per second; the packet times TIxCapturePackets works with are in nanoseconds.
constexpr int64_t kSecond = 1'000'000'000;
// 2026-12-13 08:00:00 UTC, the time stamp the tests write (with the clock on UTC).
constexpr int64_t kStampSeconds = 1797148800;
constexpr int64_t kStamp = kStampSeconds * kSecond;
// Passed as the end argument of TIxCapturePackets. A capture without stamps counts its times back
// from kEnd / 1000 microseconds.
constexpr int64_t kEnd = 1'800'000'000 * kSecond;  // the end of a capture without time stamps
// 10 / 9600 s = 1 041 666.7 ns, rounded to 1 041 667.
constexpr int64_t kChar9600 = 1'041'667;           // 10 bits at 9600 baud, ns
// 11 / 19200 s = 572 916.7 ns, rounded to 572 917.
constexpr int64_t kChar19200E = 572'917;           // 11 bits at 19200 baud, ns

// Time stamps are local time; the tests read them with the clock on UTC.
class UtcClock {
 public:
  // Saves TZ if it is set, switches to UTC and calls tzset so local-time conversions follow it at
  // once. The destructor restores or unsets the variable and calls tzset again.
  UtcClock() {
    if (const char* tz = std::getenv("TZ")) FOld = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~UtcClock() {
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> FOld;
};

// Six words giving one fixed date and hour, with the second variable. Stamp(1) is one second after
// Stamp(), as the packet-time cases expect.
Words Stamp(int second = 0) {
  return {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13),
          G::Gen_TimeStamp_h(8),  G::Gen_TimeStamp_n(0),  G::Gen_TimeStamp_s(second)};
}
// A high and a low word carrying an idle time in milliseconds for channel ch. The tests use 0 for
// CH1 and 1 for CH2.
Words Idle(int ch, int ms) { return {G::Gen_IDLE_1msec_h(ch, ms), G::Gen_IDLE_1msec_l(ch, ms)}; }
// Three words giving a channel's settings. The expected descriptions show parity 0, 1 and 2 as N,
// O and E: for example, ChInfo(1, 9600, 7, 1, 2) is described as 9600-7-O-2.
Words ChInfo(int ch, int speed, int bits, int parity, int stop) {
  return {G::Gen_ChInfo1(ch, speed), G::Gen_ChInfo2(ch, speed), G::Gen_ChInfo3(ch, bits, parity, stop)};
}
// One data word per character, on the given raw line, with the character's byte value.
Words Bytes(int raw_line, const std::string& bytes) {
  Words w;
  for (char c : bytes) w.push_back(Data(raw_line, static_cast<uint8_t>(c)));
  return w;
}
Words Cat(std::initializer_list<Words> parts) {
  Words w;
  for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}

// --- pcapng read back ----------------------------------------------------------------------

struct Interface {
  // tsresol stays -1 when the interface has no resolution option.
  uint16_t link = 0;
  std::string name, description;
  int tsresol = -1;
};
struct Packet {
  uint32_t interface = 0;
  // Built from the block's high and low 32-bit halves. The test checks a resolution option of 6,
  // so the unit is microseconds.
  uint64_t time_us = 0;
  std::string data;
};
struct Pcapng {
  std::vector<Interface> interfaces;
  std::vector<Packet> packets;
};

// Reads n bytes little-endian: the byte at the highest offset is shifted in first. For example,
// bytes 4D 3C 2B 1A give 0x1A2B3C4D.
uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
// Big-endian; used for the 12-byte header at the start of each packet's data, not for the block
// structure.
uint32_t Be32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// Reads the blocks; a malformed file fails the test.
Pcapng ReadPcapng(const std::string& b) {
  // Walks the file block by block using each block's total length. Only interface description
  // blocks (type 1) and enhanced packet blocks (type 6) are decoded; other blocks, including the
  // section header at offset 0, are skipped. Any damage reports a test failure and stops the walk.
  Pcapng r;
  EXPECT_GE(b.size(), 28u);
  // 28 bytes is the smallest section header block. Anything shorter cannot hold the block type and
  // byte-order magic checked next.
  if (b.size() < 28) return r;
  EXPECT_EQ(Le(b, 0, 4), 0x0A0D0D0Au);
  EXPECT_EQ(Le(b, 8, 4), 0x1A2B3C4Du);
  size_t at = 0;
  while (at < b.size()) {
    if (at + 12 > b.size()) {
      ADD_FAILURE() << "a block is cut short at " << at;
      break;
    }
    const uint32_t type = Le(b, at, 4), len = Le(b, at + 4, 4);
    // A valid block length is a multiple of 4 and at least 12 (type, length and trailing length).
    // It fits in the file and is repeated in the block's last four bytes.
    if (len % 4 != 0 || len < 12 || at + len > b.size() || Le(b, at + len - 4, 4) != len) {
      ADD_FAILURE() << "bad block length at " << at;
      break;
    }
    // Walks the code–length–value options from `from` up to the trailing length. Code 0 ends the
    // list. Each value is padded to four bytes, so a 5-byte value takes 4 + 8 = 12 bytes.
    const auto options = [&](size_t from, const std::function<void(uint16_t, const std::string&)>& f) {
      for (size_t o = from; o + 4 <= at + len - 4;) {
        const uint16_t code = static_cast<uint16_t>(Le(b, o, 2)), n = static_cast<uint16_t>(Le(b, o + 2, 2));
        if (code == 0) break;
        f(code, b.substr(o + 4, n));
        o += 4 + (n + 3) / 4 * 4;
      }
    };
    if (type == 1) {
      Interface i;
      // The link type sits at offset 8. Options start at 16, after the link type, the reserved
      // field and the snapshot length.
      i.link = static_cast<uint16_t>(Le(b, at + 8, 2));
      options(at + 16, [&](uint16_t code, const std::string& v) {
        if (code == 2) i.name = v;
        if (code == 3) i.description = v;
        // The resolution option's first byte holds the exponent.
        if (code == 9) i.tsresol = static_cast<uint8_t>(v[0]);
      });
      r.interfaces.push_back(i);
    } else if (type == 6) {
      Packet p;
      p.interface = Le(b, at + 8, 4);
      // Enhanced packet block layout: interface index at 8, time high at 12, time low at 16,
      // captured length at 20, original length at 24 and data from 28.
      p.time_us = (static_cast<uint64_t>(Le(b, at + 12, 4)) << 32) | Le(b, at + 16, 4);
      const uint32_t captured = Le(b, at + 20, 4);
      // Captured and original lengths are equal: no packet is cut short.
      EXPECT_EQ(captured, Le(b, at + 24, 4));
      p.data = b.substr(at + 28, captured);
      EXPECT_LT(p.interface, r.interfaces.size()) << "a packet before its interface";
      r.packets.push_back(p);
    }
    at += len;
  }
  return r;
}

// Turns words into packets and collects every piece the exporter hands to the callback into one
// string.
std::string PcapngOf(const Words& words, int64_t end = kEnd) {
  const TIxCapturePackets packets(words.data(), static_cast<int32_t>(words.size()), end, {});
  std::string out;
  TIxPcapngExport(packets).Export([&out](std::string_view s) { out += s; });
  return out;
}

// What a packet's link-type header and payload say.
struct Seen {
  int event;
  int lines;
  std::string payload;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << s.event << ", 0x" << std::hex << s.lines << std::dec << ", \"" << s.payload << "\"}";
}

std::vector<Seen> SeenIn(const Pcapng& f) {
  std::vector<Seen> seen;
  for (const auto& p : f.packets) {
    if (p.data.size() < 12) {
      ADD_FAILURE() << "a packet shorter than its header";
      continue;
    }
    // The header's own time is the block's time, and its footer is zero.
    EXPECT_EQ(static_cast<uint64_t>(Be32(p.data, 0)) * 1'000'000 + Be32(p.data, 4), p.time_us);
    // The sub-second part of the header's time must be below one full second.
    EXPECT_LT(Be32(p.data, 4), 1'000'000u);
    EXPECT_EQ(p.data.substr(10, 2), std::string(2, '\0'));
    seen.push_back({static_cast<uint8_t>(p.data[8]), static_cast<uint8_t>(p.data[9]), p.data.substr(12)});
  }
  return seen;
}

// The expected values show 0x01 for TX data, 0x02 for RX data, 0x07 for a framing error, 0x08 for
// a parity error, 0x09 for a break, 0x0A for an overflow and 0x00 for a line-status change. A run
// of one line ends at an event of its own channel.
TEST(PcapngExport, HeaderEventsAndControlLines) {
  struct Case {
    const char* what;
    Words words;
    std::vector<Seen> packets;
  };
  // clang-format off
  std::vector<Case> cases = {
      {"one run per line", Cat({Bytes(kRawTX1, "AB"), Bytes(kRawRX1, "C"), Bytes(kRawTX1, "D")}),
       {{0x01, 0, "AB"}, {0x02, 0, "C"}, {0x01, 0, "D"}}},
      {"second channel", Cat({Bytes(kRawTX2, "xy"), Bytes(kRawRX2, "z")}), {{0x01, 0, "xy"}, {0x02, 0, "z"}}},
      {"an idle pair ends a run", Cat({Bytes(kRawTX1, "A"), Idle(0, 5), Bytes(kRawTX1, "B")}),
       {{0x01, 0, "A"}, {0x01, 0, "B"}}},
      {"an idle pair of the other channel does not", Cat({Bytes(kRawTX1, "A"), Idle(1, 5), Bytes(kRawTX1, "B")}),
       {{0x01, 0, "AB"}}},
      {"nor a byte of the other channel: each channel's frame stays whole",
       Cat({Bytes(kRawTX1, "A"), Bytes(kRawTX2, "x"), Bytes(kRawTX1, "B"), Bytes(kRawTX2, "y"), Idle(0, 3)}),
       {{0x01, 0, "AB"}, {0x01, 0, "xy"}}},
      {"a time stamp ends a run", Cat({Bytes(kRawTX1, "A"), Stamp(), Bytes(kRawTX1, "B")}),
       {{0x01, 0, "A"}, {0x01, 0, "B"}}},
      {"channel information ends a run", Cat({Bytes(kRawRX1, "A"), ChInfo(0, 9600, 8, 0, 1), Bytes(kRawRX1, "B")}),
       {{0x02, 0, "A"}, {0x02, 0, "B"}}},
      {"a parity error is a packet of its own",
       {Data(kRawTX1, 'A'), Data(kRawTX1, 'B', true), Data(kRawTX1, 'C')},
       {{0x01, 0, "A"}, {0x08, 0, "B"}, {0x01, 0, "C"}}},
      {"a framing error too", {Data(kRawRX2, 'x', false, true), Data(kRawRX2, 'y')}, {{0x07, 0, "x"}, {0x02, 0, "y"}}},
      {"a framing error with parity is a framing error", {Data(kRawRX1, 'x', true, true)}, {{0x07, 0, "x"}}},
      {"a break, and its end has no event", {Data(kRawTX2, 'a'), G::Gen_BreakOn(kRawTX2), G::Gen_BreakOff(kRawTX2)},
       {{0x01, 0, "a"}, {0x09, 0, ""}}},
      {"an overflow", {Data(kRawTX1, 'a'), G::Gen_Overflow(), Data(kRawTX1, 'b')},
       {{0x01, 0, "a"}, {0x0A, 0, ""}, {0x01, 0, "b"}}},
      {"all lines up, on the channel that has them",
       {G::Gen_LineStatus(1, 0x3F), Data(kRawTX1, 'a'), Data(kRawRX2, 'b')},
       {{0x00, 0x3F, ""}, {0x01, 0, "a"}, {0x02, 0x3F, "b"}}},
      {"the levels when a run began",
       {G::Gen_LineStatus(0, 0x04), Data(kRawTX1, 'a'), Data(kRawTX1, 'b'), G::Gen_LineStatus(0, 0)},
       {{0x00, 0x08, ""}, {0x01, 0x08, "ab"}, {0x00, 0, ""}}},
  };
  // clang-format on
  // Each modem line alone: its line-status bit and the header bit it becomes.
  // clang-format off
  const struct { const char* line; int status_bit; int header_bit; } lines[] = {
      {"RTS", 0x04, 0x08}, {"CTS", 0x08, 0x01}, {"DTR", 0x20, 0x10},
      {"DSR", 0x02, 0x04}, {"DCD", 0x01, 0x02}, {"RI", 0x10, 0x20}};
  // clang-format on
  for (const auto& l : lines)
    cases.push_back({l.line,
                     {G::Gen_LineStatus(0, l.status_bit), Data(kRawRX1, 'q')},
                     {{0x00, l.header_bit, ""}, {0x02, l.header_bit, "q"}}});
  // Each case is exported, read back block by block and compared packet by packet.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Pcapng f = ReadPcapng(PcapngOf(c.words));
    EXPECT_EQ(SeenIn(f), c.packets);
  }
}

// An interface is written only for a channel that carries traffic, in the order of its first
// packet. Settings alone add none. Descriptions come from the last stated settings, or 9600-8-N-1
// when none are stated.
TEST(PcapngExport, OneInterfacePerChannelWithTraffic) {
  struct Case {
    const char* what;
    Words words;
    std::vector<std::string> names, descriptions;
    std::vector<uint32_t> packet_interfaces;
  };
  // clang-format off
  const Case cases[] = {
      {"empty capture", {}, {}, {}, {}},
      {"settings only", ChInfo(0, 115200, 8, 0, 1), {}, {}, {}},
      {"CH2 only", Cat({ChInfo(1, 115200, 8, 0, 1), Bytes(kRawRX2, "a")}), {"CH2"}, {"115200-8-N-1"}, {0}},
      {"both, CH2 first", Cat({ChInfo(0, 19200, 8, 2, 1), ChInfo(1, 9600, 7, 1, 2), Bytes(kRawTX2, "a"),
                               Bytes(kRawTX1, "b"), Bytes(kRawRX2, "c")}),
       {"CH2", "CH1"}, {"9600-7-O-2", "19200-8-E-1"}, {0, 1, 0}},
      {"settings stated after the traffic", Cat({Bytes(kRawTX1, "a"), ChInfo(0, 38400, 8, 0, 2)}),
       {"CH1"}, {"38400-8-N-2"}, {0}},
      {"no settings at all", Bytes(kRawTX1, "a"), {"CH1"}, {"9600-8-N-1"}, {0}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Pcapng f = ReadPcapng(PcapngOf(c.words));
    std::vector<std::string> names, descriptions;
    for (const auto& i : f.interfaces) {
      names.push_back(i.name);
      descriptions.push_back(i.description);
      EXPECT_EQ(i.link, 250);
      EXPECT_EQ(i.tsresol, 6);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(descriptions, c.descriptions);
    std::vector<uint32_t> used;
    for (const auto& p : f.packets) used.push_back(p.interface);
    EXPECT_EQ(used, c.packet_interfaces);
  }
}

TEST(PcapngExport, PacketTimesFromStampsIdleAndCharacters) {
  UtcClock utc;
  struct Case {
    const char* what;
    Words words;
    std::vector<int64_t> times_us;
  };
  // t is the stamp in microseconds. First case: C follows two characters at 9600 and a 5 ms idle,
  // so it is at t + (2 083 334 + 5 000 000) / 1000 = t + 7083; D on RX1 shares CH1's clock and
  // gets the same time.
  const int64_t t = kStampSeconds * 1'000'000;
  // Without stamps, counting back from end: B is one character before it (end - 1042), and A a
  // further 10 ms plus one character earlier (end - 12084).
  const int64_t end = kEnd / 1000;
  // clang-format off
  const Case cases[] = {
      {"after a stamp: characters and idle times of the channel",
       Cat({Stamp(), ChInfo(0, 9600, 8, 0, 1), Bytes(kRawTX1, "AB"), Idle(0, 5), Bytes(kRawTX1, "C"), Bytes(kRawRX1, "D")}),
       {t, t + (2 * kChar9600 + 5'000'000) / 1000, t + (2 * kChar9600 + 5'000'000) / 1000}},
      {"the two lines of a channel send at once",
       Cat({Stamp(), Bytes(kRawTX1, "A"), Bytes(kRawRX1, "B"), Bytes(kRawTX1, "C"), Bytes(kRawRX1, "D")}),
       {t, t, t + kChar9600 / 1000, t + kChar9600 / 1000}},
      {"each channel keeps its own clock at its own settings",
       Cat({Stamp(), ChInfo(1, 19200, 8, 2, 1), Bytes(kRawTX2, "x"), Bytes(kRawTX1, "y"), Idle(1, 5), Bytes(kRawTX2, "z")}),
       {t, t, t + kChar19200E / 1000 + 5000}},
      {"before the first stamp the clock runs back from it",
       Cat({Bytes(kRawTX1, "A"), Idle(0, 2), Bytes(kRawTX1, "B"), Stamp(), Bytes(kRawTX1, "C")}),
       {t - 4084, t - 1042, t}},
      {"a later stamp sets the clock again",
       Cat({Stamp(), Bytes(kRawTX1, "AAAA"), Stamp(1), Bytes(kRawTX1, "B"), Idle(0, 1500), Bytes(kRawTX1, "C")}),
       {t, t + 1'000'000, t + 1'000'000 + 1'500'000 + kChar9600 / 1000}},
      {"a clock inside the second a stamp names keeps its value",
       Cat({Stamp(), Idle(0, 1500), Bytes(kRawTX1, "A"), Stamp(1), Bytes(kRawTX1, "B")}),
       {t + 1'500'000, t + (1'500'000'000 + kChar9600) / 1000}},
      {"a clock past the stamp is not set back",
       Cat({Stamp(), Idle(0, 3000), Bytes(kRawTX1, "A"), Stamp(1), Bytes(kRawTX1, "B")}),
       {t + 3'000'000, t + (3'000'000'000 + kChar9600) / 1000}},
      {"without stamps the capture ends at the export time",
       Cat({Bytes(kRawTX1, "A"), Idle(0, 10), Bytes(kRawRX1, "B")}),
       {end - 12084, end - 1042}},
      {"a stamp cut short sets nothing",
       Cat({Stamp(), Bytes(kRawTX1, "A"), Words{G::Gen_TimeStamp_y(30), G::Gen_TimeStamp_m(1)}, Bytes(kRawTX1, "B")}),
       {t, t + kChar9600 / 1000}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the case before the first stamp, C at t fixes the clock backward: B is at t - 1042, and A
    // is 2 ms plus one character earlier, at t - 4084.
    const Pcapng f = ReadPcapng(PcapngOf(c.words));
    std::vector<int64_t> times;
    for (const auto& p : f.packets) times.push_back(static_cast<int64_t>(p.time_us));
    EXPECT_EQ(times, c.times_us);
  }
}

// A selection's packets: only the words from `first` to `last`, a run cut where the range
// cuts it, and each byte at the time the whole capture's export gives it.
TEST(CapturePackets, LimitedToARangeOfWords) {
  UtcClock utc;
  const Words words =
      Cat({ChInfo(0, 9600, 8, 0, 1), Stamp(), Bytes(kRawTX1, "ABCD"), Bytes(kRawTX2, "xy"),
           Bytes(kRawTX1, "EF"), Idle(0, 7), Words{G::Gen_LineStatus(0, 0x09)}, Bytes(kRawRX1, "GHIJ"),
           Words{Data(kRawRX1, 'K', true)}, Bytes(kRawRX1, "LM"), Stamp(1), Bytes(kRawTX2, "z")});
  // Every data word's time and line in the whole export: a packet's k-th byte starts k
  // characters after the packet.
  struct Byte {
    int line;
    int64_t time;
  };
  // Builds the packets, limits them to words first..last when first is not negative, and maps each
  // line to its bytes with their times. A byte's time is the packet time plus k characters.
  // Packets without words are events and are recorded only by name.
  const auto bytes_of = [&words](int32_t first, int32_t last, std::vector<std::string>* events) {
    TIxCapturePackets packets(words.data(), static_cast<int32_t>(words.size()), kEnd, {});
    if (first >= 0) packets.Limit(first, last);
    std::map<int, std::vector<std::pair<char, int64_t>>> lines;
    packets.ForEach([&](const TIxPacket& p) {
      if (p.WordCount == 0) {
        if (events) events->push_back(TIxCsvExport::EventName(p.Event));
        return;
      }
      for (int32_t k = 0; k < p.WordCount; ++k)
        lines[p.Line].push_back({static_cast<char>(p.Words[k] & 0xFF), p.TimeNs + k * p.Settings->CharNs()});
    });
    return lines;
  };
  const auto whole = bytes_of(-1, -1, nullptr);
  // One entry per word: the line and time of a data word, or line -1 for anything else.
  std::vector<Byte> at(words.size(), Byte{-1, 0});
  {
    std::map<int, size_t> next;
    for (size_t i = 0; i < words.size(); ++i) {
      if (!TIxDSVDataDecoder::IsData(words[i])) continue;
      const int line = TIxDSVDataDecoder::GetLineNo(words[i]);
      // next counts the data words seen per line, so the i-th data word of a line is paired with
      // the i-th byte of that line in the whole export. at() throws if the export has fewer bytes
      // than expected.
      at[i] = {line, whole.at(line).at(next[line]++).second};
    }
  }
  // Returns the index of the first word equal to that character on that raw line. If there is
  // none, the test fails and 0 is returned.
  const auto index_of = [&words](char c, int raw_line) {
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == Data(raw_line, static_cast<uint8_t>(c))) return static_cast<int32_t>(i);
    ADD_FAILURE() << c << " is not in the capture";
    return int32_t{0};
  };
  struct Case {
    const char* what;
    int32_t first, last;
    std::vector<std::string> events;
  };
  // In the errored-byte case, the word before L is the parity-errored K. The ranges that include
  // the LineStatus word expect its status event; the others expect no events.
  const int32_t n = static_cast<int32_t>(words.size());
  // clang-format off
  const Case cases[] = {
      {"everything",                       0, n - 1,                                          {"status"}},
      {"runs cut at both ends",            index_of('B', kRawTX1), index_of('H', kRawRX1),   {"status"}},
      {"the other channel's bytes only",   index_of('x', kRawTX2), index_of('y', kRawTX2),   {}},
      {"an errored byte and what follows", index_of('L', kRawRX1) - 1, n - 1,                   {}},
      {"one byte",                         index_of('C', kRawTX1), index_of('C', kRawTX1),   {}},
      {"nothing: last before first",       5, 4,                                              {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<int, std::vector<std::pair<char, int64_t>>> expected;
    // The expectation is built from the whole export's times for every data word in the range,
    // with first clamped to 0 and last to the final word.
    for (int32_t i = std::max(c.first, 0); i <= c.last && i < n; ++i)
      if (at[static_cast<size_t>(i)].line >= 0)
        expected[at[static_cast<size_t>(i)].line].push_back(
            {static_cast<char>(words[static_cast<size_t>(i)] & 0xFF), at[static_cast<size_t>(i)].time});
    std::vector<std::string> events;
    EXPECT_EQ(bytes_of(c.first, c.last, &events), expected);
    EXPECT_EQ(events, c.events);
  }
}

// --- CSV read back -------------------------------------------------------------------------

// RFC 4180: fields separated by commas, rows by CR LF, quoted fields may hold both and
// double their quotes.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // quoted means the reader is inside quotes. was_quoted marks a field that has already had its
  // quoted part, so a second opening quote is flagged.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, was_quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote is one literal quote; a single quote closes the quoted
      // part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      EXPECT_TRUE(field.empty() && !was_quoted) << "a quote inside an unquoted field at " << i;
      quoted = was_quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      was_quoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      was_quoted = false;
      ++i;
    } else {
      EXPECT_TRUE(c != '\r' && c != '\n') << "a bare line break outside quotes at " << i;
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "the file ends inside a quoted field";
  // The text must end with CR LF, leaving no half-read row behind.
  EXPECT_TRUE(row.empty() && field.empty()) << "the last row has no CR LF";
  return rows;
}

// Two uppercase hex digits, the form the bytes column uses.
std::string Hex(uint8_t b) {
  char s[3];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

// The CSV of both channels with bytes that need quoting, errors and events: the bytes of each
// line's rows, joined, are that line's data words in order; every row has every column.
TEST(CsvExport, RowsJoinedAreEachLinesDataWords) {
  UtcClock utc;
  const Words words =
      Cat({ChInfo(0, 19200, 8, 2, 1), ChInfo(1, 9600, 8, 0, 1), Stamp(), Bytes(kRawTX1, "a,b"), Idle(0, 3),
           Bytes(kRawRX1, "say \"hi\"\r\n"), Words{Data(kRawTX1, 'x', true)}, Bytes(kRawTX1, "yz"),
           Words{G::Gen_LineStatus(1, 0x05)}, Bytes(kRawTX2, "\x01\xFF"),
           Words{G::Gen_BreakOn(kRawRX2), G::Gen_BreakOff(kRawRX2), G::Gen_Overflow()},
           Bytes(kRawRX2, "\xE3\x81\x82 ok"), Idle(1, 70000), Bytes(kRawTX2, "last")});
  // Built straight from the words, independently of the exporter, as each line's data bytes in
  // order.
  std::map<std::string, std::string> expected;  // line name -> hex of its data words
  // Indexed by GetLineNo: 0 is TX1, 1 is RX1, 2 is TX2 and 3 is RX2.
  const char* names[] = {"TX1", "RX1", "TX2", "RX2"};
  for (uint16_t w : words) {
    if (!TIxDSVDataDecoder::IsData(w)) continue;
    auto& s = expected[names[TIxDSVDataDecoder::GetLineNo(w)]];
    s += (s.empty() ? "" : " ") + Hex(w & 0xFF);
  }
  TIxDSVDataDecoder decoder;
  const TIxCapturePackets packets(words.data(), static_cast<int32_t>(words.size()), kEnd, {});
  // The bytes column must be the same in every decode mode; only the text column changes.
  for (auto mode : {TViewDecodeMode::vdmHex, TViewDecodeMode::vdmDec, TViewDecodeMode::vdmAscii,
                    TViewDecodeMode::vdmStringSJIS, TViewDecodeMode::vdmStringUTF8}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::string text;
    TIxCsvExport(packets, decoder, mode).Export([&text](const std::string& s) { text += s; });
    const auto rows = ReadCsv(text);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "channel", "line", "event", "bytes", "text",
                                                 "idle_before_ms", "modem"}));
    std::map<std::string, std::string> joined;
    std::string last_time;
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto& r = rows[i];
      ASSERT_EQ(r.size(), 8u) << "row " << i;
      // Times have a fixed width of 27 characters, start with the stamp's date and end in Z.
      EXPECT_EQ(r[0].size(), 27u) << r[0];
      EXPECT_EQ(r[0].substr(0, 11), "2026-12-13T") << r[0];
      EXPECT_EQ(r[0].back(), 'Z');
      if (r[1] == "CH1") {
        // The fixed-width format makes string order match time order, so CH1's times must never
        // decrease.
        EXPECT_GE(r[0], last_time) << "CH1's times go back";
        last_time = r[0];
      }
      // Rows without bytes are events and are left out of the join.
      if (r[4].empty()) continue;
      auto& s = joined[r[2]];
      s += (s.empty() ? "" : " ") + r[4];
      // In hexadecimal mode a data row's text is the same as its bytes column.
      if (mode == TViewDecodeMode::vdmHex && r[3] == "data") {
        EXPECT_EQ(r[5], r[4]);
      }
    }
    EXPECT_EQ(joined, expected);
    // The text column as the decode mode shows it, quotes and commas intact.
    const auto text_of = [&rows](const std::string& bytes) {
      for (const auto& r : rows)
        if (r.size() == 8 && r[4] == bytes) return r[5];
      return std::string("(no row)");
    };
    if (mode == TViewDecodeMode::vdmStringUTF8) {
      EXPECT_EQ(text_of("61 2C 62"), "a,b");
      // The CR and LF bytes show as two blanks in the text column.
      EXPECT_EQ(text_of("73 61 79 20 22 68 69 22 0D 0A"), "say \"hi\"  ");
      EXPECT_EQ(text_of("E3 81 82 20 6F 6B"), "あ ok");
      // 0x01 shows as a blank, and 0xFF, which is not valid UTF-8, becomes the replacement
      // character.
      EXPECT_EQ(text_of("01 FF"), " \xEF\xBF\xBD");
    }
    if (mode == TViewDecodeMode::vdmDec) {
      EXPECT_EQ(text_of("61 2C 62"), "97 44 98");
    }
  }
  // Event names, idle times and modem lines, in hexadecimal mode.
  std::string text;
  TIxCsvExport(packets, decoder, TViewDecodeMode::vdmHex).Export([&text](const std::string& s) {
    text += s;
  });
  const auto rows = ReadCsv(text);
  std::vector<std::string> summary;
  // Each entry holds channel, line, event, idle time before the row and modem lines. LineStatus(1,
  // 0x05) shows as RTS DCD, matching the line-bit table of the header test. The 3 and 70000 come
  // from Idle(0, 3) and Idle(1, 70000).
  for (size_t i = 1; i < rows.size(); ++i)
    summary.push_back(rows[i][1] + " " + rows[i][2] + " " + rows[i][3] + " " + rows[i][6] + " [" +
                      rows[i][7] + "]");
  // clang-format off
  EXPECT_EQ(summary, (std::vector<std::string>{
      "CH1 TX1 data 0 []", "CH1 RX1 data 3 []", "CH1 TX1 parity_error 0 []",
      "CH2  status 0 [RTS DCD]", "CH2 TX2 data 0 [RTS DCD]", "CH2 RX2 break 0 [RTS DCD]",
      "CH2 RX2 break_end 0 [RTS DCD]", "CH1 TX1 data 0 []", "CH1  overflow 0 []", "CH2 RX2 data 0 [RTS DCD]",
      "CH2 TX2 data 70000 [RTS DCD]"}));
  // clang-format on
}

// An empty capture exports the CSV header row and its CR LF, and a pcapng file with no interfaces
// and no packets.
TEST(CsvExport, EmptyCaptureIsTheHeaderRow) {
  TIxDSVDataDecoder decoder;
  const TIxCapturePackets packets(nullptr, 0, kEnd, {});
  std::string text;
  TIxCsvExport(packets, decoder, TViewDecodeMode::vdmHex).Export([&text](const std::string& s) {
    text += s;
  });
  EXPECT_EQ(text, std::string(TIxCsvExport::kHeader) + "\r\n");
  const Pcapng f = ReadPcapng(PcapngOf({}));
  EXPECT_TRUE(f.interfaces.empty());
  EXPECT_TRUE(f.packets.empty());
}

// --- files ---------------------------------------------------------------------------------

void WriteFile(bool csv, const TIxCapturePackets& packets, TIxDSVDataDecoder& decoder,
               const std::string& path) {
  // The CSV export always uses hexadecimal mode here.
  if (csv)
    TIxCsvExport(packets, decoder, TViewDecodeMode::vdmHex).ExportToFile(path);
  else
    TIxPcapngExport(packets).ExportToFile(path);
}

// The folder does not exist, so neither exporter can create its file. Both throw TIxFileError with
// the path in the message.
TEST(PacketExportFile, FolderThatCannotBeWrittenIsAnErrorNamingTheFile) {
  const Words words = Bytes(kRawTX1, "A");
  const TIxCapturePackets packets(words.data(), 1, kEnd, {});
  TIxDSVDataDecoder decoder;
  for (bool csv : {false, true}) {
    const std::string path = csv ? "/nonexistent-folder/out.csv" : "/nonexistent-folder/out.pcapng";
    try {
      WriteFile(csv, packets, decoder, path);
      ADD_FAILURE() << path << " was written";
    } catch (const TIxFileError& err) {
      EXPECT_NE(std::string(err.what()).find(path), std::string::npos) << err.what();
    }
  }
}

// Running out of room (a small tmpfs as root, a file-size limit otherwise) fails without a
// partial file: an older export stays as it was, a new one does not appear.
TEST(PacketExportFile, FullDiskLeavesNoPartialFile) {
  // 60000 bytes alternating between TX1 and RX1, so every byte starts a new run. The output
  // exceeds both the 64k disk and the 50000-byte size limit, and the test expects every write to
  // fail.
  Words words;
  for (int i = 0; i < 60000; ++i) {
    words.push_back(Data(i % 2 ? kRawTX1 : kRawRX1, static_cast<uint8_t>(0x20 + i % 90)));
  }
  const TIxCapturePackets packets(words.data(), static_cast<int32_t>(words.size()), kEnd, {});
  TIxDSVDataDecoder decoder;
  const std::string old = "older export";
  for (bool csv : {false, true}) {
    for (bool small_disk : {true, false}) {
      for (bool had_old : {true, false}) {
        SCOPED_TRACE(std::string(csv ? "csv" : "pcapng") + (small_disk ? " small disk" : " size limit") +
                     (had_old ? " over an older file" : ""));
        // Mounting the small disk may fail, for example without root. That part is then skipped
        // with the reason shown, and the size-limit part still runs.
        SmallDisk disk = small_disk ? SmallDisk("64k") : SmallDisk::PlainFolder();
        if (small_disk && !disk.Mounted()) {
          std::cout << "[ SKIPPED part ] " << disk.Reason() << "\n";
          continue;
        }
        const std::string path = disk.Path(csv ? "out.csv" : "out.pcapng");
        if (had_old) SmallDisk::Put(path, old);
        {
          // The limit lives only for this block, so the reads after it are not limited.
          std::optional<FileSizeLimit> limit;
          if (!small_disk) limit.emplace(50000);
          try {
            WriteFile(csv, packets, decoder, path);
            ADD_FAILURE() << "the export fitted";
          } catch (const TIxFileError& err) {
            EXPECT_NE(std::string(err.what()).find(path), std::string::npos) << err.what();
          }
        }
        // Over an older file, its contents must be unchanged and it must be the only entry, with
        // no leftover temporary file. Without one, the folder must stay empty.
        if (had_old) {
          EXPECT_TRUE(SmallDisk::Contents(path) == old) << "the older export changed";
          EXPECT_EQ(disk.Entries(), std::vector<std::string>{csv ? "out.csv" : "out.pcapng"});
        } else {
          EXPECT_EQ(disk.Entries(), std::vector<std::string>{});
        }
      }
    }
  }
}

// --- the packet analyser -------------------------------------------------------------------

uint16_t ModbusCrc(const std::string& frame) {
  // Modbus CRC-16: start at 0xFFFF, shift out the low bit first and XOR with 0xA001 when that bit
  // was set.
  uint16_t crc = 0xFFFF;
  for (char c : frame) {
    crc ^= static_cast<uint8_t>(c);
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}
std::string WithCrc(const std::string& frame, bool bad = false) {
  // A bad CRC flips one bit of the high byte. The CRC is appended low byte first.
  const uint16_t crc = static_cast<uint16_t>(ModbusCrc(frame) ^ (bad ? 0x0100 : 0));
  return frame + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

// Runs the command and returns everything it writes to stdout; the command line here redirects
// stderr into it. The result is empty if popen fails.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Modbus RTU requests on TX1 and replies on RX1, one reply with a bad CRC: the analyser's
// reader, told that the serial payload is Modbus RTU, dissects every frame, flags exactly the
// bad one and shows the times growing with the idle gaps.
TEST(PcapngExport, PacketAnalyserReadsModbusFrames) {
  // The analyser's reader is optional, and without it the test is skipped.
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  UtcClock utc;
  struct Frame {
    int raw_line;
    std::string bytes;
    bool bad;
    int idle_before_ms;
  };
  using std::string_literals::operator""s;
  // clang-format off
  const Frame frames[] = {
      {kRawTX1, "\x01\x03\x00\x00\x00\x02"s, false, 0},
      {kRawRX1, "\x01\x03\x04\x00\x0A\x00\x0B"s, false, 4},
      {kRawTX1, "\x02\x06\x00\x01\x00\x03"s, false, 50},
      {kRawRX1, "\x02\x06\x00\x01\x00\x03"s, true, 5},
      {kRawTX1, "\x03\x03\x00\x10\x00\x01"s, false, 50},
      {kRawRX1, "\x03\x83\x02"s, false, 6},
  };
  // clang-format on
  Words words = Cat({Stamp(), ChInfo(0, 19200, 8, 2, 1)});
  // The idle words go on channel 0 before each frame, so requests on TX1 and replies on RX1 share
  // CH1's clock.
  for (const auto& f : frames) {
    if (f.idle_before_ms) words = Cat({words, Idle(0, f.idle_before_ms)});
    words = Cat({words, Bytes(f.raw_line, WithCrc(f.bytes, f.bad))});
  }
  const TIxCapturePackets packets(words.data(), static_cast<int32_t>(words.size()), kEnd, {});
  SmallDisk dir = SmallDisk::PlainFolder();
  const std::string path = dir.Path("modbus.pcapng");
  TIxPcapngExport(packets).ExportToFile(path);
  // The payload of the export's link type is decoded as Modbus RTU with CRC checking on. Four
  // comma-separated fields are printed per frame: time, unit id, function code and CRC status.
  const std::string out =
      Output("tshark -r '" + path +
             "' -d rtacser.data=mbrtu -o mbrtu.crc_verification:TRUE -T fields -E separator=, "
             "-e frame.time_epoch -e mbrtu.unit_id -e modbus.func_code -e mbrtu.crc16.status 2>&1");
  std::istringstream lines(out);
  std::string line;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line)) {
    // A notice line the analyser may print is not a frame row, so it is skipped.
    if (line.find("Running as user") != std::string::npos) continue;
    std::vector<std::string> fields;
    std::istringstream f(line);
    std::string field;
    while (std::getline(f, field, ',')) fields.push_back(field);
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), std::size(frames)) << out;
  double last = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(rows[i].size(), 4u) << out;
    const double time = std::stod(rows[i][0]);
    // The times must strictly increase from frame to frame, since each frame follows an idle gap.
    EXPECT_GT(time, last) << out;
    last = time;
    // The unit id is the frame's first byte.
    EXPECT_EQ(rows[i][1], std::to_string(static_cast<uint8_t>(frames[i].bytes[0]))) << out;
    // An exception reply shows its function code without the exception bit.
    EXPECT_EQ(rows[i][2], std::to_string(static_cast<uint8_t>(frames[i].bytes[1]) & 0x7F)) << out;
    // 0 bad, 1 good.
    EXPECT_EQ(rows[i][3], frames[i].bad ? "0" : "1") << out;
  }
  // The first reply starts 4 ms after the request's eight characters.
  EXPECT_NEAR(std::stod(rows[1][0]) - std::stod(rows[0][0]), (8 * kChar19200E + 4'000'000) / 1e9, 2e-6)
      << out;
}

}  // namespace
}  // namespace ix
