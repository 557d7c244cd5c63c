/*
 * Checks the scroll and print-page arithmetic of TIxScrollModel and the plain UI bridge, which
 * runs queued and synchronous calls on a thread of its own. The bridge also records the names of
 * the sync_ calls it received and every memo text. It turns the recording's command texts into a
 * TRecordNews value. Worker threads send the memos, and each test joins them before reading the
 * news, so the results do not depend on timing.
 */
#include "threads/IxUiBridge.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "threads/IxNotification.h"

namespace ix {
namespace {

TEST(ScrollModel, MaximumPageAndValue) {
  TIxScrollModel m;
  m.UpdateScrollbarVert(100, 7);
  EXPECT_EQ(m.Maximum(), 100);
  EXPECT_EQ(m.PageSize(), 7);
  // The value is clamped to Maximum minus PageSize, so 500 becomes 100 - 7 = 93.
  m.SetValue(500);
  EXPECT_EQ(m.Value(), 93);
  m.UpdateScrollbarVert(5, 7);  // fewer lines than a page: the page is the whole
  EXPECT_EQ(m.Maximum(), 5);
  EXPECT_EQ(m.PageSize(), 5);
  // Shrinking the range clamps the value again, to 5 - 5 = 0.
  EXPECT_EQ(m.Value(), 0);
  m.ScrollToEnd(50, 7);
  EXPECT_EQ(m.Value(), 43);  // the last full page
  // ScrollToEnd never goes below 0, although 3 - 7 would be negative.
  m.ScrollToEnd(3, 7);
  EXPECT_EQ(m.Value(), 0);
}

TEST(ScrollModel, PrintPagesAndTheirFirstLines) {
  EXPECT_EQ(TIxScrollModel::PreviewPages(0, 40, false, 1), 1);
  // 81 lines at 40 a page round up to 3 pages. Exactly 80 lines give 2, and an empty text still
  // has 1 page.
  EXPECT_EQ(TIxScrollModel::PreviewPages(81, 40, false, 1), 3);
  EXPECT_EQ(TIxScrollModel::PreviewPages(80, 40, false, 1), 2);
  EXPECT_EQ(TIxScrollModel::PreviewPages(81, 40, true, 42), 1);  // lines 42..81
  EXPECT_EQ(TIxScrollModel::PreviewPages(10, 0, false, 1), 10);  // nothing fits: no division by zero
  // With the flag set, the first line moves by the start line minus one: 84 against 80 for start
  // 5.
  EXPECT_EQ(TIxScrollModel::PageStartLine(3, 40, true, 5), 84);
  EXPECT_EQ(TIxScrollModel::PageStartLine(3, 40, false, 5), 80);
  EXPECT_EQ(TIxScrollModel::PageStartLine(2, 0, false, 1), 1);
  // 500 / 40 = 12.5, so the maximum is 4.5, kept as a double rather than truncated.
  EXPECT_DOUBLE_EQ(TIxScrollModel::HorzScrollMax(16, 500, 40), 16 - 12.5 + 1);
}

TEST(PlainUiBridge, CallsRunInOrderOnItsOwnThread) {
  TIxPlainUiBridge ui;
  std::vector<int> order;
  std::thread::id where;
  // The queued call runs before the sync call that follows it, which gives 1 before 2.
  ui.RunQueued([&] { order.push_back(1); });
  ui.RunSync([&] {
    order.push_back(2);
    where = std::this_thread::get_id();
    ui.RunSync([&] { order.push_back(3); });  // a sync call from the UI thread runs inline
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // RunSync ran the call on the bridge's thread, not on the caller's.
  EXPECT_NE(where, std::this_thread::get_id());
  // An exception in a sync call is passed back to the caller. One in a queued call is lost, and
  // the next RunSync shows the bridge still works.
  EXPECT_THROW(ui.RunSync([] { throw std::runtime_error("from the UI"); }), std::runtime_error);
  ui.RunQueued([] { throw std::runtime_error("nobody listens"); });
  ui.RunSync([&] { ui.sync_go_busy(); });
  // Calls lists the sync_ methods that were invoked, by name.
  EXPECT_EQ(ui.Calls(), (std::vector<std::string>{"sync_go_busy"}));
}

// The recording's news come typed from the texts the threads send, whichever thread sends
// them; every other text is only logged.
TEST(PlainUiBridge, RecordNewsDecodeTheCommandTexts) {
  using News = TIxPlainUiBridge::TRecordNews;
  // A text counts only on an exact match: the trailing space and the bare error prefix in the
  // first row are only logged.
  const struct {
    const char* name;
    std::vector<std::string> memos;
    bool start_failed;
    News expected;
    // clang-format off
  } cases[] = {
      {"log lines only", {kMemoStart, kMemoCmdReqStart, "CMD:REQ:STOP ", "LONGRECORD:ERROR"}, false, {}},
      {"store full", {kMemoStart, kMemoCmdReqStop, kMemoStop}, false, {.StoreFull = true}},
      {"long recording failed, the first reason stays",
       {LongRecordErrorText("disk full"), LongRecordErrorText("cannot create file")},
       false,
       {.LongRecordFailed = true, .LongRecordError = "disk full"}},
      {"both", {LongRecordErrorText("disk full"), kMemoCmdReqStop}, false,
       {.StoreFull = true, .LongRecordFailed = true, .LongRecordError = "disk full"}},
      {"the box did not start", {"Connect failed: no box"}, true, {.StartFailed = true}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIxPlainUiBridge ui;
    std::thread worker([&] {
      for (const auto& m : c.memos) ui.ThreadedMemo(m);
      // sync_fail_start goes through RunSync, the same way a worker thread reaches the bridge.
      if (c.start_failed) ui.RunSync([&] { ui.sync_fail_start(); });
    });
    worker.join();
    const News news = ui.RecordNews();
    EXPECT_EQ(news.StartFailed, c.expected.StartFailed);
    EXPECT_EQ(news.StoreFull, c.expected.StoreFull);
    EXPECT_EQ(news.LongRecordFailed, c.expected.LongRecordFailed);
    EXPECT_EQ(news.LongRecordError, c.expected.LongRecordError);
    // Every memo is logged as it was sent, whether or not it counted as news.
    EXPECT_EQ(ui.Memos(), c.memos);
  }
}

}  // namespace
}  // namespace ix
