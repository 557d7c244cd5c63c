// Message records, their factories, the queue configurations and the request path to the data
// thread with its mute.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/IxDebug.h"
#include "base/IxRequestId.h"
#include "threads/IxMessage.h"
#include "threads/IxNotification.h"

namespace ix {
namespace {

struct MessageCase {
  const char* name;
  std::unique_ptr<TIxMessage> (*make)();
  int32_t id, param1, param2;
  const char* text;
};

TEST(Message, FactoriesSetOnlyTheirFields) {
  // Each row calls a different factory overload and checks that every field it takes no argument
  // for stays 0 or empty. The 150 row is the one that shows Param1 is stored, because a 0 could
  // not be told apart from the default.
  const MessageCase cases[] = {
      {"ID", [] { return NewMessage(rqClear); }, 10001, 0, 0, ""},
      {"ID+Text", [] { return NewMessage(rqLoadFile, "a.svdat"); }, 10002, 0, 0, "a.svdat"},
      {"ID+Param1", [] { return NewMessage(rqStartLine, 0); }, 10016, 0, 0, ""},
      {"ID+Param1 nonzero", [] { return NewMessage(rqScale, 150); }, 10020, 150, 0, ""},
      {"ID+Param1+Param2", [] { return NewMessage(rqClientSize, 640, -480); }, 10019, 640, -480, ""},
      {"Text", [] { return NewMessage(kMemoCmdReqStop); }, 0, 0, 0, "CMD:REQ:STOP"},
      {"all four", [] { return NewMessage(rqExport, std::string("x.txt"), 2, 7); }, 10004, 2, 7, "x.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.make();
    EXPECT_EQ(m->ID, c.id);
    EXPECT_EQ(m->Param1, c.param1);
    EXPECT_EQ(m->Param2, c.param2);
    EXPECT_EQ(m->Text, c.text);
  }
}

TEST(Message, MessageObjectOwnsACopyOfTheBytes) {
  std::vector<uint8_t> bytes = {0x41, 0x00, 0xFF};
  // NewMessageObject copies the vector, so changing and growing the caller's bytes afterwards must
  // leave Buffer at the original three.
  auto m = NewMessageObject(srNewSearch, 0x11, 3, bytes);
  bytes[0] = 0x42;
  bytes.push_back(1);
  EXPECT_EQ(m->ID, srNewSearch);
  EXPECT_EQ(m->Param1, 0x11);
  EXPECT_EQ(m->Param2, 3);
  EXPECT_EQ(m->Buffer, (std::vector<uint8_t>{0x41, 0x00, 0xFF}));

  // The ID-only overload leaves the parameters at 0 and the buffer empty.
  auto plain = NewMessageObject(srFindNext);
  EXPECT_EQ(plain->ID, srFindNext);
  EXPECT_EQ(plain->Param1, 0);
  EXPECT_TRUE(plain->Buffer.empty());
}

TEST(Message, UsbRxDataStartsEmptyWithItsOwnBlock) {
  TIxUsbRxData a, b;
  ASSERT_NE(a.Buffer, nullptr);
  EXPECT_NE(a.Buffer.get(), b.Buffer.get());
  EXPECT_EQ(a.Size, 0);
  EXPECT_FALSE(a.ReqStart || a.ReqStop || a.EnableLongRecord || a.Generated);
  a.Buffer[TIxUsbRxData::kBufferSize - 1] = 0x5A;  // the whole block is usable (ASan checks)
}

// The receive queue never drops a block: a full queue makes the USB thread wait, while the
// request and notification queues drop the newest item.
TEST(Message, QueueConfigurationsHandleAFullQueueAsTheirTrafficNeeds) {
  auto rx = NewUsbRxQueue();
  // 255 items fill the queue, so the push on the USB thread below finds no free slot and must wait
  // instead of dropping.
  for (int i = 0; i < 255; ++i) rx->Push(std::make_unique<TIxUsbRxData>());
  std::atomic<bool> done{false};
  std::thread usb([&] {
    auto block = std::make_unique<TIxUsbRxData>();
    block->ReqStop = true;
    rx->Push(std::move(block));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done);
  rx->Pop();
  usb.join();
  // One pop freed a slot and the waiting block went in: 255 - 1 + 1 = 255, so nothing was lost.
  EXPECT_EQ(rx->Count(), 255);

  std::vector<std::string> lines;
  // The sink collects the debug lines. Each of the three dropping queues writes one line for its
  // refused push, which gives 3.
  DebugSink previous = SetDebugSink([&](std::string_view l) { lines.emplace_back(l); });
  auto requests = NewDataRequestQueue();
  auto memo = NewMemoQueue();
  auto usb_requests = NewUsbRequestQueue();
  for (int i = 0; i < 255; ++i) {
    requests->Push(NewMessage(rqRepaint));
    memo->Push(NewMessage("log"));
    usb_requests->Push(NewMessage(rqBoxStop));
  }
  EXPECT_FALSE(requests->Push(NewMessage(rqClear)));
  EXPECT_FALSE(memo->Push(NewMessage("late")));
  EXPECT_FALSE(usb_requests->Push(NewMessage(rqBoxStart)));
  SetDebugSink(previous);
  EXPECT_EQ(lines.size(), 3u);
  // The refused rqClear was freed, not stored over a queued item, so all 255 still read rqRepaint.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(requests->Pop()->ID, rqRepaint);
}

class DataRequestTest : public ::testing::Test {
 protected:
  // Each test gets a fresh queue registered as the global target of PostDataRequest. TearDown
  // unregisters it and clears the mute, so no global state carries into the next test.
  void SetUp() override {
    FQueue = NewDataRequestQueue();
    SetDataRequestQueue(FQueue.get());
  }
  void TearDown() override {
    SetDataRequestQueue(nullptr);
    MuteRequest(0);
  }
  std::unique_ptr<TIxMessageQueue> FQueue;
};

TEST_F(DataRequestTest, MutedIdIsDiscardedOthersAreQueued) {
  EXPECT_EQ(MutedRequest(), 0);
  MuteRequest(rqApplyViewOption);
  // A muted ID returns false and never reaches the queue, while any other ID is queued as usual.
  EXPECT_FALSE(PostDataRequest(NewMessage(rqApplyViewOption)));
  EXPECT_FALSE(FQueue->Exists());
  EXPECT_TRUE(PostDataRequest(NewMessage(rqApplyDrawOption)));
  ASSERT_TRUE(FQueue->Exists());
  EXPECT_EQ(FQueue->Pop()->ID, rqApplyDrawOption);

  MuteRequest(0);  // nothing muted: not even an ID of 0 is discarded
  EXPECT_TRUE(PostDataRequest(NewMessage(rqApplyViewOption)));
  EXPECT_TRUE(PostDataRequest(NewMessage(0)));
  EXPECT_EQ(FQueue->Count(), 2);
}

TEST_F(DataRequestTest, UnregisteredQueueReceivesNothing) {
  std::vector<std::string> lines;
  DebugSink previous = SetDebugSink([&](std::string_view l) { lines.emplace_back(l); });
  SetDataRequestQueue(nullptr);
  // With no queue registered, the post returns false and writes one debug line.
  EXPECT_FALSE(PostDataRequest(NewMessage(rqClear)));
  SetDebugSink(previous);
  EXPECT_FALSE(FQueue->Exists());
  EXPECT_EQ(lines.size(), 1u);
}

// The window and the search thread post at the same time while the data thread drains.
TEST_F(DataRequestTest, PostsFromTwoThreadsAllArrive) {
  constexpr int kEach = 20000;
  std::atomic<int> done{0};
  auto post = [&](int32_t id) {
    // A full queue drops the message and returns false. Each producer therefore retries until its
    // post is taken, which keeps its sequence free of gaps.
    for (int i = 0; i < kEach; ++i)
      while (!PostDataRequest(NewMessage(id, i))) std::this_thread::yield();
    ++done;
  };
  DebugSink previous = SetDebugSink([](std::string_view) {});  // full-queue drops are retried
  std::thread ui(post, rqStartLine), search(post, rqGotoHit);
  int ui_next = 0, search_next = 0;
  bool in_order = true;
  // The loop ends only once both producers have finished and the queue is empty. Each producer
  // raises done after its last post, so nothing can arrive after the check.
  while (done < 2 || FQueue->Exists()) {
    auto m = FQueue->Pop();
    if (!m) continue;
    // The ID tells which producer sent the message. Each producer's Param1 must arrive as 0, 1, 2
    // and so on up to kEach - 1.
    int& next = m->ID == rqStartLine ? ui_next : search_next;
    if (m->Param1 != next) in_order = false;
    ++next;
  }
  ui.join();
  search.join();
  SetDebugSink(previous);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(ui_next, kEach);
  EXPECT_EQ(search_next, kEach);
}

TEST(Notification, LongRecordErrorTextRoundTrips) {
  std::string reason;
  EXPECT_TRUE(ParseLongRecordErrorText(LongRecordErrorText("disk full"), reason));
  EXPECT_EQ(reason, "disk full");
  // A text not made by LongRecordErrorText is rejected.
  EXPECT_FALSE(ParseLongRecordErrorText(kMemoCmdReqStop, reason));
}

}  // namespace
}  // namespace ix
