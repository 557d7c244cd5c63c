#pragma once
// Application-wide values: the identity of the box to open and of the connected box, the
// application version and the settings-file location. Thread-safe: the USB thread sets the
// box identity while the window reads it.
#include <cstdint>
#include <string>

namespace ix::app_const {

inline constexpr const char* kDefaultBoxSerial = "ZURARA1";
inline constexpr const char* kUnknownHardwareType = "--------";
inline constexpr int32_t kAppVersionHundredths = 37;

std::string BoxSerial();
void SetBoxSerial(const std::string& value);
std::string BoxHardwareType();
void SetBoxHardwareType(const std::string& value);
int32_t BoxFirmwareVersion();
void SetBoxFirmwareVersion(int32_t value);

// "0.37".
std::string AppVersionText();
// "-.--" while the firmware version is unknown (negative), else the version / 100 ("1.23").
std::string FirmwareVersionText();
// Hundredths as fixed-point text with two decimals: 123 -> "1.23", -5 -> "-0.05".
std::string HundredthsText(int32_t hundredths);

// $XDG_CONFIG_HOME (or ~/.config) / DORVANI / Sentrova / Sentrova.ini. Creates nothing.
std::string SettingsFilePath();

}  // namespace ix::app_const
