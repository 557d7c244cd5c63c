// The data thread and the USB thread together, against the emulated box and with blocks fed
// straight into the receive queue under a clock the test moves.
#include "threads/IxDataThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "capture/app_const.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "threads/IxNotification.h"
#include "threads/IxRequestId.h"
#include "threads/IxUiBridge.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

using namespace std::chrono_literals;

// Time as the test sets it; sleeping only yields, so passes run back to back.
class FakeClock : public TIxDataThreadClock {
 public:
  // Reads and writes of the fake time cross threads, since the test moves it while the data thread
  // reads it; the millisecond count is atomic, and the local time, a plain struct, is guarded by
  // m.
  int64_t MonotonicMs() override { return ms.load(); }
  TIxLocalTime Now() override {
    std::lock_guard lock(m);
    return now;
  }
  // Ignores the requested length and really sleeps 1 ms, so the thread's waits cost almost no real
  // time while fake time moves only when a test adds to ms.
  void SleepMs(int) override { std::this_thread::sleep_for(1ms); }
  void SetNow(const TIxLocalTime& t) {
    std::lock_guard lock(m);
    now = t;
  }
  // Only the tests change this, in steps such as += 300, which carries the clock past the 200 ms
  // start-up window in one jump.
  std::atomic<int64_t> ms{1000};
  std::mutex m;
  TIxLocalTime now{2026, 12, 13, 9, 41, 7, 500};
};

// Polls every 2 ms against the real steady clock, not the fake one, and checks once more after the
// deadline so that a condition met at the last moment still passes.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return pred();
}

// Sets the process-wide box serial before the thread is built, and the destructor restores the
// default only after the thread is destroyed. Each test therefore lets one Rig end before the next
// begins; the loops below scope one Rig per iteration.
struct Rig {
  explicit Rig(const std::string& box, std::shared_ptr<TIxDataThreadClock> clock = nullptr) {
    app_const::SetBoxSerial(box);
    TIxDataThread::TSetup setup;
    setup.Clock = std::move(clock);
    thread = std::make_unique<TIxDataThread>(ui, decoder, end_event, std::move(setup));
    thread->Start();
  }
  ~Rig() {
    thread.reset();
    app_const::SetBoxSerial(app_const::kDefaultBoxSerial);
  }
  TIxViewManager& vm() { return thread->ViewManager(); }
  // Copies under the view manager's lock so the data thread cannot append while the range is read.
  std::vector<uint16_t> Words() {
    std::lock_guard lock(vm().ViewManagerLock());
    const TIxRawData& all = vm().AllRawData();
    return std::vector<uint16_t>(all.DataPtr(), all.DataPtr() + all.Count());
  }
  // rfind with position 0 only matches at the start, so this is a starts-with test on each memo.
  bool HasMemo(const std::string& prefix) {
    for (const auto& m : ui.Memos())
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Goes through PostDataRequest rather than through the Rig's own thread object.
  void Post(int32_t id, int32_t p1 = 0, int32_t p2 = 0) { PostDataRequest(NewMessage(id, p1, p2)); }

  TIxPlainUiBridge ui;
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  TIxEvent end_event;
  std::unique_ptr<TIxDataThread> thread;
};

// Fills bytes as fill, 0x01, fill, 0x01, ..., so each byte pair stored low byte first reads as
// word 0x01nn; Block(10, 0x42) yields five words 0x0142.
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
  // The start marker's words are stored even though the discard phase has begun, which gives the
  // baseline count.
  const int32_t header = rig.vm().AllRawData().Count();
  EXPECT_EQ(header, 12);  // time stamp and both channels' settings
  rig.thread->UsbRxQueue().Push(Block(4096));
  rig.thread->UsbRxQueue().Push(Block(3));
  ASSERT_TRUE(WaitFor([&] { return rig.thread->UsbRxQueue().Count() == 0; }));
  // The fake clock has not moved yet, so both blocks (4096 + 3 = 4099 bytes) fall inside the
  // discard window.
  std::this_thread::sleep_for(20ms);  // both handled within the first 200 ms
  clock->ms += 300;
  rig.thread->UsbRxQueue().Push(Block(4));   // 4103 dropped: odd, the phase goes on
  rig.thread->UsbRxQueue().Push(Block(5));   // 4108: even, the phase ends with this block dropped
  rig.thread->UsbRxQueue().Push(Block(10, 0x42));
  // Only the 10-byte block survives, as 10 / 2 = 5 words, all 0x0142 and none with the 0x41 fill
  // of the dropped blocks.
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() == header + 5; }));
  const auto words = rig.Words();
  for (int i = header; i < header + 5; ++i) EXPECT_EQ(words[i], 0x0142) << i;
}

TEST(DataThread, OneTimeStampPerSecondWhileCapturing) {
  auto clock = std::make_shared<FakeClock>();
  Rig rig("sim:demo", clock);
  // Asks for one time stamp per second of local time.
  rig.thread->Option().RecordOption().SetTimeStampInterval(1);
  clock->ms += 200;
  clock->SetNow({2026, 12, 13, 9, 41, 8, 100});  // a second went by, but nothing is captured
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.vm().AllRawData().Count(), 0);
  auto start = std::make_unique<TIxUsbRxData>();
  start->ReqStart = start->Generated = true;
  rig.thread->UsbRxQueue().Push(std::move(start));
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StartMarkers() == 1; }));
  // The start has already stored its own stamp and settings, so later stamps are counted from
  // here.
  const int32_t after_start = rig.vm().AllRawData().Count();
  clock->ms += 150;
  clock->SetNow({2026, 12, 13, 9, 41, 8, 900});  // same second
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.vm().AllRawData().Count(), after_start);
  clock->ms += 150;
  clock->SetNow({2026, 12, 13, 9, 41, 9, 50});  // the second rolled over
  // A time stamp takes 6 words, like words 0 to 5 of a capture.
  ASSERT_TRUE(WaitFor([&] { return rig.vm().AllRawData().Count() == after_start + 6; }));
  // The newest stamp carries second 9 of the time set just before.
  EXPECT_EQ(rig.Words().back(), TIxDSVDataGenerator::Gen_TimeStamp_s(9));
}

TEST(DataThread, CaptureFromTheEmulatedBoxStartsAndEndsWithItsMarkers) {
  Rig rig("sim:counter,fast");
  rig.Post(rqBoxStart, 0);
  // On failure, the number of memos shows how far the connection got.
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
  // Words 0 to 13 are the start's stamp, settings and line levels, and the last 6 are the stop
  // stamp, so only the box data between them is scanned.
  for (size_t i = 14; i < w.size() - 6; ++i) {
    if (!TIxDSVDataDecoder::IsData(w[i])) continue;
    ++data;
    // Bits 8 and 9 give the line and the low byte gives the counter value. The counter wraps at 8
    // bits: after 0xFF the next byte must be 0x00.
    const int line = (w[i] >> 8) & 3;
    const int b = w[i] & 0xFF;
    if (last[line] >= 0 && b != ((last[line] + 1) & 0xFF)) ++gaps;
    last[line] = b;
  }
  EXPECT_GT(data, 20000);
  EXPECT_EQ(gaps, 0);
  EXPECT_TRUE(rig.HasMemo("HardwareType = "));
  EXPECT_FALSE(rig.ui.ConnectPending());
}

TEST(DataThread, FailedConnectionsEndInTheStoppedState) {
  struct {
    const char* box;
    const char* message;
  } cases[] = {{"sim:absent", "sync_fail_open"}, {"sim:demo,hwt=", "sync_fail_boxtype"},
               {"sim:demo,ver=0", "sync_fail_version"}, {"sim:demo,mute", nullptr}};
  for (auto c : cases) {
    Rig rig(c.box);
    rig.Post(rqBoxStart, 0);
    ASSERT_TRUE(WaitFor([&] {
      const auto calls = rig.ui.Calls();
      return std::find(calls.begin(), calls.end(), "sync_fail_start") != calls.end();
    }))
        << c.box;
    const auto calls = rig.ui.Calls();
    if (c.message) {
      ASSERT_GE(calls.size(), 2u) << c.box;
      // The case's own message is the call just before sync_fail_start.
      EXPECT_EQ(calls[calls.size() - 2], c.message) << c.box;
    }
    EXPECT_FALSE(rig.thread->BoxConnected()) << c.box;
    // No capture words are stored when the connection fails.
    EXPECT_EQ(rig.vm().AllRawData().Count(), 0) << c.box;
  }
}

TEST(DataThread, BoxUnpluggedDuringACaptureEndsIt) {
  // The emulated box goes away after 20000 of its words, with no stop request from the test.
  Rig rig("sim:counter,fast,drop-after=20000");
  rig.Post(rqBoxStart, 0);
  ASSERT_TRUE(WaitFor([&] { return rig.thread->StopMarkers() == 1; }));
  EXPECT_FALSE(rig.thread->BoxConnected());
  EXPECT_TRUE(WaitFor([&] { return rig.HasMemo("Device lost."); }));
  // The failure reaches the UI thread through its queue, after the stop marker is stored.
  EXPECT_TRUE(WaitFor([&] {
    const auto calls = rig.ui.Calls();
    return std::find(calls.begin(), calls.end(), "sync_fail_start") != calls.end();
  }));
}

TEST(DataThread, FirmwareUpdatePassesAndFails) {
  // Naming the image by process id keeps parallel test runs from sharing it.
  const auto image = std::filesystem::temp_directory_path() / ("sentrova-fw-" + std::to_string(getpid()) + ".bin");
  std::ofstream(image, std::ios::binary) << std::string(3000, '\x5A');
  for (auto [box, result] : {std::pair{"sim:demo,fast", kMemoFirmWritePass}, {"sim:demo,fast,nak", kMemoFirmWriteFail},
                             {"sim:absent", kMemoFirmWriteFail}}) {
    Rig rig(box);
    PostDataRequest(NewMessage(rqFirmWrite, image.string()));
    // A firmware write takes far longer than the other waits, hence the 90 s limit.
    ASSERT_TRUE(WaitFor([&] { return rig.HasMemo("FIRMWRITE:"); }, 90s)) << box;
    EXPECT_TRUE(rig.HasMemo(result)) << box;
    EXPECT_TRUE(WaitFor([&] { return !rig.thread->BoxConnected(); })) << box;  // ends disconnected
  }
  std::filesystem::remove(image);
}

TEST(DataThread, ViewRequests) {
  Rig rig("sim:demo");
  rig.Post(rqClientSize, 800, 600);
  rig.Post(rqScale, 150);
  rig.Post(rqStartColumn, 3);
  ASSERT_TRUE(WaitFor([&] { return rig.thread->Option().RenderingOption().ClientStartColNo() == 3; }));
  const TIxRenderingOption& ro = rig.thread->Option().RenderingOption();
  EXPECT_EQ(ro.ClientWidth(), 800);
  // A scale request of 150 is read as hundredths, so 1.5.
  EXPECT_EQ(ro.Scale(), 1.5f);
  // A hundred repaint requests posted at once exercise the throttle.
  for (int i = 0; i < 100; ++i) rig.Post(rqRepaint);
  // Requests that ask for renders faster than every 100 ms render far fewer times, but the
  // last one is never lost.
  ASSERT_TRUE(WaitFor([&] { return rig.ui.Repaints() >= 1; }));
  std::this_thread::sleep_for(300ms);
  // About 300 ms at one render per 100 ms allows only a handful of renders.
  EXPECT_LE(rig.ui.Repaints(), 5);
  rig.ui.SetStartLine(true, 5);
  rig.thread->Option().RenderingOption().SetClientHeight(20 + 40 * 60);  // 40 lines of 60 px
  // The expected start line depends on LinesPerPage, which follows from the client height just
  // set.
  rig.Post(rqPageStartLine, 3);
  ASSERT_TRUE(WaitFor([&] { return ro.ClientStartLineNo() != 0; }));
  EXPECT_EQ(ro.ClientStartLineNo(), 2 * rig.thread->LinesPerPage() + 4);
}

}  // namespace
}  // namespace ix
