#pragma once
// A search over a stream of capture words that arrives in pieces (the files of a folder), by
// the rules of the search in one capture: data words match by their low byte (or time-stamp
// words by their value), words of other kinds in between are passed over, and occurrences do
// not overlap (the leftmost wins). An occurrence may span two pieces. Memory is the pattern's
// size; each word is looked at once.
//
// One thread at a time.
#include <cstdint>
#include <functional>
#include <vector>

namespace ix {

class TIxStreamSearch {
 public:
  // Called with the stream index and the word of the first word of each occurrence, in
  // stream order.
  using THit = std::function<void(int64_t first, uint16_t first_word)>;

  // `pattern` must not be empty. `time_stamps` searches time-stamp values instead of data.
  TIxStreamSearch(std::vector<uint8_t> pattern, bool time_stamps);

  // The next `count` words of the stream; `first` is the stream index of words[0] and follows
  // on from the previous call.
  void Feed(int64_t first, const uint16_t* words, int32_t count, const THit& hit);
  // The stream index of the first word of the occurrence being matched, or -1 when none is
  // under way: an occurrence reported later starts there or after it.
  int64_t PendingStart() const;
  // The stream index of the last word of the last occurrence reported (-1 before the first).
  int64_t LastEnd() const { return FLastEnd; }

 private:
  template <bool TimeStamps>
  void FeedAs(int64_t first, const uint16_t* words, int32_t count, const THit& hit);

  std::vector<uint8_t> FPattern;
  std::vector<int32_t> FFallback;  // longest proper border of pattern[0..k]
  bool FTimeStamps;
  int32_t FMatched = 0;             // pattern bytes matched so far
  int64_t FSeen = 0;                // matching words seen
  std::vector<int64_t> FPositions;  // stream index of the last matching words, a ring
  std::vector<uint16_t> FWords;     // and the words themselves
  int64_t FLastEnd = -1;            // last word of the last occurrence taken
};

}  // namespace ix
