/*
 * Turns capture words into a wall-clock reading and converts microsecond times to and from text.
 * Add holds each channel's IDLE_H value until the next word; a directly following IDLE_L of that
 * channel adds its 22-bit millisecond count to the channel's idle total, and a whole time stamp
 * from the stamp reader sets the seconds and clears both totals. FPending tells Feed to pass every
 * word to Add while a pair or a stamp is half read. The text functions work in UTC on std::chrono
 * civil dates.
 */
#include "capture/IxCaptureClock.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "capture/IxDSVDataDecoder.h"

namespace ix {

bool TIxCaptureClock::Add(uint16_t w) {
  const uint16_t type = TIxDSVDataDecoder::GetDataType(w);
  const int channel = (w >> 11) & 1;
  bool changed = false;
  if (type == dsv::kIdleH) {
    // An IDLE_H also drops a pending IDLE_H of the other channel, since only adjacent words make a
    // pair.
    FIdleHigh = {-1, -1};
    FIdleHigh[channel] = w & 0x7FF;
  } else if (type == dsv::kIdleL) {
    // A lone IDLE_L (its IDLE_H lost) says too little to count.
    if (FIdleHigh[channel] >= 0) {
      // The 11-bit IDLE_H value sits above the 11-bit IDLE_L value: IDLE_H 1 and IDLE_L 5 add 2048
      // + 5 = 2053 ms.
      FReading.IdleMs[channel] += (int64_t{FIdleHigh[channel]} << 11) | (w & 0x7FF);
      changed = true;
    }
    FIdleHigh = {-1, -1};
  } else {
    FIdleHigh = {-1, -1};
    // While a stamp is open every word goes to its reader, not only stamp words, so a foreign word
    // ends the half-read stamp.
    if (TIxDSVDataDecoder::IsTimeStamp(w) || FStamps.Open()) {
      if (const auto stamp = FStamps.Add(w)) {
        if (const auto seconds = TimeStampSeconds(*stamp)) {
          FReading.StampSeconds = *seconds;
          // Idle time counts only since the latest whole stamp.
          FReading.IdleMs = {0, 0};
          changed = true;
        }
      }
    }
  }
  // Feed may skip a non-clock word only when this is false.
  FPending = FIdleHigh[0] >= 0 || FIdleHigh[1] >= 0 || FStamps.Open();
  return changed;
}

std::string CaptureTimeText(int64_t micros) {
  using namespace std::chrono;
  // floor<days> gives the calendar day; in_day is the seconds since its midnight: 90061 s gives
  // 1970-01-02 and 3661 s, printed 01:01:01.
  const sys_days day{floor<days>(sys_seconds{seconds{micros / 1000000}})};
  const year_month_day ymd{day};
  const int64_t in_day = micros / 1000000 - day.time_since_epoch().count() * int64_t{86400};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld.%06lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(in_day / 3600), static_cast<long long>(in_day / 60 % 60),
                static_cast<long long>(in_day % 60), static_cast<long long>(micros % 1000000));
  return buf;
}

std::optional<int64_t> ParseCaptureTime(const std::string& text) {
  // "YYYY-MM-DD HH:MM:SS" is 19 characters; a fraction follows a '.'.
  static constexpr char kShape[] = "####-##-## ##:##:##";
  if (text.size() < 19) return std::nullopt;
  // Each '#' must be a digit and every other place its exact character, except that 'T' is also
  // taken at position 10.
  for (size_t i = 0; i < 19; ++i) {
    const char c = text[i];
    if (kShape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c))
                         : !(c == kShape[i] || (i == 10 && c == 'T')))
      return std::nullopt;
  }
  const auto num = [&](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
  int64_t micros = 0;
  if (text.size() > 19) {
    const std::string fraction = text.substr(20);
    if (text[19] != '.' || fraction.empty() || fraction.size() > 6 ||
        !std::all_of(fraction.begin(), fraction.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    // The fraction is padded on the right to six digits: ".12" becomes "120000", that is 120000
    // microseconds.
    micros = std::stoll((fraction + "000000").substr(0, 6));
  }
  using namespace std::chrono;
  const year_month_day date{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                            day{static_cast<unsigned>(num(8, 2))}};
  const int h = num(11, 2), m = num(14, 2), sec = num(17, 2);
  // std::stoi cannot throw here, as every field was checked to be digits; date.ok() refuses days
  // such as February 30.
  if (!date.ok() || h > 23 || m > 59 || sec > 59) return std::nullopt;
  return (sys_days{date}.time_since_epoch().count() * int64_t{86400} + h * 3600 + m * 60 + sec) * 1000000 +
         micros;
}

}  // namespace ix
