// The pure parts of reading real serial ports: the line discipline's error marks, the driver's
// error counters, the modem inputs of a listening port, and the tap and proxy box names.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "base/IxError.h"
#include "boxsim/IxBoxConfig.h"
#include "boxsim/sources/IxLineMarks.h"
#include "boxsim/sources/IxTrafficSource.h"

using ix::TIxLineChar;
using ix::TIxLineCounters;
using ix::TIxMarkedChar;
using ix::TMarkKind;

namespace {

// One-letter aliases keep the table rows below on one line each: C is a plain character, E a
// character flagged with an error, and B a break.
constexpr TMarkKind C = TMarkKind::mkChar;
constexpr TMarkKind E = TMarkKind::mkError;
constexpr TMarkKind B = TMarkKind::mkBreak;

// Each case splits the raw bytes over several reads, so the table checks that the parser keeps an
// unfinished escape between calls as well as within one buffer.
struct MarkCase {
  const char* name;
  // Escapes as the rows show them: 0xFF 0xFF gives a literal 0xFF, 0xFF 0x00 x gives x with an
  // error, and 0xFF 0x00 0x00 gives a break on NUL.
  std::vector<std::vector<uint8_t>> reads;  // the bytes as successive reads hand them over
  std::vector<TIxMarkedChar> expected;
};

// clang-format off
const MarkCase kMarkCases[] = {
    {"plain bytes",              {{0x41, 0x00, 0x7F}},                {{0x41, C}, {0x00, C}, {0x7F, C}}},
    {"a real 0xFF is doubled",   {{0x41, 0xFF, 0xFF, 0x42}},          {{0x41, C}, {0xFF, C}, {0x42, C}}},
    {"error on a character",     {{0xFF, 0x00, 0x55}},                {{0x55, E}}},
    {"error on 0xFF",            {{0xFF, 0x00, 0xFF}},                {{0xFF, E}}},
    {"break",                    {{0x31, 0xFF, 0x00, 0x00, 0x32}},    {{0x31, C}, {0x00, B}, {0x32, C}}},
    {"mark split after 0xFF",    {{0x31, 0xFF}, {0x00, 0x55}},        {{0x31, C}, {0x55, E}}},
    {"mark split after 0xFF 0",  {{0xFF, 0x00}, {0x00}},              {{0x00, B}}},
    {"doubled 0xFF split",       {{0xFF}, {0xFF, 0x10}},              {{0xFF, C}, {0x10, C}}},
    {"0xFF and no mark",         {{0xFF, 0x41}},                      {{0xFF, C}, {0x41, C}}},
    {"marks back to back",       {{0xFF, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                                                                      {{0x01, E}, {0xFF, C}, {0x00, B}}},
};
// clang-format on

}  // namespace

// A fresh parser per case, with every read appended to one output vector. In "mark split after
// 0xFF", {0x31, 0xFF} then {0x00, 0x55} must yield 0x31 as C and 0x55 as E, so the dangling 0xFF
// has to wait for the next read.
TEST(LineMarks, TheParserReadsEveryMarkOfTheLineDisciplineAcrossReads) {
  for (const MarkCase& c : kMarkCases) {
    ix::TIxLineMarkParser parser;
    std::vector<TIxMarkedChar> got;
    for (const auto& r : c.reads) parser.Feed(r.data(), r.size(), got);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

namespace {

// The delta is how far the driver's counters moved over the marked bytes. With no counters,
// parity_enabled alone decides what an error mark means.
struct ResolveCase {
  const char* name;
  std::vector<TIxMarkedChar> marked;
  bool has_counters;
  TIxLineCounters delta;  // frame, parity, break, overrun, buffer overrun
  bool parity_enabled;
  // The expected per-character flags, and below them whether an overrun must be reported.
  std::vector<TIxLineChar> expected;  // value, parity, framing, break
  bool overrun;
};

// clang-format off
const ResolveCase kResolveCases[] = {
    {"no counters, channel with parity: parity error",
     {{0x41, E}}, false, {}, true, {{0x41, true, false, false}}, false},
    {"no counters, channel without parity: framing error",
     {{0x41, E}}, false, {}, false, {{0x41, false, true, false}}, false},
    {"no counters: a marked NUL is a break",
     {{0x00, B}}, false, {}, true, {{0x00, false, false, true}}, false},
    {"parity counter moved",
     {{0x41, E}}, true, {0, 1, 0, 0, 0}, false, {{0x41, true, false, false}}, false},
    {"framing counter moved",
     {{0x41, E}}, true, {1, 0, 0, 0, 0}, true, {{0x41, false, true, false}}, false},
    {"both moved: parity first, then framing",
     {{0x41, E}, {0x42, C}, {0x43, E}}, true, {1, 1, 0, 0, 0}, true,
     {{0x41, true, false, false}, {0x42, false, false, false}, {0x43, false, true, false}}, false},
    {"break counter moved: a break",
     {{0x00, B}}, true, {0, 0, 1, 0, 0}, true, {{0x00, false, false, true}}, false},
    {"break counter still: a NUL with a parity error",
     {{0x00, B}}, true, {0, 1, 0, 0, 0}, true, {{0x00, true, false, false}}, false},
    {"receiver overrun",
     {{0x41, C}}, true, {0, 0, 0, 2, 0}, false, {{0x41, false, false, false}}, true},
    {"buffer overrun",
     {{0x41, C}}, true, {0, 0, 0, 0, 1}, false, {{0x41, false, false, false}}, true},
    {"counters that did not move leave plain characters plain",
     {{0x41, C}, {0xFF, C}}, true, {}, true, {{0x41, false, false, false}, {0xFF, false, false, false}}, false},
};
// clang-format on

}  // namespace

TEST(LineMarks, CountersTellParityFromFramingAndReportOverruns) {
  for (const ResolveCase& c : kResolveCases) {
    // Starts as the opposite of the expected value, so the check below passes only if ResolveMarks
    // actually writes the flag in every case, false ones included.
    bool overrun = !c.overrun;
    const auto got =
        ix::ResolveMarks(c.marked, c.has_counters ? &c.delta : nullptr, c.parity_enabled, overrun);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(overrun, c.overrun) << c.name;
  }
}

// The counters are unsigned and may wrap, so each delta is taken modulo 2^32.
TEST(LineMarks, CounterDeltaSurvivesTheCountersWrappingAround) {
  // Frame goes 0xFFFFFFFF to 1, through 0, for a delta of 2. Parity 5 to 7 is 2, Overrun
  // 0xFFFFFFFE to 0 is 2, and BufOverrun 1 to 1 is 0.
  const TIxLineCounters before{0xFFFFFFFF, 5, 0, 0xFFFFFFFE, 1};
  const TIxLineCounters after{1, 7, 0, 0, 1};
  const TIxLineCounters d = ix::CounterDelta(before, after);
  EXPECT_EQ(d.Frame, 2u);
  EXPECT_EQ(d.Parity, 2u);
  EXPECT_EQ(d.Overrun, 2u);
  EXPECT_EQ(d.BufOverrun, 0u);
}

// On the transmit side the listening port's CTS and DSR map to the tapped link's RTS and DTR. On
// the receive side CTS, DSR, CAR and RNG map straight to CTS, DSR, DCD and RI.
TEST(LineMarks, ListeningPortsInputsStandForTheTappedLinksLines) {
  namespace m = ix::modem;
  struct Case {
    bool transmit_line;
    // The raw TIOCM_* bit set as a modem-status ioctl returns it.
    int tiocm;
    uint8_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {true,  TIOCM_CTS,                                    m::kRTS},
      {true,  TIOCM_DSR,                                    m::kDTR},
      {true,  TIOCM_CAR | TIOCM_RNG,                        0},  // not wired on the transmit side
      {true,  TIOCM_CTS | TIOCM_DSR | TIOCM_RTS | TIOCM_DTR, m::kRTS | m::kDTR},
      {false, TIOCM_CTS,                                    m::kCTS},
      {false, TIOCM_DSR,                                    m::kDSR},
      {false, TIOCM_CAR,                                    m::kDCD},
      {false, TIOCM_RNG,                                    m::kRI},
      {false, TIOCM_RTS | TIOCM_DTR,                        0},  // the port's own outputs
      {false, TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG, m::kCTS | m::kDSR | m::kDCD | m::kRI},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(ix::ChannelModemBits(c.transmit_line, c.tiocm), c.expected)
        << (c.transmit_line ? "transmit " : "receive ") << c.tiocm;
}

// The prefix and the line keys are matched without regard to case, and the keys may come in any
// order.
TEST(PortBoxName, TapAndProxyNamesGiveTheirPorts) {
  struct Case {
    std::string name;
    ix::TPortBoxKind kind;
    // The rows show the slot order TX1, RX1, TX2, RX2: "RX2=/dev/b,TX1=/dev/a" fills slots 3 and
    // 0.
    std::array<std::string, 4> ports;
    // Filled only for a proxy; a tap leaves both empty, and a proxy leaves Ports all empty.
    std::string device, link;
  };
  const auto tap = ix::TPortBoxKind::pbkTap;
  const auto proxy = ix::TPortBoxKind::pbkProxy;
  // clang-format off
  const Case cases[] = {
      {"tap:TX1=/dev/ttyUSB0", tap, {"/dev/ttyUSB0", "", "", ""}, "", ""},
      {"tap:RX2=/dev/b,TX1=/dev/a", tap, {"/dev/a", "", "", "/dev/b"}, "", ""},
      {"TAP:tx1=/dev/a,rx1=/dev/b,Tx2=/dev/c,rX2=/dev/d", tap, {"/dev/a", "/dev/b", "/dev/c", "/dev/d"}, "", ""},
      {"tap:RX1=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", tap,
       {"", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "", ""}, "", ""},
      {"proxy:/dev/ttyS0,link=/tmp/app", proxy, {}, "/dev/ttyS0", "/tmp/app"},
      {"Proxy:link=/tmp/app,/dev/ttyS0", proxy, {}, "/dev/ttyS0", "/tmp/app"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every name that parses must also be recognised as a port-box name, so callers can check the
    // name before parsing it.
    EXPECT_TRUE(ix::IsPortBoxName(c.name)) << c.name;
    const ix::TIxPortBoxConfig got = ix::ParsePortBoxName(c.name);
    EXPECT_EQ(got.Kind, c.kind) << c.name;
    EXPECT_EQ(got.Ports, c.ports) << c.name;
    EXPECT_EQ(got.Device, c.device) << c.name;
    EXPECT_EQ(got.Link, c.link) << c.name;
  }
}

// Each bad name must throw a TIxError whose message contains the given text, so the user is told
// which part is wrong.
TEST(PortBoxName, AWrongNameFailsSayingWhatIsWrong) {
  struct Case {
    std::string name;
    std::string says;
  };
  // The cases cover an empty tap, a bad or repeated line key, one port used twice, and a proxy
  // link that is missing, empty, repeated or the device itself.
  const Case cases[] = {
      {"tap:", "at least one port"},
      {"tap:TX3=/dev/a", "'TX3=/dev/a' is not LINE=PORT"},
      {"tap:/dev/a", "'/dev/a' is not LINE=PORT"},
      {"tap:TX1=", "TX1 has no port"},
      {"tap:TX1=/dev/a,tx1=/dev/b", "TX1 is given twice"},
      {"tap:TX1=/dev/a,RX1=/dev/a", "port /dev/a is given for TX1 and RX1"},
      {"proxy:/dev/a", "needs link=PATH"},
      {"proxy:link=/tmp/x", "needs its device port"},
      {"proxy:/dev/a,link=", "link= has no path"},
      {"proxy:/dev/a,link=/tmp/x,link=/tmp/y", "link= is given twice"},
      {"proxy:/dev/a,/dev/b,link=/tmp/x", "'/dev/b' is not understood"},
      {"proxy:/dev/a,link=/dev/a", "cannot be the device itself"},
      {"sim:demo", "neither tap"},
  };
  for (const Case& c : cases) {
    try {
      ix::ParsePortBoxName(c.name);
      // Reached only if the parse returned instead of throwing.
      ADD_FAILURE() << c.name << " was taken";
    } catch (const ix::TIxError& e) {
      // Matches on a substring, so extra wording around the quoted part does not break the test.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // A non-port name like "sim:demo" makes ParsePortBoxName throw above, while IsPortBoxName just
  // returns false, which lets other box names go elsewhere.
  EXPECT_FALSE(ix::IsPortBoxName("sim:demo"));
  EXPECT_FALSE(ix::IsPortBoxName("tcp:localhost:1"));
}
