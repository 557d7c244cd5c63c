#include "ui/IxQtUiBridge.h"

#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "ui/IxMainWindow.h"

namespace ix {

struct TIxQtUiBridge::TShared {
  std::mutex Lock;
  std::condition_variable Wake;
  bool Closed = false;
};

namespace {

// One synchronous call in flight. Abandoned when the bridge closes before it has run.
struct TSyncCall {
  enum class TState { Queued, Running, Done, Abandoned };
  std::function<void()> Call;
  TState State = TState::Queued;
  std::exception_ptr Error;
};

}  // namespace

TIxQtUiBridge::TIxQtUiBridge(TForm1& form)
    : FForm(form), FShared(std::make_shared<TShared>()), FContext(std::make_unique<QObject>()) {}

TIxQtUiBridge::~TIxQtUiBridge() {
  Close();
  // A call may be running in a nested event loop below us: the context goes when control is
  // back in the event loop, and the calls it still holds see the bridge closed.
  FContext.release()->deleteLater();
}

void TIxQtUiBridge::Close() {
  {
    std::lock_guard lock(FShared->Lock);
    FShared->Closed = true;
  }
  FShared->Wake.notify_all();
}

bool TIxQtUiBridge::Closed() const {
  std::lock_guard lock(FShared->Lock);
  return FShared->Closed;
}

void TIxQtUiBridge::RunSync(const std::function<void()>& call) {
  if (QThread::currentThread() == FContext->thread()) {
    if (!Closed()) call();
    return;
  }
  auto shared = FShared;
  auto c = std::make_shared<TSyncCall>();
  c->Call = call;
  {
    std::lock_guard lock(shared->Lock);
    if (shared->Closed) return;
  }
  QMetaObject::invokeMethod(
      FContext.get(),
      [shared, c] {
        {
          std::lock_guard lock(shared->Lock);
          if (c->State != TSyncCall::TState::Queued || shared->Closed) return;
          c->State = TSyncCall::TState::Running;
        }
        try {
          c->Call();
        } catch (...) {
          c->Error = std::current_exception();
        }
        {
          std::lock_guard lock(shared->Lock);
          if (c->State == TSyncCall::TState::Running) c->State = TSyncCall::TState::Done;
        }
        shared->Wake.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(shared->Lock);
  shared->Wake.wait(lock, [&] { return c->State == TSyncCall::TState::Done || shared->Closed; });
  if (c->State != TSyncCall::TState::Done) {
    // Closing: the worker goes on without the result.
    c->State = TSyncCall::TState::Abandoned;
    return;
  }
  if (c->Error) std::rethrow_exception(c->Error);
}

void TIxQtUiBridge::RunQueued(std::function<void()> call) {
  auto shared = FShared;
  QMetaObject::invokeMethod(
      FContext.get(),
      [shared, call = std::move(call)] {
        {
          std::lock_guard lock(shared->Lock);
          if (shared->Closed) return;
        }
        try {
          call();
        } catch (const std::exception&) {
          // Nobody waits for a queued call; the window's handlers report their own errors.
        }
      },
      Qt::QueuedConnection);
}

void TIxQtUiBridge::ThreadedMemo(const std::string& text) { FForm.ThreadedMemo(text); }
void TIxQtUiBridge::ClearConnectPending() { FForm.ClearConnectPending(); }
void TIxQtUiBridge::sync_go_busy() { FForm.sync_go_busy(); }
void TIxQtUiBridge::sync_go_ready() { FForm.sync_go_ready(); }
void TIxQtUiBridge::sync_stop() { FForm.sync_stop(); }
void TIxQtUiBridge::sync_fail_open() { FForm.sync_fail_open(); }
void TIxQtUiBridge::sync_fail_boxtype() { FForm.sync_fail_boxtype(); }
void TIxQtUiBridge::sync_fail_version() { FForm.sync_fail_version(); }
void TIxQtUiBridge::sync_fail_start() { FForm.sync_fail_start(); }
void TIxQtUiBridge::find_start_top() { FForm.find_start_top(); }
void TIxQtUiBridge::find_start_bottom() { FForm.find_start_bottom(); }
void TIxQtUiBridge::ApplyVertScroll() { FForm.ApplyVertScroll(); }
void TIxQtUiBridge::SetHorzScrollMax(double maximum) { FForm.SetHorzScrollMax(maximum); }
void TIxQtUiBridge::repaint_view() { FForm.repaint_view(); }
void TIxQtUiBridge::show_preview() { FForm.PrintPreview().show_preview(); }
void TIxQtUiBridge::SetPreviewPages(int32_t pages) { FForm.PrintPreview().SetPreviewPages(pages); }
int32_t TIxQtUiBridge::StartLineValue() { return FForm.PrintPreview().StartLineValue(); }
bool TIxQtUiBridge::StartLineChecked() { return FForm.PrintPreview().StartLineChecked(); }

}  // namespace ix
