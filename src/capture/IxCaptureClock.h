#pragma once
// The wall-clock time of a word of a capture, as far as the words tell it: the last whole time
// stamp before it (read as UTC, one-second resolution) plus the idle times its channel has
// seen since (an idle pair counts when its two words are adjacent). Characters themselves are
// not counted, so a time can be early by the duration of the characters since the last idle
// pair of that channel. Before the first whole stamp there is no time.
//
// One thread at a time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/IxWordSummary.h"

namespace ix {

// What the clock reads at one word; small, to be kept for many words.
struct TIxClockReading {
  static constexpr int64_t kNoStamp = INT64_MIN;
  int64_t StampSeconds = kNoStamp;
  std::array<int64_t, 2> IdleMs{};

  // Microseconds since 1970-01-01 UTC on `channel` (0 or 1).
  std::optional<int64_t> Micros(int channel) const {
    if (StampSeconds == kNoStamp) return std::nullopt;
    return StampSeconds * 1000000 + IdleMs[channel & 1] * 1000;
  }
};

class TIxCaptureClock {
 public:
  // Feeds one word in stream order; true when the reading changed.
  bool Add(uint16_t word);
  // Feeds `count` words; calls changed(i) for each word that changed the reading, with i the
  // stream index of the word after it (`first` is the stream index of words[0]).
  template <class F>
  void Feed(const uint16_t* words, int32_t count, int64_t first, F&& changed) {
    for (int32_t k = 0; k < count; ++k) {
      const uint16_t w = words[k];
      // Only idle and time-stamp words change the clock, and any word ends a half-read pair
      // or stamp.
      if (!FPending && !((w >= 0x2000 && w < 0x6000) || (w >= 0xE300 && w < 0xE900))) continue;
      if (Add(w)) changed(first + k + 1);
    }
  }
  const TIxClockReading& Reading() const { return FReading; }

 private:
  TIxTimeStampReader FStamps;
  TIxClockReading FReading;
  std::array<int32_t, 2> FIdleHigh{-1, -1};  // the pending IDLE_H value, -1 for none
  bool FPending = false;                     // an IDLE_H or a part of a stamp was read last
};

// "2026-12-13 09:41:07.123456" for microseconds since 1970 (UTC).
std::string CaptureTimeText(int64_t micros);
// The other way: "YYYY-MM-DD HH:MM:SS" with an optional fraction of up to six digits ('T' may
// stand for the blank); nothing for any other text or a date that does not exist.
std::optional<int64_t> ParseCaptureTime(const std::string& text);

}  // namespace ix
