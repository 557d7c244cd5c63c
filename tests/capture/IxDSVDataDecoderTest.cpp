/*
 * Tests the decoder that turns 16-bit capture words into cell text, together with the generator
 * that builds such words and the byte-name table the decoder loads. The top three bits pick the
 * kind of word. The kinds are data, idle high and low halves, line status, three
 * channel-information words, and the 0xE000 group of overflow, break and time-stamp words. Data
 * words carry flags in bits 12 and 11 and a line field in bits 10..8. The decoder keeps state:
 * idle halves and channel-information words are joined with earlier words of the same channel, so
 * several tests feed words to one decoder in a fixed order.
 */
#include "capture/IxDSVDataDecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/IxDebug.h"
#include "capture/IxRawData.h"
#include "render/IxDrawOption.h"

namespace ix {
namespace {

using M = TViewDecodeMode;

// One table row: a word, the display mode, and the exact text to_string must return for that word
// on a fresh decoder.
struct CellCase {
  uint16_t word;
  M mode;
  const char* text;
};

class DecodeTable : public ::testing::TestWithParam<CellCase> {};

// Each row builds its own decoder, so no idle or baud-rate memory left by an earlier row can
// change the text; the word is printed in hex on failure.
TEST_P(DecodeTable, CellText) {
  TIxDSVDataDecoder d;
  EXPECT_EQ(d.to_string(GetParam().word, GetParam().mode), GetParam().text) << std::hex << GetParam().word;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, DecodeTable,
    ::testing::Values(
        // Data in every mode, with the flags in front: framing (bit 12) before parity (bit 11).
        CellCase{0x0041, M::vdmHex, "41"}, CellCase{0x000A, M::vdmHex, "0A"}, CellCase{0x00FF, M::vdmDec, "255"},
        CellCase{0x0000, M::vdmDec, "0"}, CellCase{0x0941, M::vdmDec, "P!65"}, CellCase{0x1141, M::vdmHex, "F!41"},
        CellCase{0x1FFF, M::vdmHex, "F!P!FF"}, CellCase{0x0041, M::vdmAscii, "A"}, CellCase{0x000D, M::vdmAscii, "CR"},
        CellCase{0x0020, M::vdmAscii, "SP"}, CellCase{0x00B1, M::vdmAscii, "ｱ"},
        CellCase{0x0841, M::vdmAscii, "P!A"}, CellCase{0x0041, M::vdmStringSJIS, "未実装"},
        CellCase{0x0041, M::vdmStringUTF8, "未実装"}, CellCase{0x0041, static_cast<M>(9), "65"},
        // Everything else.
        CellCase{0x2000, M::vdmHex, "IDLEH"}, CellCase{0x43E7, M::vdmHex, "IDLEL"},
        CellCase{0x6825, M::vdmHex, "100101"}, CellCase{0x6000, M::vdmHex, "000000"},
        CellCase{0x8A00, M::vdmHex, "CH2"}, CellCase{0x8000, M::vdmDec, "CH1"}, CellCase{0xE000, M::vdmHex, "!OVF"},
        CellCase{0xE0FF, M::vdmHex, "!OVF"}, CellCase{0xE101, M::vdmHex, "Break"}, CellCase{0xE203, M::vdmHex, "Mark"},
        CellCase{0xE316, M::vdmHex, "'22"}, CellCase{0xE401, M::vdmHex, "1/"}, CellCase{0xE51B, M::vdmHex, "/27"},
        CellCase{0xE60C, M::vdmHex, "12:"}, CellCase{0xE722, M::vdmHex, "34'"}, CellCase{0xE800, M::vdmHex, "0\""},
        CellCase{0xE8FF, M::vdmHex, "255\""}, CellCase{0xE900, M::vdmHex, "未実"}, CellCase{0xFFFF, M::vdmHex, "未実"},
        // Idle and channel-information words of channels 2 and 3 have no per-channel memory.
        CellCase{0x3000, M::vdmHex, "未実"}, CellCase{0x5800, M::vdmHex, "未実"}, CellCase{0x9000, M::vdmHex, "未実"},
        CellCase{0xB800, M::vdmHex, "未実"}, CellCase{0xD081, M::vdmHex, "未実"}));
// clang-format on

TEST(Decoder, OutputsChannelAndRawLineField) {
  // The out-parameter form reports a channel only for line-status and channel-information words of
  // channels 0 and 1. It reports the raw line field (bits 10..8, unflipped) only for data words.
  // Every other word, including the channel-2 word 0x9000, sets both to -1.
  TIxDSVDataDecoder d;
  struct {
    uint16_t word;
    int ch, line;
  } cases[] = {{0x0141, -1, 1}, {0x0641, -1, 6},  {0x6803, 1, -1},  {0x8A00, 1, -1},  {0xA838, 1, -1},
               {0xC881, 1, -1}, {0x2000, -1, -1}, {0xE101, -1, -1}, {0xE300, -1, -1}, {0x9000, -1, -1}};
  for (auto c : cases) {
    // Both start at 99, so an expected -1 proves the call wrote the value rather than leaving it
    // alone.
    int ch = 99, line = 99;
    d.to_string(ch, line, c.word, M::vdmHex);
    EXPECT_EQ(ch, c.ch) << std::hex << c.word;
    EXPECT_EQ(line, c.line) << std::hex << c.word;
  }
}

TEST(Decoder, ChannelAndLineNumberFields) {
  struct {
    uint16_t word;
    int channel, line;
    // clang-format off
  } cases[] = {{0x0141, 0, 0}, {0x0041, 0, 1}, {0x0241, 1, 3}, {0x0341, 1, 2}, {0x2800, 1, 2}, {0x4000, 0, 0},
               {0x6003, 0, -1}, {0x6803, 1, -1}, {0x8800, 1, 2}, {0xA000, 0, 0}, {0xC881, 1, 2},
               {0xE101, 0, 0}, {0xE103, 1, 2}, {0xE202, 1, 3}, {0xE000, -1, -1}, {0xE300, -1, -1},
               {0xFFFF, -1, -1}};
  // clang-format on
  for (auto c : cases) {
    EXPECT_EQ(TIxDSVDataDecoder::GetChannel(c.word), c.channel) << std::hex << c.word;
    EXPECT_EQ(TIxDSVDataDecoder::GetLineNo(c.word), c.line) << std::hex << c.word;
  }
}

TEST(Decoder, Classification) {
  // Below 0xE000 only the top three bits are kept, so 0x1FFF is a data word and 0xDFFF a
  // channel-information word; in the E group the whole high byte is kept, so 0xE8FF gives 0xE800.
  EXPECT_EQ(TIxDSVDataDecoder::GetDataType(0x1FFF), 0x0000);
  EXPECT_EQ(TIxDSVDataDecoder::GetDataType(0xDFFF), 0xC000);
  EXPECT_EQ(TIxDSVDataDecoder::GetDataType(0xE8FF), 0xE800);
  // IsIdle covers both halves, 0x2000 through 0x5FFF.
  EXPECT_TRUE(TIxDSVDataDecoder::IsIdle(0x2000));
  EXPECT_TRUE(TIxDSVDataDecoder::IsIdle(0x5FFF));
  EXPECT_FALSE(TIxDSVDataDecoder::IsIdle(0x6000));
  EXPECT_TRUE(TIxDSVDataDecoder::IsLineStatus(0x7FFF));
  // Time stamps are the high bytes E3 to E8; E2 and E9 fall outside that range.
  EXPECT_TRUE(TIxDSVDataDecoder::IsTimeStamp(0xE300));
  EXPECT_TRUE(TIxDSVDataDecoder::IsTimeStamp(0xE8FF));
  EXPECT_FALSE(TIxDSVDataDecoder::IsTimeStamp(0xE2FF));
  EXPECT_FALSE(TIxDSVDataDecoder::IsTimeStamp(0xE900));
  // Only a stamp word yields its low byte; a data word with the same low byte gives 0.
  EXPECT_EQ(TIxDSVDataDecoder::GetTimeStampValue(0xE516), 0x16);
  EXPECT_EQ(TIxDSVDataDecoder::GetTimeStampValue(0x0016), 0);
  // EqualData compares only the low eight data bits, ignoring the flag bits and the line field.
  EXPECT_TRUE(TIxDSVDataDecoder::EqualData(0x1F41, 0x41));
}

TEST(Decoder, LineStatusBitsByLogicalIndex) {
  // Logical order RTS, CTS, DTR, DSR, DCD, RI maps to word bits 2, 3, 5, 1, 0, 4.
  const int bit[6] = {2, 3, 5, 1, 0, 4};
  for (int log = 0; log < 6; ++log) {
    // One bit is set and all six logical indexes are asked, which checks both that the right bit
    // is read and that no other index reads it.
    uint16_t w = static_cast<uint16_t>(0x6000 | (1 << bit[log]));
    for (int other = 0; other < 6; ++other)
      EXPECT_EQ(TIxDSVDataDecoder::GetLineStatus(w, other), other == log) << log << " " << other;
  }
  // Indexes outside 0..5 read as false even when all six level bits are set.
  EXPECT_FALSE(TIxDSVDataDecoder::GetLineStatus(0x603F, 6));
  EXPECT_FALSE(TIxDSVDataDecoder::GetLineStatus(0x603F, -1));
}

TEST(Decoder, IdleTimeFormattingAcrossBoundaries) {
  struct {
    int ms;
    const char* text;
  } cases[] = {{0, "0ms"},           {999, "999ms"},      {1000, "1.000sec"},  {1001, "1.001sec"},
               {59999, "59.999sec"}, {60000, "0:01'00"},  {779999, "0:12'59"}, {3599999, "0:59'59"},
               {3600000, "1:00'00"}, {4194303, "1:09'54"}};
  TIxDSVDataDecoder d;
  for (auto c : cases) {
    for (int ch = 0; ch < 2; ++ch) {
      // The high half always shows a fixed label; the time appears on the low half, which the
      // decoder joins with the high half it saw just before.
      EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_IDLE_1msec_h(ch, c.ms), M::vdmHex), "IDLEH");
      EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_IDLE_1msec_l(ch, c.ms), M::vdmHex), c.text) << c.ms;
    }
  }
}

TEST(Decoder, IdleLowHalfNeedsTheHighHalfJustBefore) {
  TIxDSVDataDecoder d;
  // Another word in between resets the memory of both channels.
  d.to_string(0x2000, M::vdmHex);
  d.to_string(0x0041, M::vdmHex);
  EXPECT_EQ(d.to_string(0x43E7, M::vdmHex), "IDLEL");
  EXPECT_FALSE(d.GetisValidIdleH(0));
  // A high half of the other channel in between is not a reset.
  d.to_string(0x2000, M::vdmHex);
  d.to_string(0x2800, M::vdmHex);
  EXPECT_TRUE(d.GetisValidIdleH(0));
  EXPECT_TRUE(d.GetisValidIdleH(1));
  // Channel 0's stored high half holds 0, and 0x43E7 has channel bits 0 and value 0x3E7, so the
  // pair gives 999 ms.
  EXPECT_EQ(d.to_string(0x43E7, M::vdmHex), "999ms");
  // The pair is consumed: the second low half has no high half before it.
  EXPECT_EQ(d.to_string(0x4800, M::vdmHex), "IDLEL");
  // A low half of the other channel does not use this channel's high half.
  d.to_string(0x2000, M::vdmHex);
  EXPECT_EQ(d.to_string(0x4801, M::vdmHex), "IDLEL");
  // A channel-3 high half neither writes memory nor keeps channel 0's.
  d.to_string(0x2001, M::vdmHex);
  // 0x3800 has channel bits 11, that is channel 3.
  d.to_string(0x3800, M::vdmHex);
  EXPECT_EQ(d.to_string(0x4000, M::vdmHex), "IDLEL");
}

TEST(Decoder, ChannelInformationTriple) {
  TIxDSVDataDecoder d;
  // The first two words split the rate into its low and high eleven bits: 115200 & 0x7FF is 0x200
  // in 0x8A00, and 115200 >> 11 is 0x38 in 0xA838; 0x38 << 11 plus 0x200 gives back 115200.
  EXPECT_EQ(TIxDSVDataGenerator::Gen_ChInfo1(1, 115200), 0x8A00);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_ChInfo2(1, 115200), 0xA838);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_ChInfo3(1, 8, 0, 1), 0xC881);
  EXPECT_EQ(d.to_string(0x8A00, M::vdmHex), "CH2");
  // The second word shows the joined rate without separators; the third shows it with separators,
  // then data bits, a parity letter (0 N, 1 O, 2 E) and stop bits.
  EXPECT_EQ(d.to_string(0xA838, M::vdmHex), "115200");
  EXPECT_EQ(d.to_string(0xC881, M::vdmHex), "CH2\r\n115,200-8-N-1");
  // The baud rate is remembered per channel and survives other words.
  const int rate = 3000000;
  d.to_string(TIxDSVDataGenerator::Gen_ChInfo1(0, rate), M::vdmHex);
  EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_ChInfo2(0, rate), M::vdmHex), "3000000");
  d.to_string(0x0041, M::vdmHex);
  EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_ChInfo3(0, 7, 2, 2), M::vdmHex), "CH1\r\n3,000,000-7-E-2");
  EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_ChInfo3(1, 5, 1, 1), M::vdmHex), "CH2\r\n115,200-5-O-1");
  // Parity code 3 has no letter, which leaves two dashes side by side.
  EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_ChInfo3(1, 8, 3, 1), M::vdmHex), "CH2\r\n115,200-8--1");
}

TEST(Decoder, ThousandsSeparator) {
  EXPECT_EQ(WithThousands(0), "0");
  EXPECT_EQ(WithThousands(999), "999");
  // Groups of three digits are counted from the right; 4194303, the largest idle time, gives
  // 4,194,303.
  EXPECT_EQ(WithThousands(1000), "1,000");
  EXPECT_EQ(WithThousands(4194303), "4,194,303");
}

TEST(Decoder, BreakTextsComeFromTheDrawOption) {
  TIxDrawOption opt;
  opt.SetBreakOnString("BRK");
  opt.SetBreakOffString("MRK");
  TIxDSVDataDecoder d;
  // SetBreakTexts takes the break-on and break-off texts from the option, and they replace the
  // default Break and Mark.
  d.SetBreakTexts(&opt);
  EXPECT_EQ(d.to_string(0xE100, M::vdmHex), "BRK");
  EXPECT_EQ(d.to_string(0xE200, M::vdmHex), "MRK");
}

TEST(Decoder, GeneratorRoundTripsThroughTheFields) {
  TIxDSVDataDecoder d;
  EXPECT_EQ(TIxDSVDataGenerator::Gen_DATA(1, false, false, 0x41), 0x0141);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_DATA(3, true, true, 0x00), 0x1B00);
  // Only the six level bits of 0xFF are kept, giving 0x683F.
  EXPECT_EQ(TIxDSVDataGenerator::Gen_LineStatus(1, 0xFF), 0x683F);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_BreakOn(3), 0xE103);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_BreakOff(2), 0xE202);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_TimeStamp_y(2026), 0xE31A);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_TimeStamp_s(59), 0xE83B);
  EXPECT_EQ(TIxDSVDataGenerator::Gen_Overflow(), 0xE000);
  // The generator puts the parity flag where the decoder shows "F!".
  EXPECT_EQ(d.to_string(TIxDSVDataGenerator::Gen_DATA(0, true, false, 0x30), M::vdmHex), "F!30");
}

TEST(Decoder, TwoByteText) {
  TIxDSVDataDecoder d;
  // to_string_sjis decodes a two-byte code; a second byte outside the trail range, such as 0x7F or
  // 0xFD, gives empty text.
  EXPECT_EQ(d.to_string_sjis(0x82, 0xA0), "あ");
  EXPECT_EQ(d.to_string_sjis(0x88, 0x9F), "亜");
  EXPECT_EQ(d.to_string_sjis(0x81, 0x60), "～");  // code page 932, not JIS X 0208's wave dash
  EXPECT_EQ(d.to_string_sjis(0x87, 0x40), "①");   // NEC extension
  EXPECT_EQ(d.to_string_sjis(0x82, 0x7F), "");
  EXPECT_EQ(d.to_string_sjis(0x82, 0xFD), "");
  // With 0x41 first, which is not a lead byte, only the second byte is decoded, on its own.
  EXPECT_EQ(d.to_string_sjis(0x41, 0x42), "B");
  EXPECT_EQ(d.to_string_sjis(0x41, 0xB1), "ｱ");
  EXPECT_EQ(d.to_string_sjis(0x41, 0xE0), "");       // a lead byte as the second half
  EXPECT_EQ(d.to_string_sjis(0x1241, 0xFF42), "B");  // only the low bytes count
}

TEST(Decoder, TestDecodeDumpsEveryWord) {
  TIxRawData store;
  for (uint16_t w : {0x0141, 0x6803, 0xE000}) store.Add(w);
  TIxDSVDataDecoder d;
  std::vector<std::string> lines;
  // TestDecode writes one line per stored word: the data in hex with its raw line field, the six
  // line-status bits with the channel, or the plain text for other words.
  d.TestDecode(store, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"41 line1", "000011 ch1", "!OVF"}));
}

// The byte-name table: current directory, then beside the program, then built in.
class CodeNameTable : public ::testing::Test {
 protected:
  // Each test runs in its own empty directory under the temp folder, named by process id, so no
  // ascii.txt in the real working directory can be picked up. Debug lines are collected into
  // debug_.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("sentrova-ascii-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    old_sink_ = SetDebugSink([this](std::string_view l) { debug_.emplace_back(l); });
  }
  // The sink and the working directory are restored before the directory is removed, so the
  // process is no longer inside it at removal.
  void TearDown() override {
    SetDebugSink(old_sink_);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_, old_cwd_;
  DebugSink old_sink_;
  std::vector<std::string> debug_;
};

TEST_F(CodeNameTable, ShippedFileMatchesTheBuiltInTable) {
  // The file path is given explicitly, which skips the lookup order.
  TIxDSVDataDecoder d(SENTROVA_SOURCE_DIR "/data/ascii.txt");
  for (int b = 0; b < 256; ++b) EXPECT_EQ(d.CodeName(b), TIxDSVDataDecoder::BuiltInCodeNames()[b]) << b;
  // A file that reads cleanly writes nothing to the debug sink.
  EXPECT_TRUE(debug_.empty());
  // The names are distinct, so every byte can be told apart in ASCII mode.
  std::set<std::string> names(TIxDSVDataDecoder::BuiltInCodeNames().begin(),
                              TIxDSVDataDecoder::BuiltInCodeNames().end());
  EXPECT_EQ(names.size(), 256u);
}

TEST_F(CodeNameTable, CurrentDirectoryFileWinsAndShortFileIsCompleted) {
  // The first line ends in CR LF; the CR must not become part of the name.
  std::ofstream("ascii.txt") << "zero\r\none\n";
  TIxDSVDataDecoder d;
  EXPECT_EQ(d.CodeName(0), "zero");
  EXPECT_EQ(d.CodeName(1), "one");
  // Bytes beyond the file's lines keep their built-in names.
  EXPECT_EQ(d.CodeName(0x41), "A");
  // The short file is reported exactly once, with its name in the text.
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_NE(debug_[0].find("ascii.txt"), std::string::npos);
}

TEST_F(CodeNameTable, WithoutAFileInTheCurrentDirectoryTheProgramsCopyIsUsed) {
  // With no ascii.txt in the empty current directory, the lookup returns the copy in the directory
  // named by SENTROVA_BIN_DIR.
  EXPECT_EQ(std::filesystem::path(TIxDSVDataDecoder::FindCodeNameFile()),
            std::filesystem::path(SENTROVA_BIN_DIR) / "ascii.txt");
  TIxDSVDataDecoder d;
  EXPECT_EQ(d.CodeName(0x0A), "LF");
  EXPECT_EQ(d.CodeName(0xFF), TIxDSVDataDecoder::BuiltInCodeNames()[0xFF]);
  EXPECT_TRUE(debug_.empty());
}

TEST_F(CodeNameTable, UnreadableFileFallsBackToTheBuiltInTable) {
  // A path that cannot be read leaves every byte with its built-in name and writes one debug line
  // naming that path.
  TIxDSVDataDecoder d((dir_ / "missing.txt").string());
  EXPECT_EQ(d.CodeName(0x0D), "CR");
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_NE(debug_[0].find("missing.txt"), std::string::npos);
}

}  // namespace
}  // namespace ix
