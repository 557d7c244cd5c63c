#pragma once
// Code page 932 (Shift_JIS with the NEC and IBM extensions) to UTF-8 and back. Used for
// two-byte cell text, search texts and text drawing. Thread-safe; the pair table is built
// once on first use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ix {

// True for the lead bytes of a two-byte character: 0x81..0x9F and 0xE0..0xEF.
constexpr bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
// True for a valid second byte: 0x40..0xFC except 0x7F.
constexpr bool IsSjisTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Text of the two-byte character lead, trail; a pair the code page does not define gives
// "・" (U+30FB), as the system converter does. The bytes must satisfy the two tests above.
const std::string& SjisPairToUtf8(uint8_t lead, uint8_t trail);

// Whole byte strings. Undecodable bytes become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);
// Fails (nullopt) when a character has no code page 932 form.
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

}  // namespace ix
