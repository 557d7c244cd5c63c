#pragma once
// The search thread. It marks every occurrence of a byte sequence (data bytes or time-stamp
// values) in the view store's highlight bytes, keeps marking new occurrences while words
// arrive, and on request moves its cursor to the next or previous occurrence and asks the
// data thread to select it (rqGotoHit) or the window to wrap around (rqSearchWrapToTop,
// rqSearchWrapToBottom).
//
// Threads: requests come from the window through Request (one producer). The thread reads
// the view store's words and count and writes its highlight bytes without the view manager's
// lock, through the store's atomic accessors, while the data thread appends; clearing the
// highlights takes the lock. The store never moves, so a stale index reads old words.
// The loop steps (HandleRequest, ContinueScan, find_next, find_prev) are public so that
// tests and the command-line program can run them on their own thread while the loop is
// not started; never call them while it runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "threads/IxEvent.h"
#include "threads/IxMessage.h"
#include "threads/IxSearch.h"

namespace ix {

class TIxRawDataPlus;
class TIxViewManager;

class TIxSearcherThread {
 public:
  // Where requests for the data thread go; PostDataRequest when not given.
  using TPostRequest = std::function<void(std::unique_ptr<TIxMessage>)>;

  // `search_thread_end_event` is set when the loop has ended; the window waits on it.
  explicit TIxSearcherThread(TIxEvent& search_thread_end_event, TPostRequest post_request = {});
  // Ends the loop if it runs and frees every pending request.
  ~TIxSearcherThread();
  TIxSearcherThread(const TIxSearcherThread&) = delete;
  TIxSearcherThread& operator=(const TIxSearcherThread&) = delete;

  // Set before Start; not owned. It must outlive the loop.
  void SetViewManager(TIxViewManager* view_manager) { FViewManager = view_manager; }
  TIxViewManager* ViewManager() const { return FViewManager; }
  TIxMessageObjectQueue& Request() { return *FRequest; }

  void Start();
  // Asks the loop to end; a running scan stops at its next word.
  void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
  bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
  // Stops the running scan at its next word (the position is not kept).
  void Cancel() { FCancel.store(true, std::memory_order_relaxed); }

  // One request of the queue: srClearHighlight, srNewSearch, srFindNext, srFindPrev; other
  // IDs are ignored.
  void HandleRequest(const TIxMessageObject& m);
  // A new scan of `type` for `words`: clears all highlights and scans the whole store.
  void NewSearch(std::span<const uint8_t> words, TIxSearchType type);
  // Scans the words from LastSearchedIndex on (what arrived since the last scan, and the
  // last 2 × n words before it); posts rqRepaint when it marked an occurrence.
  void ContinueScan();
  // Steps the cursor to the next / previous hit and posts rqGotoHit, or posts the wrap
  // request when there is none.
  void find_next();
  void find_prev();

  int32_t Cursor() const { return FCursor; }
  void SetCursor(int32_t value) { FCursor = value; }
  int32_t LastSearchedIndex() const { return LastSearchedIndexValue; }
  bool SearchContinueHit() const { return search_continue_hit; }
  const std::vector<uint8_t>& SearchWords() const { return FSearchWords; }
  int32_t SearchType() const { return FSearchType; }

  // The scan itself over `store` from `from`, marking every occurrence of `pattern`:
  // `type` 0 matches data words by their low byte, 1 time-stamp words by their value.
  // Allocates nothing. Returns false when `cancel` or `terminated` was found set (looked at
  // after every word compared, every highlight byte written and every 4096 words skipped);
  // `hit` tells whether an occurrence was marked and `next_from` is where the next scan
  // starts (unchanged when the store holds fewer words than the pattern). For the thread and
  // the benchmark.
  static bool ScanStore(TIxRawDataPlus& store, int32_t from, std::span<const uint8_t> pattern,
                        TIxSearchType type, const std::atomic<bool>& cancel,
                        const std::atomic<bool>& terminated, bool& hit, int32_t& next_from);

 private:
  void Execute();
  // The scan of the current type; see ScanStore.
  void Scan();
  void Post(std::unique_ptr<TIxMessage> m);
  TIxRawDataPlus& Store();

  TIxEvent& FSearchThreadEndEvent;
  TPostRequest FPostRequest;
  std::atomic<bool> FCancel{false};
  int32_t LastSearchedIndexValue = 0;
  std::vector<uint8_t> FSearchWords;
  int32_t FSearchType = static_cast<int32_t>(TIxSearchType::stData);
  bool search_continue_hit = false;
  TIxViewManager* FViewManager = nullptr;
  int32_t FCursor = 0;
  std::unique_ptr<TIxMessageObjectQueue> FRequest;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

}  // namespace ix
