#pragma once
// The program's main processing loop. Owns the live option set and the view manager, creates
// the USB thread and the queue through which it delivers bytes, and runs one loop: received
// blocks into the view manager (dropping the first kDiscardWindowMs of each capture, then up to
// a word boundary), periodic time stamps, the numbered requests, and at most one render per
// kRenderThrottleMs. The timing rules are the named constants below.
// All work on the capture and the view model happens on this thread; the window only posts
// requests and paints the bitmaps rendered here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/IxProgress.h"
#include "diagnostics/IxViewManagerTest.h"
#include "storage/IxLongRecord.h"
#include "threads/IxEvent.h"
#include "threads/IxMessage.h"
#include "threads/IxUsbThread.h"

namespace ix {

class TIxOption;
class TIxUiBridge;
class TIxDSVDataDecoder;

// The clocks the loop reads: a monotonic millisecond count for its timers and the local wall
// clock for time stamps. Tests replace them to run the rules without waiting.
class TIxDataThreadClock {
 public:
  virtual ~TIxDataThreadClock() = default;
  virtual int64_t MonotonicMs();
  virtual TIxLocalTime Now();
  virtual void SleepMs(int ms);
};

class TIxDataThread {
 public:
  struct TSetup {
    // The settings file to load; empty loads nothing (defaults).
    std::string SettingsFile;
    // The window's staging options, copied from the live set at start and applied from on
    // request; may be null (no window).
    TIxOption* StagingOption = nullptr;
    // Required: makes the box device for a box name (see TIxUsbThread).
    TIxUsbThread::TDeviceFactory DeviceFactory;
    std::shared_ptr<TIxDataThreadClock> Clock;
  };

  // The loop's timing rules (Execute and the stages it calls).
  // The most one pass takes from the receive queue before it serves the requests: a quarter
  // of the queue (256 KiB), and no more milliseconds than this once a block was taken.
  static constexpr int kReceiveBlocksPerPass = 64;
  static constexpr int64_t kReceiveMsPerPass = 50;
  // Renders of the view are at least this far apart, however often something changes.
  static constexpr int64_t kRenderThrottleMs = 100;
  // Bytes that arrive this soon after a capture's start marker are dropped (the box's
  // leftovers from before the start command), and then those up to a word boundary.
  static constexpr int64_t kDiscardWindowMs = 200;
  // A pass shorter than this is followed by a sleep, unless blocks already wait ...
  static constexpr int64_t kShortPassMs = 20;
  // ... of this many milliseconds when the pass took no blocks (the box is quiet) ...
  static constexpr int kIdleSleepMs = 10;
  // ... and of this many while the box streams: the 1 MiB receive queue fills in well under
  // the idle sleep at a fast rate, and a full queue holds the box back.
  static constexpr int kStreamingSleepMs = 1;
  // How often the wall clock is looked at for the automatic time stamps.
  static constexpr int64_t kTimestampPollMs = 100;
  // The two automatic time-stamp intervals (the record option's TimeStampInterval, seconds):
  // a stamp at each full minute, or at each full second; any other value stamps nothing.
  static constexpr int32_t kTimestampEveryMinute = 60;
  static constexpr int32_t kTimestampEverySecond = 1;
  // File progress goes to the window at most this often (and once when the work is through).
  static constexpr int64_t kProgressIntervalMs = 50;
  // When the loop ends, the longest it waits for the USB thread to finish.
  static constexpr int32_t kUsbThreadEndWaitMs = 3000;

  // Builds everything (in the order the window relies on) but does not start the loop.
  TIxDataThread(TIxUiBridge& ui, TIxDSVDataDecoder& decoder, TIxEvent& data_thread_end_event, TSetup setup);
  // Ends the loop if it runs, then the USB thread, and frees everything.
  ~TIxDataThread();
  TIxDataThread(const TIxDataThread&) = delete;
  TIxDataThread& operator=(const TIxDataThread&) = delete;

  void Start();
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  bool BoxConnected() const { return usb_thread->Connected(); }
  TIxMessageQueue& RequestToDataThread() { return *FRequestToDataThread; }
  // The view manager with the diagnostic generators, which serve the debug requests.
  TIxViewManagerTest& ViewManager() { return *FViewManager; }
  TIxOption& Option() { return *FOption; }
  TIxUsbThread& UsbThread() { return *usb_thread; }
  // The render stage runs only while this is true (printing renders on the UI thread).
  // Switching it off waits for a render in progress, so that once it returns nothing on this
  // thread draws into the renderer until it is switched on again.
  void SetEnableRenderer(bool value) {
    std::lock_guard lock(FRenderLock);
    FEnableRenderer = value;
  }
  bool EnableRenderer() const { return FEnableRenderer; }
  // Whole display lines that fit the view: the lines of one page.
  int32_t LinesPerPage() const;
  // Start and stop markers handled so far (a capture has begun or ended on this thread).
  int32_t StartMarkers() const { return FStartMarkers.load(); }
  int32_t StopMarkers() const { return FStopMarkers.load(); }
  // The receive queue, for feeding blocks in tests.
  TIxUsbRxQueue& UsbRxQueue() { return *usb_rx_queue; }

 private:
  class Events;
  struct LoopState;
  void Execute();
  void Receive(LoopState& s);
  void ReceiveBlock(LoopState& s, TIxUsbRxData& b);
  void DropSplitWord();
  void Timestamps(LoopState& s);
  void Requests(LoopState& s);
  // True when the message was handled here (and may be freed).
  bool HandleRequest(LoopState& s, TIxMessage& m);
  // Selects view-store words first..last and scrolls their line into view (a search hit).
  void GotoHit(LoopState& s, int32_t first, int32_t last);
  void RenderStage(LoopState& s);
  void call_go_busy();
  void call_go_ready();
  // Runs file work between busy and ready, telling its progress to the window.
  void file_work(const std::function<void(const TIxProgress&)>& work);
  void queue_update_scrollbar_vert(bool to_end);
  // The horizontal bar's maximum from the line width and the client width now in force.
  void queue_update_scrollbar_horz();
  void drain_usb_rx_queue();

  TIxUiBridge& FUi;
  TIxEvent& FDataThreadEndEvent;
  TSetup FSetup;
  std::shared_ptr<TIxDataThreadClock> FClock;
  std::unique_ptr<TIxOption> FOption;
  std::unique_ptr<TIxMessageQueue> FRequestToDataThread;
  std::unique_ptr<TIxUsbRxQueue> usb_rx_queue;
  std::unique_ptr<Events> FEvents;
  std::unique_ptr<TIxViewManagerTest> FViewManager;
  TIxEvent FUsbThreadEndEvent;
  std::unique_ptr<TIxUsbThread> usb_thread;
  int32_t scrollbar_goto_param = 0;
  std::atomic<bool> FEnableRenderer{true};
  // Held around each render of the loop and by SetEnableRenderer; never while calling the UI.
  std::mutex FRenderLock;
  // A device scale that came while printing had rendering off; applied at the next render.
  // Under FRenderLock.
  std::optional<float> FPendingDeviceScale;
  std::atomic<bool> FTerminated{false};
  std::atomic<int32_t> FStartMarkers{0};
  std::atomic<int32_t> FStopMarkers{0};
  std::thread FThread;
};

}  // namespace ix
