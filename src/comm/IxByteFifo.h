#pragma once
// Bounded byte queue between a device's reader thread (the producer) and Read (the consumer),
// so that a device keeps receiving between reads the way the box's driver does, and Read can
// apply its count-or-time-out rule on the monotonic clock.
//
// The producer never drops bytes because the queue is full: it waits for room, and the box
// on the other end of the link then reports its own overflow in the stream. Clear (a purge)
// starts a new generation; bytes the producer obtained before it are pushed with the old
// generation and discarded, so nothing that was in flight at a purge survives it.
// Thread-safe for one producer and one consumer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ix {

class TIxByteFifo {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TIxByteFifo(size_t capacity);
  TIxByteFifo(const TIxByteFifo&) = delete;
  TIxByteFifo& operator=(const TIxByteFifo&) = delete;

  size_t Capacity() const { return FBuffer.size(); }
  size_t Size() const;
  uint64_t Generation() const;

  // Stores all n bytes, waiting while the queue is full. Bytes of an older generation are
  // dropped. Returns false when the queue was stopped before everything was stored.
  bool Push(const uint8_t* data, size_t n, uint64_t generation);
  // Takes up to n bytes, waiting until n are buffered, the deadline passes, or an error is
  // set; returns the count taken.
  size_t Pop(uint8_t* out, size_t n, Clock::time_point deadline);

  // Discards what is buffered and starts a new generation, which it returns.
  uint64_t Clear();
  // The producer failed with a device status: consumers get the buffered bytes first, then
  // Error() tells them why nothing more comes.
  void SetError(int32_t status);
  int32_t Error() const;
  // Wakes and releases a producer waiting for room (the device is closing).
  void Stop();
  // Empties the queue and clears the error and stop state, for a new open.
  void Reset();
  // Times the producer had to wait for room since the last Reset.
  uint64_t FullCount() const;
  // Times the producer woke a waiting consumer since the last Reset: once per request that
  // became servable, not once per Push.
  uint64_t Signals() const;
  // A consumer waits in Pop for more than is buffered.
  bool ConsumerWaiting() const;

 private:
  mutable std::mutex FLock;
  std::condition_variable FDataReady;
  std::condition_variable FRoomReady;
  std::vector<uint8_t> FBuffer;
  size_t FHead = 0;  // index of the oldest byte
  size_t FSize = 0;
  uint64_t FGeneration = 0;
  int32_t FError = 0;
  bool FStopped = false;
  uint64_t FFullCount = 0;
  size_t FWant = 0;  // bytes the waiting consumer needs; 0 when none waits
  uint64_t FSignals = 0;
};

}  // namespace ix
