/*
 * Turns 16-bit capture words into the short text of display cells and reads their channel, line
 * and status fields. The byte-name table starts as a built-in set of control names, printable
 * characters, half-width katakana and hex placeholders, and a text file may then overwrite it line
 * by line. to_string keeps state between calls: an idle-high word holds its bits for the next
 * idle-low word of its channel, and channel-information 1 holds the low baud bits for
 * channel-information 2. Any word other than an idle-high word clears the idle memory, so words
 * must be decoded in stored order.
 */
#include "capture/IxDSVDataDecoder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/IxDebug.h"
#include "capture/IxRawData.h"
#include "capture/IxSjis.h"

namespace ix {
namespace {

constexpr const char* kAsciiFileName = "ascii.txt";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Fills the table by byte range: 0x00..0x1F get control names, 0x20 "SP", 0x21..0x7E the character
// itself, 0x7F "DEL", 0xA1..0xDF half-width katakana as UTF-8, and every other byte a placeholder
// such as "<80>".
std::array<std::string, 256> MakeBuiltInCodeNames() {
  static const char* const control[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  std::array<std::string, 256> t;
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20) {
      t[b] = control[b];
    } else if (b == 0x20) {
      t[b] = "SP";
    } else if (b < 0x7F) {
      t[b] = std::string(1, static_cast<char>(b));
    } else if (b == 0x7F) {
      t[b] = "DEL";
    } else if (b >= 0xA1 && b <= 0xDF) {
      // Half-width katakana of code page 932: U+FF61..U+FF9F.
      unsigned cp = 0xFF61 + (b - 0xA1);
      // Three-byte UTF-8 encoding of cp. For example, 0xA1 gives U+FF61, which becomes the bytes
      // EF BD A1.
      t[b] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      t[b] = {'<', kHexDigits[b >> 4], kHexDigits[b & 15], '>'};
    }
  }
  return t;
}

// Reads the Linux /proc/self/exe link. Any error gives "", which makes FindCodeNameFile skip the
// program folder.
std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Last two decimal digits, zero-padded: 7 gives "07" and 123 gives "23".
std::string TwoDigits(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

// Function-local static, built once on first call; C++ makes that initialisation thread-safe.
const std::array<std::string, 256>& TIxDSVDataDecoder::BuiltInCodeNames() {
  static const std::array<std::string, 256> table = MakeBuiltInCodeNames();
  return table;
}

// lead is the length of the first group. For 1234567 (7 digits, lead 1) commas go before indexes 1
// and 4, giving "1,234,567". For 115200 lead is 0, so the only comma is at index 3.
std::string WithThousands(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  int lead = static_cast<int>(digits.size() % 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && static_cast<int>(i % 3) == lead) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// The bare name resolves against the current working directory. Errors from exists are taken in ec
// and count as absent.
std::string TIxDSVDataDecoder::FindCodeNameFile() {
  std::error_code ec;
  if (std::filesystem::exists(kAsciiFileName, ec)) return kAsciiFileName;
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  const std::string beside = folder + "/" + kAsciiFileName;
  return std::filesystem::exists(beside, ec) ? beside : std::string();
}

// Only a CR directly followed by LF becomes one '_'; a lone CR or LF is kept. Text without any CR
// returns untouched without copying.
void ReplaceLineBreaks(std::string& text) {
  if (text.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '_';
      ++i;
    } else {
      out += text[i];
    }
  }
  text = std::move(out);
}

// LoadTable also starts from the built-in table, so a found file only overrides the names it
// supplies.
TIxDSVDataDecoder::TIxDSVDataDecoder() {
  const std::string path = FindCodeNameFile();
  if (path.empty())
    byte_codestr_table = BuiltInCodeNames();
  else
    LoadTable(path);
}

TIxDSVDataDecoder::TIxDSVDataDecoder(const std::string& ascii_path) { LoadTable(ascii_path); }

// Line k of the file names byte k; only the first 256 lines are used and an empty line gives an
// empty name. A trailing CR is dropped, so CRLF files work. A file that cannot be opened reads 0
// lines and gets the warning.
void TIxDSVDataDecoder::LoadTable(const std::string& path) {
  byte_codestr_table = BuiltInCodeNames();
  std::ifstream in(path, std::ios::binary);
  int read = 0;
  std::string line;
  while (in && read < 256 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    byte_codestr_table[read++] = line;
  }
  if (read < 256)
    DebugOut("DSV Warning byte name table \"" + path + "\" gives " + std::to_string(read) +
             " of 256 names; the rest are built in");
}

// The channel sits in different bits by word type: bits 9..10 for data, 11..12 for idle, status
// and channel-information words, and 1..2 for breaks. For example, 0x0600 gives 3. Every other
// type gives -1.
int TIxDSVDataDecoder::GetChannel(uint16_t val) {
  switch (GetDataType(val)) {
    case dsv::kData:
      return (val >> 9) & 3;
    case dsv::kIdleH:
    case dsv::kIdleL:
    case dsv::kLineStatus:
    case dsv::kChInfo1:
    case dsv::kChInfo2:
    case dsv::kChInfo3:
      return (val >> 11) & 3;
    case dsv::kBreakOn:
    case dsv::kBreakOff:
      return (val >> 1) & 3;
    default:
      return -1;
  }
}

// For data, bits 8..10 with the lowest bit flipped, so field 2 gives 3. For idle and
// channel-information words, twice the channel. For breaks, bits 0..2 flipped. Line-status and
// other words give -1.
int TIxDSVDataDecoder::GetLineNo(uint16_t val) {
  switch (GetDataType(val)) {
    case dsv::kData:
      return ((val >> 8) & 7) ^ 1;
    case dsv::kIdleH:
    case dsv::kIdleL:
    case dsv::kChInfo1:
    case dsv::kChInfo2:
    case dsv::kChInfo3:
      return ((val >> 11) & 3) * 2;
    case dsv::kBreakOn:
    case dsv::kBreakOff:
      return (val & 7) ^ 1;
    default:
      return -1;
  }
}

// Maps the logical line to its status bit; for example, log_no 1 (CTS) reads bit 3.
bool TIxDSVDataDecoder::GetLineStatus(uint16_t val, int log_no) {
  static constexpr int kBit[6] = {2, 3, 5, 1, 0, 4};
  if (log_no < 0 || log_no > 5) return false;
  return (val >> kBit[log_no]) & 1;
}

// At most four prefix characters plus three digits, so 16 bytes is always enough.
std::string TIxDSVDataDecoder::DataText(uint16_t dat, TViewDecodeMode mode) const {
  // Built in a small buffer: this runs for every data cell drawn, searched or exported.
  char buf[16];
  int n = 0;
  if (dat & 0x1000) buf[n++] = 'F', buf[n++] = '!';
  if (dat & 0x0800) buf[n++] = 'P', buf[n++] = '!';
  // Only the low byte is the value; bits 8..10 hold the line and are not shown.
  const uint8_t b = dat & 0xFF;
  switch (mode) {
    case TViewDecodeMode::vdmHex:
      buf[n++] = kHexDigits[b >> 4];
      buf[n++] = kHexDigits[b & 15];
      return std::string(buf, n);
    case TViewDecodeMode::vdmAscii: {
      std::string text(buf, n);
      text += byte_codestr_table[b];
      return text;
    }
    case TViewDecodeMode::vdmStringSJIS:
    case TViewDecodeMode::vdmStringUTF8:
      return std::string(buf, n) + "未実装";
    // Covers vdmDec and any unknown stored mode value: decimal without leading zeros, so 0x05
    // gives "5" and 0xC8 gives "200".
    default:
      if (b >= 100) buf[n++] = static_cast<char>('0' + b / 100);
      if (b >= 10) buf[n++] = static_cast<char>('0' + b / 10 % 10);
      buf[n++] = static_cast<char>('0' + b % 10);
      return std::string(buf, n);
  }
}

// Joins the held 11 high bits with this word's 11 low bits into a 22-bit millisecond count.
// Examples: 999 gives "999ms", 1001 gives "1.001sec", 779000 gives "0:12'59" and 3600000 gives
// "1:00'00". Without a preceding idle-high word the cell reads "IDLEL".
std::string TIxDSVDataDecoder::IdleLText(int c, uint16_t dat) const {
  if (!FIsValidIdleH[c]) return "IDLEL";
  const uint32_t v = ((static_cast<uint32_t>(idle_h[c]) << 11) | (dat & 0x7FF)) & 0x3FFFFF;
  char buf[32];
  if (v < 1000) {
    std::snprintf(buf, sizeof buf, "%ums", v);
  } else if (v < 60000) {
    std::snprintf(buf, sizeof buf, "%u.%03usec", v / 1000, v % 1000);
  } else {
    const uint32_t s = v / 1000, m = s / 60, h = m / 60;
    return std::to_string(h) + ":" + TwoDigits(static_cast<int>(m % 60)) + "'" +
           TwoDigits(static_cast<int>(s % 60));
  }
  return buf;
}

// Uses the baud rate of the channel's last channel-information 2 word, with data bits from bits
// 4..7, parity index from bits 2..3 and stop bits from bits 0..1. For example, 115200 with 0x81
// gives "CH1\r\n115,200-8-N-1". Parity index 3 prints nothing.
std::string TIxDSVDataDecoder::ChInfo3Text(int c, uint16_t dat) const {
  static const char* const kParity[4] = {"N", "O", "E", ""};
  return "CH" + std::to_string(c + 1) + "\r\n" + WithThousands(chinfo_bps[c]) + "-" +
         std::to_string((dat >> 4) & 0xF) + "-" + kParity[(dat >> 2) & 3] + "-" + std::to_string(dat & 3);
}

std::string TIxDSVDataDecoder::to_string(int& ch_no, int& line_no, uint16_t dat,
                                         TViewDecodeMode decode_mode) {
  ch_no = -1;
  line_no = -1;
  // Data words set only line_no, from raw bits 8..10 without GetLineNo's flip; ch_no stays -1.
  if (dat < 0x2000) {
    FIsValidIdleH = {false, false};
    idle_h = {0, 0};
    line_no = (dat >> 8) & 7;
    return DataText(dat, decode_mode);
  }
  const uint16_t type = GetDataType(dat);
  // Bits 11..12 also select the array slot below; only channels 0 and 1 reach the idle and
  // channel-information arrays.
  const int c = (dat >> 11) & 3;
  // Per-channel memory exists for channels 0 and 1; idle and channel-information words of
  // channels 2 and 3 are not defined by the box and show as undefined words.
  const bool per_channel = type >= dsv::kIdleH && type <= dsv::kChInfo3 && type != dsv::kLineStatus;
  std::string text;
  if (per_channel && c > 1) {
    text = kUndefinedText;
  } else {
    switch (type) {
      case dsv::kIdleH:
        // Returns before the reset at the end, so the held bits survive until the next word.
        idle_h[c] = dat & 0x7FF;
        FIsValidIdleH[c] = true;
        return "IDLEH";
      case dsv::kIdleL:
        text = IdleLText(c, dat);
        break;
      case dsv::kLineStatus:
        ch_no = c;
        // Bits 5..0 are printed most significant first; 0x6005 gives "000101".
        for (int bit = 5; bit >= 0; --bit) text += ((dat >> bit) & 1) ? '1' : '0';
        break;
      case dsv::kChInfo1:
        ch_no = c;
        chinfo1_bps_l[c] = dat & 0x7FF;
        text = "CH" + std::to_string(c + 1);
        break;
      case dsv::kChInfo2:
        ch_no = c;
        // Low 11 bits from channel-information 1 plus these 11 bits shifted up. For 115200 that is
        // 512 | (56 << 11).
        chinfo_bps[c] = chinfo1_bps_l[c] | ((dat & 0x7FF) << 11);
        text = std::to_string(chinfo_bps[c]);
        break;
      case dsv::kChInfo3:
        ch_no = c;
        text = ChInfo3Text(c, dat);
        break;
      case dsv::kOverflow:
        text = "!OVF";
        break;
      case dsv::kBreakOn:
        text = FBreakTexts ? FBreakTexts->BreakOnString() : "Break";
        break;
      case dsv::kBreakOff:
        text = FBreakTexts ? FBreakTexts->BreakOffString() : "Mark";
        break;
      // Each time-stamp word shows its low byte with a separator, so Test1's year 2018 shows as
      // "'18".
      case dsv::kTimeStampY:
        text = "'" + std::to_string(dat & 0xFF);
        break;
      case dsv::kTimeStampM:
        text = std::to_string(dat & 0xFF) + "/";
        break;
      case dsv::kTimeStampD:
        text = "/" + std::to_string(dat & 0xFF);
        break;
      case dsv::kTimeStampH:
        text = std::to_string(dat & 0xFF) + ":";
        break;
      case dsv::kTimeStampN:
        text = std::to_string(dat & 0xFF) + "'";
        break;
      case dsv::kTimeStampS:
        text = std::to_string(dat & 0xFF) + "\"";
        break;
      default:
        text = kUndefinedText;
        break;
    }
  }
  // An idle-low word therefore pairs only with an idle-high word that came directly before it,
  // apart from other idle-high words in between.
  FIsValidIdleH = {false, false};
  idle_h = {0, 0};
  return text;
}

// A lead byte followed by a trail byte gives the converted pair, and a lead byte with any other
// second byte gives "". Otherwise second_byte alone is shown through the byte-name table when it
// is 0..0x7F or half-width katakana, and gives "" when it is not.
std::string TIxDSVDataDecoder::to_string_sjis(uint16_t first_byte, uint16_t second_byte) const {
  const uint8_t a = first_byte & 0xFF, b = second_byte & 0xFF;
  if (IsSjisLeadByte(a)) {
    if (IsSjisTrailByte(b)) return SjisPairToUtf8(a, b);
    return {};
  }
  if (b <= 0x7F || (b >= 0xA1 && b <= 0xDF)) return byte_codestr_table[b];
  return {};
}

// Appends without clearing strs. It runs through to_string, so it changes this instance's idle and
// baud memory.
void TIxDSVDataDecoder::TestDecode(const TIxRawData& rawdata, std::vector<std::string>& strs) {
  const int32_t n = rawdata.Count();
  for (int32_t i = 0; i < n; ++i) {
    int ch = -1, line = -1;
    std::string s = to_string(ch, line, rawdata.Data(i), TViewDecodeMode::vdmHex);
    if (ch >= 0) s += " ch" + std::to_string(ch);
    if (line >= 0) s += " line" + std::to_string(line);
    strs.push_back(std::move(s));
  }
}

}  // namespace ix
