/*
 * Sorts capture words by kind through TIxDSVDataDecoder and counts each kind in one pass. An
 * IDLE_H/IDLE_L pair of one channel and a whole six-word time stamp are each taken as one step.
 * TIxTimeStampReader applies the same six-in-a-row rule to words fed one at a time, keeping a
 * partial stamp between calls. The last two functions turn a stamp's values into text and Unix
 * seconds.
 */
#include "capture/IxWordSummary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "capture/IxDSVDataDecoder.h"

namespace ix {

namespace {

// Parity and framing error bits of a data word; in an idle word the same bits name the channel.
constexpr uint16_t kErrorOrChannelBits = 0x1800;

// The values of a whole time stamp starting at `w[0]` (a year word), or nothing when the six
// words year to second do not follow in order.
std::optional<TIxTimeStampValues> WholeTimeStamp(const uint16_t* w) {
  TIxTimeStampValues v{};
  for (int k = 0; k < 6; ++k) {
    // Word k must carry the kind kTimeStampY + k in its high byte, so the values come in the order
    // year to second.
    if ((w[k] & 0xFF00) != dsv::kTimeStampY + 0x100 * k) return std::nullopt;
    v[k] = static_cast<uint8_t>(w[k] & 0xFF);
  }
  return v;
}

}  // namespace

TIxWordSummary SummarizeWords(const uint16_t* w, int32_t n) {
  using D = TIxDSVDataDecoder;
  TIxWordSummary s;
  s.Words = n;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t type = D::GetDataType(w[i]);
    if (type == dsv::kData) {
      // Line numbers above 3 share the fifth counter, which keeps the index inside the array.
      ++s.Data[std::min(D::GetLineNo(w[i]), 4)];
      if (w[i] & kErrorOrChannelBits) ++s.FlaggedData;
    } else if (type == dsv::kIdleH && i + 1 < n && D::GetDataType(w[i + 1]) == dsv::kIdleL &&
               ((w[i] ^ w[i + 1]) & kErrorOrChannelBits) == 0) {
      // Both words need the same channel bits, so their XOR masks to zero. The ++i skips the
      // IDLE_L so it is not also counted as a lone idle word.
      ++s.IdlePairs;
      ++i;
    } else if (D::IsIdle(w[i])) {
      ++s.LoneIdle;
    } else if (type == dsv::kLineStatus) {
      ++s.LineStatus;
    } else if (type == dsv::kChInfo1 || type == dsv::kChInfo2 || type == dsv::kChInfo3) {
      ++s.ChannelInfo;
    } else if (D::IsTimeStamp(w[i])) {
      ++s.TimeStampWords;
      // Only a year word with five more words inside the run can start a whole stamp. A year word
      // at index n-3 is counted alone.
      if (type != dsv::kTimeStampY || i + 6 > n) continue;
      if (const auto stamp = WholeTimeStamp(w + i)) {
        // First keeps the earliest whole stamp while Last is overwritten by each one, so both are
        // set together.
        if (!s.FirstTimeStamp) s.FirstTimeStamp = stamp;
        s.LastTimeStamp = stamp;
        s.TimeStampWords += 5;
        i += 5;
      }
    } else if (type == dsv::kBreakOn) {
      ++s.BreakOn;
    } else if (type == dsv::kBreakOff) {
      ++s.BreakOff;
    } else if (type == dsv::kOverflow) {
      ++s.Overflow;
    } else {
      ++s.Undefined;
    }
  }
  return s;
}

std::optional<TIxTimeStampValues> TIxTimeStampReader::Add(uint16_t word) {
  const uint16_t type = word & 0xFF00;
  // A year word always restarts, even over a half-read stamp. Any other word continues only if it
  // is the expected next kind; otherwise, including a non-time-stamp word, the partial stamp is
  // dropped.
  if (type == dsv::kTimeStampY) {
    FNext = 0;
  } else if (FNext == 0 || type != dsv::kTimeStampY + 0x100 * FNext) {
    FNext = 0;
    return std::nullopt;
  }
  FValues[FNext++] = static_cast<uint8_t>(word & 0xFF);
  if (FNext < 6) return std::nullopt;
  FNext = 0;
  return FValues;
}

std::string TimeStampText(const TIxTimeStampValues& v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%02u %02u:%02u:%02u", v[0], v[1], v[2], v[3], v[4], v[5]);
  return buf;
}

std::optional<int64_t> TimeStampSeconds(const TIxTimeStampValues& v) {
  using namespace std::chrono;
  const year_month_day date{year{2000 + v[0]}, month{v[1]}, day{v[2]}};
  if (!date.ok() || v[3] > 23 || v[4] > 59 || v[5] > 59) return std::nullopt;
  // Days since the epoch times 86400, plus the time of day. For example, hour 1, minute 2, second
  // 3 adds 3723.
  return sys_days{date}.time_since_epoch().count() * int64_t{86400} + v[3] * 3600 + v[4] * 60 + v[5];
}

}  // namespace ix
