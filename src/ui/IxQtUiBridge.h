#pragma once
// The UI bridge of the real window: worker threads run window methods on the UI thread with
// Qt's queued invocation, waiting for the result (RunSync) or not (RunQueued).
//
// Shutdown must never hang: once Close() has been called, nothing more runs on the UI thread,
// and a worker waiting in RunSync returns at once, also when its call is stuck in a nested
// event loop (a message box) below the closing code. A call that may block like that touches
// only the window after it returns, never its caller's stack.
#include <QObject>
#include <memory>

#include "threads/IxUiBridge.h"

namespace ix {

class TForm1;

class TIxQtUiBridge : public TIxUiBridge {
 public:
  explicit TIxQtUiBridge(TForm1& form);
  ~TIxQtUiBridge() override;

  // From now on calls are dropped and waiting workers released. UI thread.
  void Close();
  bool Closed() const;

  void RunSync(const std::function<void()>& call) override;
  void RunQueued(std::function<void()> call) override;
  void ThreadedMemo(const std::string& text) override;
  void ClearConnectPending() override;

  void sync_go_busy() override;
  void sync_go_ready() override;
  void sync_stop() override;
  void sync_fail_open() override;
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

 private:
  struct TShared;
  TForm1& FForm;
  // Shared with the calls in flight, which may outlive the bridge.
  std::shared_ptr<TShared> FShared;
  // Lives on the UI thread; queued calls are delivered to it, and die with it.
  std::unique_ptr<QObject> FContext;
  TIxScrollModel FVertScroll;
};

}  // namespace ix
