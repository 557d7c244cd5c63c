/*
 * Matches the pattern by Knuth-Morris-Pratt, with the match state kept between Feed calls so that
 * an occurrence may span pieces. Feed picks the word filter once per call, and FeedAs steps the
 * match over each word that passes it. Rings of the last n matching positions and words give a
 * finished match its first word.
 */
#include "capture/IxStreamSearch.h"

#include <stdexcept>

#include "capture/IxDSVDataDecoder.h"

namespace ix {

TIxStreamSearch::TIxStreamSearch(std::vector<uint8_t> pattern, bool time_stamps)
    : FPattern(std::move(pattern)), FTimeStamps(time_stamps) {
  // An empty pattern would make every `% n` below a division by zero.
  if (FPattern.empty()) throw std::invalid_argument("TIxStreamSearch: empty pattern");
  const auto n = static_cast<int32_t>(FPattern.size());
  FFallback.assign(static_cast<size_t>(n), 0);
  // For the pattern ABAB the table becomes 0,0,1,2, where b is the border length carried over from
  // the previous k.
  for (int32_t k = 1, b = 0; k < n; ++k) {
    while (b > 0 && FPattern[k] != FPattern[b]) b = FFallback[b - 1];
    if (FPattern[k] == FPattern[b]) ++b;
    FFallback[k] = b;
  }
  FPositions.assign(static_cast<size_t>(n), 0);
  FWords.assign(static_cast<size_t>(n), 0);
}

void TIxStreamSearch::Feed(int64_t first, const uint16_t* words, int32_t count, const THit& hit) {
  if (FTimeStamps)
    FeedAs<true>(first, words, count, hit);
  else
    FeedAs<false>(first, words, count, hit);
}

int64_t TIxStreamSearch::PendingStart() const {
  if (FMatched == 0) return -1;
  const auto n = static_cast<int64_t>(FPattern.size());
  // FSeen - FMatched counts the matching words seen before the partial match began, so that slot
  // holds its first position.
  return FPositions[static_cast<size_t>((FSeen - FMatched) % n)];
}

template <bool TimeStamps>
void TIxStreamSearch::FeedAs(int64_t first, const uint16_t* words, int32_t count, const THit& hit) {
  const auto n = static_cast<int32_t>(FPattern.size());
  const uint8_t* p = FPattern.data();
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t w = words[i];
    if constexpr (TimeStamps) {
      if (!TIxDSVDataDecoder::IsTimeStamp(w)) continue;
    } else {
      // Outside a partial match only a data word with the first byte matters: one compare of
      // the kind bits and the byte together.
      if (FMatched == 0) {
        // The mask keeps the three kind bits, which must be zero, and the low byte, while bits
        // 8..12 are ignored. So 0x1841 passes for the pattern byte 0x41.
        if ((w & 0xE0FFu) != p[0]) continue;
      } else if (w >= 0x2000) {
        continue;
      }
    }
    const auto b = static_cast<uint8_t>(w & 0xFF);
    const int64_t index = first + i;
    FPositions[static_cast<size_t>(FSeen % n)] = index;
    FWords[static_cast<size_t>(FSeen % n)] = w;
    ++FSeen;
    while (FMatched > 0 && p[FMatched] != b) FMatched = FFallback[FMatched - 1];
    if (p[FMatched] == b) ++FMatched;
    if (FMatched < n) continue;
    // The first word of a full match is the n-th most recent. With n=3 and FSeen=7 this gives slot
    // 1, where the word stored at FSeen 4 went.
    const auto slot = static_cast<size_t>((FSeen - n) % n);
    const int64_t start = FPositions[slot];
    // A match that starts at or before the last reported end overlaps it and is not reported.
    if (start > FLastEnd) {
      FLastEnd = index;
      hit(start, FWords[slot]);
    }
    FMatched = FFallback[n - 1];
  }
}

}  // namespace ix
