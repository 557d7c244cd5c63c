/*
 * Sorts a box name into a device kind by a case-insensitive prefix and builds the matching byte
 * device. BoxLineSettings uses the same sorting, so it and NewCommDevice always agree on which
 * names are emulated in this process. For those names it parses the text after "sim:" and copies
 * the scenario's line format into the caller's settings.
 */
#include "wiring/IxCommDeviceFactory.h"

#include <algorithm>
#include <cctype>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxCommDevicePorts.h"
#include "boxsim/protocol/IxCommDeviceSim.h"
#include "boxsim/sources/IxBoxTraffic.h"
#include "comm/IxCommDeviceFTDI.h"
#include "comm/IxCommDeviceSocket.h"
#include "comm/IxCommOption.h"

namespace ix {
namespace {

// The size check runs first so std::equal never reads past the end of s. Each char is cast to
// unsigned char before tolower, so bytes above 127 are not passed as negative values.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

TBoxDeviceKind BoxDeviceKind(const std::string& box_serial) {
  // A bare "sim" must be exactly three chars long, or any serial that merely begins with "sim"
  // would count as emulated. With the colon, any length matches: "SIM" and "sim:modbus" are
  // emulated, "simbox" is not.
  if ((box_serial.size() == 3 && StartsWithNoCase(box_serial, "sim")) || StartsWithNoCase(box_serial, "sim:"))
    return TBoxDeviceKind::bdkSim;
  if (StartsWithNoCase(box_serial, "tcp:")) return TBoxDeviceKind::bdkSocket;
  if (StartsWithNoCase(box_serial, "tap:")) return TBoxDeviceKind::bdkTap;
  if (StartsWithNoCase(box_serial, "proxy:")) return TBoxDeviceKind::bdkProxy;
  // Every other name, the empty one included, is taken as a real box.
  return TBoxDeviceKind::bdkFTDI;
}

std::unique_ptr<TIxCommDeviceBasic> NewCommDevice(const std::string& box_serial) {
  switch (BoxDeviceKind(box_serial)) {
    case TBoxDeviceKind::bdkSim:
      // Strips the four chars of "sim:". A bare "sim", or "sim:" with nothing after it, yields an
      // empty option string.
      return std::make_unique<TIxCommDeviceSim>(box_serial.size() > 4 ? box_serial.substr(4) : "");
    case TBoxDeviceKind::bdkSocket:
      return std::make_unique<TIxCommDeviceSocket>(box_serial.substr(4));
    case TBoxDeviceKind::bdkTap:
    case TBoxDeviceKind::bdkProxy:
      // The full name, prefix included, is passed on to be parsed by the device itself.
      return std::make_unique<TIxCommDevicePorts>(box_serial);
    case TBoxDeviceKind::bdkFTDI:
      break;
  }
  auto ftdi = std::make_unique<TIxCommDeviceFTDI>();
  // Example: the name "AB12" opens "AB12A".
  ftdi->SetPath(box_serial + "A");
  return ftdi;
}

bool BoxLineSettings(const std::string& box_serial, TIxCommOption& settings) {
  // Returns before settings are touched, so callers keep their own values for non-emulated boxes.
  if (BoxDeviceKind(box_serial) != TBoxDeviceKind::bdkSim) return false;
  const auto format =
      ScenarioLineFormat(ParseBoxConfig(box_serial.size() > 4 ? box_serial.substr(4) : "").Scenario);
  // An empty result means the scenario defines no line format of its own.
  if (!format) return false;
  settings.SetSpeed(format->Speed);
  settings.SetDataLength(format->DataBits);
  // The format's parity number is cast straight to TCommParity, so both must use the same
  // numbering.
  settings.SetParity(static_cast<TCommParity>(format->Parity));
  settings.SetStopBit(format->StopBits);
  return true;
}

}  // namespace ix
