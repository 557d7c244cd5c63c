#include "capture/IxCaptureClock.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "capture/IxDSVDataDecoder.h"

namespace ix {

void TIxCaptureClock::Add(uint16_t w) {
  const uint16_t type = TIxDSVDataDecoder::GetDataType(w);
  const int channel = (w >> 11) & 1;
  if (type == dsv::kIdleH) {
    FIdleHigh[channel] = w & 0x7FF;
  } else if (type == dsv::kIdleL) {
    // A lone IDLE_L (its IDLE_H lost) says too little to count.
    if (FIdleHigh[channel] >= 0) FIdleMs[channel] += (int64_t{FIdleHigh[channel]} << 11) | (w & 0x7FF);
    FIdleHigh[channel] = -1;
  } else if (TIxDSVDataDecoder::IsTimeStamp(w) || FStamps.Open()) {
    if (const auto stamp = FStamps.Add(w)) {
      if (const auto seconds = TimeStampSeconds(*stamp)) {
        FStampSeconds = seconds;
        FIdleMs = {0, 0};
      }
    }
  }
  if (type != dsv::kIdleH && type != dsv::kIdleL) FIdleHigh = {-1, -1};
}

std::optional<int64_t> TIxCaptureClock::Micros(int channel) const {
  if (!FStampSeconds) return std::nullopt;
  return *FStampSeconds * 1000000 + FIdleMs[channel & 1] * 1000;
}

std::string CaptureTimeText(int64_t micros) {
  using namespace std::chrono;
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

}  // namespace ix
