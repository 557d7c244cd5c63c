#pragma once
// The one way worker threads reach the user interface. Everything a worker has the window do
// (busy and ready, stop, the connection failures, the scroll bars, the preview, repainting,
// the search wrap-around questions) runs on the UI thread through RunSync (the worker waits)
// or RunQueued (the worker goes on). Two calls may come from any thread: ThreadedMemo (a
// text notification into the window's queue) and ClearConnectPending.
//
// The window implements this with Qt; TIxPlainUiBridge (below) implements it with a UI
// thread of its own for tests and the command-line program.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ix {

// The state of the vertical scroll bar as the data thread's calls compute it, in lines:
// Value runs from 0 to Maximum - PageSize. Pure arithmetic, UI thread.
class TIxScrollModel {
 public:
  int32_t Maximum() const { return FMaximum; }
  int32_t PageSize() const { return FPageSize; }
  int32_t Value() const { return FValue; }
  // Clamped to 0 .. Maximum - PageSize, as a scroll bar does.
  void SetValue(int32_t value);

  // Maximum = the number of lines; page size = lines per page, at most the maximum.
  void UpdateScrollbarVert(int32_t lines, int32_t lines_per_page);
  // As above, then the value shows the last full page.
  void ScrollToEnd(int32_t lines, int32_t lines_per_page);

  // Pages of a print: the lines from the start line on (1-based, when `start_line_checked`),
  // `lines_per_page` to a page, at least 1. A view too small for one whole line counts as one
  // line per page, so nothing divides by zero.
  static int32_t PreviewPages(int32_t lines, int32_t lines_per_page, bool start_line_checked,
                              int32_t start_line);
  // First line shown for print page `page` (1-based).
  static int32_t PageStartLine(int32_t page, int32_t lines_per_page, bool start_line_checked,
                               int32_t start_line);
  // Largest horizontal scroll position: columns of a full line beyond those that fit.
  static double HorzScrollMax(int32_t new_line_width, int32_t client_width_scaled, float row1_data_width);

 private:
  int32_t FMaximum = 0;
  int32_t FPageSize = 0;
  int32_t FValue = 0;
};

class TIxUiBridge {
 public:
  virtual ~TIxUiBridge() = default;

  // Runs `call` on the UI thread; RunSync waits for it and passes on what it throws.
  virtual void RunSync(const std::function<void()>& call) = 0;
  virtual void RunQueued(std::function<void()> call) = 0;

  // Any thread.
  virtual void ThreadedMemo(const std::string& text) = 0;
  virtual void ClearConnectPending() = 0;

  // UI thread only (through RunSync or RunQueued).
  virtual void sync_go_busy() = 0;
  virtual void sync_go_ready() = 0;
  virtual void sync_stop() = 0;
  // `why` names the box or port that could not be opened and the reason.
  virtual void sync_fail_open(const std::string& why) = 0;
  virtual void sync_fail_boxtype() = 0;
  virtual void sync_fail_version() = 0;
  virtual void sync_fail_start() = 0;
  virtual void find_start_top() = 0;
  virtual void find_start_bottom() = 0;
  virtual TIxScrollModel& VertScroll() = 0;
  // Shows the scroll model on the vertical scroll bar.
  virtual void ApplyVertScroll() = 0;
  virtual void SetHorzScrollMax(double maximum) = 0;
  virtual void repaint_view() = 0;
  virtual void show_preview() = 0;
  virtual void SetPreviewPages(int32_t pages) = 0;
  // The print start line box (SpinBoxLineNumber, rounded) and its check box (chkStartLine).
  virtual int32_t StartLineValue() = 0;
  virtual bool StartLineChecked() = 0;
  // How far a file open, save or export between sync_go_busy and sync_go_ready has got
  // (queued: the work does not wait for it). Nothing to show by default.
  virtual void file_progress(int64_t done, int64_t total) {
    (void)done;
    (void)total;
  }
  // A file open, save or export failed (queued, after sync_go_ready); `why` names the file.
  virtual void file_failed(const std::string& why) { (void)why; }
};

// A UI thread without a window: calls run in order on a thread of its own. It records what the
// window would show, so tests and the command-line program can read it.
class TIxPlainUiBridge : public TIxUiBridge {
 public:
  // What the threads told about a recording, as the window's record control acts on it: the
  // command texts of the notification queue decoded, and the start failure.
  struct TRecordNews {
    bool StartFailed = false;       // the box did not start capturing (sync_fail_start)
    bool StoreFull = false;         // the data thread asks to stop: the store is full
    bool LongRecordFailed = false;  // long recording ended on an error; the capture goes on
    std::string LongRecordError{};  // the first reason told
  };

  TIxPlainUiBridge();
  ~TIxPlainUiBridge() override;

  void RunSync(const std::function<void()>& call) override;
  void RunQueued(std::function<void()> call) override;
  void ThreadedMemo(const std::string& text) override;
  void ClearConnectPending() override { FConnectPending = false; }

  void sync_go_busy() override { Record("sync_go_busy"); }
  void sync_go_ready() override { Record("sync_go_ready"); }
  void sync_stop() override { Record("sync_stop"); }
  void sync_fail_open(const std::string& why) override { Remember(FFailOpenText, why, "sync_fail_open"); }
  // What the last sync_fail_open said; any thread.
  std::string FailOpenText() const { return Told(FFailOpenText); }
  void sync_fail_boxtype() override { Record("sync_fail_boxtype"); }
  void sync_fail_version() override { Record("sync_fail_version"); }
  void sync_fail_start() override;
  void find_start_top() override;
  void find_start_bottom() override;
  TIxScrollModel& VertScroll() override { return FVertScroll; }
  void ApplyVertScroll() override {}
  void SetHorzScrollMax(double maximum) override { FHorzScrollMax = maximum; }
  void repaint_view() override { ++FRepaints; }
  void show_preview() override { Record("show_preview"); }
  void SetPreviewPages(int32_t pages) override { FPreviewPages = pages; }
  int32_t StartLineValue() override { return FStartLineValue; }
  bool StartLineChecked() override { return FStartLineChecked; }
  void file_progress(int64_t done, int64_t total) override;
  void file_failed(const std::string& why) override { Remember(FFileFailedText, why, "file_failed"); }
  // What the last file_failed said; any thread.
  std::string FileFailedText() const { return Told(FFileFailedText); }

  // What happens on the UI thread when a search asks to wrap around (none by default).
  std::function<void()> OnFindStartTop, OnFindStartBottom;

  // Waits until every call queued so far has run.
  void Drain();
  bool ConnectPending() const { return FConnectPending; }
  void SetConnectPending(bool value) { FConnectPending = value; }
  // Copies, safe from any thread.
  std::vector<std::string> Calls() const;
  std::vector<std::string> Memos() const;
  TRecordNews RecordNews() const;
  int32_t Repaints() const { return FRepaints; }
  int32_t PreviewPages() const { return FPreviewPages; }
  double HorzScrollMax() const { return FHorzScrollMax; }
  // The file progress told so far, in order, as (done, total); each is also a call
  // "file_progress" in Calls.
  std::vector<std::pair<int64_t, int64_t>> Progress() const;
  void SetStartLine(bool checked, int32_t value) {
    FStartLineChecked = checked;
    FStartLineValue = value;
  }
  bool OnUiThread() const { return std::this_thread::get_id() == FThread.get_id(); }

 private:
  void Record(const std::string& call);
  // Keeps the text of a failure call in `field` and records the call.
  void Remember(std::string& field, const std::string& why, const std::string& call) {
    {
      std::lock_guard lock(FLock);
      field = why;
    }
    Record(call);
  }
  std::string Told(const std::string& field) const {
    std::lock_guard lock(FLock);
    return field;
  }
  void Loop();

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FCalls;
  bool FStop = false;
  std::vector<std::string> FRecorded;
  std::vector<std::string> FMemos;
  std::string FFailOpenText;
  std::string FFileFailedText;
  std::vector<std::pair<int64_t, int64_t>> FProgress;
  TRecordNews FRecordNews;
  TIxScrollModel FVertScroll;
  std::atomic<bool> FConnectPending{false};
  std::atomic<int32_t> FRepaints{0};
  std::atomic<int32_t> FPreviewPages{0};
  double FHorzScrollMax = 0;
  std::atomic<int32_t> FStartLineValue{1};
  std::atomic<bool> FStartLineChecked{false};
  std::thread FThread;
};

}  // namespace ix
