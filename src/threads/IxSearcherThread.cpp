#include "threads/IxSearcherThread.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "base/IxDebug.h"
#include "base/IxRequestId.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

// The pass that took less than this sleeps kIdleSleepMs before the next.
constexpr int kBusyPassMs = 20;
constexpr int kIdleSleepMs = 10;

// Which words take part in a search and what value they carry. The first-word test folds
// the kind test and the value test into one comparison where the encoding allows.
struct DataWords {
  static bool Matching(uint32_t w) { return w < 0x2000; }
  // A data word has its three top bits clear, so a data word with low byte b is exactly a
  // word whose bits 15..13 and 7..0 read 000 and b.
  static bool First(uint32_t w, uint32_t b) { return (w & 0xE0FFu) == b; }
  static constexpr uint64_t kLaneMask = 0xE0FF;
};

struct TimeStampWords {
  static bool Matching(uint32_t w) { return TIxDSVDataDecoder::IsTimeStamp(static_cast<uint16_t>(w)); }
  static bool First(uint32_t w, uint32_t b) {
    return (w & 0xFFu) == b && TIxDSVDataDecoder::IsTimeStamp(static_cast<uint16_t>(w));
  }
  // Bits of a word tested four at a time: a cheaper test that every first word passes.
  static constexpr uint64_t kLaneMask = 0x00FF;
};

// Words skipped between two looks at the stop flags. Skipping a block takes well under a
// microsecond, so a cancel or termination still takes effect at once, while the flags stay
// out of the loop that decides the speed of the whole scan.
constexpr int32_t kStopCheckWords = 4096;

// A word of the store below its published count. Relaxed, as the store's own accessor, but
// from a pointer fetched once, so that the loops below keep it in a register.
inline uint32_t LoadWord(const uint16_t* data, int32_t i) {
  return __atomic_load_n(data + i, __ATOMIC_RELAXED);
}

// Four words from an 8-byte boundary in one relaxed atomic load. Every word store of the
// data thread is a single atomic 16-bit store, so each lane of the load is a whole word, old
// or new (a word below the published count changes only after the store was emptied and
// refilled, which the search tolerates as a stale index). The may_alias type tells the
// compiler that this load reads the uint16_t array. Testing four words per load keeps the
// loop that decides the speed of the whole scan at about three operations per word.
using TFourWords = uint64_t __attribute__((may_alias));
inline uint64_t LoadFourWords(const uint16_t* p) {
  return __atomic_load_n(reinterpret_cast<const TFourWords*>(p), __ATOMIC_RELAXED);
}

constexpr uint64_t kLanes = 0x0001000100010001ull;
constexpr uint64_t kLaneHigh = kLanes << 15;
// True when one of the four 16-bit lanes of x is zero.
inline bool HasZeroLane(uint64_t x) { return ((x - kLanes) & ~x & kLaneHigh) != 0; }
// The top bit of each lane of x that is zero, exactly.
inline uint64_t ZeroLanes(uint64_t x) { return ~(((x & ~kLaneHigh) + ~kLaneHigh) | x) & kLaneHigh; }

// The first index from `i` to `end` (inclusive) whose word starts an attempt, or end + 1.
// Words are tested four at a time in groups aligned to 8 bytes; `phase` is the index of
// the first word of the store on such a boundary. Groups reach no further than `end`, so
// no word at or past the published count is read.
template <class Words>
int32_t SkipToFirst(const uint16_t* data, int32_t phase, int32_t i, int32_t end, uint32_t b) {
  const uint64_t mask = Words::kLaneMask * kLanes;
  const uint64_t want = b * kLanes;
  while (i <= end) {
    if (i < phase || i + 3 > end) {
      if (Words::First(LoadWord(data, i), b)) return i;
      ++i;
      continue;
    }
    int32_t g = i - ((i - phase) & 3);
    uint64_t lanes = ZeroLanes((LoadFourWords(data + g) & mask) ^ want) & (~0ull << ((i - g) * 16));
    if (lanes == 0) {
      uint64_t x = 0;
      do {
        g += 4;
        if (g + 3 > end) break;
        x = (LoadFourWords(data + g) & mask) ^ want;
      } while (!HasZeroLane(x));
      if (g + 3 > end) {
        i = g;
        continue;
      }
      lanes = ZeroLanes(x);
    }
    i = g + (std::countr_zero(lanes) >> 4);
    if (Words::First(LoadWord(data, i), b)) return i;
    ++i;
  }
  return i;
}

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
  const uint16_t* data = store.DataPtr();
  const auto phase =
      static_cast<int32_t>(((8 - (reinterpret_cast<uintptr_t>(data) & 7)) & 7) / sizeof(uint16_t));
  int32_t i = from;
  // A continuing scan may start inside an occurrence marked by the previous one; starting an
  // attempt there would mark an overlapping occurrence over it (with "AA" in a run of A's,
  // the last-word mark of the earlier hit would be lost). Resume after its last word.
  while (i < count && (store.Highlight(i) & (TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitFirst)) ==
                          TIxRawDataPlus::kHighlighted)
    ++i;
  while (i <= last) {
    const int32_t block_end = std::min(last, i + (kStopCheckWords - 1));
    while ((i = SkipToFirst<Words>(data, phase, i, block_end, first)) <= block_end) {
      // Word i holds the first value; the others follow in stored order, words of other
      // kinds in between passed over.
      int32_t j = 1;
      int32_t a = i + 1;
      while (j < n && a < count) {
        const uint32_t w = LoadWord(data, a);
        if (Words::Matching(w)) {
          if ((w & 0xFF) != pattern[j]) break;
          ++j;
        }
        ++a;
        if (Stop(cancel, terminated)) return false;
      }
      if (j < n) {
        ++i;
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
      // Occurrences do not overlap.
      i = a;
      if (i > block_end) break;
    }
    if (Stop(cancel, terminated)) return false;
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
      // Without a view manager there is nothing to search in yet; requests wait.
      if (FViewManager) {
        if (auto m = FRequest->Pop())
          HandleRequest(*m);
        else
          ContinueScan();
      }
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
