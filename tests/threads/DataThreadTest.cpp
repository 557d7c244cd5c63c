// The data thread and the USB thread together, end to end: against the emulated box and with
// blocks fed straight into the receive queue under a clock the test moves.
#include "threads/IxDataThread.h"
#include "wiring/IxCommDeviceFactory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "base/IxRequestId.h"
#include "base/app_const.h"
#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxServer.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "comm/IxCommOption.h"
#include "diagnostics/IxViewManagerTest.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxLongRecordOption.h"
#include "storage/IxOption.h"
#include "threads/IxNotification.h"
#include "threads/IxUiBridge.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

using namespace std::chrono_literals;

// Time as the test sets it; sleeping only yields, so passes run back to back.
class FakeClock : public TIxDataThreadClock {
 public:
  int64_t MonotonicMs() override { return ms.load(); }
  TIxLocalTime Now() override {
    std::lock_guard lock(m);
    return now;
  }
  void SleepMs(int) override { std::this_thread::sleep_for(1ms); }
  void SetNow(const TIxLocalTime& t) {
    std::lock_guard lock(m);
    now = t;
  }
  std::atomic<int64_t> ms{1000};
  std::mutex m;
  TIxLocalTime now{2026, 12, 13, 9, 41, 7, 500};
};

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return pred();
}

struct Rig {
  // `configure` sets the live options (or the capture) before the loop starts: only the data
  // thread may touch them afterwards.
  explicit Rig(const std::string& box, std::shared_ptr<TIxDataThreadClock> clock = nullptr,
               const std::function<void(TIxDataThread&)>& configure = nullptr) {
    app_const::SetBoxSerial(box);
    TIxDataThread::TSetup setup;
    setup.DeviceFactory = NewCommDevice;
    setup.Clock = std::move(clock);
    thread = std::make_unique<TIxDataThread>(ui, decoder, end_event, std::move(setup));
    if (configure) configure(*thread);
    thread->Start();
  }
  ~Rig() {
    thread.reset();
    app_const::SetBoxSerial(app_const::kDefaultBoxSerial);
  }
  TIxViewManager& vm() { return thread->ViewManager(); }
  std::vector<uint16_t> Words() {
    std::lock_guard lock(vm().ViewManagerLock());
    const TIxRawData& all = vm().AllRawData();
    return std::vector<uint16_t>(all.DataPtr(), all.DataPtr() + all.Count());
  }
  bool HasMemo(const std::string& prefix) {
    for (const auto& m : ui.Memos())
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  void Post(int32_t id, int32_t p1 = 0, int32_t p2 = 0) { PostDataRequest(NewMessage(id, p1, p2)); }

  TIxPlainUiBridge ui;
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  TIxEvent end_event;
  std::unique_ptr<TIxDataThread> thread;
};

// A folder of its own under the temporary folder, removed with the object.
struct TempFolder {
  explicit TempFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / ("sentrova-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  // The words of every long-record file in the folder, oldest file first (names sort by time).
  std::vector<uint16_t> Words(std::vector<uintmax_t>* sizes = nullptr) const {
    std::vector<std::filesystem::path> names;
    if (std::filesystem::exists(path))
      for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
      if (sizes) sizes->push_back(std::filesystem::file_size(n));
    std::vector<uint16_t> words;
    for (const auto& n : names)
      ReadCaptureFile(n.string(),
                      [&](const uint16_t* w, int32_t count) { words.insert(words.end(), w, w + count); });
    return words;
  }
  std::filesystem::path path;
};

std::unique_ptr<TIxUsbRxData> Block(int size, uint8_t fill = 0x41) {
  auto b = std::make_unique<TIxUsbRxData>();
  for (int i = 0; i < size; ++i) b->Buffer[i] = (i % 2) ? 0x01 : fill;
  b->Size = size;
  return b;
}

TEST(DataThread, StartUpDiscardEndsAfter200msOnAWordBoundary) {
  auto clock = std::make_shared<FakeClock>();
  Rig rig("sim:demo", clock);
  auto start = std::make_unique<TIxUsbRxData>();
  start->ReqStart = start->Generated = true;
  rig.thread->UsbRxQueue().Push(std::move(start));
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StartMarkers() == 1; }));
  const int32_t header = rig.vm().AllRawData().Count();
  EXPECT_EQ(header, 12);  // time stamp and both channels' settings
  rig.thread->UsbRxQueue().Push(Block(4096));
  rig.thread->UsbRxQueue().Push(Block(3));
  ASSERT_TRUE(WaitFor([&] { return rig.thread->UsbRxQueue().Count() == 0; }));
  std::this_thread::sleep_for(20ms);  // both handled within the first 200 ms
  clock->ms += 300;
  rig.thread->UsbRxQueue().Push(Block(4));  // 4103 dropped: odd, the phase goes on
  rig.thread->UsbRxQueue().Push(Block(5));  // 4108: even, the phase ends with this block dropped
  rig.thread->UsbRxQueue().Push(Block(10, 0x42));
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() == header + 5; }));
  const auto words = rig.Words();
  for (int i = header; i < header + 5; ++i) EXPECT_EQ(words[i], 0x0142) << i;
}

bool Called(Rig& rig, const std::string& call) {
  const auto calls = rig.ui.Calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(DataThread, EveryCaptureStartsOnAWordBoundary) {
  // The first capture's stream (bytes 41 01 41 01 ...) is cut into blocks of odd sizes and
  // stops after an odd byte count; the second capture must begin with its own words, not
  // with a word made of the first one's last byte, and the stop's time stamp must come at
  // once. Each case: sizes of the first capture's blocks after the discard phase.
  const std::vector<std::vector<int>> cases = {{5}, {3, 4}, {4095, 1, 3}, {1}};
  for (const auto& sizes : cases) {
    SCOPED_TRACE(::testing::PrintToString(sizes));
    auto clock = std::make_shared<FakeClock>();
    Rig rig("sim:demo", clock);
    TIxUsbRxQueue& q = rig.thread->UsbRxQueue();
    const auto capture = [&](int markers, const std::vector<int>& blocks, uint8_t fill) {
      auto start = std::make_unique<TIxUsbRxData>();
      start->ReqStart = start->Generated = true;
      q.Push(std::move(start));
      auto levels = Block(4, 0x60);  // generated, as the line levels the USB thread inserts
      levels->Generated = true;
      q.Push(std::move(levels));
      ASSERT_TRUE(WaitFor([&] { return rig.thread->StartMarkers() == markers && q.Count() == 0; }));
      clock->ms += 300;
      q.Push(Block(2));  // the last block of the discard phase
      int at = 0;        // position in the capture's byte stream
      for (int size : blocks) {
        auto b = std::make_unique<TIxUsbRxData>();
        for (int i = 0; i < size; ++i, ++at) b->Buffer[i] = (at % 2) ? 0x01 : fill;
        b->Size = size;
        q.Push(std::move(b));
      }
    };
    int total = 0;
    for (int size : sizes) total += size;
    ASSERT_NO_FATAL_FAILURE(capture(1, sizes, 0x41));
    auto stop = std::make_unique<TIxUsbRxData>();
    stop->ReqStop = true;
    q.Push(std::move(stop));
    ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
    ASSERT_NO_FATAL_FAILURE(capture(2, {6}, 0x42));

    const TIxLocalTime& t = clock->now;
    const std::vector<uint16_t> stamp = {
        TIxDSVDataGenerator::Gen_TimeStamp_y(t.Year % 100), TIxDSVDataGenerator::Gen_TimeStamp_m(t.Month),
        TIxDSVDataGenerator::Gen_TimeStamp_d(t.Day),        TIxDSVDataGenerator::Gen_TimeStamp_h(t.Hour),
        TIxDSVDataGenerator::Gen_TimeStamp_n(t.Minute),     TIxDSVDataGenerator::Gen_TimeStamp_s(t.Second)};
    const TIxOption& opt = rig.thread->Option();
    std::vector<uint16_t> start_words = stamp;
    for (int ch = 0; ch < 2; ++ch) {
      const TIxCommOption& c = opt.CommOptions(ch);
      start_words.push_back(TIxDSVDataGenerator::Gen_ChInfo1(ch, c.Speed()));
      start_words.push_back(TIxDSVDataGenerator::Gen_ChInfo2(ch, c.Speed()));
      start_words.push_back(
          TIxDSVDataGenerator::Gen_ChInfo3(ch, c.DataLength(), static_cast<int>(c.Parity()), c.StopBit()));
    }
    start_words.insert(start_words.end(), {0x0160, 0x0160});
    std::vector<uint16_t> expected = start_words;
    expected.insert(expected.end(), static_cast<size_t>(total / 2), 0x0141);
    expected.insert(expected.end(), stamp.begin(), stamp.end());
    expected.insert(expected.end(), start_words.begin(), start_words.end());
    expected.insert(expected.end(), 3, 0x0142);
    // Every block has been taken; a request posted now is served after the last of them.
    ASSERT_TRUE(WaitFor([&] { return q.Count() == 0; }));
    rig.Post(rqShowPreview);
    ASSERT_TRUE(WaitFor([&] { return Called(rig, "show_preview"); }));
    EXPECT_EQ(rig.Words(), expected);
  }
}

TEST(DataThread, RequestsAreServedWhileInputNeverStops) {
  // A feeder that pushes blocks as fast as the queue takes them keeps the receive queue full;
  // a request posted meanwhile must be served after a bounded amount of input, while the
  // feeder still has blocks to give, not once the input ends.
  Rig rig("sim:demo");
  TIxUsbRxQueue& q = rig.thread->UsbRxQueue();
  constexpr int kFeederBlocks = 2000;  // after the request; the store holds far more
  std::atomic<bool> posted{false}, stop{false};
  std::atomic<int> pushed_after_post{0};
  std::thread feeder([&] {
    auto start = std::make_unique<TIxUsbRxData>();
    start->ReqStart = start->Generated = true;
    q.Push(std::move(start), &stop);
    while (!stop && pushed_after_post < kFeederBlocks) {
      const bool after = posted;
      if (after && Called(rig, "show_preview")) break;
      if (q.Push(Block(TIxUsbRxData::kBufferSize), &stop) && after) ++pushed_after_post;
    }
  });
  // Words flow (the discard phase is over) and the queue is full.
  const bool flowing =
      WaitFor([&] { return rig.vm().AllRawData().Count() > 100'000 && q.Count() == q.kCapacity; });
  posted = true;
  rig.Post(rqShowPreview);
  const bool served = WaitFor([&] { return Called(rig, "show_preview"); });
  stop = true;
  feeder.join();
  ASSERT_TRUE(flowing);
  ASSERT_TRUE(served);
  EXPECT_LT(pushed_after_post, kFeederBlocks) << "served only when the input ended";
  EXPECT_LE(pushed_after_post, 3 * TIxDataThread::kReceiveBlocksPerPass);
}

TEST(DataThread, RequestsAreServedWhileTheBoxFloods) {
  // The same with the fast flooding box behind the real USB thread. Each case: the request
  // and the state that shows it was served.
  struct Case {
    const char* name;
    int32_t id;
    std::function<bool(Rig&)> served;
  };
  const Case cases[] = {
      {"preview", rqShowPreview, [](Rig& rig) { return Called(rig, "show_preview"); }},
      {"stop", rqBoxStop, [](Rig& rig) { return rig.thread->StopMarkers() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("sim:flood,fast");
    rig.Post(rqBoxStart, 0);
    ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() > 1'000'000; }, 60s));
    rig.Post(c.id);
    EXPECT_TRUE(WaitFor([&] { return c.served(rig); }, 20s));
    EXPECT_FALSE(rig.HasMemo(kMemoCmdReqStop));  // served before the store filled up
  }
}

TEST(DataThread, OneTimeStampPerSecondWhileCapturing) {
  auto clock = std::make_shared<FakeClock>();
  Rig rig("sim:demo", clock, [](TIxDataThread& t) { t.Option().RecordOption().SetTimeStampInterval(1); });
  clock->ms += 200;
  clock->SetNow({2026, 12, 13, 9, 41, 8, 100});  // a second went by, but nothing is captured
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.vm().AllRawData().Count(), 0);
  auto start = std::make_unique<TIxUsbRxData>();
  start->ReqStart = start->Generated = true;
  rig.thread->UsbRxQueue().Push(std::move(start));
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StartMarkers() == 1; }));
  const int32_t after_start = rig.vm().AllRawData().Count();
  clock->ms += 150;
  clock->SetNow({2026, 12, 13, 9, 41, 8, 900});  // same second
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.vm().AllRawData().Count(), after_start);
  clock->ms += 150;
  clock->SetNow({2026, 12, 13, 9, 41, 9, 50});  // the second rolled over
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() == after_start + 6; }));
  EXPECT_EQ(rig.Words().back(), TIxDSVDataGenerator::Gen_TimeStamp_s(9));
}

TEST(DataThread, CaptureFromTheEmulatedBoxStartsAndEndsWithItsMarkers) {
  Rig rig("sim:counter,fast");
  rig.Post(rqBoxStart, 0);
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() > 20000; })) << rig.ui.Memos().size();
  EXPECT_TRUE(rig.thread->BoxConnected());
  rig.Post(rqBoxStop);
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
  EXPECT_FALSE(rig.thread->BoxConnected());
  const auto w = rig.Words();
  // Time stamp, both channels' settings, the two line levels, then box data.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(TIxDSVDataDecoder::IsTimeStamp(w[i])) << i;
  const TIxOption& opt = rig.thread->Option();
  EXPECT_EQ(w[6], TIxDSVDataGenerator::Gen_ChInfo1(0, opt.CommOptions(0).Speed()));
  EXPECT_EQ(TIxDSVDataDecoder::GetDataType(w[11]), dsv::kChInfo3);
  EXPECT_TRUE(TIxDSVDataDecoder::IsLineStatus(w[12]));
  EXPECT_TRUE(TIxDSVDataDecoder::IsLineStatus(w[13]));
  // The stop adds a time stamp at the end.
  for (size_t i = w.size() - 6; i < w.size(); ++i) EXPECT_TRUE(TIxDSVDataDecoder::IsTimeStamp(w[i])) << i;
  // In between only what the box sent: no word of another kind than the box produces, and no
  // byte of a word lost (each line's counter runs on by one).
  int last[4] = {-1, -1, -1, -1};
  int64_t data = 0, gaps = 0;
  for (size_t i = 14; i < w.size() - 6; ++i) {
    if (!TIxDSVDataDecoder::IsData(w[i])) continue;
    ++data;
    const int line = (w[i] >> 8) & 3;
    const int b = w[i] & 0xFF;
    if (last[line] >= 0 && b != ((last[line] + 1) & 0xFF)) ++gaps;
    last[line] = b;
  }
  EXPECT_GT(data, 15000);  // the rest are idle pairs between the bursts
  EXPECT_EQ(gaps, 0);
  EXPECT_TRUE(rig.HasMemo("HardwareType = "));
  EXPECT_FALSE(rig.ui.ConnectPending());
}

TEST(DataThread, LongRecordingFilesHoldTheWordsOfTheStore) {
  // Files rotate every 1,000,000 bytes; together they hold exactly what the all-words store
  // received from the start marker to the stop marker, in the same order.
  TempFolder folder("longrec");
  constexpr int32_t kMaxFileSize = 100'000;
  Rig rig("sim:counter,fast", nullptr, [&](TIxDataThread& t) {
    t.Option().LongRecordOption().SetPath(folder.path.string());
    t.Option().LongRecordOption().SetMaxFileSize(kMaxFileSize);
  });
  rig.Post(rqBoxStart, 1);
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() > 3 * kMaxFileSize / 2; }));
  rig.Post(rqBoxStop);
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
  const auto store = rig.Words();
  std::vector<uintmax_t> sizes;
  const auto on_disk = folder.Words(&sizes);
  ASSERT_GE(sizes.size(), 3u);
  // Each file but the last ends at the first block that takes it to the limit.
  for (size_t i = 0; i + 1 < sizes.size(); ++i) {
    EXPECT_GE(sizes[i], kMaxFileSize) << i;
    EXPECT_LT(sizes[i], kMaxFileSize + TIxUsbRxData::kBufferSize) << i;
  }
  ASSERT_EQ(on_disk.size(), store.size());
  EXPECT_TRUE(on_disk == store);
  EXPECT_FALSE(rig.HasMemo(kMemoLongRecordError));
}

// The all-words store is filled nearly to the top before the loop starts (streaming 64 MiB
// from the box would cost minutes under the thread sanitizer); the box's blocks fill the rest.
// The view store stays empty meanwhile, which the full-store rule does not look at.
class FullStore : public ::testing::Test {
 protected:
  static void Prefill(TIxDataThread& t) {
    std::vector<uint16_t> words(1 << 20);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i & 0xFF);
    TIxRawData& all = t.ViewManager().AllRawData();
    while (all.Count() < kPrefill)
      all.AddBlock(words.data(),
                   std::min<int32_t>(static_cast<int32_t>(words.size()), kPrefill - all.Count()));
    // What the first pass does for the fresh view options, without rebuilding the view from
    // the prefilled words.
    t.ViewManager().UpdateSettings();
    t.Option().ViewOption().SetModified(false);
  }
  static void Start(Rig& rig, bool long_record) {
    rig.Post(rqBoxStart, long_record ? 1 : 0);
    ASSERT_TRUE(WaitFor([&] { return rig.thread->StartMarkers() == 1; }));
  }
  static constexpr int32_t kPrefill = TIxRawData::kFullThreshold - 100'000;
};

TEST_F(FullStore, ANormalRecordingStopsWithTheStopRequest) {
  Rig rig("sim:counter,fast", nullptr, Prefill);
  Start(rig, false);
  ASSERT_TRUE(WaitFor([&] { return rig.HasMemo(kMemoCmdReqStop); }, 60s));
  // Input is blocked: the box goes on sending (until the window stops it), the store takes
  // nothing more.
  const int32_t full = rig.vm().AllRawData().Count();
  EXPECT_GE(full, TIxRawData::kFullThreshold);
  EXPECT_LE(full, TIxRawData::kFullThreshold + TIxUsbRxData::kBufferSize / 2 + 1);  // one block more
  const auto memos = rig.ui.Memos();
  EXPECT_EQ(std::count(memos.begin(), memos.end(), std::string(kMemoCmdReqStop)), 1);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rig.vm().AllRawData().Count(), full);
  EXPECT_TRUE(rig.thread->BoxConnected());
  rig.Post(rqBoxStop);
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
}

TEST_F(FullStore, ALongRecordingClearsTheStoreAndGoesOn) {
  TempFolder folder("fullstore");
  Rig rig("sim:counter,fast", nullptr, [&](TIxDataThread& t) {
    t.Option().LongRecordOption().SetPath(folder.path.string());
    Prefill(t);
  });
  Start(rig, true);
  // The store is cleared when it fills, then fills again from the box.
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() < kPrefill; }, 60s));
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() > 100'000; }));
  rig.Post(rqBoxStop);
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
  EXPECT_FALSE(rig.HasMemo(kMemoCmdReqStop));
  // The files hold every word since the start marker: those that filled the store, then
  // exactly what the store holds now.
  const auto store = rig.Words();
  const auto on_disk = folder.Words();
  ASSERT_GT(on_disk.size(), store.size());
  const size_t before_clear = on_disk.size() - store.size();
  EXPECT_GE(static_cast<int64_t>(kPrefill + before_clear), TIxRawData::kFullThreshold);
  EXPECT_TRUE(std::equal(store.begin(), store.end(), on_disk.begin() + static_cast<ptrdiff_t>(before_clear)));
}

TEST(DataThread, EachFaultOfTheBoxEndsInTheStoppedStateWithItsMessage) {
  // A start request against each fault of the emulated box: the window is told in the way the
  // fault calls for (the failure message, then sync_fail_start), the connection log names the
  // cause, and the thread ends disconnected. A link that dies during a capture ends it with a
  // stop marker; a box that answers late but within the reply time-out records normally.
  enum Outcome { kRefused, kLost, kRecords };
  struct {
    const char* box;
    const char* message;  // the window's failure method run before sync_fail_start, if any
    const char* memo;     // the connection log line that names the cause (a prefix)
    Outcome outcome;
  } cases[] = {
      {"sim:absent", "sync_fail_open", "Device FTDI Open Failed. ret=2002", kRefused},
      {"sim:demo,hwt=", "sync_fail_boxtype", "HardwareType = ", kRefused},
      {"sim:demo,ver=0", "sync_fail_version", "FirmwareVersion = 0", kRefused},
      {"sim:demo,mute", nullptr, "Connect failed: IxCommIFBasic read timeout", kRefused},
      {"sim:demo,slow=1500", nullptr, "Connect failed: IxCommIFBasic read timeout", kRefused},
      // The link dies while the box is being identified: its type reads as empty.
      {"sim:demo,drop-after=12", "sync_fail_boxtype", "HardwareType = ", kRefused},
      {"sim:counter,fast,drop-after=20000", nullptr, "Device lost. ret=2003", kLost},
      {"sim:demo,slow=30", nullptr, "FirmwareVersion = 120", kRecords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Rig rig(c.box);
    rig.Post(rqBoxStart, 0);
    if (c.outcome == kRecords) {
      ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() > 14; }));
      EXPECT_TRUE(rig.thread->BoxConnected());
      rig.Post(rqBoxStop);
      ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
    } else {
      ASSERT_TRUE(WaitFor([&] {
        const auto calls = rig.ui.Calls();
        return std::find(calls.begin(), calls.end(), "sync_fail_start") != calls.end();
      }));
    }
    // The failure calls in order (the data thread's busy and ready calls may come between).
    std::vector<std::string> failures;
    for (const auto& call : rig.ui.Calls())
      if (call.rfind("sync_fail_", 0) == 0) failures.push_back(call);
    std::vector<std::string> expected;
    if (c.message) expected.push_back(c.message);
    if (c.outcome != kRecords) expected.push_back("sync_fail_start");
    EXPECT_EQ(failures, expected);
    // The open failure names the box that could not be opened and why.
    if (c.message && std::string(c.message) == "sync_fail_open") {
      EXPECT_EQ(rig.ui.FailOpenText(), std::string(c.box) + ": no box attached");
    }
    EXPECT_TRUE(rig.HasMemo(c.memo));
    EXPECT_FALSE(rig.thread->BoxConnected());
    if (c.outcome == kRefused) {
      EXPECT_EQ(rig.thread->StartMarkers(), 0);
      EXPECT_EQ(rig.vm().AllRawData().Count(), 0);
    } else {
      EXPECT_TRUE(WaitFor([&] { return rig.thread->StartMarkers() == 1 && rig.thread->StopMarkers() == 1; }));
    }
  }
}

TEST(DataThread, FirmwareUpdatePassesAndFails) {
  const auto image =
      std::filesystem::temp_directory_path() / ("sentrova-fw-" + std::to_string(getpid()) + ".bin");
  std::ofstream(image, std::ios::binary) << std::string(3000, '\x5A');
  for (auto [box, result] : {std::pair{"sim:demo,fast", kMemoFirmWritePass},
                             {"sim:demo,fast,nak", kMemoFirmWriteFail},
                             {"sim:absent", kMemoFirmWriteFail}}) {
    Rig rig(box);
    PostDataRequest(NewMessage(rqFirmWrite, image.string()));
    ASSERT_TRUE(WaitFor([&] { return rig.HasMemo("FIRMWRITE:"); }, 90s)) << box;
    EXPECT_TRUE(rig.HasMemo(result)) << box;
    EXPECT_TRUE(WaitFor([&] { return !rig.thread->BoxConnected(); })) << box;  // ends disconnected
  }
  std::filesystem::remove(image);
}

TEST(DataThread, ClosingInTheMiddleOfABoxExchangeEndsWithinTheBound) {
  // Destroying the data thread (what closing the window comes to) while the USB thread waits
  // for the box returns within the design's limit for the USB thread's end, wherever the wait
  // is. The box is served on a socket so that, should the wait not end, the test can cut the
  // link and still finish. Each case: the box, the request, the log line that shows the USB
  // thread is waiting.
  constexpr auto kBound = 3s;
  const auto image =
      std::filesystem::temp_directory_path() / ("sentrova-fwc-" + std::to_string(getpid()) + ".bin");
  std::ofstream(image, std::ios::binary) << std::string(3000, '\x5A');
  struct Case {
    const char* box;
    int32_t request;
    const char* waiting;
  };
  const Case cases[] = {
      {"demo,chatter", rqFirmWrite, "> BUSY 3"},                  // an answer that never ends
      {"demo,slow=900", rqBoxStart, "Device FTDI Open Success"},  // replies that come late
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    TIxBoxServer server(ParseBoxConfig(c.box), "127.0.0.1", 0);
    std::thread serving([&] { server.Run(); });
    Rig rig(server.BoxName());
    PostDataRequest(NewMessage(c.request, image.string()));
    const bool waiting = WaitFor([&] { return rig.HasMemo(c.waiting); });
    const auto start = std::chrono::steady_clock::now();
    auto closed = std::async(std::launch::async, [&] { rig.thread.reset(); });
    const bool in_time = closed.wait_for(kBound) == std::future_status::ready;
    if (!in_time) server.Stop();  // the link dies, which ends any wait for the box
    closed.wait();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    server.Stop();
    serving.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(in_time) << "took " << took.count() << " ms";
  }
  std::filesystem::remove(image);
}

TEST(DataThread, DebugRequestsRunTheGeneratorsOfItsViewManager) {
  // Every generating debug command (the stepping ones twice, so their state carries over
  // between requests) reaches the same words as the generators run directly; then "Highlight
  // All" marks the whole view, and the view is rendered.
  Rig rig("sim:demo");
  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  TIxViewManagerTest expected{view, draw, rendering, rig.decoder};
  for (const TIxDebugGenerator& g : DebugGenerators()) {
    if (g.ID == rqDebugGen6) continue;  // a million words show nothing more
    const int times = (g.ID == rqDebugGen3 || g.ID == rqDebugGen4) ? 2 : 1;
    for (int i = 0; i < times; ++i) {
      rig.Post(g.ID, g.Param1);
      ASSERT_TRUE(expected.RunDebugRequest(g.ID, g.Param1)) << g.Text;
    }
  }
  const int32_t n = expected.AllRawData().Count();
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() == n; }));
  // Posted once the generators ran, so that the rebuild of the view at the first pass (the
  // live view options start modified) cannot undo it.
  rig.Post(rqDebugHighlightAll);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(rig.vm().ViewManagerLock());
    const TIxRawDataPlus& v = rig.vm().ViewRawData();
    return v.Count() > 0 && v.Highlight(0) != 0 && v.Highlight(v.Count() - 1) != 0;
  }));
  EXPECT_EQ(rig.Words(),
            std::vector<uint16_t>(expected.AllRawData().DataPtr(), expected.AllRawData().DataPtr() + n));
  ASSERT_TRUE(WaitFor([&] { return rig.ui.Repaints() >= 1; }));
}

TEST(DataThread, ViewRequests) {
  Rig rig("sim:demo");
  // The live options belong to the data thread: the test reads them only after a request
  // that runs on the UI thread (show_preview) has come back, which orders the reads after the
  // data thread's writes.
  const auto handled = [&](int previews) {
    rig.Post(rqShowPreview);
    return WaitFor([&] {
      const auto calls = rig.ui.Calls();
      return std::count(calls.begin(), calls.end(), "show_preview") == previews;
    });
  };
  rig.Post(rqClientSize, 800, 2400);
  rig.Post(rqScale, 150);
  rig.Post(rqStartColumn, 3);
  ASSERT_TRUE(handled(1));
  const TIxRenderingOption& ro = rig.thread->Option().RenderingOption();
  EXPECT_EQ(ro.ClientStartColNo(), 3);
  EXPECT_EQ(ro.ClientWidth(), 800);
  EXPECT_EQ(ro.Scale(), 1.5f);
  for (int i = 0; i < 100; ++i) rig.Post(rqRepaint);
  // Requests that ask for renders faster than every 100 ms render far fewer times, but the
  // last one is never lost.
  ASSERT_TRUE(WaitFor([&] { return rig.ui.Repaints() >= 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(rig.ui.Repaints(), 5);
  rig.Post(rqScale, 100);
  rig.ui.SetStartLine(true, 5);
  rig.Post(rqPageStartLine, 3);
  ASSERT_TRUE(handled(2));
  const int32_t per_page = rig.thread->LinesPerPage();
  EXPECT_GT(per_page, 1);
  EXPECT_EQ(ro.ClientStartLineNo(), 2 * per_page + 4);
}

// A clock that moves on 60 ms each time it is read: more than the progress interval.
class SteppingClock : public FakeClock {
 public:
  int64_t MonotonicMs() override { return ms.fetch_add(60) + 60; }
};

TEST(DataThread, FileCommandsTellTheirProgressBetweenBusyAndReady) {
  // Open, save and export each run between busy and ready and tell the window how far they
  // are, more than once on the way and once with everything done; nothing after ready.
  const TempFolder folder("progress");
  std::filesystem::create_directories(folder.path);
  const std::string source = (folder.path / "source.svdat").string();
  std::vector<uint16_t> words(1 << 20);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x0100 | (0x41 + i % 26));
  WriteCaptureFile(source, words.data(), static_cast<int32_t>(words.size()));
  Rig rig("sim:demo", std::make_shared<SteppingClock>());
  struct Case {
    const char* name;
    int32_t id;
    std::string file;
    int64_t total;  // the unit of each: bytes read, words written, lines exported, words cut
    int32_t format = 0;
  };
  // clang-format off
  const Case cases[] = {
      {"open",   rqLoadFile, source,                                   int64_t{2} << 20},
      {"save",   rqSaveFile, (folder.path / "saved.svdat").string(),   int64_t{1} << 20},
      {"export", rqExport,   (folder.path / "export.txt").string(),    0},
      {"pcapng", rqExport,   (folder.path / "export.pcapng").string(), int64_t{1} << 20, 1},
  };
  // clang-format on
  // The first pass rebuilds the view (the live view options start modified), busy and ready.
  const auto readies_now = [&] {
    const auto calls = rig.ui.Calls();
    return std::count(calls.begin(), calls.end(), "sync_go_ready");
  };
  ASSERT_TRUE(WaitFor([&] { return readies_now() == 1; }));
  auto readies = readies_now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t told_before = rig.ui.Progress().size();
    PostDataRequest(NewMessage(c.id, c.file, c.format, 0));
    ++readies;
    ASSERT_TRUE(WaitFor([&] { return readies_now() == readies; }));
    const auto calls = rig.ui.Calls();
    const auto busy = std::find(calls.rbegin(), calls.rend(), "sync_go_busy");
    const auto ready = std::find(calls.rbegin(), calls.rend(), "sync_go_ready");
    ASSERT_TRUE(busy != calls.rend() && ready < busy);
    EXPECT_GE(std::count(ready, busy, "file_progress"), 2);
    EXPECT_EQ(std::count(calls.rbegin(), ready, "file_progress"), 0);
    const auto told = rig.ui.Progress();
    ASSERT_GT(told.size(), told_before);
    const int64_t total = c.total > 0 ? c.total : rig.vm().LinesCount();
    for (size_t i = told_before; i < told.size(); ++i) {
      EXPECT_EQ(told[i].second, total);
      if (i > told_before) {
        EXPECT_GE(told[i].first, told[i - 1].first);
      }
    }
    EXPECT_EQ(told.back().first, total);
  }
  EXPECT_TRUE(std::filesystem::exists(cases[2].file));
  EXPECT_TRUE(std::filesystem::exists(cases[3].file));
  // A file that cannot be written: ready all the same, then the window hears why.
  const std::string bad = (folder.path / "no-such-folder" / "x.csv").string();
  PostDataRequest(NewMessage(rqExport, bad, 2, 0));
  ASSERT_TRUE(WaitFor([&] {
    const auto calls = rig.ui.Calls();
    return std::find(calls.begin(), calls.end(), "file_failed") != calls.end();
  }));
  EXPECT_EQ(readies_now(), readies + 1);
  EXPECT_NE(rig.ui.FileFailedText().find(bad), std::string::npos) << rig.ui.FileFailedText();
}

}  // namespace
}  // namespace ix
