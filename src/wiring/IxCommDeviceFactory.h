#pragma once
// Chooses the byte device for a box name (BoxSerial): "sim" or "sim:SCENARIO[,OPTION...]" is
// the emulated box in this process, "tcp:HOST:PORT" the emulated box of sentrova-boxsim,
// "tap:TX1=PORT,..." and "proxy:PORT,link=PATH" the box in software over real serial ports
// (boxsim/IxBoxConfig.h), and any other name the FTDI chip of a real box, opened as the name followed by "A".
// The prefixes are matched without regard to case.
#include <memory>
#include <string>

#include "comm/IxCommDeviceBasic.h"

namespace ix {

enum class TBoxDeviceKind : uint8_t { bdkFTDI, bdkSim, bdkSocket, bdkTap, bdkProxy };

TBoxDeviceKind BoxDeviceKind(const std::string& box_serial);

// A device with its path set, not yet open. Raises TIxError for an emulated box with an
// unknown option or a tap or proxy name that is not valid, TIxFileError for a replay file that cannot be
// read.
std::unique_ptr<TIxCommDeviceBasic> NewCommDevice(const std::string& box_serial);

class TIxCommOption;
// The channel settings an emulated box in this process is made for ("sim:modbus": 19200-8-E-1
// on both channels): written into `settings`, true. False, `settings` untouched, for a box
// without settings of its own (another scenario, a box behind a socket, a real box). Raises
// like NewCommDevice for an unknown option.
bool BoxLineSettings(const std::string& box_serial, TIxCommOption& settings);

}  // namespace ix
