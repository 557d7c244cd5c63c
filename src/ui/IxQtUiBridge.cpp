#include "ui/IxQtUiBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "ui/IxMainWindow.h"

namespace ix {

struct TIxUiThreadCalls::TShared {
  std::mutex Lock;
  std::condition_variable Wake;
  bool Closed = false;
  std::deque<std::function<void()>> Pending;
  // Calls running now on the UI thread (more than one when nested); UI thread only.
  int Running = 0;
};

namespace {

constexpr QEvent::Type kCallEvent = QEvent::User;

// Each wake-up event runs the oldest pending call, so nested event loops take calls exactly
// as they would take queued invocations.
class TCallContext : public QObject {
 public:
  explicit TCallContext(std::shared_ptr<TIxUiThreadCalls::TShared> shared) : FShared(std::move(shared)) {}

  bool event(QEvent* e) override {
    std::function<void()> call;
    {
      // The wake-up event was made under this lock: its type is read under it too.
      std::lock_guard lock(FShared->Lock);
      if (e->type() != kCallEvent) {
        // Not ours (deferred delete and the like).
      } else if (FShared->Pending.empty()) {
        return true;
      } else {
        call = std::move(FShared->Pending.front());
        FShared->Pending.pop_front();
      }
    }
    if (!call) return QObject::event(e);
    ++FShared->Running;
    call();
    --FShared->Running;
    return true;
  }

 private:
  std::shared_ptr<TIxUiThreadCalls::TShared> FShared;
};

// One synchronous call in flight. Abandoned when the calls close before it has run.
struct TSyncCall {
  enum class TState { Queued, Running, Done, Abandoned };
  std::function<void()> Call;
  TState State = TState::Queued;
  std::exception_ptr Error;
};

}  // namespace

TIxUiThreadCalls::TIxUiThreadCalls()
    : FShared(std::make_shared<TShared>()), FContext(new TCallContext(FShared)) {}

TIxUiThreadCalls::~TIxUiThreadCalls() {
  Close();
  // A call may be running in a nested event loop below us: then the context goes when
  // control is back in the event loop.
  if (FShared->Running > 0)
    FContext->deleteLater();
  else
    delete FContext;
}

void TIxUiThreadCalls::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(FShared->Lock);
    FShared->Closed = true;
    dropped.swap(FShared->Pending);
  }
  FShared->Wake.notify_all();
}

bool TIxUiThreadCalls::Closed() const {
  std::lock_guard lock(FShared->Lock);
  return FShared->Closed;
}

void TIxUiThreadCalls::Post(std::function<void()> call) {
  std::lock_guard lock(FShared->Lock);
  if (FShared->Closed) return;
  FShared->Pending.push_back(std::move(call));
  QCoreApplication::postEvent(FContext, new QEvent(kCallEvent));
}

void TIxUiThreadCalls::RunSync(const std::function<void()>& call) {
  if (QThread::currentThread() == FContext->thread()) {
    if (!Closed()) call();
    return;
  }
  auto shared = FShared;
  auto c = std::make_shared<TSyncCall>();
  c->Call = call;
  Post([shared, c] {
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
  });
  std::unique_lock lock(shared->Lock);
  shared->Wake.wait(lock, [&] { return c->State == TSyncCall::TState::Done || shared->Closed; });
  if (c->State != TSyncCall::TState::Done) {
    // Closing: the worker goes on without the result.
    c->State = TSyncCall::TState::Abandoned;
    return;
  }
  if (c->Error) std::rethrow_exception(c->Error);
}

void TIxUiThreadCalls::RunQueued(std::function<void()> call) {
  auto shared = FShared;
  Post([shared, call = std::move(call)] {
    {
      std::lock_guard lock(shared->Lock);
      if (shared->Closed) return;
    }
    try {
      call();
    } catch (const std::exception&) {
      // Nobody waits for a queued call; the window's handlers report their own errors.
    }
  });
}

void TIxQtUiBridge::ThreadedMemo(const std::string& text) { FForm.ThreadedMemo(text); }
void TIxQtUiBridge::ClearConnectPending() { FForm.ClearConnectPending(); }
void TIxQtUiBridge::sync_go_busy() { FForm.sync_go_busy(); }
void TIxQtUiBridge::sync_go_ready() { FForm.sync_go_ready(); }
void TIxQtUiBridge::sync_stop() { FForm.sync_stop(); }
void TIxQtUiBridge::sync_fail_open(const std::string& why) { FForm.sync_fail_open(why); }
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
void TIxQtUiBridge::file_progress(int64_t done, int64_t total) { FForm.file_progress(done, total); }
void TIxQtUiBridge::file_failed(const std::string& why) { FForm.file_failed(why); }

}  // namespace ix
