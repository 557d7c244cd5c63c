// The search thread: marking occurrences in the view store's highlight bytes, the continuing
// scan over newly arrived words, stepping to the next and previous hit, the wrap requests,
// and the running thread against concurrent appends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/IxRequestId.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "threads/IxSearcherThread.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

using G = TIxDSVDataGenerator;
using Bytes = std::vector<uint8_t>;

uint16_t D(uint8_t b, int line = 0) { return G::Gen_DATA(line, false, false, b); }

class Searcher : public ::testing::Test {
 protected:
  Searcher() {
    // Every kind of word reaches the view store.
    view.SetIdleVisible(true);
    view.SetIdleVisibleThreshold(0);
    view.SetTimeStampVisible(true);
    st.SetViewManager(&vm);
  }

  void Add(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) vm.Add(w);
  }
  Bytes Highlights() {
    Bytes h;
    for (int32_t i = 0; i < vm.ViewRawData().Count(); ++i) h.push_back(vm.ViewRawData().Highlight(i));
    return h;
  }
  void Search(const Bytes& words, TIxSearchType type = TIxSearchType::stData) { st.NewSearch(words, type); }
  // The requests posted so far, as "ID P1 P2", and forgets them.
  std::vector<std::string> Posted() {
    std::lock_guard lock(posted_lock);
    std::vector<std::string> out;
    for (const auto& m : posted)
      out.push_back(
          std::to_string(m.ID) +
          (m.ID == rqGotoHit ? " " + std::to_string(m.Param1) + " " + std::to_string(m.Param2) : ""));
    posted.clear();
    return out;
  }
  void Request(int32_t id, int32_t param1 = 0, const Bytes& bytes = {}) {
    st.HandleRequest(*NewMessageObject(id, param1, 0, bytes));
  }

  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  TIxViewManager vm{view, draw, rendering, decoder};
  std::mutex posted_lock;
  std::vector<TIxMessage> posted;
  TIxEvent end_event;
  TIxSearcherThread st{end_event, [this](std::unique_ptr<TIxMessage> m) {
                         std::lock_guard lock(posted_lock);
                         posted.push_back(*m);
                       }};
};

const std::string kRepaint = std::to_string(rqRepaint);
const std::string kWrapTop = std::to_string(rqSearchWrapToTop);
const std::string kWrapBottom = std::to_string(rqSearchWrapToBottom);
std::string GotoHit(int32_t s, int32_t e) {
  return std::to_string(rqGotoHit) + " " + std::to_string(s) + " " + std::to_string(e);
}

TEST_F(Searcher, HitSpansWordsOfOtherKindsAndMarksFirstAndLast) {
  // 41 42 43 with an idle pair between 41 and 42; 42 comes from the other channel's line.
  Add({D(0x41), G::Gen_IDLE_1msec_h(0, 5), G::Gen_IDLE_1msec_l(0, 5), D(0x42, 3), D(0x43), D(0x41)});
  ASSERT_EQ(vm.ViewRawData().Count(), 6);
  Search({0x41, 0x42});
  EXPECT_EQ(Highlights(), (Bytes{3, 1, 1, 5, 0, 0}));
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint}));
  EXPECT_TRUE(st.SearchContinueHit());

  // A new search clears the old marks; a one-word hit is 7.
  Search({0x43});
  EXPECT_EQ(Highlights(), (Bytes{0, 0, 0, 0, 7, 0}));
  // A data word of another value in between breaks the attempt.
  Search({0x41, 0x43});
  EXPECT_EQ(Highlights(), Bytes(6, 0));
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint}));
}

TEST_F(Searcher, OccurrencesDoNotOverlap) {
  const struct {
    std::vector<uint16_t> words;
    Bytes pattern, highlights;
  } cases[] = {
      {{D('A'), D('A'), D('A'), D('A')}, {'A', 'A'}, {3, 5, 3, 5}},
      {{D('A'), D('A'), D('A')}, {'A', 'A'}, {3, 5, 0}},
      {{D('A'), D('B'), D('A'), D('B'), D('A')}, {'A', 'B', 'A'}, {3, 1, 5, 0, 0}},
      {{D('A')}, {'A', 'A'}, {0}},  // fewer words than the pattern: nothing
  };
  for (const auto& c : cases) {
    vm.Clear();
    for (uint16_t w : c.words) vm.Add(w);
    Search(c.pattern);
    EXPECT_EQ(Highlights(), c.highlights) << c.words.size() << " words";
  }
}

TEST_F(Searcher, TimeStampSearchMatchesTimeStampWordsOnly) {
  Add({G::Gen_TimeStamp_y(24), D(0x05), G::Gen_LineStatus(0, 1), G::Gen_TimeStamp_m(5),  // hit 0..3
       G::Gen_TimeStamp_d(13),                                                           //
       G::Gen_TimeStamp_y(24), G::Gen_TimeStamp_m(6),                                    // no hit
       D(24), D(5)});  // data, not time stamps
  Search({24, 5}, TIxSearchType::stTimeStamp);
  EXPECT_EQ(Highlights(), (Bytes{3, 1, 1, 5, 0, 0, 0, 0, 0}));
  // The same bytes as data find only the data words.
  Search({24, 5});
  EXPECT_EQ(Highlights(), (Bytes{0, 0, 0, 0, 0, 0, 0, 3, 5}));
  // The idle type is accepted, marks nothing and leaves the marks alone.
  Search({24}, TIxSearchType::stIdle);
  EXPECT_EQ(Highlights(), (Bytes{0, 0, 0, 0, 0, 0, 0, 3, 5}));
  st.ContinueScan();
  EXPECT_EQ(Highlights(), (Bytes{0, 0, 0, 0, 0, 0, 0, 3, 5}));
}

TEST_F(Searcher, StepsForwardAndBackwardAndWrapsWhenNothingFurther) {
  Add({D('A'), D('A'), D('x'), D('A'), D('y'), D('y')});
  // New forward search without "Search Top": the cursor is 0, so the step looks after word 0.
  Request(srNewSearch, 0x00, {'A'});
  EXPECT_EQ(Highlights(), (Bytes{7, 7, 0, 7, 0, 0}));
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint, GotoHit(1, 1)}));
  Request(srFindNext);
  Request(srFindNext);
  EXPECT_EQ(Posted(), (std::vector<std::string>{GotoHit(3, 3), kWrapTop}));
  EXPECT_EQ(st.Cursor(), 3);  // no further hit leaves the cursor where it was
  Request(srFindPrev);
  Request(srFindPrev);  // from the hit at 1 to the one-word hit at 0
  Request(srFindPrev);
  EXPECT_EQ(Posted(), (std::vector<std::string>{GotoHit(1, 1), GotoHit(0, 0), kWrapBottom}));

  // "Search Top" forward starts before word 0; backward from the end finds the last word.
  vm.Clear();
  Add({D('A'), D('B'), D('C'), D('A'), D('B'), D('C')});
  Request(srNewSearch, 0x20, {'A', 'B'});
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint, GotoHit(0, 1)}));
  Request(srNewSearch, 0x30, {'C'});
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint, GotoHit(5, 5)}));
  Request(srNewSearch, 0x30, {'B', 'C'});
  Request(srFindPrev);
  Request(srFindNext);
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint, GotoHit(4, 5), GotoHit(1, 2), GotoHit(4, 5)}));
  // Backward without "Search Top" steps back from the cursor (4).
  Request(srNewSearch, 0x10, {'C'});
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint, GotoHit(2, 2)}));

  // Nothing to find: every step ends in the wrap question.
  Request(srNewSearch, 0x00, {});
  Request(srNewSearch, 0x10, {'Z'});
  EXPECT_EQ(Highlights(), Bytes(6, 0));
  EXPECT_EQ(Posted(), (std::vector<std::string>{kWrapTop, kWrapBottom}));
}

TEST_F(Searcher, ContinuingScanFindsOccurrencesCompletedByNewWords) {
  Add({D('x'), D('A'), D('B'), D('y'), D('A')});
  Search({'A', 'B'});
  EXPECT_EQ(Highlights(), (Bytes{0, 3, 5, 0, 0}));
  EXPECT_EQ(st.LastSearchedIndex(), 1);  // count 5 - n 2 - n 2: the last 2 × n words are looked at again
  Posted();

  // The hit at 1..2 lies within the last 2 × n words: every idle pass marks it again.
  st.ContinueScan();
  st.ContinueScan();
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint, kRepaint}));

  Add({G::Gen_IDLE_1msec_h(1, 3), G::Gen_IDLE_1msec_l(1, 3), D('B', 2), D('z'), D('z'), D('z'), D('z')});
  st.ContinueScan();
  EXPECT_EQ(Highlights(), (Bytes{0, 3, 5, 0, 3, 1, 1, 5, 0, 0, 0, 0}));
  EXPECT_EQ(Posted(), (std::vector<std::string>{kRepaint}));
  EXPECT_EQ(st.LastSearchedIndex(), 8);
  // Nothing new in the last 2 × n words: no repaint.
  st.ContinueScan();
  EXPECT_TRUE(Posted().empty());
  EXPECT_FALSE(st.SearchContinueHit());
}

TEST_F(Searcher, ContinuingScanDoesNotMarkOverAnEarlierHit) {
  Add({D('A'), D('A'), D('A'), D('A')});
  Search({'A', 'A'});
  ASSERT_EQ(st.LastSearchedIndex(), 0);
  Add({D('A')});
  st.ContinueScan();  // from 0: the same two hits; the next scan starts at word 1, inside the first
  EXPECT_EQ(st.LastSearchedIndex(), 1);
  st.ContinueScan();
  EXPECT_EQ(Highlights(), (Bytes{3, 5, 3, 5, 0}));
  Add({D('A')});
  st.ContinueScan();
  st.ContinueScan();
  EXPECT_EQ(Highlights(), (Bytes{3, 5, 3, 5, 3, 5}));
}

TEST_F(Searcher, CancelStopsTheRunningScanOnceAndClearHighlightRequest) {
  Add({D('A'), D('B'), D('A')});
  st.Cancel();
  Search({'A'});
  EXPECT_EQ(Highlights(), Bytes(3, 0));
  EXPECT_TRUE(Posted().empty());
  st.ContinueScan();  // the cancel was used up; the scan starts again from its saved position
  EXPECT_EQ(Highlights(), (Bytes{7, 0, 7}));
  Request(srClearHighlight);
  EXPECT_EQ(Highlights(), Bytes(3, 0));
  Request(0x12345);  // unknown: ignored
  EXPECT_EQ(Highlights(), Bytes(3, 0));
}

// The scan word by word as the search is defined, to hold the fast scan against.
Bytes ReferenceScan(const std::vector<uint16_t>& words, int32_t from, const Bytes& pattern, bool timestamps) {
  auto matching = [&](uint16_t w) {
    return timestamps ? TIxDSVDataDecoder::IsTimeStamp(w) : TIxDSVDataDecoder::IsData(w);
  };
  Bytes h(words.size(), 0);
  const auto n = static_cast<int32_t>(pattern.size());
  const auto count = static_cast<int32_t>(words.size());
  for (int32_t i = from; i <= count - n; ++i) {
    if (!matching(words[i])) continue;
    int32_t j = 0, a = i;
    bool failed = false;
    while (j < n && a < count) {
      if (matching(words[a])) {
        if ((words[a] & 0xFF) != pattern[j]) {
          failed = true;
          break;
        }
        ++j;
      }
      ++a;
    }
    if (failed || j < n) continue;
    for (int32_t k = i; k < a; ++k) h[k] = 1;
    h[i] = 3;
    h[a - 1] |= 5;
    i = a - 1;
  }
  return h;
}

TEST_F(Searcher, FastScanMarksWhatTheWordByWordScanMarks) {
  // Few distinct values, so that first values, partial and whole occurrences are frequent,
  // with idle pairs, line status and time stamps in between.
  std::mt19937 rng(5);
  std::vector<uint16_t> words;
  while (words.size() < 20000) {
    const uint32_t r = rng();
    switch (r % 8) {
      case 0:
        words.push_back(G::Gen_IDLE_1msec_h(0, 9));
        words.push_back(G::Gen_IDLE_1msec_l(0, 9));
        break;
      case 1:
        words.push_back(G::Gen_LineStatus(1, static_cast<int>(r >> 8)));
        break;
      case 2:
        words.push_back(static_cast<uint16_t>(0xE300 + 0x100 * ((r >> 8) % 6) + (r >> 12) % 3));
        break;
      default:
        words.push_back(D(static_cast<uint8_t>('A' + (r >> 8) % 3), (r >> 16) & 3));
    }
  }
  for (uint16_t w : words) vm.Add(w);
  ASSERT_EQ(vm.ViewRawData().Count(), static_cast<int32_t>(words.size()));
  const std::atomic<bool> no{false};
  for (int round = 0; round < 60; ++round) {
    const bool timestamps = round % 3 == 0;
    Bytes pattern(1 + rng() % 4);
    for (auto& b : pattern) b = static_cast<uint8_t>(timestamps ? rng() % 3 : 'A' + rng() % 3);
    const auto from = static_cast<int32_t>(round < 10 ? round : rng() % words.size());
    vm.HighlightClear();
    bool hit = false;
    int32_t next_from = -1;
    ASSERT_TRUE(TIxSearcherThread::ScanStore(vm.ViewRawData(), from, pattern,
                                             timestamps ? TIxSearchType::stTimeStamp : TIxSearchType::stData,
                                             no, no, hit, next_from));
    const Bytes expected = ReferenceScan(words, from, pattern, timestamps);
    ASSERT_EQ(Highlights(), expected) << "round " << round << " from " << from;
    EXPECT_EQ(hit, std::find(expected.begin(), expected.end(), 3) != expected.end() ||
                       std::find(expected.begin(), expected.end(), 7) != expected.end());
    EXPECT_EQ(next_from, std::max<int32_t>(static_cast<int32_t>(words.size()) - 2 * pattern.size(), 0));
  }
}

// The loop against a data thread that keeps appending: every occurrence gets marked, the
// requests arrive, and the thread ends on request. Run under ThreadSanitizer too.
TEST_F(Searcher, RunningThreadMarksWhileWordsArrive) {
  constexpr int kRounds = 3000;
  st.Start();
  std::thread writer([&] {
    for (int r = 0; r < kRounds; ++r) {
      // The pattern is split across appends now and then, and runs across an idle pair.
      vm.Add(D('x'));
      vm.Add(D('A'));
      if (r % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      vm.Add(G::Gen_IDLE_1msec_h(0, 1));
      vm.Add(G::Gen_IDLE_1msec_l(0, 1));
      vm.Add(D('B'));
    }
  });
  // Once the first occurrence is complete, so that the new search has a hit to go to.
  while (vm.ViewRawData().Count() < 5) std::this_thread::yield();
  st.Request().Push(NewMessageObject(srNewSearch, 0x20, 0, Bytes{'A', 'B'}));

  writer.join();
  const TIxRawDataPlus& store = vm.ViewRawData();
  auto hits = [&] {
    int n = 0;
    for (int32_t i = 0; i < store.Count(); ++i) n += (store.Highlight(i) & TIxRawDataPlus::kHitFirst) != 0;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (hits() < kRounds && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(hits(), kRounds);
  for (int32_t i = 0; i < store.Count(); i += 5) {
    ASSERT_EQ(store.Highlight(i + 1), 3) << i;
    ASSERT_EQ(store.Highlight(i + 4), 5) << i;
  }

  st.Request().Push(NewMessageObject(srFindNext));
  std::vector<std::string> got;
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto& p : Posted()) got.push_back(p);
    if (std::find(got.begin(), got.end(), GotoHit(6, 9)) != got.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The new search went to the first hit, the step to the second; new marks were repainted.
  EXPECT_NE(std::find(got.begin(), got.end(), GotoHit(1, 4)), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), GotoHit(6, 9)), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), kRepaint), got.end());

  st.Terminate();
  EXPECT_TRUE(end_event.Wait(2000));
}

}  // namespace
}  // namespace ix
