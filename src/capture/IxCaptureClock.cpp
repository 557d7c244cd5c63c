#include "capture/IxCaptureClock.h"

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
    FIdleHigh = {-1, -1};
    FIdleHigh[channel] = w & 0x7FF;
  } else if (type == dsv::kIdleL) {
    // A lone IDLE_L (its IDLE_H lost) says too little to count.
    if (FIdleHigh[channel] >= 0) {
      FReading.IdleMs[channel] += (int64_t{FIdleHigh[channel]} << 11) | (w & 0x7FF);
      changed = true;
    }
    FIdleHigh = {-1, -1};
  } else {
    FIdleHigh = {-1, -1};
    if (TIxDSVDataDecoder::IsTimeStamp(w) || FStamps.Open()) {
      if (const auto stamp = FStamps.Add(w)) {
        if (const auto seconds = TimeStampSeconds(*stamp)) {
          FReading.StampSeconds = *seconds;
          FReading.IdleMs = {0, 0};
          changed = true;
        }
      }
    }
  }
  FPending = FIdleHigh[0] >= 0 || FIdleHigh[1] >= 0 || FStamps.Open();
  return changed;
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
