#pragma once
// Statistics of a run of capture words: how many of each kind, and the first and last whole
// time stamp. Pure arithmetic over the words as the box sent them, before any view option
// hides one; any thread that may read the words.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ix {

// A time stamp's six values in stream order: year (two digits), month, day, hour, minute,
// second.
using TIxTimeStampValues = std::array<uint8_t, 6>;

struct TIxWordSummary {
  int64_t Words = 0;
  // Data words of lines TX1, RX1, TX2 and RX2 (line numbers 0..3), then of every other line.
  std::array<int64_t, 5> Data{};
  // Data words that carry a parity or framing error flag.
  int64_t FlaggedData = 0;
  // An IDLE_H word directly followed by the IDLE_L of the same channel counts once here; any
  // other idle word is a lone one.
  int64_t IdlePairs = 0;
  int64_t LoneIdle = 0;
  int64_t LineStatus = 0;
  int64_t ChannelInfo = 0;
  // Every time-stamp word, whether part of a whole stamp or not.
  int64_t TimeStampWords = 0;
  int64_t BreakOn = 0;
  int64_t BreakOff = 0;
  int64_t Overflow = 0;
  int64_t Undefined = 0;
  // Only a whole stamp counts: the six words year to second in a row. Both are set or neither.
  std::optional<TIxTimeStampValues> FirstTimeStamp{};
  std::optional<TIxTimeStampValues> LastTimeStamp{};

  bool operator==(const TIxWordSummary&) const = default;
};

// Counts `count` words from `words` in order.
TIxWordSummary SummarizeWords(const uint16_t* words, int32_t count);

// The whole time stamps of a stream of words that arrives in pieces (the same rule as the
// summary: the six words year to second in a row). Feed every word in order; Add returns the
// values when the word completed a stamp.
class TIxTimeStampReader {
 public:
  std::optional<TIxTimeStampValues> Add(uint16_t word);
  // True while a stamp has begun: then every word must be fed, not only time-stamp words.
  bool Open() const { return FNext > 0; }

 private:
  TIxTimeStampValues FValues{};
  int FNext = 0;  // the index of the value expected next; 0 when no stamp is open
};

// "yy/mm/dd hh:nn:ss", as the program writes a time stamp's values.
std::string TimeStampText(const TIxTimeStampValues& values);

// Seconds since 1970-01-01 of a time stamp read as UTC (the year is 2000 + its two digits), or
// nothing for a date or time that does not exist.
std::optional<int64_t> TimeStampSeconds(const TIxTimeStampValues& values);

}  // namespace ix
