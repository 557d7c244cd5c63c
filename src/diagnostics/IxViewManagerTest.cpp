/*
 * Produces the debug capture streams. A table of named generators, each a request id plus a
 * parameter for rqDebugTest, is searched by FindDebugGenerator using a loosely written name, and
 * RunDebugRequest dispatches a request id to one generator method. Every method builds capture
 * words through TIxDSVDataGenerator and feeds them one at a time to Add, often through helpers
 * that emit the several words an event needs in a fixed order. Generators 3 and 4 keep
 * debug_serial_line and debug_serial_data between calls, so repeated requests continue one
 * sequence.
 */
#include "diagnostics/IxViewManagerTest.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "base/IxRequestId.h"
#include "capture/IxRawData.h"

namespace ix {

namespace {

using G = TIxDSVDataGenerator;

// clang-format off
constexpr std::array<TIxDebugGenerator, 19> kGenerators = {{
    {"DataGen1", rqDebugGen1, 0},
    {"Gen LinesAll", rqDebugGen2, 0},
    {"DataGen3", rqDebugGen3, 0},
    {"DataGen4", rqDebugGen4, 0},
    {"Gen 256words", rqDebugGen5, 0},
    {"Gen 1Mwords", rqDebugGen6, 0},
    {"Gen LineStatus", rqDebugGen7, 0},
    {"Gen ChInfo", rqDebugGen8, 0},
    {"Gen IDLE", rqDebugGen9, 0},
    {"Gen SJIS", rqDebugGenSjis, 0},
    {"TestData1", rqDebugTest, 1},
    {"TestIdle1", rqDebugTest, 11},
    {"TestIdle2", rqDebugTest, 12},
    {"TestIdle3", rqDebugTest, 13},
    {"TestLineStatus1", rqDebugTest, 21},
    {"TestChInfo1", rqDebugTest, 31},
    {"TestMiscOvf1", rqDebugTest, 41},
    {"TestMiscBreak", rqDebugTest, 51},
    {"TestMiscTimestamp", rqDebugTest, 61},
}};
// clang-format on

std::string Folded(std::string_view text) {
  // Lower-cases and removes spaces and tabs: "gen 1mwords", "GEN1MWORDS" and "Gen 1Mwords" all
  // fold to "gen1mwords".
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Six single-bit levels from 1 to 32, each given to Gen_LineStatus in turn.
constexpr int kLevels[] = {1, 2, 4, 8, 16, 32};
// Parity codes stored in TChFormat.Parity and passed on to Gen_ChInfo3.
constexpr int kParityNone = 0;
constexpr int kParityOdd = 1;
constexpr int kParityEven = 2;

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const TIxDebugGenerator> DebugGenerators() { return kGenerators; }

const TIxDebugGenerator* FindDebugGenerator(std::string_view name) {
  const std::string key = Folded(name);
  // The first table entry whose folded text matches wins; nullptr is returned when none does.
  for (const auto& g : kGenerators)
    if (Folded(g.Text) == key) return &g;
  return nullptr;
}

bool TIxViewManagerTest::RunDebugRequest(int32_t id, int32_t param1, int32_t /*param2*/) {
  // clang-format off
  switch (id) {
    case rqDebugGen1: DebugDataGen1(); break;
    case rqDebugGen2: DebugDataGen2_DataLinesAll(); break;
    case rqDebugGen3: DebugDataGen3(); break;
    case rqDebugGen4: DebugDataGen4(); break;
    case rqDebugGen5: DebugDataGen5_256Words(); break;
    case rqDebugGen6: DebugDataGen6_1MWords(); break;
    case rqDebugGen7: DebugDataGen7_LineStatus(); break;
    case rqDebugGen8: DebugDataGen8_ChInfo(); break;
    case rqDebugGen9: DebugDataGen9_Idle(); break;
    case rqDebugGenSjis: DebugDataGen_SJIS(); break;
    // rqDebugHighlightAll has no table entry but is still dispatched; param1 matters only for
    // rqDebugTest.
    case rqDebugHighlightAll: HighlightAll(); break;
    case rqDebugTest: DebugTestGen(param1); break;
    // An id not listed returns false, telling the caller nothing was run.
    default: return false;
  }  // clang-format on

  return true;
}

void TIxViewManagerTest::AddData(int field, uint8_t byte, bool err_parity, bool err_framing) {
  // The generator takes the two error flags before the byte.
  Add(G::Gen_DATA(field, err_parity, err_framing, byte));
}

void TIxViewManagerTest::AddIdle(int channel, int32_t ms) {
  // The high half always comes first; TestIdle2 covers a pair whose halves are split.
  Add(G::Gen_IDLE_1msec_h(channel, ms));
  Add(G::Gen_IDLE_1msec_l(channel, ms));
}

void TIxViewManagerTest::AddChInfo(int channel, const TChFormat& f) {
  // Three words per format: the speed goes into the first two, and data bits, parity and stop bits
  // into the third.
  Add(G::Gen_ChInfo1(channel, f.Speed));
  Add(G::Gen_ChInfo2(channel, f.Speed));
  Add(G::Gen_ChInfo3(channel, f.DataBits, f.Parity, f.StopBits));
}

void TIxViewManagerTest::AddTimeStamp(int year, int month, int day, int hour, int minute, int second) {
  // Six words in a fixed order: year, month, day, hour, minute, second.
  Add(G::Gen_TimeStamp_y(year));
  Add(G::Gen_TimeStamp_m(month));
  Add(G::Gen_TimeStamp_d(day));
  Add(G::Gen_TimeStamp_h(hour));
  Add(G::Gen_TimeStamp_n(minute));
  Add(G::Gen_TimeStamp_s(second));
}

void TIxViewManagerTest::DebugDataGen1() {
  // The demonstration sequence is written for a raw store; it is built aside and then added
  // word by word like everything else. The store reserves its capacity without touching it.
  TIxRawData demo;
  G::Test1(demo);
  // Each stored word is passed to Add in store order.
  for (int32_t i = 0; i < demo.Count(); ++i) Add(demo.Data(i));
}

void TIxViewManagerTest::DebugDataGen2_DataLinesAll() {
  for (int field = 0; field < 6; ++field)
    for (int k = 0; k < 6; ++k) AddData(field, static_cast<uint8_t>(field * 16 + k));
}

void TIxViewManagerTest::DebugDataGen3() {
  AddData(debug_serial_line, static_cast<uint8_t>(debug_serial_data));
  debug_serial_line = (debug_serial_line + 1) % 4;
  debug_serial_data = (debug_serial_data + 1) % 256;
}

void TIxViewManagerTest::DebugDataGen4() {
  AddData(debug_serial_line, static_cast<uint8_t>(debug_serial_data));
  debug_serial_data = (debug_serial_data + 1) % 256;
  if (debug_serial_data % 16 == 0) debug_serial_line = (debug_serial_line + 1) % 4;
}

void TIxViewManagerTest::DebugDataGen5_256Words() {
  for (int b = 0; b < 256; ++b) AddData(0, static_cast<uint8_t>(b));
}

void TIxViewManagerTest::DebugDataGen6_1MWords() {
  // 1048576 words on field 0; the cast makes the bytes cycle through 0 to 255.
  for (int32_t i = 0; i < 1024 * 1024; ++i) AddData(0, static_cast<uint8_t>(i));
}

void TIxViewManagerTest::DebugDataGen7_LineStatus() {
  // Under each level: the byte of that level on the transmit and the receive line, each once
  // plain and once with both error flags.
  for (int ch = 0; ch < 2; ++ch) {
    for (int level : kLevels) {
      Add(G::Gen_LineStatus(ch, level));
      const auto b = static_cast<uint8_t>(level);
      // Channel 0 uses fields 1 then 0, and channel 1 uses fields 3 then 2; each level gives one
      // status word and four data words, 60 words in all.
      for (int field : {2 * ch + 1, 2 * ch}) {
        AddData(field, b);
        AddData(field, b, true, true);
      }
    }
  }
}

void TIxViewManagerTest::ChInfoPattern(std::span<const TChFormat> formats) {
  constexpr TChFormat kSeparator{115200, 8, kParityNone, 1};
  // Runs of 13, 14, 15 and 16 bytes on field 0, with a 115200 8N1 channel-info entry between runs
  // (three in all) but not before the first run.
  for (int n = 13; n <= 16; ++n) {
    if (n > 13) AddChInfo(0, kSeparator);
    for (int b = 0; b < n; ++b) AddData(0, static_cast<uint8_t>(b));
  }
  // Then every given format is emitted, all for channel 0 before any for channel 1.
  for (int ch = 0; ch < 2; ++ch)
    for (const TChFormat& f : formats) AddChInfo(ch, f);
}

void TIxViewManagerTest::DebugDataGen8_ChInfo() {
  constexpr TChFormat kFormats[] = {{9600, 8, kParityNone, 1},
                                    {19200, 7, kParityEven, 1},
                                    {38400, 8, kParityOdd, 2},
                                    {115200, 8, kParityNone, 1}};
  // Four formats give 2 * 4 * 3 = 24 channel-info words after the runs.
  ChInfoPattern(kFormats);
}

void TIxViewManagerTest::DebugDataGen9_Idle() {
  // 3723004 ms is 1 h 2 min 3.004 s, a value that uses every unit from hours down to milliseconds.
  for (int32_t ms : {1, 11, 101, 1000, 3723004}) AddIdle(0, ms);
  for (int32_t ms : {2, 22, 202, 902, 3723004}) AddIdle(1, ms);
}

void TIxViewManagerTest::DebugDataGen_SJIS() {
  for (int field = 0; field < 4; ++field) {
    // Field f gets the bytes 0x30 + 2f and 0x31 + 2f, so field 3 gets 0x36 and 0x37.
    AddData(field, static_cast<uint8_t>(0x30 + 2 * field));
    AddData(field, static_cast<uint8_t>(0x31 + 2 * field));
  }
}

void TIxViewManagerTest::DebugTestGen(int32_t prm1) {
  // The cases match the third column of the table; any other value adds nothing.
  switch (prm1) {
    case 1:
      TestData1();
      break;
    case 11:
      TestIdle1();
      break;
    case 12:
      TestIdle2();
      break;
    case 13:
      TestIdle3();
      break;
    case 21:
      TestLineStatus1();
      break;
    case 31:
      TestChInfo1();
      break;
    case 41:
      TestMiscOvf1();
      break;
    case 51:
      TestMiscBreak1();
      break;
    case 61:
      TestMiscTimeStamp1();
      break;
    default:
      break;
  }
}

void TIxViewManagerTest::TestData1() {
  for (int field = 0; field < 4; ++field) {
    for (int b : {0, 1, 254, 255}) AddData(field, static_cast<uint8_t>(b));
    // After the four edge values come 0x55 with a parity error only, a framing error only, then
    // both.
    AddData(field, 0x55, true, false);
    AddData(field, 0x55, false, true);
    AddData(field, 0x55, true, true);
  }
  // Then every byte value on each field: 4 * 7 + 4 * 256 = 1052 words in all.
  for (int field = 0; field < 4; ++field)
    for (int b = 0; b < 256; ++b) AddData(field, static_cast<uint8_t>(b));
}

// Eleven values on each channel give 22 idle pairs; 59999 and 60000 straddle the minute, and
// 3599999 and 3600000 straddle the hour.
void TIxViewManagerTest::TestIdle1() {
  // Each side of every step of the idle display: ms, seconds, minutes, hours.
  for (int ch = 0; ch < 2; ++ch)
    for (int32_t ms : {1, 12, 123, 1234, 12345, 59999, 60000, 119999, 120000, 3599999, 3600000})
      AddIdle(ch, ms);
}

void TIxViewManagerTest::TestIdle2() {
  // An idle pair with a data byte between its halves: the line builder drops the high half
  // and keeps the low half as an ordinary word.
  constexpr int32_t kMs = 12345;
  for (int ch = 0; ch < 2; ++ch) {
    Add(G::Gen_IDLE_1msec_h(ch, kMs));
    // The data bytes go on field 2 * ch, the idle's own channel.
    AddData(2 * ch, 0x55);
    Add(G::Gen_IDLE_1msec_l(ch, kMs));
    AddData(2 * ch, 0xAA);
  }
}

void TIxViewManagerTest::TestIdle3() {
  // Eight idle pairs of 1 to 8 ms on channel 0.
  auto idles = [this] {
    for (int32_t ms = 1; ms <= 8; ++ms) AddIdle(0, ms);
  };
  int b = 0;
  // b runs on across the groups: bytes 0 to 15, then 16 alone, then 17 and 18, each group followed
  // by the eight idles.
  for (int i = 0; i < 16; ++i) AddData(0, static_cast<uint8_t>(b++));
  idles();
  AddData(0, static_cast<uint8_t>(b++));
  idles();
  AddData(0, static_cast<uint8_t>(b++));
  AddData(0, static_cast<uint8_t>(b++));
  idles();
}

void TIxViewManagerTest::TestLineStatus1() {
  for (int ch = 0; ch < 2; ++ch) {
    // b restarts for each channel, and two data bytes precede each status word, so each channel
    // gets bytes 0 to 11.
    int b = 0;
    for (int level : kLevels) {
      AddData(2 * ch + 1, static_cast<uint8_t>(b++));
      AddData(2 * ch, static_cast<uint8_t>(b++));
      Add(G::Gen_LineStatus(ch, level));
    }
  }
}

void TIxViewManagerTest::TestChInfo1() {
  // Every rate, from the smallest to the largest the words can carry, in every format.
  constexpr int32_t kSpeeds[] = {1, 4194303, 1200, 2400, 4800, 9600, 19200, 115200, 230400};
  constexpr TChFormat kShapes[] = {
      {0, 8, kParityNone, 1}, {0, 8, kParityOdd, 1}, {0, 8, kParityEven, 1}, {0, 8, kParityNone, 2}};
  std::vector<TChFormat> formats;
  for (int32_t speed : kSpeeds)
    for (TChFormat f : kShapes) {
      // The shapes' speed of 0 is overwritten: 9 speeds by 4 shapes give 36 formats, ordered by
      // speed.
      f.Speed = speed;
      formats.push_back(f);
    }
  // 36 formats on two channels give 216 channel-info words after the runs.
  ChInfoPattern(formats);
}

// A single overflow word.
void TIxViewManagerTest::TestMiscOvf1() { Add(G::Gen_Overflow()); }

void TIxViewManagerTest::TestMiscBreak1() {
  for (int field = 0; field < 4; ++field) {
    // On then off for each of fields 0 to 3.
    Add(G::Gen_BreakOn(field));
    Add(G::Gen_BreakOff(field));
  }
  // Unpaired changes, up to raw line fields that name no monitored line.
  for (int field = 0; field < 6; ++field)
    Add(field % 2 == 0 ? G::Gen_BreakOn(field) : G::Gen_BreakOff(field));
}

void TIxViewManagerTest::TestMiscTimeStamp1() {
  // Three stamps, 18 words: minimum values in every field, maximum values with year 99, then a
  // different number in each field.
  AddTimeStamp(0, 1, 1, 0, 0, 0);
  AddTimeStamp(99, 12, 31, 23, 59, 59);
  AddTimeStamp(1, 2, 3, 4, 5, 6);
}

}  // namespace ix
