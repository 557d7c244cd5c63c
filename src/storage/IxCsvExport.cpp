/*
 * Turns each packet from TIxCapturePackets into one CSV row and hands the rows on in pieces of
 * about a megabyte. ExportPieces builds every row: the time through AppendIsoTime and its cache of
 * the last second's text, each word's low byte in hexadecimal, the text column through Text and
 * AppendField, then the idle time and the names of the raised modem lines. Export passes the
 * pieces to a caller, and ExportToFile writes them through an atomic file and commits at the end.
 */
#include "storage/IxCsvExport.h"

#include <ctime>

#include "base/IxAtomicFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxSjis.h"

namespace ix {
namespace {

// Indexed by TIxPacket::Line; a line outside 0..3 leaves the column empty.
constexpr const char* kLineNames[] = {"TX1", "RX1", "TX2", "RX2"};
// Modem lines in the program's order, with their line-status bits.
constexpr struct {
  const char* name;
  // Tested against TIxPacket::Modem; bit 7 (kModemKnown) is in no entry, so it never prints a
  // name.
  uint8_t bit;
} kModemLines[] = {{"RTS", 0x04}, {"CTS", 0x08}, {"DTR", 0x20}, {"DSR", 0x02}, {"DCD", 0x01}, {"RI", 0x10}};
constexpr char kHex[] = "0123456789ABCDEF";
// A piece is handed on once the buffer reaches 1 MiB.
constexpr size_t kChunk = 1u << 20;

// Bytes read as UTF-8; a byte that starts no valid sequence becomes U+FFFD, so the file
// stays valid UTF-8 whatever was on the line.
std::string Utf8Checked(const std::string& bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation byte or 0xF8..0xFF gets 0 and is replaced.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // C0 and C1 only start overlong forms and F5..F7 code points past U+10FFFF; a sequence cut off
    // by the end fails too.
    bool ok = n > 0 && i + n <= bytes.size() && !(n == 2 && b < 0xC2) && !(n == 4 && b > 0xF4);
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      const auto c = static_cast<unsigned char>(bytes[i + 1]);
      // E0 needs A0 or more next to avoid an overlong form; ED with A0 or more would encode a
      // UTF-16 surrogate.
      ok = !(b == 0xE0 && c < 0xA0) && !(b == 0xED && c >= 0xA0);
    }
    if (ok && n == 4) {
      const auto c = static_cast<unsigned char>(bytes[i + 1]);
      ok = !(b == 0xF0 && c < 0x90) && !(b == 0xF4 && c >= 0x90);
    }
    if (ok) {
      out.append(bytes, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the bad lead byte is skipped and what follows is read again: C3 28 gives U+FFFD, then
      // "(".
      ++i;
    }
  }
  return out;
}

}  // namespace

const char* TIxCsvExport::EventName(TPacketEvent event) {
  switch (event) {
    case TPacketEvent::peData:
      return "data";
    case TPacketEvent::peParityError:
      return "parity_error";
    case TPacketEvent::peFramingError:
      return "framing_error";
    case TPacketEvent::peBreakOn:
      return "break";
    case TPacketEvent::peBreakOff:
      return "break_end";
    case TPacketEvent::peOverflow:
      return "overflow";
    case TPacketEvent::peStatus:
      return "status";
  }
  // Reached only for a value outside the enumerators, which leaves the column empty.
  return "";
}

void TIxCsvExport::AppendField(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // A quote is doubled inside the quotes: a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void TIxCsvExport::AppendIsoTime(std::string& out, int64_t ns, int64_t& cached_second,
                                 std::string& cached_text) {
  // Division truncates toward zero; the subtraction floors instead, so -1500 ns is -2 µs, not -1.
  const int64_t us = ns / 1000 - (ns % 1000 < 0 ? 1 : 0);
  int64_t s = us / 1'000'000;
  int64_t frac = us % 1'000'000;
  // Keeps frac in 0..999999 before 1970: -2 µs becomes second -1 and fraction 999998.
  if (frac < 0) frac += 1'000'000, --s;
  // Rows of one second share the date and time up to the seconds.
  if (cached_text.empty() || s != cached_second) {
    const auto t = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // The cached text ends with the dot, so each row adds only six digits and Z.
    cached_text = buf;
    cached_second = s;
  }
  out += cached_text;
  char digits[8];
  // Filled from the right with zero padding: frac 123 gives 000123.
  for (int i = 5; i >= 0; --i, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
  digits[6] = 'Z';
  out.append(digits, 7);
}

std::string TIxCsvExport::Text(const TIxPacket& p) {
  if (FMode == TViewDecodeMode::vdmStringSJIS || FMode == TViewDecodeMode::vdmStringUTF8) {
    std::string bytes;
    for (int32_t i = 0; i < p.WordCount; ++i) bytes.push_back(static_cast<char>(p.Words[i] & 0xFF));
    // Both string modes decode the low bytes of all words together, so a character spread over
    // several bytes comes out whole; the blanking below only touches bytes under 0x20 and 0x7F,
    // never part of a multibyte character.
    std::string text = FMode == TViewDecodeMode::vdmStringSJIS ? SjisToUtf8(bytes) : Utf8Checked(bytes);
    // Control characters would upset a reader more than they tell: they are shown as blanks.
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
  }
  std::string text;
  for (int32_t i = 0; i < p.WordCount; ++i) {
    if (i > 0) text += ' ';
    text += FDecoder.to_string(p.Words[i], FMode);
  }
  return text;
}

void TIxCsvExport::Export(const std::function<void(const std::string&)>& put) {
  ExportPieces([&put](std::string& bytes) { put(bytes); });
}

void TIxCsvExport::ExportPieces(const std::function<void(std::string&)>& put) {
  // The header comes first, so a capture without packets still gives a header row.
  std::string buf = kHeader;
  buf += "\r\n";
  buf.reserve(kChunk + (1u << 16));
  std::string field;
  int64_t second = 0;
  std::string second_text;
  FPackets.ForEach([&](const TIxPacket& p) {
    AppendIsoTime(buf, p.TimeNs, second, second_text);
    buf += ",CH";
    buf += static_cast<char>('1' + (p.Channel & 1));
    buf += ',';
    if (p.Line >= 0 && p.Line < 4) buf += kLineNames[p.Line];
    buf += ',';
    buf += EventName(p.Event);
    buf += ',';
    // Each word's low byte as two digits: 0x1A3 shows as A3.
    for (int32_t i = 0; i < p.WordCount; ++i) {
      if (i > 0) buf += ' ';
      buf += kHex[(p.Words[i] >> 4) & 15];
      buf += kHex[p.Words[i] & 15];
    }
    buf += ',';
    // Only the text column can hold commas, quotes or line breaks, so only it goes through
    // AppendField.
    AppendField(buf, Text(p));
    buf += ',';
    buf += std::to_string(p.IdleBeforeMs);
    buf += ',';
    field.clear();
    for (const auto& m : kModemLines) {
      // Raised lines in kModemLines order: Modem 0x0C gives "RTS CTS".
      if (!(p.Modem & m.bit)) continue;
      if (!field.empty()) field += ' ';
      field += m.name;
    }
    buf += field;
    buf += "\r\n";
    if (buf.size() >= kChunk) {
      put(buf);
      // Cleared after put, since put may have taken the bytes and left another string.
      buf.clear();
    }
  });
  // The rest goes out after the last packet; it is empty when the last row filled a piece.
  put(buf);
}

void TIxCsvExport::ExportToFile(const std::string& path) {
  TIxAtomicFile file(path, "export file \"" + path + "\"");
  // The file is written by its own thread while the next piece is made.
  ExportPieces([&file](std::string& bytes) { file.WriteBehind(bytes); });
  // Reached only once every piece was handed to the file; an exception from the export leaves
  // before Commit.
  file.Commit();
}

}  // namespace ix
