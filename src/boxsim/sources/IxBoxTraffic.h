#pragma once
// The traffic on the tapped lines that an emulated box sees while it captures: characters on
// the four lines, modem-line changes and breaks, as events in time order. The box turns them
// into capture words (TIxBoxEmulator). Times are nanoseconds of box time; a character's event
// time is the end of its stop bits, when the box has received it, and characters follow each
// other no faster than the channel's settings allow (start bit, data bits, parity bit, stop
// bits at the baud rate).
//
// Scenarios: demo (a text dialogue on CH1 with CR LF line ends and some Shift_JIS text, a
// binary request/response protocol on CH2 in frames separated by idle gaps with RTS and CTS
// raised around each frame, a break now and then, rare parity and framing errors), counter
// (a byte counter per line in bursts with short gaps), flood (every line back to back without
// a pause, a byte counter per line) and replay (a capture file's data with its idle times).
// Traffic begins 50 ms after the start. The modbus scenario (a Modbus RTU master and its slaves
// on each channel) is described in IxModbusTraffic.h. Not thread-safe.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxsim/IxBoxConfig.h"

namespace ix {

enum class TBoxEventKind : uint8_t { bekChar, bekLineStatus, bekBreakOn, bekBreakOff };

struct TIxBoxEvent {
  int64_t Time = 0;
  TBoxEventKind Kind = TBoxEventKind::bekChar;
  uint8_t Line = 0;   // line number 0..3 for characters and breaks; the channel for line status
  uint8_t Value = 0;  // the data byte, or the six modem-line bits in capture-word order
  bool ParityError = false;
  bool FramingError = false;
};

// Serial settings of one channel as the box received them.
struct TIxLineFormat {
  int32_t Speed = 9600;
  uint8_t DataBits = 8;
  uint8_t Parity = 0;  // 0 none, 1 odd, 2 even
  uint8_t StopBits = 1;

  int BitsPerChar() const { return 1 + DataBits + (Parity != 0 ? 1 : 0) + StopBits; }
  int64_t CharNs() const { return 1'000'000'000LL * BitsPerChar() / (Speed > 0 ? Speed : 1); }
  uint8_t DataMask() const { return DataBits >= 8 ? 0xFF : static_cast<uint8_t>((1u << DataBits) - 1); }
};

// Bits of the modem lines in a line-status word and the box's registers.
namespace modem {
constexpr uint8_t kDCD = 0x01;
constexpr uint8_t kDSR = 0x02;
constexpr uint8_t kRTS = 0x04;
constexpr uint8_t kCTS = 0x08;
constexpr uint8_t kRI = 0x10;
constexpr uint8_t kDTR = 0x20;
}  // namespace modem

// Serial settings a scenario's traffic is made for, where it has its own (modbus); a host that
// is not told otherwise sets both channels to them.
std::optional<TIxLineFormat> ScenarioLineFormat(TBoxScenario scenario);

class TIxTrafficLane;

class TIxBoxTraffic {
 public:
  static constexpr int64_t kLeadInNs = 50'000'000;

  // A replay file is read here; one that cannot be read raises TIxFileError.
  explicit TIxBoxTraffic(const TIxBoxConfig& config);
  ~TIxBoxTraffic();
  TIxBoxTraffic(const TIxBoxTraffic&) = delete;
  TIxBoxTraffic& operator=(const TIxBoxTraffic&) = delete;

  // Begins the scenario afresh for a capture started at box time start_ns.
  void Start(int64_t start_ns, const std::array<TIxLineFormat, 2>& formats);
  void Stop();
  bool Running() const { return !FLanes.empty(); }
  // Modem-line levels of channel ch when the scenario starts.
  uint8_t InitialModemLines(int ch) const;

  // The next event, or nullptr when the scenario has nothing more (or is stopped).
  const TIxBoxEvent* Peek();
  void Pop();

 private:
  // Refills lane i if it ran dry and notes its first event's time.
  void FillLane(size_t i);
  TIxBoxConfig FConfig;
  std::vector<uint16_t> FReplayWords;
  std::vector<std::unique_ptr<TIxTrafficLane>> FLanes;
  std::vector<std::deque<TIxBoxEvent>> FQueues;
  std::vector<bool> FEnded;
  // Time of the first waiting event of each lane (kNoHead: the lane has ended), so that
  // finding the next event compares a few numbers; kept by FillLane.
  static constexpr int64_t kNoHead = INT64_MAX;
  std::vector<int64_t> FHead;
  bool FHeadsKnown = false;
  int FNext = -1;
};

}  // namespace ix
