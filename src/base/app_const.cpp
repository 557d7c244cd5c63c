/*
 * Keeps the connected box's identity in one process-wide record guarded by a mutex, and formats
 * version numbers and the settings-file path. The serial, hardware type and firmware version live
 * in a function-local static, so every getter and setter works on the same record and locks it for
 * each access; getters return copies. The application version is computed at compile time from the
 * build's version text, and the static_assert stops the build when that text is not MAJOR.MM.
 */
#include "base/app_const.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace ix::app_const {
namespace {

#ifndef SENTROVA_VERSION
#error "SENTROVA_VERSION (the project version) is set by the build"
#endif
constexpr int32_t kAppVersionHundredths = VersionHundredths(SENTROVA_VERSION);
static_assert(kAppVersionHundredths >= 0, "the project VERSION must be written MAJOR.MM, e.g. 0.37");

struct Identity {
  std::mutex lock;
  std::string box_serial = kDefaultBoxSerial;
  std::string hardware_type = kUnknownHardwareType;
  // -1 marks the firmware version as unknown; FirmwareVersionText shows it as "-.--".
  int32_t firmware_version = -1;
};

Identity& Id() {
  // Built on first use, and C++ makes that initialisation thread-safe, so no ordering among
  // globals matters.
  static Identity id;
  return id;
}

}  // namespace

std::string BoxSerial() {
  std::lock_guard g(Id().lock);
  return Id().box_serial;
}
void SetBoxSerial(const std::string& value) {
  std::lock_guard g(Id().lock);
  Id().box_serial = value;
}
std::string BoxHardwareType() {
  std::lock_guard g(Id().lock);
  return Id().hardware_type;
}
void SetBoxHardwareType(const std::string& value) {
  std::lock_guard g(Id().lock);
  Id().hardware_type = value;
}
int32_t BoxFirmwareVersion() {
  std::lock_guard g(Id().lock);
  return Id().firmware_version;
}
void SetBoxFirmwareVersion(int32_t value) {
  std::lock_guard g(Id().lock);
  Id().firmware_version = value;
}

std::string HundredthsText(int32_t hundredths) {
  const int64_t v = hundredths;
  // Works in 64 bits so negating INT32_MIN cannot overflow. Example: -5 gives a = 5, frac "5"
  // padded to "05", whole part 0, result "-0.05".
  const int64_t a = v < 0 ? -v : v;
  std::string frac = std::to_string(a % 100);
  if (frac.size() < 2) frac.insert(0, "0");
  return (v < 0 ? "-" : "") + std::to_string(a / 100) + "." + frac;
}

std::string AppVersionText() { return HundredthsText(kAppVersionHundredths); }

std::string FirmwareVersionText() {
  const int32_t v = BoxFirmwareVersion();
  return v < 0 ? "-.--" : HundredthsText(v);
}

std::string SettingsFilePath() {
  namespace fs = std::filesystem;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".config";
  }
  return (base / "DORVANI" / "Sentrova" / "Sentrova.ini").string();
}

}  // namespace ix::app_const
