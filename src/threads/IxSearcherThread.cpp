#include "threads/IxSearcherThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxDebug.h"
#include "capture/IxRawData.h"
#include "threads/IxRequestId.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

// The pass that took less than this sleeps kIdleSleepMs before the next.
constexpr int kBusyPassMs = 20;
constexpr int kIdleSleepMs = 10;

// Which words take part in a search and what value they carry. The first-word test folds
// the kind test and the value test into one comparison where the encoding allows.
struct DataWords {
  static bool Matching(uint16_t w) { return TIxDSVDataDecoder::IsData(w); }
  // A data word has its three top bits clear, so a data word with low byte b is exactly a
  // word whose bits 15..13 and 7..0 read 000 and b.
  static bool First(uint16_t w, uint8_t b) { return (w & 0xE0FF) == b; }
};

struct TimeStampWords {
  static bool Matching(uint16_t w) { return TIxDSVDataDecoder::IsTimeStamp(w); }
  static bool First(uint16_t w, uint8_t b) { return (w & 0xFF) == b && TIxDSVDataDecoder::IsTimeStamp(w); }
};

bool Stop(const std::atomic<bool>& cancel, const std::atomic<bool>& terminated) {
  return cancel.load(std::memory_order_relaxed) || terminated.load(std::memory_order_relaxed);
}

template <class Words>
bool ScanWords(TIxRawDataPlus& store, int32_t from, std::span<const uint8_t> pattern,
               const std::atomic<bool>& cancel, const std::atomic<bool>& terminated, bool& hit,
               int32_t& next_from) {
  const int32_t n = static_cast<int32_t>(pattern.size());
  const int32_t count = store.Count();
  const int32_t last = count - n;
  // Fewer words than the pattern: nothing to do, and the next scan starts where this one would.
  if (last < 0) return true;
  const uint8_t first = pattern[0];
  int32_t i = from;
  while (i <= last) {
    if (!Words::First(store.Data(i), first)) {
      ++i;
      if (Stop(cancel, terminated)) return false;
      continue;
    }
    // Word i holds the first value; the others follow in stored order, words of other kinds
    // in between passed over.
    int32_t j = 1;
    int32_t a = i + 1;
    while (j < n && a < count) {
      const uint16_t w = store.Data(a);
      if (Words::Matching(w)) {
        if ((w & 0xFF) != pattern[j]) break;
        ++j;
      }
      ++a;
      if (Stop(cancel, terminated)) return false;
    }
    if (j < n) {
      ++i;
      if (Stop(cancel, terminated)) return false;
      continue;
    }
    for (int32_t k = i; k < a; ++k) {
      store.SetHighlight(k, TIxRawDataPlus::kHighlighted);
      if (Stop(cancel, terminated)) return false;
    }
    store.SetHighlight(i, TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitFirst);
    store.SetHighlight(a - 1,
                       store.Highlight(a - 1) | TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitLast);
    hit = true;
    if (Stop(cancel, terminated)) return false;
    // Occurrences do not overlap.
    i = a;
  }
  next_from = std::max(last - n, 0);
  return true;
}

}  // namespace

TIxSearcherThread::TIxSearcherThread(TIxEvent& search_thread_end_event, TPostRequest post_request)
    : FSearchThreadEndEvent(search_thread_end_event),
      FPostRequest(std::move(post_request)),
      FRequest(NewSearchRequestQueue()) {}

TIxSearcherThread::~TIxSearcherThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
  FSearchThreadEndEvent.Set();
  FRequest->Clear();
}

void TIxSearcherThread::Start() {
  FThread = std::thread([this] { Execute(); });
}

void TIxSearcherThread::Post(std::unique_ptr<TIxMessage> m) {
  if (FPostRequest)
    FPostRequest(std::move(m));
  else
    PostDataRequest(std::move(m));
}

TIxRawDataPlus& TIxSearcherThread::Store() { return FViewManager->ViewRawData(); }

void TIxSearcherThread::Execute() {
  using Clock = std::chrono::steady_clock;
  while (!Terminated()) {
    const auto pass_start = Clock::now();
    try {
      if (auto m = FRequest->Pop())
        HandleRequest(*m);
      else
        ContinueScan();
    } catch (const std::exception& e) {
      DebugOut(std::string("DSV Error SearcherThread !!!!!!!!!!!! ") + e.what());
    }
    if (Clock::now() - pass_start < std::chrono::milliseconds(kBusyPassMs))
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
  }
  FSearchThreadEndEvent.Set();
  DebugOut("DSV IxSearcherThread END.");
}

void TIxSearcherThread::HandleRequest(const TIxMessageObject& m) {
  switch (m.ID) {
    case srClearHighlight:
      FViewManager->HighlightClear();
      break;
    case srNewSearch:
      NewSearch(m.Buffer, static_cast<TIxSearchType>(m.Param1 & srTypeMask));
      if ((m.Param1 & srBackward) == 0) {
        if (m.Param1 & srFromEnd) FCursor = -1;
        find_next();
      } else {
        if (m.Param1 & srFromEnd) FCursor = Store().Count();
        find_prev();
      }
      break;
    case srFindNext:
      find_next();
      break;
    case srFindPrev:
      find_prev();
      break;
    default:
      break;
  }
}

void TIxSearcherThread::NewSearch(std::span<const uint8_t> words, TIxSearchType type) {
  FSearchWords.assign(words.begin(), words.end());
  FSearchType = static_cast<int32_t>(type);
  if (type != TIxSearchType::stData && type != TIxSearchType::stTimeStamp) return;
  FViewManager->HighlightClear();
  LastSearchedIndexValue = 0;
  Scan();
}

void TIxSearcherThread::ContinueScan() {
  if (FSearchType == static_cast<int32_t>(TIxSearchType::stData) ||
      FSearchType == static_cast<int32_t>(TIxSearchType::stTimeStamp))
    Scan();
}

void TIxSearcherThread::Scan() {
  search_continue_hit = false;
  if (FSearchWords.empty() || Stop(FCancel, FTerminated)) {
    FCancel.store(false, std::memory_order_relaxed);
    return;
  }
  bool hit = false;
  int32_t next_from = LastSearchedIndexValue;
  const bool done = ScanStore(Store(), LastSearchedIndexValue, FSearchWords,
                              static_cast<TIxSearchType>(FSearchType), FCancel, FTerminated, hit, next_from);
  search_continue_hit = hit;
  if (!done) {
    FCancel.store(false, std::memory_order_relaxed);
    return;
  }
  LastSearchedIndexValue = next_from;
  if (search_continue_hit) Post(NewMessage(rqRepaint));
}

bool TIxSearcherThread::ScanStore(TIxRawDataPlus& store, int32_t from, std::span<const uint8_t> pattern,
                                  TIxSearchType type, const std::atomic<bool>& cancel,
                                  const std::atomic<bool>& terminated, bool& hit, int32_t& next_from) {
  hit = false;
  if (pattern.empty()) return true;
  if (type == TIxSearchType::stTimeStamp)
    return ScanWords<TimeStampWords>(store, from, pattern, cancel, terminated, hit, next_from);
  return ScanWords<DataWords>(store, from, pattern, cancel, terminated, hit, next_from);
}

void TIxSearcherThread::find_next() {
  TIxRawDataPlus& store = Store();
  const int32_t count = store.Count();
  for (int32_t s = std::max(FCursor + 1, 0); s < count; ++s) {
    if ((store.Highlight(s) & TIxRawDataPlus::kHitFirst) == 0) continue;
    FCursor = s;
    int32_t e = s;
    while (e < count - 1 && (store.Highlight(e) & TIxRawDataPlus::kHitLast) == 0) ++e;
    Post(NewMessage(rqGotoHit, s, e));
    return;
  }
  Post(NewMessage(rqSearchWrapToTop));
}

void TIxSearcherThread::find_prev() {
  if (FCursor <= 0) {
    Post(NewMessage(rqSearchWrapToBottom));
    return;
  }
  TIxRawDataPlus& store = Store();
  // Words past the count are not published; a cursor beyond it (the store was emptied and
  // filled again) starts from the last word.
  const int32_t start = std::min(FCursor, store.Count()) - 1;
  int32_t e = start;
  for (int32_t k = start; k >= 0; --k) {
    const uint8_t h = store.Highlight(k);
    if (h & TIxRawDataPlus::kHitLast) e = k;
    if (h & TIxRawDataPlus::kHitFirst) {
      FCursor = k;
      Post(NewMessage(rqGotoHit, k, e));
      return;
    }
  }
  Post(NewMessage(rqSearchWrapToBottom));
}

}  // namespace ix
