#pragma once
// What an emulated box is and how it misbehaves, parsed from the text after "sim:" in the box
// name (or given to sentrova-boxsim): "SCENARIO[,OPTION...]".
//
// Scenarios: demo (default), counter, flood, replay:FILE, modbus.
// Options: absent (open fails), hwt=TEXT (hardware type; empty allowed), ver=N (firmware
// version), mute (no replies), slow=MS (replies late), nak (firmware refused), chatter (after
// a firmware image the box sends text lines without end and never ACK or NAK), drop-after=N
// (the link dies after N bytes in either direction), fast (box time runs as fast as the host
// reads instead of in real time), buffer=BYTES (capacity of the box's capture buffer),
// seed=N (variation of the demo traffic).
#include <array>
#include <cstdint>
#include <string>

namespace ix {

enum class TBoxScenario : uint8_t { bsDemo, bsCounter, bsFlood, bsReplay, bsModbus };

struct TIxBoxConfig {
  static constexpr const char* kDefaultHardwareType = "SENTROVA-SIM";
  static constexpr uint16_t kDefaultFirmwareVersion = 120;
  static constexpr int32_t kDefaultBufferBytes = 32768;

  TBoxScenario Scenario = TBoxScenario::bsDemo;
  std::string ReplayFile;
  bool Absent = false;
  std::string HardwareType = kDefaultHardwareType;
  uint16_t FirmwareVersion = kDefaultFirmwareVersion;
  bool Mute = false;
  int32_t SlowMs = 0;
  bool Nak = false;
  bool Chatter = false;
  int64_t DropAfter = -1;  // bytes; -1: never
  bool Fast = false;
  int32_t BufferBytes = kDefaultBufferBytes;
  uint32_t Seed = 1;
};

// Raises TIxError naming the first token it does not understand. An empty text is the demo.
TIxBoxConfig ParseBoxConfig(const std::string& text);

// A box made of real serial ports, from its box name:
//   "tap:TX1=PORT[,RX1=PORT][,TX2=PORT][,RX2=PORT]": up to four ports, each listening to one
//     line of the tapped link (any subset in any order, at least one; keys in any case);
//   "proxy:PORT,link=PATH": the device PORT, and a pseudo-terminal linked at PATH for the
//     application; what the application writes is TX1, what the device answers RX1.
// A PORT is a device path; it cannot hold a comma.
enum class TPortBoxKind : uint8_t { pbkTap, pbkProxy };

struct TIxPortBoxConfig {
  static constexpr const char* kLineNames[4] = {"TX1", "RX1", "TX2", "RX2"};

  TPortBoxKind Kind = TPortBoxKind::pbkTap;
  std::array<std::string, 4> Ports;  // by line number (TX1, RX1, TX2, RX2); empty: not tapped
  std::string Device;                // proxy: the real device
  std::string Link;                  // proxy: where the pseudo-terminal's name is linked
};

// True when the box name is a tap or a proxy (the prefix in any case).
bool IsPortBoxName(const std::string& box_name);
// Raises TIxError with a message that names what is wrong (unknown key, a line given twice,
// a port given for two lines, a missing link, ...).
TIxPortBoxConfig ParsePortBoxName(const std::string& box_name);

}  // namespace ix
