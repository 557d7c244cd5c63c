#pragma once
// Classifies capture words, extracts their fields and turns each into the short text of one
// display cell. Holds the byte-name table ("ascii.txt") and a per-channel memory of the last
// idle high half and baud rate, so words must be decoded in stored order. No lock: one
// thread decodes with an instance at a time (the data thread's shared instance, the search
// thread's own).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/IxDecodeMode.h"

namespace ix {

class TIxRawData;

// Word types (GetDataType).
namespace dsv {
constexpr uint16_t kData = 0x0000;
constexpr uint16_t kIdleH = 0x2000;
constexpr uint16_t kIdleL = 0x4000;
constexpr uint16_t kLineStatus = 0x6000;
constexpr uint16_t kChInfo1 = 0x8000;
constexpr uint16_t kChInfo2 = 0xA000;
constexpr uint16_t kChInfo3 = 0xC000;
constexpr uint16_t kOverflow = 0xE000;
constexpr uint16_t kBreakOn = 0xE100;
constexpr uint16_t kBreakOff = 0xE200;
constexpr uint16_t kTimeStampY = 0xE300;
constexpr uint16_t kTimeStampM = 0xE400;
constexpr uint16_t kTimeStampD = 0xE500;
constexpr uint16_t kTimeStampH = 0xE600;
constexpr uint16_t kTimeStampN = 0xE700;
constexpr uint16_t kTimeStampS = 0xE800;
}  // namespace dsv

// Text of words the system does not define.
inline constexpr const char* kUndefinedText = "未実";

class TIxDSVDataDecoder {
 public:
  // Loads the byte-name table: "ascii.txt" in the current directory, else the copy beside
  // the program, else the built-in table. A short or unreadable file is completed from the
  // built-in table and one debug line names it.
  TIxDSVDataDecoder();
  // Loads the table from `ascii_path` only (with the same completion rule).
  explicit TIxDSVDataDecoder(const std::string& ascii_path);

  static uint16_t GetDataType(uint16_t val) { return val < 0xE000 ? (val & 0xE000) : (val & 0xFF00); }
  static bool IsData(uint16_t val) { return GetDataType(val) == dsv::kData; }
  static bool IsIdle(uint16_t val) {
    uint16_t t = GetDataType(val);
    return t == dsv::kIdleH || t == dsv::kIdleL;
  }
  static bool IsLineStatus(uint16_t val) { return (val & 0xE000) == 0x6000; }
  static bool IsTimeStamp(uint16_t val) {
    uint16_t t = val & 0xFF00;
    return t >= dsv::kTimeStampY && t <= dsv::kTimeStampS;
  }
  static bool EqualData(uint16_t val, uint8_t cmp) { return (val & 0xFF) == cmp; }
  static int GetChannel(uint16_t val);
  static int GetLineNo(uint16_t val);
  static uint8_t GetTimeStampValue(uint16_t val) { return IsTimeStamp(val) ? (val & 0xFF) : 0; }
  // Level of modem line `log_no` (0 RTS, 1 CTS, 2 DTR, 3 DSR, 4 DCD, 5 RI); false outside 0..5.
  static bool GetLineStatus(uint16_t val, int log_no);

  bool GetisValidIdleH(int index) const { return index >= 0 && index < 2 && FIsValidIdleH[index]; }

  std::string to_string(int& ch_no, int& line_no, uint16_t dat, TViewDecodeMode decode_mode);
  std::string to_string(uint16_t dat, TViewDecodeMode decode_mode) {
    int ch, line;
    return to_string(ch, line, dat, decode_mode);
  }
  // Text of a two-byte Shift_JIS character, of a single-byte character, or "" (see .cpp).
  std::string to_string_sjis(uint16_t first_byte, uint16_t second_byte) const;

  // Diagnostic dump: one line per word of the store, hex mode, with " ch" / " line" fields.
  void TestDecode(const TIxRawData& rawdata, std::vector<std::string>& strs);

  // Supplies the break texts; not owned. Without one the texts are "Break" and "Mark".
  void SetBreakTexts(const TIxBreakTexts* texts) { FBreakTexts = texts; }
  const std::string& CodeName(uint8_t b) const { return byte_codestr_table[b]; }

  static const std::array<std::string, 256>& BuiltInCodeNames();
  // The byte-name file the default constructor reads: "ascii.txt" in the current directory,
  // else the one beside the program; "" when neither exists (the built-in table is used).
  static std::string FindCodeNameFile();

 private:
  void LoadTable(const std::string& path);
  std::string DataText(uint16_t dat, TViewDecodeMode mode) const;
  std::string IdleLText(int c, uint16_t dat) const;
  std::string ChInfo3Text(int c, uint16_t dat) const;

  std::array<std::string, 256> byte_codestr_table;
  std::array<int32_t, 2> chinfo1_bps_l{};
  std::array<int32_t, 2> chinfo_bps{};
  std::array<int32_t, 2> idle_h{};
  std::array<bool, 2> FIsValidIdleH{};
  const TIxBreakTexts* FBreakTexts = nullptr;
};

// Replaces every carriage return + line feed pair with "_", so a cell reads as one line.
void ReplaceLineBreaks(std::string& text);

// Formats n with "," between groups of three digits (115200 -> "115,200").
std::string WithThousands(int64_t n);

}  // namespace ix
