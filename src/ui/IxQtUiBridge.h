#pragma once
// The UI bridge of the real window: worker threads run window methods on the UI thread through
// its event loop, waiting for the result (RunSync) or not (RunQueued).
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "threads/IxUiBridge.h"

namespace ix {

class TForm1;

// Runs calls of worker threads on the thread that created it (the UI thread), in the order
// they came, one per pass of its event loop: RunSync waits for the call and passes on what it
// throws, RunQueued does not wait. The calls travel in a queue of its own under a std::mutex,
// and Qt carries only a bare wake-up event, so the thread checker sees every hand-over (Qt's
// own queues are not instrumented).
//
// Shutdown must never hang: once Close() has been called, nothing more runs, and a worker
// waiting in RunSync returns at once, also when its call is stuck in a nested event loop (a
// message box) below the closing code. A call that may block like that touches only the
// window after it returns, never its caller's stack.
class TIxUiThreadCalls {
 public:
  TIxUiThreadCalls();
  // Closes; UI thread.
  ~TIxUiThreadCalls();
  TIxUiThreadCalls(const TIxUiThreadCalls&) = delete;
  TIxUiThreadCalls& operator=(const TIxUiThreadCalls&) = delete;

  // From now on calls are dropped and waiting workers released. UI thread.
  void Close();
  bool Closed() const;
  void RunSync(const std::function<void()>& call);
  void RunQueued(std::function<void()> call);

  struct TShared;

 private:
  // Queues `call`; dropped once closed.
  void Post(std::function<void()> call);

  // Shared with the calls in flight and the context, which may outlive this object.
  std::shared_ptr<TShared> FShared;
  // Lives on the UI thread; the wake-up events are delivered to it.
  QObject* FContext;
};

// The UI bridge of the real window.
class TIxQtUiBridge : public TIxUiBridge {
 public:
  explicit TIxQtUiBridge(TForm1& form) : FForm(form) {}

  // From now on calls are dropped and waiting workers released. UI thread.
  void Close() { FCalls.Close(); }
  bool Closed() const { return FCalls.Closed(); }

  void RunSync(const std::function<void()>& call) override { FCalls.RunSync(call); }
  void RunQueued(std::function<void()> call) override { FCalls.RunQueued(std::move(call)); }
  void ThreadedMemo(const std::string& text) override;
  void ClearConnectPending() override;

  void sync_go_busy() override;
  void sync_go_ready() override;
  void sync_stop() override;
  void sync_fail_open(const std::string& why) override;
  void sync_fail_boxtype() override;
  void sync_fail_version() override;
  void sync_fail_start() override;
  void find_start_top() override;
  void find_start_bottom() override;
  TIxScrollModel& VertScroll() override { return FVertScroll; }
  void ApplyVertScroll() override;
  void SetHorzScrollMax(double maximum) override;
  void repaint_view() override;
  void show_preview() override;
  void SetPreviewPages(int32_t pages) override;
  int32_t StartLineValue() override;
  bool StartLineChecked() override;
  void file_progress(int64_t done, int64_t total) override;
  void file_failed(const std::string& why) override;

 private:
  TForm1& FForm;
  TIxUiThreadCalls FCalls;
  TIxScrollModel FVertScroll;
};

}  // namespace ix
