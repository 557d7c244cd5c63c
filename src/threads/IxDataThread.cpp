#include "threads/IxDataThread.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>

#include "base/IxDebug.h"
#include "base/IxRequestId.h"
#include "capture/IxDSVDataDecoder.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "threads/IxNotification.h"
#include "threads/IxUiBridge.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix {

int64_t TIxDataThreadClock::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TIxLocalTime TIxDataThreadClock::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

void TIxDataThreadClock::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The view manager's news go to the window's notification queue.
class TIxDataThread::Events : public TIxViewManagerEvents {
 public:
  explicit Events(TIxUiBridge& ui) : FUi(ui) {}
  void BufferFullStop() override { FUi.ThreadedMemo(kMemoCmdReqStop); }
  void LongRecordFailed(const std::string& reason) override { FUi.ThreadedMemo(LongRecordErrorText(reason)); }

 private:
  TIxUiBridge& FUi;
};

struct TIxDataThread::LoopState {
  bool capturing = false;
  bool discarding = true;
  int64_t discarded_bytes = 0;
  int64_t discard_start = 0;
  int64_t timestamp_timer = 0;
  int64_t render_timer = 0;
  int64_t pass_timer = 0;
  int last_second = 0;
  int last_millisecond = 0;
  bool need_render = false;
  bool received_blocks = false;  // this pass took blocks from the receive queue
};

TIxDataThread::TIxDataThread(TIxUiBridge& ui, TIxDSVDataDecoder& decoder, TIxEvent& data_thread_end_event,
                             TSetup setup)
    : FUi(ui),
      FDataThreadEndEvent(data_thread_end_event),
      FSetup(std::move(setup)),
      FClock(FSetup.Clock ? FSetup.Clock : std::make_shared<TIxDataThreadClock>()) {
  FOption = std::make_unique<TIxOption>();
  if (!FSetup.SettingsFile.empty()) FOption->LoadFrominiFile(FSetup.SettingsFile);
  FRequestToDataThread = NewDataRequestQueue();
  usb_rx_queue = NewUsbRxQueue();
  if (FSetup.StagingOption) FSetup.StagingOption->AssignViewAndDrawOption(*FOption);
  FEvents = std::make_unique<Events>(ui);
  FViewManager = std::make_unique<TIxViewManagerTest>(FOption->ViewOption(), FOption->DrawOption(),
                                                      FOption->RenderingOption(), decoder, FEvents.get());
  FUsbThreadEndEvent.Reset();
  usb_thread =
      std::make_unique<TIxUsbThread>(*usb_rx_queue, *FOption, ui, FUsbThreadEndEvent, FSetup.DeviceFactory);
  FEnableRenderer = true;
  SetDataRequestQueue(FRequestToDataThread.get());
}

TIxDataThread::~TIxDataThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
  FDataThreadEndEvent.Set();
  SetDataRequestQueue(nullptr);
  // The USB thread goes first: it may still be pushing into the receive queue.
  usb_thread.reset();
  FViewManager.reset();
  FRequestToDataThread->Clear();
  drain_usb_rx_queue();
}

void TIxDataThread::Start() {
  FThread = std::thread([this] { Execute(); });
}

void TIxDataThread::Terminate() {
  FTerminated = true;
  // A USB thread waiting for room in the receive queue must not wait for us.
  usb_rx_queue->Cancel();
}

void TIxDataThread::drain_usb_rx_queue() { usb_rx_queue->Clear(); }

int32_t TIxDataThread::LinesPerPage() const {
  const TIxDrawOption& d = FOption->DrawOption();
  return FOption->RenderingOption().CalcViewPortLineCount(d.Row1Height(), d.Row1DataHeight());
}

void TIxDataThread::call_go_busy() {
  FUi.RunSync([this] { FUi.sync_go_busy(); });
}

void TIxDataThread::call_go_ready() {
  FUi.RunSync([this] { FUi.sync_go_ready(); });
}

void TIxDataThread::file_work(const std::function<void(const TIxProgress&)>& work) {
  // Ready follows busy whatever happens, or the window would stay busy after an error.
  call_go_busy();
  int64_t last = FClock->MonotonicMs();
  const TIxProgress progress = [this, &last](int64_t done, int64_t total) {
    const int64_t now = FClock->MonotonicMs();
    if (done < total && now - last < kProgressIntervalMs) return;
    last = now;
    FUi.RunQueued([&ui = FUi, done, total] { ui.file_progress(done, total); });
  };
  try {
    work(progress);
  } catch (const std::exception& e) {
    // The user hears why; the request loop writes its debug line.
    call_go_ready();
    FUi.RunQueued([&ui = FUi, why = std::string(e.what())] { ui.file_failed(why); });
    throw;
  } catch (...) {
    call_go_ready();
    throw;
  }
  call_go_ready();
}

void TIxDataThread::queue_update_scrollbar_vert(bool to_end) {
  // The numbers are taken here, so the UI thread reads nothing of the view model.
  const int32_t lines = FViewManager->LinesCount();
  const int32_t per_page = LinesPerPage();
  // Queued calls may run after this thread object is gone, so they hold only the bridge.
  FUi.RunQueued([&ui = FUi, lines, per_page, to_end] {
    if (to_end)
      ui.VertScroll().ScrollToEnd(lines, per_page);
    else
      ui.VertScroll().UpdateScrollbarVert(lines, per_page);
    ui.ApplyVertScroll();
  });
}

void TIxDataThread::queue_update_scrollbar_horz() {
  const double maximum = TIxScrollModel::HorzScrollMax(FOption->ViewOption().NewLineWidth(),
                                                       FOption->RenderingOption().ClientWidthScaled(),
                                                       FOption->DrawOption().Row1DataWidth());
  FUi.RunQueued([&ui = FUi, maximum] { ui.SetHorzScrollMax(maximum); });
}

void TIxDataThread::Execute() {
  LoopState s;
  const int64_t start = FClock->MonotonicMs();
  s.render_timer = s.pass_timer = s.timestamp_timer = s.discard_start = start;
  const TIxLocalTime now = FClock->Now();
  s.last_second = now.Second;
  s.last_millisecond = now.Millisecond;
  while (!FTerminated) {
    Receive(s);
    if (FTerminated) break;
    Timestamps(s);
    if (FTerminated) break;
    try {
      FViewManager->AddTimestampToBuffer();
      FViewManager->Tick();
    } catch (const std::exception& e) {
      DebugOut(std::string("DSV Error DataThread ViewManager !!!!!!!!!!!! ") + e.what());
    }
    if (FTerminated) break;
    Requests(s);
    if (FTerminated) break;
    if (FEnableRenderer) RenderStage(s);
    if (FTerminated) break;
    // A short pass sleeps, briefly while the box streams, never when blocks already wait.
    if (FClock->MonotonicMs() - s.pass_timer < kShortPassMs && !usb_rx_queue->Exists())
      FClock->SleepMs(s.received_blocks ? kStreamingSleepMs : kIdleSleepMs);
    s.received_blocks = false;
    s.pass_timer = FClock->MonotonicMs();
  }
  FUi.ThreadedMemo(kMemoBreakThread);
  if (!FUsbThreadEndEvent.IsSet()) usb_thread->Terminate();
  FUsbThreadEndEvent.Wait(kUsbThreadEndWaitMs);
  FDataThreadEndEvent.Set();
  DebugOut("DSV IxDataThread END.");
}

void TIxDataThread::Receive(LoopState& s) {
  // A box that delivers faster than the view takes bytes in keeps the queue from ever
  // emptying. The pass therefore ends after a bounded amount of input, so that requests
  // (stop, options, searches) and the render are served within a fraction of a second at
  // any input rate; what is left waits in the queue for the next pass.
  const int64_t started = FClock->MonotonicMs();
  try {
    for (int taken = 0; !FTerminated && taken < kReceiveBlocksPerPass; ++taken) {
      if (taken > 0 && FClock->MonotonicMs() - started >= kReceiveMsPerPass) break;
      std::unique_ptr<TIxUsbRxData> b = usb_rx_queue->Pop();
      if (!b) break;
      s.received_blocks = true;
      ReceiveBlock(s, *b);
    }
  } catch (const std::exception& e) {
    DebugOut(std::string("DSV Error DataThread usbrx_queue.PopItem !!!!!!!!!!!! ") + e.what());
  }
}

void TIxDataThread::ReceiveBlock(LoopState& s, TIxUsbRxData& b) {
  if (b.ReqStart) {
    DebugOut("DSV DataThread usb_rx_queue Start");
    // A capture starts on a word boundary: half a word left by the last one would shift
    // every word of this one by a byte.
    DropSplitWord();
    FViewManager->Start(FOption->LongRecordOption(), b.EnableLongRecord);
    s.capturing = true;
    s.discarding = true;
    s.discarded_bytes = 0;
    s.discard_start = FClock->MonotonicMs();
    FViewManager->AddTimestamp(FClock->Now());
    FViewManager->AddCommConfig(0, FOption->CommOptions(0));
    FViewManager->AddCommConfig(1, FOption->CommOptions(1));
    ++FStartMarkers;
  } else if (b.ReqStop) {
    DebugOut("DSV DataThread usb_rx_queue Stop");
    // The box has gone: the second byte of a split word never comes, and the stop's time
    // stamp must not wait for it.
    DropSplitWord();
    FViewManager->AddTimestamp(FClock->Now());
    FViewManager->Stop();
    s.capturing = false;
    ++FStopMarkers;
  } else if (b.Generated) {
    FViewManager->AddBuffer(b.Buffer.get(), b.Size);
  } else if (s.discarding) {
    // Bytes from before the start command, then up to a word boundary, are dropped.
    s.discarded_bytes += b.Size;
    if (FClock->MonotonicMs() - s.discard_start >= kDiscardWindowMs && s.discarded_bytes % 2 == 0)
      s.discarding = false;
  } else if (b.Size > 0) {
    FViewManager->AddBuffer(b.Buffer.get(), b.Size);
  }
}

void TIxDataThread::DropSplitWord() {
  if (FViewManager->DropSplitWord()) DebugOut("DSV DataThread half a word dropped at the end of a capture");
}

void TIxDataThread::Timestamps(LoopState& s) {
  try {
    const int32_t interval = FOption->RecordOption().TimeStampInterval();
    if ((interval != kTimestampEveryMinute && interval != kTimestampEverySecond) ||
        FClock->MonotonicMs() - s.timestamp_timer < kTimestampPollMs)
      return;
    s.timestamp_timer = FClock->MonotonicMs();
    const TIxLocalTime t = FClock->Now();
    if (interval == kTimestampEveryMinute) {
      if (s.capturing && s.last_second >= 1 && t.Second == 0) FViewManager->AddTimestamp(t);
      s.last_second = t.Second;
    } else {
      if (s.capturing && s.last_millisecond > t.Millisecond) FViewManager->AddTimestamp(t);
      s.last_millisecond = t.Millisecond;
    }
  } catch (const std::exception& e) {
    DebugOut(std::string("DSV Error DataThread ViewManager !!!!!!!!!!!! ") + e.what());
  }
}

void TIxDataThread::Requests(LoopState& s) {
  try {
    while (auto m = FRequestToDataThread->Pop()) {
      if (!HandleRequest(s, *m)) usb_thread->Request().Push(std::move(m));
    }
  } catch (const std::exception& e) {
    DebugOut(std::string("DSV Error DataThread RequestToDataThread.Pop !!!!!!!!!!!! ") + e.what());
  }
}

void TIxDataThread::GotoHit(LoopState& s, int32_t first, int32_t last) {
  FViewManager->ViewRawData().SetSelection(first, last);
  scrollbar_goto_param = FViewManager->ViewData().SearchLineByRawIndex(first);
  s.need_render = true;
  const int32_t line = scrollbar_goto_param;
  FUi.RunQueued([&ui = FUi, line] {
    ui.VertScroll().SetValue(line);
    ui.ApplyVertScroll();
    ui.repaint_view();
  });
}

bool TIxDataThread::HandleRequest(LoopState& s, TIxMessage& m) {
  TIxRenderingOption& ro = FOption->RenderingOption();
  switch (m.ID) {
    case rqClear:
      FViewManager->Clear();
      return true;
    case rqLoadFile:
      file_work([this, &m](const TIxProgress& progress) {
        FViewManager->Stop();
        FViewManager->Clear();
        FViewManager->LoadFromFile(m.Text, progress);
      });
      return true;
    case rqSaveFile:
      file_work([this, &m](const TIxProgress& progress) { FViewManager->SaveToFile(m.Text, progress); });
      return true;
    case rqExport:
      file_work([this, &m](const TIxProgress& progress) {
        FViewManager->ExportToFile(m.Text, m.Param1, m.Param2, progress);
      });
      return true;
    case rqRepaint:
      s.need_render = true;
      return true;
    case rqApplyViewOption:
      FUi.RunSync([this] {
        if (!FSetup.StagingOption) return;
        FOption->ViewOption().Assign(FSetup.StagingOption->ViewOption());
        FUi.SetHorzScrollMax(TIxScrollModel::HorzScrollMax(FOption->ViewOption().NewLineWidth(),
                                                           FOption->RenderingOption().ClientWidthScaled(),
                                                           FOption->DrawOption().Row1DataWidth()));
      });
      return true;
    case rqApplyDrawOption:
      FUi.RunSync([this] {
        if (FSetup.StagingOption) FOption->DrawOption().Assign(FSetup.StagingOption->DrawOption());
      });
      return true;
    case rqGotoHit:
      GotoHit(s, m.Param1, m.Param2);
      return true;
    case rqUpdateScrollBars:
      // Both bars: after a resize, a zoom or the preview the visible columns differ too.
      queue_update_scrollbar_vert(false);
      queue_update_scrollbar_horz();
      return true;
    case rqHighlightClear:
      FViewManager->HighlightClear();
      s.need_render = true;
      return true;
    case rqStartLine:
      ro.SetClientStartLineNo(m.Param1);
      return true;
    case rqPageStartLine: {
      bool checked = false;
      int32_t start_line = 1;
      FUi.RunSync([&] {
        checked = FUi.StartLineChecked();
        start_line = FUi.StartLineValue();
      });
      ro.SetClientStartLineNo(TIxScrollModel::PageStartLine(m.Param1, LinesPerPage(), checked, start_line));
      return true;
    }
    case rqStartColumn:
      ro.SetClientStartColNo(m.Param1);
      return true;
    case rqClientSize:
      ro.SetClientWidth(m.Param1);
      ro.SetClientHeight(m.Param2);
      return true;
    case rqScale:
      ro.SetScale(static_cast<float>(m.Param1) / 100.0f);
      return true;
    case rqDeviceScale: {
      // Printing sets the device scale itself while rendering is off (and puts the preview's
      // back at its end): a new scale waits for rendering to be on again.
      const float scale = static_cast<float>(m.Param1) / static_cast<float>(kDeviceScaleUnit);
      std::lock_guard lock(FRenderLock);
      if (FEnableRenderer)
        ro.SetDeviceScale(scale);
      else
        FPendingDeviceScale = scale;
      s.need_render = true;
      return true;
    }
    case rqPreviewPageCount: {
      const int32_t per_page = LinesPerPage();
      const int32_t lines = FViewManager->LinesCount();
      FUi.RunSync([this, per_page, lines] {
        FUi.SetPreviewPages(
            TIxScrollModel::PreviewPages(lines, per_page, FUi.StartLineChecked(), FUi.StartLineValue()));
      });
      return true;
    }
    case rqShowPreview:
      FUi.RunSync([this] { FUi.show_preview(); });
      return true;
    case rqReady:
      call_go_ready();
      return true;
    case rqLoadWords: {
      file_work([this, &m](const TIxProgress&) {
        FViewManager->Stop();
        FViewManager->Clear();
        FViewManager->LoadFromWordBytes(m.Text);
      });
      // The scroll range first, so that the hit's line can be scrolled to; the render stage
      // must not scroll to the end for these lines afterwards.
      queue_update_scrollbar_vert(false);
      FViewManager->SetLinesUpdated(false);
      s.need_render = true;
      if (m.Param1 >= 0) GotoHit(s, m.Param1, m.Param2);
      return true;
    }
    case rqSearchWrapToTop:
      FUi.RunQueued([&ui = FUi] { ui.find_start_top(); });
      return true;
    case rqSearchWrapToBottom:
      FUi.RunQueued([&ui = FUi] { ui.find_start_bottom(); });
      return true;
    default:
      break;
  }
  // The diagnostics requests (generators, test patterns, highlight all); any other ID goes on
  // to the USB thread.
  if (FViewManager->RunDebugRequest(m.ID, m.Param1, m.Param2)) {
    s.need_render = true;
    return true;
  }
  return false;
}

void TIxDataThread::RenderStage(LoopState& s) {
  try {
    TIxViewOption& view = FOption->ViewOption();
    if (view.Modified()) {
      call_go_busy();
      view.SetModified(false);
      try {
        FViewManager->UpdateSettings();
        FViewManager->RefreshViewData();
      } catch (...) {
        call_go_ready();
        throw;
      }
      call_go_ready();
    }
    if (FOption->DrawOption().Modified()) {
      FOption->DrawOption().SetModified(false);
      s.need_render = true;
    }
    if (FOption->RenderingOption().Modified()) {
      FOption->RenderingOption().SetModified(false);
      s.need_render = true;
    }
    if (FViewManager->LinesUpdated()) {
      FViewManager->SetLinesUpdated(false);
      queue_update_scrollbar_vert(view.AutoScroll());
      s.need_render = true;
    }
    s.need_render = s.need_render || FViewManager->DataUpdated();
    FViewManager->SetDataUpdated(false);
    if (s.need_render && FClock->MonotonicMs() - s.render_timer > kRenderThrottleMs) {
      {
        // Printing may have switched rendering off since the pass began; the render stays due.
        std::lock_guard lock(FRenderLock);
        if (!FEnableRenderer) return;
        if (FPendingDeviceScale) {
          FOption->RenderingOption().SetDeviceScale(*FPendingDeviceScale);
          FPendingDeviceScale.reset();
        }
        s.need_render = false;
        s.render_timer = FClock->MonotonicMs();
        FViewManager->Rendering();
      }
      FUi.RunSync([this] { FUi.repaint_view(); });
    }
  } catch (const std::exception& e) {
    DebugOut(std::string("DSV Error DataThread ViewManager !!!!!!!!!!!! ") + e.what());
  }
}

}  // namespace ix
