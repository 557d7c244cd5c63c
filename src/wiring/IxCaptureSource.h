#pragma once
// A capture source as the window's "Capture Source" dialog offers it, and its box name, the
// one text that every program takes (settings, BOXSER=, --box):
//   the box            SERIAL (the FTDI chip is opened as SERIAL followed by "A")
//   the emulated box   sim[:SCENARIO,OPTION...]
//   a tap              tap:TX1=PORT[,RX1=PORT][,TX2=PORT][,RX2=PORT] (at least one line)
//   a proxy            proxy:PORT,link=PATH
//   a remote box       tcp:HOST:PORT ("[ADDRESS]" for an IPv6 address)
// The prefixes are matched without regard to case, as the device factory matches them.
#include <array>
#include <cstdint>
#include <string>

#include "boxsim/IxBoxConfig.h"

namespace ix {

enum class TCaptureSourceKind : uint8_t { cskBox, cskSim, cskTap, cskProxy, cskRemote };

struct TIxCaptureSource {
  static constexpr const auto& kTapLines = TIxPortBoxConfig::kLineNames;

  TCaptureSourceKind Kind = TCaptureSourceKind::cskBox;
  std::string Serial;                   // the box
  std::string Scenario;                 // the emulated box: the text after "sim:" (empty: demo)
  std::array<std::string, 4> TapPorts;  // a tap: the port of TX1, RX1, TX2, RX2 (empty: none)
  std::string ProxyPort;                // a proxy: the real device
  std::string ProxyLink;                // and the path where its stand-in appears
  std::string Host;                     // a remote box
  uint16_t Port = 0;

  bool operator==(const TIxCaptureSource&) const = default;
};

// The box name of a source. Raises TIxError naming what is missing or cannot be written into
// a box name (a tap without a port, a port with a comma in it, a remote box without a host),
// or what the device would refuse.
std::string BoxNameOf(const TIxCaptureSource& source);
// The source a box name stands for. A tap or proxy name the device would refuse raises
// TIxError (ParsePortBoxName's reason); any name without a known prefix is a box serial.
TIxCaptureSource CaptureSourceOf(const std::string& box_name);
// A short description for the window: "box ZURARA1", "emulated box (demo)", "tap TX1=/dev/..",
// "proxy /dev/ttyUSB0 for /tmp/ttyV0", "remote box 10.0.0.5:5555". Never raises: a name it
// cannot read is shown as it is.
std::string DescribeBoxName(const std::string& box_name);

}  // namespace ix
