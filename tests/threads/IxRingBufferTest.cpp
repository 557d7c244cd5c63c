// The thread queue: order, capacity, wrap-around, ownership, the full-queue rules and two
// threads at once (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/IxDebug.h"
#include "threads/IxMessage.h"
#include "threads/IxThreadedRingBuffer.h"

namespace ix {
namespace {

// An item that counts how many of its kind are alive, so ownership mistakes show as leaks or
// double frees in the count.
struct Tracked {
  static std::atomic<int> alive;
  explicit Tracked(int v) : value(v) { ++alive; }
  ~Tracked() { --alive; }
  int value;
};
std::atomic<int> Tracked::alive{0};

using TrackedQueue = TIxThreadedRingBuffer<Tracked>;

class DebugLines {
 public:
  DebugLines() {
    FPrevious = SetDebugSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(FLock);
      FLines.emplace_back(line);
    });
  }
  ~DebugLines() { SetDebugSink(FPrevious); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLines;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FLines;
  DebugSink FPrevious;
};

TEST(RingBuffer, NewQueueIsEmpty) {
  TrackedQueue q;
  EXPECT_FALSE(q.Exists());
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.Pop(), nullptr);
}

TEST(RingBuffer, Holds255InOrderAndDropsThe256th) {
  DebugLines debug;
  {
    TrackedQueue q("Test");
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(q.Push(std::make_unique<Tracked>(i)));
    EXPECT_TRUE(q.Exists());
    EXPECT_EQ(q.Count(), 255);
    // The 256th would make the queue look empty: it is freed, not stored over anything.
    EXPECT_FALSE(q.Push(std::make_unique<Tracked>(999)));
    EXPECT_EQ(Tracked::alive, 255);
    ASSERT_EQ(debug.Lines().size(), 1u);
    EXPECT_NE(debug.Lines()[0].find("Test"), std::string::npos);
    for (int i = 0; i < 255; ++i) {
      auto item = q.Pop();
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->value, i);
    }
    EXPECT_FALSE(q.Exists());
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(RingBuffer, IndexesWrapAround) {
  TrackedQueue q;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(q.Push(std::make_unique<Tracked>(i)));
    auto item = q.Pop();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->value, i);
  }
  EXPECT_FALSE(q.Exists());
  EXPECT_EQ(q.WriteIndex(), 300 % 256);
  EXPECT_EQ(q.ReadIndex(), 300 % 256);
  // A full load across the wrap point still comes back in order.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(q.Push(std::make_unique<Tracked>(i)));
  for (int i = 0; i < 255; ++i) ASSERT_EQ(q.Pop()->value, i);
}

TEST(RingBuffer, OwnershipMovesWithTheItem) {
  {
    TrackedQueue q;
    auto first = std::make_unique<Tracked>(1);
    Tracked* raw = first.get();
    q.Push(std::move(first));
    q.Push(std::make_unique<Tracked>(2));
    q.Push(std::make_unique<Tracked>(3));
    EXPECT_EQ(Tracked::alive, 3);
    {
      auto popped = q.Pop();
      EXPECT_EQ(popped.get(), raw);  // the very object, not a copy
      EXPECT_EQ(Tracked::alive, 3);
    }
    EXPECT_EQ(Tracked::alive, 2);  // the consumer freed what it popped
    EXPECT_FALSE(q.Push(nullptr));
    EXPECT_EQ(q.Count(), 2);
  }
  EXPECT_EQ(Tracked::alive, 0);  // the destroyed queue freed what it still held

  TrackedQueue q;
  for (int i = 0; i < 10; ++i) q.Push(std::make_unique<Tracked>(i));
  q.Clear();
  EXPECT_FALSE(q.Exists());
  EXPECT_EQ(Tracked::alive, 0);
}

// A full waiting queue holds its producer until the consumer frees a slot, and loses nothing.
TEST(RingBuffer, WaitingQueueHoldsTheProducerUntilASlotFrees) {
  TrackedQueue q("Wait", TIxQueueProducers::qpSingle, TIxQueueFull::qfWait);
  for (int i = 0; i < 255; ++i) q.Push(std::make_unique<Tracked>(i));
  std::atomic<bool> done{false};
  bool pushed = false;
  std::thread producer([&] {
    pushed = q.Push(std::make_unique<Tracked>(255));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  EXPECT_EQ(q.Pop()->value, 0);
  producer.join();
  EXPECT_TRUE(pushed);
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(q.Pop()->value, i);
  EXPECT_FALSE(q.Exists());
}

// The ways out of a wait: the producer's own stop flag, or Cancel on the queue. The item is
// then dropped and freed, and the queue stays intact.
TEST(RingBuffer, WaitingProducerLeavesOnStopOrCancel) {
  for (bool use_cancel : {false, true}) {
    SCOPED_TRACE(use_cancel ? "Cancel" : "stop flag");
    DebugLines debug;
    TrackedQueue q("Wait", TIxQueueProducers::qpSingle, TIxQueueFull::qfWait);
    for (int i = 0; i < 255; ++i) q.Push(std::make_unique<Tracked>(i));
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    std::thread producer([&] { result = q.Push(std::make_unique<Tracked>(255), &stop) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result, -1);
    if (use_cancel)
      q.Cancel();
    else
      stop = true;
    producer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(q.Count(), 255);
    EXPECT_EQ(Tracked::alive, 255);
    EXPECT_EQ(debug.Lines().size(), 1u);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

// One producer, one consumer, many laps of the ring with the consumer sometimes behind.
TEST(RingBuffer, TwoThreadStressKeepsEveryItemInOrder) {
  constexpr int kItems = 200000;
  TrackedQueue q("Stress", TIxQueueProducers::qpSingle, TIxQueueFull::qfWait);
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) q.Push(std::make_unique<Tracked>(i));
  });
  int expected = 0;
  bool in_order = true;
  while (expected < kItems) {
    if (!q.Exists()) {
      std::this_thread::yield();
      continue;
    }
    auto item = q.Pop();
    if (!item || item->value != expected) in_order = false;
    ++expected;
    if ((expected & 0xFFF) == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_FALSE(q.Exists());
  EXPECT_EQ(Tracked::alive, 0);
}

// Two producers on a multi-producer queue: what each was told was queued arrives exactly
// once, in that producer's order; what was refused was freed.
TEST(RingBuffer, TwoProducersAreSerialised) {
  constexpr int kPerProducer = 100000;
  auto q = NewMemoQueue();
  std::atomic<int> producers_done{0};
  std::vector<int> accepted(2, 0);
  auto produce = [&](int who) {
    for (int i = 0; i < kPerProducer; ++i)
      if (q->Push(NewMessage(who, i))) ++accepted[who];
    ++producers_done;
  };
  DebugLines debug;  // drops are expected when the consumer falls behind
  std::thread a(produce, 0), b(produce, 1);
  std::vector<int> received(2, 0), last(2, -1);
  bool in_order = true;
  while (producers_done < 2 || q->Exists()) {
    auto m = q->Pop();
    if (!m) {
      std::this_thread::yield();
      continue;
    }
    if (m->Param1 <= last[m->ID]) in_order = false;
    last[m->ID] = m->Param1;
    ++received[m->ID];
  }
  a.join();
  b.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(received, accepted);
  EXPECT_EQ(debug.Lines().size(), static_cast<size_t>(2 * kPerProducer - accepted[0] - accepted[1]));
}

}  // namespace
}  // namespace ix
