#pragma once
// Application-wide values: the identity of the box to open and of the connected box, the
// application version and the settings-file location. The version has one source, the build's
// project version (CMakeLists.txt, project VERSION, written MAJOR.MM). Thread-safe: the USB thread sets the
// box identity while the window reads it.
#include <cstdint>
#include <string>
#include <string_view>

namespace ix::app_const {

inline constexpr const char* kDefaultBoxSerial = "ZURARA1";
inline constexpr const char* kUnknownHardwareType = "--------";

std::string BoxSerial();
void SetBoxSerial(const std::string& value);
std::string BoxHardwareType();
void SetBoxHardwareType(const std::string& value);
int32_t BoxFirmwareVersion();
void SetBoxFirmwareVersion(int32_t value);

// A version written MAJOR.MM (digits, a point, two digits) in hundredths: "0.37" -> 37,
// "12.05" -> 1205; -1 for any other text.
constexpr int32_t VersionHundredths(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 6 || text.size() != dot + 3) return -1;
  int32_t v = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == dot) continue;
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// The program's version as the window and the About box show it: "0.37".
std::string AppVersionText();
// "-.--" while the firmware version is unknown (negative), else the version / 100 ("1.23").
std::string FirmwareVersionText();
// Hundredths as fixed-point text with two decimals: 123 -> "1.23", -5 -> "-0.05".
std::string HundredthsText(int32_t hundredths);

// $XDG_CONFIG_HOME (or ~/.config) / DORVANI / Sentrova / Sentrova.ini. Creates nothing.
std::string SettingsFilePath();

}  // namespace ix::app_const
