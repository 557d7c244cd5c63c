/*
 * Implements the stopwatch over a 32-bit millisecond tick. Start and Stop read the tick source,
 * Stop stores the wrapped difference, and Second and BytesPerSec format that stored interval with
 * integer arithmetic. Lap chains Stop, a log entry and Start.
 */
#include "diagnostics/IxProfiler.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace ix {

namespace {
uint32_t SteadyTick() {
  using namespace std::chrono;
  // The steady clock's milliseconds are cut to their low 32 bits, which is the wrap the tick type
  // describes.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

// An empty function falls back to the steady clock.
TIxProfiler::TIxProfiler(TTickSource tick) : FTickSource(tick ? std::move(tick) : TTickSource(SteadyTick)) {}

void TIxProfiler::Start() { FStartTick = FTickSource(); }

void TIxProfiler::Stop() {
  FEndTick = FTickSource();
  // Unsigned subtraction works across the wrap: start 0xFFFFFF00 and end 0x100 give 0x200, i.e.
  // 512 ms.
  FTick = FEndTick - FStartTick;
}

uint32_t TIxProfiler::ElapsedMiliSecond() const { return FTickSource() - FStartTick; }

std::string TIxProfiler::Second() const {
  // Whole-number arithmetic: exact, and independent of the locale's decimal separator.
  char buf[32];
  // 1234 ms gives "1.234" and 5 ms gives "0.005".
  std::snprintf(buf, sizeof buf, "%u.%03u", FTick / 1000, FTick % 1000);
  return buf;
}

std::string TIxProfiler::BytesPerSec(int64_t num_of_bytes) const {
  const uint64_t ms = FTick == 0 ? 1 : FTick;
  const bool negative = num_of_bytes < 0;
  // The magnitude is taken in unsigned arithmetic, which also handles the most negative int64
  // value.
  const uint64_t n = negative ? 0 - static_cast<uint64_t>(num_of_bytes) : static_cast<uint64_t>(num_of_bytes);
  // n * 1000 / ms, rounded half up, without overflowing for any realistic byte count.
  const uint64_t rate = n / ms * 1000 + (n % ms * 1000 + ms / 2) / ms;
  // No sign is added when the rate rounds to 0, so "-0" never appears.
  return (negative && rate != 0 ? "-" : "") + std::to_string(rate);
}

void TIxProfiler::Lap() {
  Stop();
  FLog.push_back(Second());
  // Start comes after the log entry, so the time spent formatting falls into the next lap.
  Start();
}

void TIxProfiler::Lap(const std::string& txt) {
  Stop();
  FLog.push_back(Second() + " " + txt);
  Start();
}

TIxProfiler& Profiler() {
  // A function-local static is initialised once, on the first call, even when threads race to it.
  static TIxProfiler instance;
  return instance;
}

}  // namespace ix
