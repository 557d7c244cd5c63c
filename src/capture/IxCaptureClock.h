#pragma once
// The wall-clock time of a word of a capture, as far as the words tell it: the last whole time
// stamp before it (read as UTC, one-second resolution) plus the idle times its channel has
// seen since. Characters themselves are not counted, so a time can be early by the duration
// of the characters since the last idle pair of that channel. Before the first whole stamp
// there is no time.
//
// Feed the words in order: at least every word for which Wants is true. One thread at a time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/IxWordSummary.h"

namespace ix {

class TIxCaptureClock {
 public:
  // True for a word the clock must see: an idle or time-stamp word, and any word while an
  // idle pair or a stamp is half read (an idle pair counts only when its two words are
  // adjacent).
  bool Wants(uint16_t word) const {
    return (word >= 0x2000 && word < 0x6000) || (word >= 0xE300 && word < 0xE900) || FIdleHigh[0] >= 0 ||
           FIdleHigh[1] >= 0 || FStamps.Open();
  }
  void Add(uint16_t word);
  // Microseconds since 1970-01-01 UTC on `channel` (0 or 1) after the words fed so far.
  std::optional<int64_t> Micros(int channel) const;

 private:
  TIxTimeStampReader FStamps;
  std::optional<int64_t> FStampSeconds;
  std::array<int64_t, 2> FIdleMs{};
  std::array<int32_t, 2> FIdleHigh{-1, -1};  // the pending IDLE_H value, -1 for none
};

// "2026-12-13 09:41:07.123456" for microseconds since 1970 (UTC).
std::string CaptureTimeText(int64_t micros);

}  // namespace ix
