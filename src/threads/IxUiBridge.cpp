/*
 * Keeps the vertical scroll state clamped after every change and computes print pages and the
 * horizontal limit, and runs a UI thread without a window. TIxPlainUiBridge's constructor starts a
 * thread that takes calls from FCalls in order. RunSync queues a packaged task and waits on its
 * future; RunQueued queues the call and returns. Every list of recorded calls, memos, progress and
 * record news is guarded by FLock, so the accessors hand out copies.
 */
#include "threads/IxUiBridge.h"

#include <algorithm>
#include <exception>
#include <future>

#include "threads/IxNotification.h"

namespace ix {

void TIxScrollModel::SetValue(int32_t value) {
  // Example: maximum 100 and page 30 allow 0..70; a maximum at or below the page size allows only
  // 0.
  FValue = std::clamp(value, 0, std::max(0, FMaximum - FPageSize));
}

void TIxScrollModel::UpdateScrollbarVert(int32_t lines, int32_t lines_per_page) {
  // Shrinking the maximum below the page size needs the page size out of the way first.
  if (lines < FMaximum) FPageSize = 0;
  FMaximum = lines;
  FPageSize = lines_per_page < FMaximum ? lines_per_page : FMaximum;
  SetValue(FValue);
}

void TIxScrollModel::ScrollToEnd(int32_t lines, int32_t lines_per_page) {
  UpdateScrollbarVert(lines, lines_per_page);
  // Example: 100 lines at 30 a page asks for 99, and SetValue clamps it to 70, the last full page.
  SetValue(FPageSize < FMaximum ? FMaximum - 1 : 0);
}

int32_t TIxScrollModel::PreviewPages(int32_t lines, int32_t lines_per_page, bool start_line_checked,
                                     int32_t start_line) {
  const int32_t v = std::max(1, lines_per_page);
  const int32_t l = start_line_checked ? lines - (start_line - 1) : lines;
  // Ceiling division: 25 lines at 10 a page give 2 + 1 = 3; zero or fewer lines give 0, raised to
  // 1 below.
  int32_t pages = l > 0 ? l / v + (l % v != 0 ? 1 : 0) : 0;
  return pages > 0 ? pages : 1;
}

int32_t TIxScrollModel::PageStartLine(int32_t page, int32_t lines_per_page, bool start_line_checked,
                                      int32_t start_line) {
  const int32_t v = std::max(1, lines_per_page);
  const int32_t offset = start_line_checked ? start_line - 1 : 0;
  return (page - 1) * v + offset;
}

double TIxScrollModel::HorzScrollMax(int32_t new_line_width, int32_t client_width_scaled,
                                     float row1_data_width) {
  return static_cast<double>(new_line_width) -
         static_cast<double>(client_width_scaled) / static_cast<double>(row1_data_width) + 1.0;
}

// FThread is the last member, so everything Loop touches is built before the thread starts.
TIxPlainUiBridge::TIxPlainUiBridge() : FThread([this] { Loop(); }) {}

TIxPlainUiBridge::~TIxPlainUiBridge() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TIxPlainUiBridge::Loop() {
  for (;;) {
    std::function<void()> call;
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return FStop || !FCalls.empty(); });
      // The wait ends on stop only once the queue is empty, so calls queued before the destructor
      // still run.
      if (FCalls.empty()) return;  // stopping, and nothing left to run
      call = std::move(FCalls.front());
      FCalls.pop_front();
    }
    call();
  }
}

void TIxPlainUiBridge::RunSync(const std::function<void()>& call) {
  // Queuing from the UI thread and waiting would block forever, since the loop would wait on
  // itself.
  if (OnUiThread()) {
    call();
    return;
  }
  // The packaged task stores what the call throws, and done.get() throws it again in the caller.
  auto task = std::make_shared<std::packaged_task<void()>>(call);
  std::future<void> done = task->get_future();
  {
    std::lock_guard lock(FLock);
    if (FStop) {
      // The UI has gone: nobody else will run it.
      (*task)();
      done.get();
      return;
    }
    FCalls.emplace_back([task] { (*task)(); });
  }
  FWake.notify_all();
  done.get();
}

void TIxPlainUiBridge::RunQueued(std::function<void()> call) {
  {
    std::lock_guard lock(FLock);
    // After stop, queued calls are dropped without running.
    if (FStop) return;
    FCalls.push_back([call = std::move(call)] {
      try {
        call();
      } catch (const std::exception&) {
        // A queued call has nobody to report to; the window's own handlers catch theirs.
      }
    });
  }
  FWake.notify_all();
}

void TIxPlainUiBridge::Drain() {
  // Calls run in order, so this empty call returns only after everything queued before it has run.
  RunSync([] {});
}

void TIxPlainUiBridge::ThreadedMemo(const std::string& text) {
  std::string reason;
  std::lock_guard lock(FLock);
  FMemos.push_back(text);
  if (text == kMemoCmdReqStop) {
    FRecordNews.StoreFull = true;
  } else if (ParseLongRecordErrorText(text, reason)) {
    if (FRecordNews.LongRecordError.empty()) FRecordNews.LongRecordError = reason;
    FRecordNews.LongRecordFailed = true;
  }
}

void TIxPlainUiBridge::sync_fail_start() {
  // Record takes FLock itself and the mutex is not recursive, so it runs before the lock here.
  Record("sync_fail_start");
  std::lock_guard lock(FLock);
  FRecordNews.StartFailed = true;
}

void TIxPlainUiBridge::find_start_top() {
  Record("find_start_top");
  // The handler runs without FLock held.
  if (OnFindStartTop) OnFindStartTop();
}

void TIxPlainUiBridge::find_start_bottom() {
  Record("find_start_bottom");
  if (OnFindStartBottom) OnFindStartBottom();
}

void TIxPlainUiBridge::Record(const std::string& call) {
  std::lock_guard lock(FLock);
  FRecorded.push_back(call);
}

std::vector<std::string> TIxPlainUiBridge::Calls() const {
  std::lock_guard lock(FLock);
  return FRecorded;
}

std::vector<std::string> TIxPlainUiBridge::Memos() const {
  std::lock_guard lock(FLock);
  return FMemos;
}

void TIxPlainUiBridge::file_progress(int64_t done, int64_t total) {
  std::lock_guard lock(FLock);
  FRecorded.push_back("file_progress");
  FProgress.emplace_back(done, total);
}

std::vector<std::pair<int64_t, int64_t>> TIxPlainUiBridge::Progress() const {
  std::lock_guard lock(FLock);
  return FProgress;
}

TIxPlainUiBridge::TRecordNews TIxPlainUiBridge::RecordNews() const {
  std::lock_guard lock(FLock);
  return FRecordNews;
}

}  // namespace ix
