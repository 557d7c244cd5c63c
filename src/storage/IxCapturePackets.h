#pragma once
// Cuts a capture (the all-words store) into packets for the formats other tools read: a
// packet is a run of clean data bytes on one line, or one event (a byte with a parity or
// framing error, a break, an overflow, a change of the modem lines). A run ends at any other
// word of its channel (an idle pair, a byte of the channel's other line, channel information,
// a change of the modem lines) and at a word of no channel (a time stamp, an overflow); the
// other channel's words in between do not end it, so that a frame on one channel stays one
// packet while the other channel talks at the same time. A run is handed on when it ends.
//
// Times are worked out per channel: from the most recent complete time stamp (local time, one
// second resolution) forward by the channel's idle times and the duration of each of its
// characters at the channel's settings; its transmit and receive line may send at once. A
// stamp moves a channel that is behind it up to it and never moves one back, so the times of a
// channel only grow. Before the first time
// stamp the clock runs backwards from it, or from the given end time when the capture has none. The box
// reports idle times in whole milliseconds, so a packet's time is as exact as the time stamps plus up to a
// millisecond per idle gap since.
//
// Reads the words only; one object is used by one thread (the data thread under the view
// manager's lock, or a command-line run).
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/IxProgress.h"

namespace ix {

class TIxRawData;

// What a channel's characters look like on the wire.
struct TIxLineSettings {
  int32_t Speed = 9600;
  uint8_t DataBits = 8;
  uint8_t Parity = 0;  // 0 none, 1 odd, 2 even
  uint8_t StopBits = 1;

  // Start bit, data bits, parity bit and stop bits, in nanoseconds.
  int64_t CharNs() const;
  // As the program writes channel settings: "115200-8-N-1".
  std::string Text() const;
  bool operator==(const TIxLineSettings&) const = default;
};

enum class TPacketEvent : uint8_t {
  peData,
  peParityError,
  peFramingError,
  peBreakOn,
  peBreakOff,
  peOverflow,
  peStatus,
};

struct TIxPacket {
  int64_t TimeNs = 0;  // since 1970-01-01 00:00 UTC; the start of the first character
  int Channel = 0;     // 0 CH1, 1 CH2; an overflow goes with the channel of the packet before it
  int Line = -1;       // 0 TX1, 1 RX1, 2 TX2, 3 RX2; -1 for line-status changes and overflows
  TPacketEvent Event = TPacketEvent::peData;
  // The channel's modem lines in the line-status word's layout (bits 5..0), bit 7 set once a
  // line-status word has told them; for a status change the new levels.
  uint8_t Modem = 0;
  int64_t IdleBeforeMs = 0;  // idle the box reported on this channel since its previous packet
  // The data words of the packet (a run, or the one errored byte); valid during the call only.
  const uint16_t* Words = nullptr;
  int32_t WordCount = 0;
  const TIxLineSettings* Settings = nullptr;  // the channel's settings in force
};

class TIxCapturePackets {
 public:
  static constexpr uint8_t kModemKnown = 0x80;

  // `end_time_ns` dates a capture without time stamps: its last word is taken as that time.
  // `fallback` are the settings of a channel whose settings the capture never states.
  TIxCapturePackets(const uint16_t* words, int32_t count, int64_t end_time_ns,
                    const std::array<TIxLineSettings, 2>& fallback);
  TIxCapturePackets(const TIxRawData& store, int64_t end_time_ns,
                    const std::array<TIxLineSettings, 2>& fallback);

  // Calls `put` for every packet, in the order the packets end.
  void ForEach(const std::function<void(const TIxPacket&)>& put) const;
  // Only the packets of words `first`..`last` (a selection): a run reaching over either end is
  // cut there. Times, settings and modem lines still count from the capture's start.
  void Limit(int32_t first, int32_t last);
  // Hears of the words walked while ForEach runs.
  void SetProgress(TIxProgress progress) { FProgress = std::move(progress); }

  // Seconds since 1970 of a time stamp's fields, read as local time.
  static int64_t LocalStampSeconds(int year2, int month, int day, int hour, int minute, int second);

 private:
  const uint16_t* FWords;
  int32_t FCount;
  int64_t FEndTimeNs;
  std::array<TIxLineSettings, 2> FFirstSettings;
  int32_t FFirst = 0;
  int32_t FLast = INT32_MAX;
  TIxProgress FProgress;
};

}  // namespace ix
