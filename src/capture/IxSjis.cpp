/*
 * Converts between CP932 and UTF-8 through glibc iconv. Two-byte characters for cell text come
 * from a table built once on first use with one conversion per lead and trail pair, so
 * single-character decoding needs no iconv call. Whole strings go through Convert, which opens a
 * new converter for each call.
 */
#include "capture/IxSjis.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace ix {
namespace {

// glibc's "CP932" is the Windows code page; its "SHIFT_JIS" is not (it rejects 87 40 and
// turns 5C into a yen sign), so only CP932 is used.
constexpr const char* kCodePage = "CP932";

// Owns one iconv descriptor. iconv_open signals failure with (iconv_t)-1, which ok() tests and the
// destructor skips.
struct IconvHandle {
  iconv_t cd;
  IconvHandle(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Converts as much as possible; `bad` replaces input the converter rejects.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad,
                    bool* failed) {
  IconvHandle h(to, from);
  std::string out;
  if (!h.ok()) {
    if (failed) *failed = true;
    return out;
  }
  // When the output outgrows the buffer, iconv reports E2BIG; the loop keeps what was written and
  // calls again.
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(h.cd, &src, &left, &dst, &room);
    out.append(buf.data(), dst);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (failed) *failed = true;
      out.append(bad);
      // Skip one byte of an invalid or incomplete sequence and go on.
      ++src;
      --left;
      // Resets the converter's state after the skipped byte, so the next call starts fresh.
      iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

// 124 lead bytes, each a row of 256, indexed (lead - 0x81) * 256 + trail. Trails outside
// 0x40..0xFC stay empty strings.
constexpr int kLeadCount = 0xFC - 0x81 + 1;

struct PairTable {
  std::vector<std::string> text = std::vector<std::string>(kLeadCount * 256);
  PairTable() {
    IconvHandle h("UTF-8", kCodePage);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        std::string& slot = text[(lead - 0x81) * 256 + trail];
        slot = "\xE3\x83\xBB";  // U+30FB
        if (!h.ok()) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[16];
        char* src = in;
        char* dst = out;
        size_t left = 2, room = sizeof out;
        // Reset before each pair so an earlier failure leaves no partial state. A slot keeps the
        // placeholder unless both bytes were used and some output came out.
        iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(h.cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0 && dst != out)
          slot.assign(out, dst);
      }
    }
  }
};

const PairTable& Pairs() {
  static const PairTable table;
  return table;
}

}  // namespace

// A lead outside 0x81..0xFC gives ""; the trail is not checked here, and an unconverted trail
// lands on an empty slot.
const std::string& SjisPairToUtf8(uint8_t lead, uint8_t trail) {
  static const std::string none;
  if (lead < 0x81 || lead > 0xFC) return none;
  return Pairs().text[(lead - 0x81) * 256 + trail];
}

std::string SjisToUtf8(std::string_view sjis) {
  return Convert("UTF-8", kCodePage, sjis, "\xEF\xBF\xBD", nullptr);
}

// Returns nullopt when the converter cannot be opened or any input is rejected; bad is empty, so
// nothing is put in place of rejected input.
std::optional<std::string> Utf8ToSjis(std::string_view utf8) {
  bool failed = false;
  std::string out = Convert(kCodePage, "UTF-8", utf8, "", &failed);
  if (failed) return std::nullopt;
  return out;
}

}  // namespace ix
