/*
 * Helpers shared by the command handlers: case folding, comma-list splitting, integer parsing with
 * range checks that throw a UsageError naming the flag, decode-mode lookup and buffered output.
 * Handlers append rows with AppendNumber into one string, call FlushLarge after each row to bound
 * its size, and write the remainder themselves at the end.
 */
#include "CliCommon.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace ix::cli {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  // The loop runs up to i == size so that the last item, which has no comma after it, is closed
  // too. For example " ch1, ,ch2" gives "ch1" and "ch2".
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',') {
      const auto first = item.find_first_not_of(" \t");
      if (first != std::string::npos)
        items.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
      item.clear();
    } else {
      item += list[i];
    }
  }
  return items;
}

int32_t ParseDecimal(const std::string& flag, const std::string& text) {
  int32_t v = 0;
  // Base 10 from_chars accepts a leading '-' but not '+'. The whole text must be consumed, so
  // "12x" is refused, and an overflow is also reported as "not an integer".
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size())
    throw UsageError{flag + ": not an integer: '" + text + "'"};
  return v;
}

void CheckRange(const std::string& flag, const std::string& text, int64_t v, int64_t lo, int64_t hi) {
  if (v < lo || v > hi)
    throw UsageError{flag + ": '" + text + "' is outside the range " + std::to_string(lo) + ".." +
                     std::to_string(hi)};
}

int32_t ParseDecimal(const std::string& flag, const std::string& text, int32_t lo, int32_t hi) {
  int64_t v = 0;
  // Parsing into int64 lets values beyond int32 still reach the range check with their real size.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (text.empty() || p != text.data() + text.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range))
    throw UsageError{flag + ": not an integer: '" + text + "'"};
  // An overflow of int64 saturates toward its sign, so "99999999999999999999" is reported as
  // outside the range rather than as not an integer. The cast below cannot lose bits because the
  // value has already been checked to lie in lo..hi.
  if (ec == std::errc::result_out_of_range) v = text[0] == '-' ? INT64_MIN : INT64_MAX;
  CheckRange(flag, text, v, lo, hi);
  return static_cast<int32_t>(v);
}

TViewDecodeMode ParseMode(const std::string& name) {
  // clang-format off
  static const std::map<std::string, TViewDecodeMode> modes = {
      {"hex", TViewDecodeMode::vdmHex},         {"dec", TViewDecodeMode::vdmDec},
      {"ascii", TViewDecodeMode::vdmAscii},     {"sjis", TViewDecodeMode::vdmStringSJIS},
      {"utf8", TViewDecodeMode::vdmStringUTF8}};
  // clang-format on
  auto it = modes.find(name);
  if (it == modes.end()) throw UsageError{"unknown mode '" + name + "' (use hex, dec, ascii, sjis or utf8)"};
  return it->second;
}

void AppendNumber(std::string& out, int64_t v) {
  // 24 bytes hold any int64, which is at most 20 characters with its sign, so the to_chars result
  // is not checked.
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, p);
}

void FlushLarge(std::string& out) {
  // Nothing is written until the buffer holds more than 65536 bytes; smaller remainders are left
  // for the caller to write.
  if (out.size() <= (1 << 16)) return;
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

}  // namespace ix::cli
