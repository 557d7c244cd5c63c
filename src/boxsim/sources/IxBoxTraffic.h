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
#include "boxsim/sources/IxTrafficSource.h"

namespace ix {

// Serial settings a scenario's traffic is made for, where it has its own (modbus); a host that
// is not told otherwise sets both channels to them.
std::optional<TIxLineFormat> ScenarioLineFormat(TBoxScenario scenario);

class TIxTrafficLane;

class TIxBoxTraffic : public TIxTrafficSource {
 public:
  static constexpr int64_t kLeadInNs = 50'000'000;

  // A replay file is read here; one that cannot be read raises TIxFileError.
  explicit TIxBoxTraffic(const TIxBoxConfig& config);
  ~TIxBoxTraffic() override;
  TIxBoxTraffic(const TIxBoxTraffic&) = delete;
  TIxBoxTraffic& operator=(const TIxBoxTraffic&) = delete;

  // Begins the scenario afresh for a capture started at box time start_ns.
  void Start(int64_t start_ns, const std::array<TIxLineFormat, 2>& formats) override;
  void Stop() override;
  bool Running() const { return !FLanes.empty(); }
  // Modem-line levels of channel ch when the scenario starts.
  uint8_t InitialModemLines(int ch) const override;

  // The next event, or nullptr when the scenario has nothing more (or is stopped).
  const TIxBoxEvent* Peek() override;
  void Pop() override;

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
