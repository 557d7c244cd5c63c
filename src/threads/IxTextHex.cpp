#include "threads/IxTextHex.h"

#include <cstdio>
#include <string_view>

#include "base/IxError.h"
#include "capture/IxSjis.h"

namespace ix {
namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Items separated by runs of blanks; leading and trailing blanks give no item.
std::vector<std::string_view> SplitAtBlanks(std::string_view s) {
  std::vector<std::string_view> items;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) items.push_back(s.substr(start, i - start));
  }
  return items;
}

// A hexadecimal number of at most 32 bits, as the platform's integer conversion accepts it.
bool ParseHex(std::string_view item, uint32_t& value) {
  if (item.empty()) return false;
  uint64_t v = 0;
  for (char c : item) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// A decimal number in the range of a 32-bit signed integer, with an optional sign.
bool ParseDec(std::string_view item, int32_t& value) {
  bool negative = false;
  if (!item.empty() && (item[0] == '-' || item[0] == '+')) {
    negative = item[0] == '-';
    item.remove_prefix(1);
  }
  if (item.empty()) return false;
  int64_t v = 0;
  for (char c : item) {
    if (!IsDecimalDigit(c)) return false;
    v = v * 10 + (c - '0');
    if (v > 0x80000000LL) return false;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) return false;
  value = static_cast<int32_t>(v);
  return true;
}

std::string BytesToHex(const std::vector<uint8_t>& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i > 0) hex += ' ';
    hex += buf;
  }
  return hex;
}

// Appends the character with code `code` (below 0x100) as UTF-8.
void AppendCodePoint(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void TIxTextHex::SetText(const std::string& value) {
  // Backslashes and digits are ASCII, and no byte of a multi-byte UTF-8 character is, so the
  // escapes can be found byte by byte.
  std::string unescaped;
  unescaped.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
      unescaped += '\\';
      i += 2;
    } else if (value[i] == '\\' && i + 2 < value.size() && IsDecimalDigit(value[i + 1]) &&
               IsDecimalDigit(value[i + 2])) {
      AppendCodePoint(unescaped, static_cast<unsigned>((value[i + 1] - '0') * 16 + (value[i + 2] - '0')));
      i += 3;
    } else {
      unescaped += value[i];
      ++i;
    }
  }
  // A character without a code page 932 form cannot be searched for; a substitute byte would
  // find something else.
  const std::optional<std::string> sjis = Utf8ToSjis(unescaped);
  if (!sjis)
    throw TIxConvertError("'" + value + "' has a character without a Shift_JIS (code page 932) form");
  FText = value;
  FBytes.assign(sjis->begin(), sjis->end());
  FHex = BytesToHex(FBytes);
}

void TIxTextHex::SetHex(const std::string& value) {
  std::vector<uint8_t> bytes;
  for (std::string_view item : SplitAtBlanks(value)) {
    uint32_t v = 0;
    if (!ParseHex(item, v))
      throw TIxConvertError("'" + std::string(item) + "' is not a valid hexadecimal value");
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  const std::string decoded =
      SjisToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::string text;
  text.reserve(decoded.size());
  for (char c : decoded) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "\\%02X", u);
      text += buf;
    } else {
      text += c;
    }
  }
  FHex = value;
  FBytes = std::move(bytes);
  FText = std::move(text);
}

void TIxTextHex::SetDec(const std::string& value) {
  std::vector<uint8_t> bytes;
  for (std::string_view item : SplitAtBlanks(value)) {
    int32_t v = 0;
    if (!ParseDec(item, v)) throw TIxConvertError("'" + std::string(item) + "' is not a valid integer value");
    bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF));
  }
  FDec = value;
  FBytes = std::move(bytes);
  FHex = BytesToHex(FBytes);
  FText = FDec;
}

}  // namespace ix
