/*
 * Keeps the bytes in a ring buffer guarded by one mutex, with one condition variable for data and
 * one for room. Push copies in chunks bounded by the free space and the buffer's end, and wakes
 * the consumer only when its recorded request FWant can be served. Pop waits for that, a deadline,
 * an error or a full buffer, then copies out at most two chunks across the wrap. Generation
 * numbers tie each Push to the last Clear.
 */
#include "comm/IxByteFifo.h"

#include <algorithm>
#include <cstring>

namespace ix {

// A zero capacity becomes 1, so the modulo arithmetic never divides by zero.
TIxByteFifo::TIxByteFifo(size_t capacity) : FBuffer(std::max<size_t>(capacity, 1)) {}

size_t TIxByteFifo::Size() const {
  std::lock_guard g(FLock);
  return FSize;
}

uint64_t TIxByteFifo::Generation() const {
  std::lock_guard g(FLock);
  return FGeneration;
}

bool TIxByteFifo::Push(const uint8_t* data, size_t n, uint64_t generation) {
  std::unique_lock g(FLock);
  bool waited = false;
  while (n > 0) {
    if (FStopped) return false;
    // This is checked again after each wait. If a Clear came meanwhile, the rest of this push is
    // stale and is dropped with success.
    if (generation != FGeneration) return true;
    const size_t cap = FBuffer.size();
    if (FSize == cap) {
      // Counts pushes that had to wait, not individual waits.
      if (!waited) ++FFullCount;
      waited = true;
      FRoomReady.wait(g);
      continue;
    }
    const size_t tail = (FHead + FSize) % cap;
    // Example: cap 8, head 6, size 1 gives tail 7. Only 1 byte fits now, and the rest goes after
    // the wrap on the next pass.
    const size_t chunk = std::min({n, cap - FSize, cap - tail});
    std::memcpy(FBuffer.data() + tail, data, chunk);
    FSize += chunk;
    data += chunk;
    n -= chunk;
    // A waiting consumer is woken only once its request can be served (or the queue is full):
    // a stream that arrives in small pieces does not wake it once per piece.
    if (FWant > 0 && (FSize >= FWant || FSize == cap)) {
      FWant = 0;
      ++FSignals;
      FDataReady.notify_all();
    }
  }
  return true;
}

size_t TIxByteFifo::Pop(uint8_t* out, size_t n, Clock::time_point deadline) {
  std::unique_lock g(FLock);
  // A full queue also counts as ready, since a request larger than the capacity could never be
  // met.
  const auto ready = [&] { return FSize >= n || FError != 0 || FSize == FBuffer.size(); };
  while (!ready()) {
    FWant = n;
    if (FDataReady.wait_until(g, deadline) == std::cv_status::timeout) break;
  }
  // Cleared on every exit, timed out or not, so Push stops signalling.
  FWant = 0;
  // A request larger than the queue can hold is served with what fits; the caller asks again.
  const size_t take = std::min(n, FSize);
  const size_t cap = FBuffer.size();
  size_t done = 0;
  while (done < take) {
    const size_t chunk = std::min(take - done, cap - FHead);
    std::memcpy(out + done, FBuffer.data() + FHead, chunk);
    FHead = (FHead + chunk) % cap;
    FSize -= chunk;
    done += chunk;
  }
  // Wakes a producer blocked on a full queue only when room was made.
  if (done > 0) FRoomReady.notify_all();
  return done;
}

// Leaves the error and stop state alone; the new generation makes the producer's pending push
// stale.
uint64_t TIxByteFifo::Clear() {
  std::lock_guard g(FLock);
  FHead = 0;
  FSize = 0;
  ++FGeneration;
  FRoomReady.notify_all();
  return FGeneration;
}

void TIxByteFifo::SetError(int32_t status) {
  std::lock_guard g(FLock);
  FError = status;
  FDataReady.notify_all();
}

int32_t TIxByteFifo::Error() const {
  std::lock_guard g(FLock);
  return FError;
}

void TIxByteFifo::Stop() {
  std::lock_guard g(FLock);
  FStopped = true;
  FRoomReady.notify_all();
  FDataReady.notify_all();
}

// Unlike Clear, this also clears the error, the stop flag and both counters, and wakes no one.
void TIxByteFifo::Reset() {
  std::lock_guard g(FLock);
  FHead = 0;
  FSize = 0;
  ++FGeneration;
  FError = 0;
  FStopped = false;
  FFullCount = 0;
  FSignals = 0;
}

uint64_t TIxByteFifo::FullCount() const {
  std::lock_guard g(FLock);
  return FFullCount;
}

uint64_t TIxByteFifo::Signals() const {
  std::lock_guard g(FLock);
  return FSignals;
}

bool TIxByteFifo::ConsumerWaiting() const {
  std::lock_guard g(FLock);
  return FWant > 0;
}

}  // namespace ix
