#pragma once
// The queue between two threads: 256 slots of owned items, at most 255 pending. One thread
// consumes; pushes come from one thread, or from several when the queue is built with
// qpMultiple, which serialises them with a lock taken by producers only. Without that lock
// the queue is lock-free: each index has one writer, slots are published by a release store
// of the write index and handed back by a release store of the read index.
//
// Ownership: Push takes the item, Pop hands it to the caller, and whatever is still pending
// when the queue is destroyed is freed with it. Destroy a queue only after both sides have
// stopped using it.
//
// A full queue never overwrites: a qfDrop queue frees the new item and writes a debug line;
// a qfWait queue makes the producer wait for a free slot until the consumer catches up, the
// producer's stop flag is raised or Cancel is called (then the item is dropped likewise).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/IxDebug.h"

namespace ix {

enum class TIxQueueProducers { qpSingle, qpMultiple };
enum class TIxQueueFull { qfDrop, qfWait };

template <class T>
class TIxThreadedRingBuffer {
 public:
  static constexpr int32_t kSlots = 256;
  static constexpr int32_t kCapacity = kSlots - 1;
  static constexpr int32_t kMask = kSlots - 1;

  // `name` appears in the debug line of a dropped item.
  explicit TIxThreadedRingBuffer(std::string name = "Queue",
                                 TIxQueueProducers producers = TIxQueueProducers::qpSingle,
                                 TIxQueueFull full = TIxQueueFull::qfDrop)
      : FName(std::move(name)), FProducers(producers), FFull(full) {}
  TIxThreadedRingBuffer(const TIxThreadedRingBuffer&) = delete;
  TIxThreadedRingBuffer& operator=(const TIxThreadedRingBuffer&) = delete;

  // Producer side. Returns true when the item was queued; false when it was dropped (and
  // freed). `stop`, when given, is polled while a qfWait queue is full. A null item is
  // refused, since an empty slot cannot be told from a pending one by the consumer.
  bool Push(std::unique_ptr<T> value, const std::atomic<bool>* stop = nullptr) {
    if (!value) return false;
    if (FProducers == TIxQueueProducers::qpMultiple) {
      std::lock_guard<std::mutex> lock(FProducerLock);
      return PushLocked(std::move(value), stop);
    }
    return PushLocked(std::move(value), stop);
  }

  // Consumer side. The next pending item, or null when none is pending.
  std::unique_ptr<T> Pop() {
    int32_t rd = index_rd.load(std::memory_order_relaxed);
    if (rd == index_wr.load(std::memory_order_acquire)) return nullptr;
    std::unique_ptr<T> item = std::move(FItems[rd]);
    index_rd.store((rd + 1) & kMask, std::memory_order_release);
    return item;
  }

  // True when at least one item is pending. Exact on the consumer side; elsewhere a snapshot.
  bool Exists() const {
    return index_rd.load(std::memory_order_acquire) != index_wr.load(std::memory_order_acquire);
  }

  int32_t Count() const {
    return (index_wr.load(std::memory_order_acquire) - index_rd.load(std::memory_order_acquire)) & kMask;
  }

  // Consumer side: frees every pending item (the shutdown drain).
  void Clear() {
    while (Pop()) {
    }
  }

  // Releases every producer waiting on a full qfWait queue, now and later; their items are
  // dropped. For shutdown, when the consumer will not come back.
  void Cancel() { FCancelled.store(true, std::memory_order_release); }
  bool Cancelled() const { return FCancelled.load(std::memory_order_acquire); }

  const std::string& Name() const { return FName; }
  int32_t WriteIndex() const { return index_wr.load(std::memory_order_acquire); }
  int32_t ReadIndex() const { return index_rd.load(std::memory_order_acquire); }

 private:
  bool PushLocked(std::unique_ptr<T> value, const std::atomic<bool>* stop) {
    const int32_t wr = index_wr.load(std::memory_order_relaxed);
    const int32_t next = (wr + 1) & kMask;
    if (next == index_rd.load(std::memory_order_acquire)) {
      if (FFull == TIxQueueFull::qfDrop || !WaitForSlot(next, stop)) {
        DebugOut("DSV Error " + FName + " full: item dropped");
        return false;
      }
    }
    FItems[wr] = std::move(value);
    index_wr.store(next, std::memory_order_release);
    return true;
  }

  // A full queue frees up within one pass of the consumer's loop, so a short sleep between
  // looks costs nothing measurable and keeps a stalled producer off the CPU.
  bool WaitForSlot(int32_t next, const std::atomic<bool>* stop) {
    for (int spins = 0; next == index_rd.load(std::memory_order_acquire); ++spins) {
      if (Cancelled() || (stop && stop->load(std::memory_order_acquire))) return false;
      if (spins < 64)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  std::array<std::unique_ptr<T>, kSlots> FItems;
  // Separate cache lines: the two sides write one index each.
  alignas(64) std::atomic<int32_t> index_wr{0};
  alignas(64) std::atomic<int32_t> index_rd{0};
  alignas(64) std::atomic<bool> FCancelled{false};
  std::mutex FProducerLock;
  std::string FName;
  TIxQueueProducers FProducers;
  TIxQueueFull FFull;
};

}  // namespace ix
