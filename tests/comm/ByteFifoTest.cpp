/*
 * Tests the bounded byte queue between a producer and a reading thread. Pop waits until the asked
 * count arrives or a deadline passes, and Push waits while the queue is full. A generation number
 * returned by Clear makes pushes tagged with an older generation be dropped. The tests also cover
 * error, stop and reset handling and count how often a waiting reader is woken.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comm/IxByteFifo.h"

using ix::TIxByteFifo;
using Clock = TIxByteFifo::Clock;
using std::chrono::milliseconds;

namespace {
// Milliseconds since a time point, measured on the queue's own clock so it matches the deadlines
// passed to Pop.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}
}  // namespace

TEST(ByteFifo, PopReturnsWhenTheCountArrivesOrWithWhatCameAtTheDeadline) {
  TIxByteFifo fifo(64);
  const uint64_t gen = fifo.Generation();
  std::thread producer([&] {
    for (uint8_t i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(milliseconds(5));
      fifo.Push(&i, 1, gen);
    }
  });
  uint8_t out[16] = {};
  auto start = Clock::now();
  // Ten bytes come about 5 ms apart, so all ten are in near 50 ms, long before the 2000 ms
  // deadline.
  EXPECT_EQ(fifo.Pop(out, 10, start + milliseconds(2000)), 10u);
  EXPECT_LT(ElapsedMs(start), 1000);
  for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], i);
  producer.join();

  const uint8_t three[3] = {1, 2, 3};
  fifo.Push(three, 3, gen);
  start = Clock::now();
  // Only three of the eight bytes are there, so Pop waits out the 80 ms deadline and returns 3;
  // the lower bound allows 5 ms of timing slack.
  EXPECT_EQ(fifo.Pop(out, 8, start + milliseconds(80)), 3u);
  EXPECT_GE(ElapsedMs(start), 75);
  // A deadline already passed on an empty queue returns 0 at once.
  EXPECT_EQ(fifo.Pop(out, 8, Clock::now()), 0u);
}

TEST(ByteFifo, FullQueueHoldsTheProducerInsteadOfDroppingBytes) {
  TIxByteFifo fifo(8);
  const uint64_t gen = fifo.Generation();
  std::atomic<bool> done{false};
  std::thread producer([&] {
    uint8_t data[20];
    for (uint8_t i = 0; i < 20; ++i) data[i] = i;
    fifo.Push(data, 20, gen);
    done = true;
  });
  std::this_thread::sleep_for(milliseconds(30));
  // Twenty bytes cannot fit in eight, so 30 ms later the producer is still inside Push.
  EXPECT_FALSE(done.load());
  uint8_t out[20];
  size_t got = 0;
  while (got < 20) got += fifo.Pop(out + got, 20 - got, Clock::now() + milliseconds(500));
  producer.join();
  for (uint8_t i = 0; i < 20; ++i) EXPECT_EQ(out[i], i);
  // FullCount records one full event for that single Push.
  EXPECT_EQ(fifo.FullCount(), 1u);
}

TEST(ByteFifo, ClearDropsWhatWasInFlightAndErrorsComeAfterTheData) {
  TIxByteFifo fifo(32);
  const uint64_t old_gen = fifo.Generation();
  const uint8_t a[2] = {1, 2};
  fifo.Push(a, 2, old_gen);
  const uint64_t new_gen = fifo.Clear();
  fifo.Push(a, 2, old_gen);  // read before the purge: stale
  EXPECT_EQ(fifo.Size(), 0u);
  fifo.Push(a, 2, new_gen);
  fifo.SetError(2003);
  uint8_t out[8];
  const auto start = Clock::now();
  // The error does not hold back queued data: the two bytes come back well before the deadline,
  // and the code is read afterwards.
  EXPECT_EQ(fifo.Pop(out, 8, start + milliseconds(1000)), 2u);
  EXPECT_LT(ElapsedMs(start), 500);
  EXPECT_EQ(fifo.Error(), 2003);
  fifo.Stop();
  // After Stop, Push refuses; Reset clears the error, and a push with the current generation is
  // accepted again.
  EXPECT_FALSE(fifo.Push(a, 2, new_gen));
  fifo.Reset();
  EXPECT_EQ(fifo.Error(), 0);
  EXPECT_TRUE(fifo.Push(a, 2, fifo.Generation()));
}

// A reader waiting for a block is woken once, when the block is complete (or the queue is
// full), however small the pieces the producer brings: a stream that arrives in pieces must
// not cost one wake-up of the reading thread per piece.
TEST(ByteFifo, AWaitingReaderIsWokenOncePerBlockNotOncePerPiece) {
  struct Case {
    size_t capacity;
    size_t want;
    std::vector<size_t> pieces;
    // Pop's return value; with a 1024-byte queue, eight 128-byte pieces fill it exactly, and the
    // reader is woken with those 1024 bytes.
    size_t expect_taken;
  };
  // clang-format off
  const Case cases[] = {
      {1 << 16, 4096, std::vector<size_t>(16, 256),   4096},
      {1 << 16, 4096, {4096},                         4096},
      {1 << 16, 4096, {1000, 1000, 1000, 1096, 500},  4096},
      {1 << 16, 4096, std::vector<size_t>(4096, 1),   4096},
      {1024,    4096, std::vector<size_t>(8, 128),    1024},  // a full queue serves what it holds
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("want " + std::to_string(c.want) + ", " + std::to_string(c.pieces.size()) + " pieces");
    TIxByteFifo fifo(c.capacity);
    const uint64_t gen = fifo.Generation();
    std::vector<uint8_t> out(c.want);
    size_t taken = 0;
    std::thread reader(
        [&] { taken = fifo.Pop(out.data(), c.want, Clock::now() + std::chrono::seconds(60)); });
    while (!fifo.ConsumerWaiting()) std::this_thread::yield();
    uint8_t next = 0;
    for (size_t n : c.pieces) {
      std::vector<uint8_t> piece(n);
      for (auto& b : piece) b = next++;
      fifo.Push(piece.data(), piece.size(), gen);
    }
    reader.join();
    ASSERT_EQ(taken, c.expect_taken);
    for (size_t i = 0; i < taken; ++i) ASSERT_EQ(out[i], static_cast<uint8_t>(i)) << i;
    // One signal per case, even for 4096 one-byte pieces.
    EXPECT_EQ(fifo.Signals(), 1u);
  }
}
