#pragma once
// A manual-reset event with a timed wait: the end events by which the threads tell each other
// (and the window) that their loops have finished. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ix {

class TIxEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(FLock);
      FSet = true;
    }
    FWake.notify_all();
  }
  void Reset() {
    std::lock_guard lock(FLock);
    FSet = false;
  }
  bool IsSet() const {
    std::lock_guard lock(FLock);
    return FSet;
  }
  // True when the event is set within `ms` milliseconds.
  bool Wait(int ms) const {
    std::unique_lock lock(FLock);
    return FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FSet; });
  }

 private:
  mutable std::mutex FLock;
  mutable std::condition_variable FWake;
  bool FSet = false;
};

}  // namespace ix
