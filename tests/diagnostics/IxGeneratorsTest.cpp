// The diagnostic generators of TIxViewManagerTest: the words each debug command adds, how they
// reach the view and long recording, and the dispatch by request ID.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/IxRequestId.h"
#include "capture/IxDSVDataDecoder.h"
#include "diagnostics/IxViewManagerTest.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxLongRecordOption.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<uint16_t>;

// Fixture shared by every generator test. It builds one view manager over its own view, draw and
// rendering options and a decoder, and its helpers send debug commands and read the resulting
// words back as plain vectors.
class Generators : public ::testing::Test {
 protected:
  // The constructor runs before each test body, so a test that wants idle pairs filtered sets its
  // own threshold before its first run, as the TestIdle3 test does with 5.
  Generators() { view.SetIdleVisibleThreshold(0); }  // every idle pair reaches the view

  // Copies the all-store words in stored order, so tests can compare them with `==` and slice them
  // with iterators.
  Words All() {
    Words w;
    for (int32_t i = 0; i < vm.AllRawData().Count(); ++i) w.push_back(vm.AllRawData().Data(i));
    return w;
  }
  // Same copy from the view store, which can be shorter than the all store when the view drops
  // words; TestIdle2 keeps 6 of its 8.
  Words Viewed() {
    Words w;
    for (int32_t i = 0; i < vm.ViewRawData().Count(); ++i) w.push_back(vm.ViewRawData().Data(i));
    return w;
  }
  // Looks the command up by its text and sends that entry's ID and Param1 `times` times. An ASSERT
  // failure here returns only from this helper, not from the calling test.
  void Run(const std::string& command, int times = 1) {
    const TIxDebugGenerator* g = FindDebugGenerator(command);
    ASSERT_NE(g, nullptr) << command;
    for (int i = 0; i < times; ++i) ASSERT_TRUE(vm.RunDebugRequest(g->ID, g->Param1));
  }
  // Cell texts of the words of `type`, decoded in stored order as the view decodes them.
  std::vector<std::string> Texts(uint16_t type) {
    std::vector<std::string> texts;
    for (uint16_t w : All()) {
      // Every word is decoded in hex mode, but only texts of the requested type are kept, so the
      // result follows the order of that type's words.
      std::string t = decoder.to_string(w, TViewDecodeMode::vdmHex);
      if (TIxDSVDataDecoder::GetDataType(w) == type) texts.push_back(t);
    }
    return texts;
  }

  // The four members vm is constructed from are declared above it, and C++ constructs members in
  // declaration order, so they exist before vm receives them.
  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  // The ascii table path is built from SENTROVA_SOURCE_DIR, so the decoder reads it from the
  // source tree whatever the working directory is.
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  TIxViewManagerTest vm{view, draw, rendering, decoder};
};

// One row per debug command: its text, the request ID and parameter it must map to, the total
// words stored, and the expected first and last words.
struct Case {
  const char* command;
  int32_t id;
  int32_t param1;
  int32_t count;
  int32_t viewed;  // words that reach the view store
  Words first;
  Words last;
};

// Each debug command once on an empty capture. The expected words are worked out from the word
// layout by hand: data = field << 8 | flags | byte (parity argument 0x1000, framing 0x0800),
// idle = 0x2000/0x4000 | channel << 11 | 11 bits of the ms, and so on.
// clang-format off
const Case kCases[] = {
    {"DataGen1", 60001, 0, 188, 188, {0xE312, 0xE401, 0xE51B, 0xE60C, 0xE722, 0xE838, 0x6001},
     {0x2800, 0x4801, 0x0B32, 0x2800, 0x4801, 0x1B33}},
    {"Gen LinesAll", 60002, 0, 36, 24, {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0110}, {0x0554, 0x0555}},
    {"DataGen3", 60003, 0, 1, 1, {0x0000}, {0x0000}},
    {"DataGen4", 60004, 0, 1, 1, {0x0101}, {0x0101}},  // goes on from DataGen3's byte and line
    {"Gen 256words", 60005, 0, 256, 256, {0x0000, 0x0001, 0x0002}, {0x00FE, 0x00FF}},
    {"Gen 1Mwords", 60006, 0, 1048576, 1048576, {0x0000, 0x0001}, {0x00FE, 0x00FF}},
    {"Gen LineStatus", 60007, 0, 60, 60, {0x6001, 0x0101, 0x1901, 0x0001, 0x1801, 0x6002, 0x0102},
     {0x6820, 0x0320, 0x1B20, 0x0220, 0x1A20}},
    {"Gen ChInfo", 60008, 0, 91, 91, {0x0000, 0x0001}, {0x8A00, 0xA838, 0xC881}},
    {"Gen IDLE", 60009, 0, 20, 20, {0x2000, 0x4001, 0x2000, 0x400B}, {0x2800, 0x4B86, 0x2F19, 0x4EFC}},
    {"Gen SJIS", 60010, 0, 8, 8, {0x0030, 0x0031, 0x0132, 0x0133, 0x0234, 0x0235, 0x0336, 0x0337}, {0x0337}},
    {"TestData1", 80000, 1, 1052, 1052, {0x0000, 0x0001, 0x00FE, 0x00FF, 0x1055, 0x0855, 0x1855, 0x0100},
     {0x03FE, 0x03FF}},
    {"TestIdle1", 80000, 11, 44, 44, {0x2000, 0x4001, 0x2000, 0x400C}, {0x2EDD, 0x4E7F, 0x2EDD, 0x4E80}},
    {"TestIdle2", 80000, 12, 8, 6, {0x2006, 0x0055, 0x4039, 0x00AA, 0x2806, 0x0255, 0x4839, 0x02AA}, {0x02AA}},
    {"TestIdle3", 80000, 13, 67, 67, {0x0000, 0x0001}, {0x2000, 0x4007, 0x2000, 0x4008}},
    {"TestLineStatus1", 80000, 21, 36, 36, {0x0100, 0x0001, 0x6001, 0x0102, 0x0003, 0x6002},
     {0x030A, 0x020B, 0x6820}},
    {"TestChInfo1", 80000, 31, 283, 283, {0x0000}, {0x8C00, 0xA870, 0xC882}},
    {"TestMiscOvf1", 80000, 41, 1, 1, {0xE000}, {0xE000}},
    {"TestMiscBreak", 80000, 51, 14, 12,
     {0xE100, 0xE200, 0xE101, 0xE201, 0xE102, 0xE202, 0xE103, 0xE203, 0xE100, 0xE201, 0xE102, 0xE203, 0xE104,
      0xE205},
     {0xE205}},
    {"TestMiscTimestamp", 80000, 61, 18, 18,
     {0xE300, 0xE401, 0xE501, 0xE600, 0xE700, 0xE800, 0xE363, 0xE40C, 0xE51F, 0xE617, 0xE73B, 0xE83B, 0xE301,
      0xE402, 0xE503, 0xE604, 0xE705, 0xE806},
     {0xE806}},
};
// clang-format on

TEST_F(Generators, EachCommandOnAnEmptyCapture) {
  // Rows run in table order on one manager. Clear empties the stores but the DataGen4 row still
  // expects to continue from DataGen3's byte and line, so that row must stay directly after
  // DataGen3.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    vm.Clear();
    // The flag is reset first so the final DataUpdated check proves that this run set it.
    vm.SetDataUpdated(false);
    const TIxDebugGenerator* g = FindDebugGenerator(c.command);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Text, c.command);
    EXPECT_EQ(g->ID, c.id);
    EXPECT_EQ(g->Param1, c.param1);
    // The case's own numbers are sent, not g's, so a wrong table entry fails on the checks above
    // instead of being carried along silently.
    EXPECT_TRUE(vm.RunDebugRequest(c.id, c.param1));
    const Words w = All();
    // A fatal check here keeps the head and tail slices below from reading past the end of a
    // shorter vector.
    ASSERT_EQ(static_cast<int32_t>(w.size()), c.count);
    // Only the head and tail are compared; for Gen 1Mwords that is 2 + 2 of 1048576 words.
    EXPECT_EQ(Words(w.begin(), w.begin() + static_cast<ptrdiff_t>(c.first.size())), c.first);
    EXPECT_EQ(Words(w.end() - static_cast<ptrdiff_t>(c.last.size()), w.end()), c.last);
    // The viewed count differs from the stored count only for Gen LinesAll (24 of 36), TestIdle2
    // (6 of 8) and TestMiscBreak (12 of 14).
    EXPECT_EQ(vm.ViewRawData().Count(), c.viewed);
    EXPECT_TRUE(vm.DataUpdated());
  }
  // The table names every generating command.
  EXPECT_EQ(DebugGenerators().size(), std::size(kCases));
}

TEST_F(Generators, UnknownRequestsAndTestNumbersAddNothing) {
  EXPECT_FALSE(vm.RunDebugRequest(rqClear, 0));
  // 60000 and 60011 lie just outside the IDs 60001..60010 that the table's generators use.
  EXPECT_FALSE(vm.RunDebugRequest(60000, 0));
  EXPECT_FALSE(vm.RunDebugRequest(60011, 0));
  EXPECT_FALSE(vm.RunDebugRequest(rqBoxStart, 1));
  // None of these numbers is used by a table row (the rows use 1, 11, 12, 13, 21, 31, 41, 51 and
  // 61), yet each request still returns true.
  for (int32_t n : {0, 2, 10, 14, 22, 42, 62, 80000, -1})
    EXPECT_TRUE(vm.RunDebugRequest(rqDebugTest, n)) << n;
  EXPECT_EQ(vm.AllRawData().Count(), 0);
  EXPECT_EQ(vm.ViewRawData().Count(), 0);
}

TEST_F(Generators, NamesMatchWithoutCaseAndBlanks) {
  ASSERT_NE(FindDebugGenerator("gen 256WORDS"), nullptr);
  EXPECT_EQ(FindDebugGenerator("gen 256WORDS")->ID, rqDebugGen5);
  // Blanks are ignored entirely, so "Gen256words" matches the entry "Gen 256words".
  EXPECT_EQ(FindDebugGenerator("Gen256words")->ID, rqDebugGen5);
  ASSERT_NE(FindDebugGenerator(" test idle\t3 "), nullptr);
  EXPECT_EQ(FindDebugGenerator(" test idle\t3 ")->Param1, 13);
  // Highlight All is still reachable by its request ID, as the HighlightAll test shows, but it is
  // not in the generator table.
  EXPECT_EQ(FindDebugGenerator("Highlight All"), nullptr);  // generates nothing
  // Names must match whole: a prefix of a name or a longer name finds nothing.
  EXPECT_EQ(FindDebugGenerator("DataGen"), nullptr);
  EXPECT_EQ(FindDebugGenerator("DataGen12"), nullptr);
  EXPECT_EQ(FindDebugGenerator(""), nullptr);
}

TEST_F(Generators, DataGen3AdvancesTheLineAfterEveryWord) {
  Run("DataGen3", 2);
  EXPECT_EQ(All(), (Words{0x0000, 0x0101}));
  Run("DataGen3", 3);  // the line goes back to 0 after 3
  EXPECT_EQ(All().back(), 0x0004);
  // This brings the total to 257 words. Word i holds byte i%256 on line i%4, so w[255] is
  // 3<<8|0xFF and w[256] has both wrapped back to 0.
  Run("DataGen3", 252);
  const Words w = All();
  EXPECT_EQ(w[255], 0x03FF);
  EXPECT_EQ(w[256], 0x0000);  // the byte wraps after 255
}

TEST_F(Generators, DataGen4AdvancesTheLineAfterSixteenWords) {
  Run("DataGen4", 17);
  Words expected;
  for (uint16_t b = 0; b < 16; ++b) expected.push_back(b);
  expected.push_back(0x0110);
  EXPECT_EQ(All(), expected);
  Run("DataGen4", 240);
  const Words w = All();
  EXPECT_EQ(w[63], 0x033F);  // the last byte of line 3, then line 0 again
  EXPECT_EQ(w[64], 0x0040);
  EXPECT_EQ(w[255], 0x03FF);
  EXPECT_EQ(w[256], 0x0000);
}

// With a width of 16, the 256 words fill lines starting at 0, 16, ... 240, and the view adds a
// 17th, empty line after them.
TEST_F(Generators, Gen256WordsGivesSixteenFullLinesInWidthMode) {
  view.SetNewLineMode(TNewLineMode::nlmWidth);
  view.SetNewLineWidth(16);
  Run("Gen 256words");
  const TIxViewData& lines = vm.ViewData();
  ASSERT_EQ(lines.LinesCount(), 17);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(lines.Line(i).IndexStart(), 16 * i);
    EXPECT_EQ(lines.Line(i).Count(), 16);
  }
  EXPECT_EQ(lines.Line(16).Count(), 0);
}

TEST_F(Generators, BrokenIdlePairKeepsOnlyTheLoneLowHalf) {
  Run("TestIdle2");
  EXPECT_EQ(vm.AllRawData().Count(), 8);
  // The words 0x2006 and 0x2806, each followed by a data word instead of its partner, are the two
  // words missing from the view.
  EXPECT_EQ(Viewed(), (Words{0x0055, 0x4039, 0x00AA, 0x0255, 0x4839, 0x02AA}));
}

TEST_F(Generators, DemonstrationCaptureDecodesToItsTimesAndSettings) {
  Run("DataGen1");
  // DataGen1 holds 32 idle words: the same 8 times for CH1 and then for CH2, followed by 16 of 1
  // ms.
  EXPECT_EQ(Texts(dsv::kIdleL),
            (std::vector<std::string>{
                "1ms",     "999ms", "1.000sec", "1.001sec", "59.999sec", "0:01'00", "0:12'59",
                "1:00'00",  // CH1
                "1ms",     "999ms", "1.000sec", "1.001sec", "59.999sec", "0:01'00", "0:12'59",
                "1:00'00",  // CH2
                "1ms",     "1ms",   "1ms",      "1ms",      "1ms",       "1ms",     "1ms",     "1ms",
                "1ms",     "1ms",   "1ms",      "1ms",      "1ms",       "1ms",     "1ms",     "1ms"}));
  EXPECT_EQ(Texts(dsv::kChInfo2), (std::vector<std::string>{"115200", "115200"}));
  std::vector<std::string> stamp;
  // Only the first word of each time-stamp type is taken; the six texts read in order as one
  // stamp.
  for (uint16_t type : {dsv::kTimeStampY, dsv::kTimeStampM, dsv::kTimeStampD, dsv::kTimeStampH,
                        dsv::kTimeStampN, dsv::kTimeStampS})
    stamp.push_back(Texts(type).at(0));
  EXPECT_EQ(stamp, (std::vector<std::string>{"'18", "1/", "/27", "12:", "34'", "56\""}));
  // Data bytes 0..17 with an idle pair between each two of a channel.
  Words bytes;
  for (uint16_t w : All())
    if (TIxDSVDataDecoder::IsData(w)) bytes.push_back(w);
  ASSERT_GE(bytes.size(), 18u);
  // Bytes 9..17 carry 0x0200, which by the layout comment above is field 2 shifted left by 8.
  for (uint16_t i = 0; i < 18; ++i) EXPECT_EQ(bytes[i], i < 9 ? i : 0x0200 | i) << i;
  // The last sixteen carry no error, the parity argument, the framing argument, both.
  Words flags;
  // The 0x1800 mask keeps only the parity (0x1000) and framing (0x0800) argument bits of each of
  // the last sixteen bytes.
  for (auto it = bytes.end() - 16; it != bytes.end(); ++it) flags.push_back(*it & 0x1800);
  EXPECT_EQ(flags, (Words{0, 0x1000, 0x0800, 0x1800, 0, 0x1000, 0x0800, 0x1800, 0, 0x1000, 0x0800, 0x1800, 0,
                          0x1000, 0x0800, 0x1800}));
}

TEST_F(Generators, IdleTestsDecodeAcrossEveryStepOfTheDisplay) {
  Run("TestIdle1");
  const std::vector<std::string> one = {"1ms",     "12ms",    "123ms",   "1.234sec", "12.345sec", "59.999sec",
                                        "0:01'00", "0:01'59", "0:02'00", "0:59'59",  "1:00'00"};
  std::vector<std::string> both = one;
  // TestIdle1 repeats the same eleven times for each channel, 22 texts in all.
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(Texts(dsv::kIdleL), both);
  // The store is cleared so Texts sees only the words of Gen IDLE.
  vm.Clear();
  Run("Gen IDLE");
  EXPECT_EQ(Texts(dsv::kIdleL), (std::vector<std::string>{"1ms", "11ms", "101ms", "1.000sec", "1:02'03",
                                                          "2ms", "22ms", "202ms", "902ms", "1:02'03"}));
}

TEST_F(Generators, IdleThresholdHidesTheShortPairsOfTestIdle3) {
  view.SetIdleVisibleThreshold(5);  // pairs of 1..4 ms are dropped, 5..8 ms kept
  Run("TestIdle3");
  EXPECT_EQ(vm.AllRawData().Count(), 67);
  // Every generated word is still stored; the view loses 3*4*2 = 24 words, i.e. 12 two-word idle
  // pairs, leaving 43.
  EXPECT_EQ(vm.ViewRawData().Count(), 67 - 3 * 4 * 2);
}

TEST_F(Generators, ChannelSettingsCoverEveryRateAndFormat) {
  Run("TestChInfo1");
  std::vector<std::string> rates = Texts(dsv::kChInfo2);
  // Three separating CH1 settings, then per channel every rate in the four formats.
  ASSERT_EQ(rates.size(), 3u + 2 * 9 * 4);
  EXPECT_EQ(std::vector<std::string>(rates.begin(), rates.begin() + 3),
            (std::vector<std::string>{"115200", "115200", "115200"}));
  const char* kRates[] = {"1", "4194303", "1200", "2400", "4800", "9600", "19200", "115200", "230400"};
  // Each rate repeats four times in a row, once per format. For example, i=7 gives (7-3)/4 = 1,
  // which is "4194303", and i=39 gives 36/4 = 9, 9%9 = 0, which is "1" again for the second
  // channel.
  for (size_t i = 3; i < rates.size(); ++i) EXPECT_EQ(rates[i], kRates[(i - 3) / 4 % 9]) << i;
  Words formats;  // parity and stop bits of the channel-information 3 words after the separators
  for (uint16_t w : All())
    if (TIxDSVDataDecoder::GetDataType(w) == dsv::kChInfo3) formats.push_back(w & 0x18FF);
  ASSERT_EQ(formats.size(), 3u + 2 * 9 * 4);
  EXPECT_EQ(Words(formats.begin(), formats.begin() + 3), (Words{0x0081, 0x0081, 0x0081}));  // CH1 8-N-1
  EXPECT_EQ(Words(formats.begin() + 3, formats.begin() + 7), (Words{0x0081, 0x0085, 0x0089, 0x0082}));
  // The last four words differ from the first four after the separators only by 0x0800.
  EXPECT_EQ(Words(formats.end() - 4, formats.end()), (Words{0x0881, 0x0885, 0x0889, 0x0882}));
  // Runs of 13, 14, 15 and 16 bytes counting from 0 before the settings.
  const Words w = All();
  // Words 0..12 are bytes 0..12, words 13..15 are the settings, and word 16 starts the next run at
  // 0. w[29] holding byte 13 shows that second run is at least 14 bytes long.
  EXPECT_EQ(w[12], 0x000C);
  EXPECT_EQ(TIxDSVDataDecoder::GetDataType(w[13]), dsv::kChInfo1);
  EXPECT_EQ(w[16], 0x0000);
  EXPECT_EQ(w[16 + 13], 0x000D);
}

TEST_F(Generators, HighlightAllMarksEveryViewedWord) {
  Run("Gen SJIS");
  // Highlighting adds no words; only the first highlighted word also gets kHitFirst.
  EXPECT_TRUE(vm.RunDebugRequest(rqDebugHighlightAll, 0));
  EXPECT_EQ(vm.AllRawData().Count(), 8);
  EXPECT_EQ(vm.ViewRawData().Highlight(0), TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitFirst);
  for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(vm.ViewRawData().Highlight(i), TIxRawDataPlus::kHighlighted) << i;
}

TEST_F(Generators, LongRecordingReceivesTheGeneratedWords) {
  // The folder is named by process ID and emptied first, so only files written by this run are
  // read back.
  const fs::path dir = fs::temp_directory_path() / ("sentrova-gen-" + std::to_string(getpid()));
  fs::remove_all(dir);
  TIxLongRecordOption opt;
  opt.SetPath(dir.string());
  vm.Start(opt, true);
  Run("DataGen1");
  Run("TestData1");
  Run("DataGen3", 3);
  vm.Stop();
  Words on_disk;
  // Each file is read as little-endian 16-bit words, low byte first, and all files are appended to
  // one vector.
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    uint8_t b[2];
    while (in.read(reinterpret_cast<char*>(b), 2)) on_disk.push_back(static_cast<uint16_t>(b[0] | b[1] << 8));
  }
  // The folder is removed before the checks, so a failing check does not leave it behind.
  fs::remove_all(dir);
  // 188 and 1052 are the DataGen1 and TestData1 counts from the table, plus the three DataGen3
  // words.
  EXPECT_EQ(on_disk.size(), 188u + 1052u + 3u);
  EXPECT_EQ(on_disk, All());
}

}  // namespace
}  // namespace ix
