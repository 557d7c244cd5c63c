#pragma once
// A small stopwatch for timing work by hand: intervals in milliseconds from a 32-bit tick
// counter, their figures as text (seconds, bytes per second) and a log of laps.
//
// Threads: an instance belongs to one thread at a time; the shared instance is for the thread
// that is being timed, not for timing across threads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ix {

class TIxProfiler {
 public:
  // Milliseconds of a monotonic clock, wrapping at 2^32; intervals are taken modulo 2^32, so
  // a wrap between Start and Stop does not matter.
  using TTickSource = std::function<uint32_t()>;

  // The steady clock unless `tick` is given (tests).
  explicit TIxProfiler(TTickSource tick = {});

  void Start();
  // Ends the interval: Tick() is its length.
  void Stop();
  // Milliseconds since Start, without stopping.
  uint32_t ElapsedMiliSecond() const;
  // The last interval in seconds with three decimals ("1.234").
  std::string Second() const;
  // `num_of_bytes` over the last interval, per second, rounded to a whole number; an interval
  // of 0 ms counts as 1 ms.
  std::string BytesPerSec(int64_t num_of_bytes) const;
  // Stop, log the seconds (followed by " " and `txt`) and start again.
  void Lap();
  void Lap(const std::string& txt);

  uint32_t StartTick() const { return FStartTick; }
  uint32_t EndTick() const { return FEndTick; }
  uint32_t Tick() const { return FTick; }
  const std::vector<std::string>& Log() const { return FLog; }

 private:
  TTickSource FTickSource;
  uint32_t FStartTick = 0;
  uint32_t FEndTick = 0;
  uint32_t FTick = 0;
  std::vector<std::string> FLog;
};

// The program's shared instance, created on first use.
TIxProfiler& Profiler();

}  // namespace ix
