// The line builder: the width rule and its exceptions, each new-line mode, idle pairs and the
// held IDLE_H, Clear, SearchLineByRawIndex, the full view store, and a property test that cuts
// random captures under random options.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "view/IxViewData.h"

namespace ix {
namespace {

using G = TIxDSVDataGenerator;
using Words = std::vector<uint16_t>;

// Data byte on monitored line `line` (0 TX1, 1 RX1, 2 TX2, 3 RX2), optionally flagged.
uint16_t D(int line, uint8_t b, uint16_t flags = 0) {
  // Checks the view line builder by feeding it DSV word streams and reading the cut lines back
  // from the shared view store. Small helpers build data bytes, idle pairs, line status, channel
  // information groups and time stamps. Builder clears the one shared store, sets the options,
  // including a default width of 8, and only then makes the TIxViewData, so the options are fixed
  // before any word is added. Table-driven cases compare each line's words, shown in hex, and
  // ColMax. Property tests check random captures under random options: the stored words against a
  // reference model, and the line list against rules for tiling, width, each mode and SourceIndex.
  return static_cast<uint16_t>(((line ^ 1) << 8) | flags | b);
}
// The high and low halves carry the same channel and duration, so the builder sees them as one
// pair.
Words Idle(int ch, int ms) { return {G::Gen_IDLE_1msec_h(ch, ms), G::Gen_IDLE_1msec_l(ch, ms)}; }
uint16_t LS(int ch, int bits) { return G::Gen_LineStatus(ch, bits); }
// The three-word channel information group, which the width rule keeps whole.
Words ChInfo(int ch) {
  return {G::Gen_ChInfo1(ch, 115200), G::Gen_ChInfo2(ch, 115200), G::Gen_ChInfo3(ch, 8, 0, 1)};
}
// The six time stamp words, in order from year to second.
Words Stamp() {
  return {G::Gen_TimeStamp_y(2024), G::Gen_TimeStamp_m(1),  G::Gen_TimeStamp_d(27),
          G::Gen_TimeStamp_h(12),   G::Gen_TimeStamp_n(34), G::Gen_TimeStamp_s(56)};
}
Words Cat(std::initializer_list<Words> parts) {
  Words w;
  for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}
// Consecutive bytes starting at `first`; for example Bytes(0, 9) covers 0x41..0x49, so its ninth
// word equals Bytes(0, 1, 0x49).
Words Bytes(int line, int n, uint8_t first = 0x41) {
  Words w;
  for (int i = 0; i < n; ++i) w.push_back(D(line, static_cast<uint8_t>(first + i)));
  return w;
}

// One view store for the whole program: it is 128 MiB.
TIxRawDataPlus& SharedStore() {
  // Built once on first use and shared by every test; each Builder clears it.
  static TIxRawDataPlus store;
  return store;
}

// A view store, options and line list; the options are set before the list is made.
struct Builder {
  // Because all Builders share this store and each one clears it, only one Builder may be in use
  // at a time.
  TIxRawDataPlus& store = SharedStore();
  TIxViewOption option;
  std::unique_ptr<TIxViewData> data;

  explicit Builder(const std::function<void(TIxViewOption&)>& setup = {}) {
    store.Clear();
    // The default is set first, so a setup function that calls SetNewLineWidth overrides it.
    option.SetNewLineWidth(8);
    if (setup) setup(option);
    data = std::make_unique<TIxViewData>(store, option);
  }
  Builder& Feed(const Words& words) {
    for (uint16_t w : words) data->Add(w);
    return *this;
  }
  // The words of each line, read back from the store.
  std::vector<Words> Lines() const {
    std::vector<Words> out;
    for (int32_t i = 0; i < data->LinesCount(); ++i) {
      const TIxViewLine& line = data->Line(i);
      Words w;
      for (int32_t k = line.IndexStart(); k <= line.IndexEnd(); ++k) w.push_back(store.Data(k));
      out.push_back(w);
    }
    return out;
  }
  // A line without a line number reports -1, as the linechanged cases expect for time stamp lines.
  std::vector<int> LineNumbers() const {
    std::vector<int> out;
    for (int32_t i = 0; i < data->LinesCount(); ++i) out.push_back(data->Line(i).CurrentLineNo());
    return out;
  }
};

// Hex output with one bracket pair per line, so an empty current line shows as "[ ]" and a failing
// check prints a readable difference.
std::string Show(const std::vector<Words>& lines) {
  std::ostringstream s;
  s << std::hex;
  for (const auto& l : lines) {
    s << "[";
    for (uint16_t w : l) s << " " << w;
    s << " ]";
  }
  return s.str();
}

std::function<void(TIxViewOption&)> Mode(TNewLineMode mode, int width = 8) {
  // Captures by value, because the lambda is called after Mode has returned.
  return [=](TIxViewOption& o) {
    o.SetNewLineMode(mode);
    o.SetNewLineWidth(width);
  };
}

struct CutCase {
  const char* name;
  std::function<void(TIxViewOption&)> setup;
  Words input;
  std::vector<Words> lines;  // the last entry is the current line
  // The expected ColMax; it can exceed the width when a pair or group runs past it.
  int col_max;
};

void ExpectCuts(const std::vector<CutCase>& cases) {
  for (const auto& c : cases) {
    // A fresh Builder for each case clears the store, so one case cannot leak words into the next.
    Builder b(c.setup);
    b.Feed(c.input);
    EXPECT_EQ(Show(b.Lines()), Show(c.lines)) << c.name;
    EXPECT_EQ(b.data->ColMax(), c.col_max) << c.name;
  }
}

// ColMax follows the longest line rather than the width: 7 data words plus the three-word ChInfo
// group make a 10-word line, so ColMax is 10.
TEST(ViewData, WidthRuleAndItsExceptions) {
  const auto w8 = Mode(TNewLineMode::nlmWidth);
  // clang-format off
  ExpectCuts({
      {"exactly the width", w8, Bytes(0, 9), {Bytes(0, 8), Bytes(0, 1, 0x49)}, 8},
      {"a full line leaves an empty current line", w8, Bytes(0, 8), {Bytes(0, 8), {}}, 8},
      {"idle pair as eighth word joins without a test",
       w8,
       Cat({Bytes(0, 7), Idle(0, 10), Bytes(0, 2, 0x50)}),
       {Cat({Bytes(0, 7), Idle(0, 10), {D(0, 0x50)}}), {D(0, 0x51)}},
       10},
      {"channel information group is not split",
       w8,
       Cat({Bytes(0, 7), ChInfo(1), Bytes(1, 1)}),
       {Cat({Bytes(0, 7), ChInfo(1)}), Bytes(1, 1)},
       10},
      {"ChInfo1 and ChInfo2 alone run over, other words end the line",
       w8,
       Cat({Bytes(0, 7), {G::Gen_ChInfo1(0, 9600), G::Gen_ChInfo1(0, 9600), G::Gen_ChInfo2(0, 9600), D(0, 1)}, Bytes(0, 1)}),
       {Cat({Bytes(0, 7), {G::Gen_ChInfo1(0, 9600), G::Gen_ChInfo1(0, 9600), G::Gen_ChInfo2(0, 9600), D(0, 1)}}),
        Bytes(0, 1)},
       11},
      {"a lone IDLE_L as eighth word ends the line",
       w8,
       Cat({Bytes(0, 7), {G::Gen_IDLE_1msec_l(0, 10)}, Bytes(0, 1)}),
       {Cat({Bytes(0, 7), {G::Gen_IDLE_1msec_l(0, 10)}}), Bytes(0, 1)},
       8},
      {"line status, time stamps and overflow count like data",
       w8,
       Cat({{LS(0, 5), 0xE000}, Stamp(), {0xE900}}),
       {Cat({{LS(0, 5), 0xE000}, Stamp()}), {0xE900}},
       8},
      {"width 9 set through the options",
       Mode(TNewLineMode::nlmWidth, 9),
       Bytes(2, 10),
       {Bytes(2, 9), Bytes(2, 1, 0x4A)},
       9},
      {"mode values past the last cut by width",
       [](TIxViewOption& o) { o.SetNewLineMode(static_cast<TNewLineMode>(9)); },
       Bytes(0, 9),
       {Bytes(0, 8), Bytes(0, 1, 0x49)},
       8},
  });
  // clang-format on
}

// The code string accepts a 0x-prefixed hex value here and a plain decimal value in the CLI test.
TEST(ViewData, CodeModes) {
  const auto lf = Mode(TNewLineMode::nlmLF);
  const auto cr = Mode(TNewLineMode::nlmCR);
  const auto code7e = [](TIxViewOption& o) {
    o.SetNewLineMode(TNewLineMode::nlmCode);
    o.SetNewLineCodeString("0x7E");
  };
  // clang-format off
  ExpectCuts({
      {"LF ends its line", lf, {D(0, 0x41), D(0, 0x42), D(0, 0x0A), D(0, 0x43)},
       {{D(0, 0x41), D(0, 0x42), D(0, 0x0A)}, {D(0, 0x43)}}, 3},
      {"LF on the other channel", lf, {D(0, 0x41), D(3, 0x0A), D(0, 0x43)}, {{D(0, 0x41), D(3, 0x0A)}, {D(0, 0x43)}}, 2},
      {"flagged LF byte", lf, {D(1, 0x41), D(1, 0x0A, 0x1800), D(1, 0x43)},
       {{D(1, 0x41), D(1, 0x0A, 0x1800)}, {D(1, 0x43)}}, 2},
      {"only data words match", lf,
       {D(0, 0x41), LS(0, 0x0A), 0xE50A, G::Gen_IDLE_1msec_l(0, 0x0A), G::Gen_ChInfo1(0, 0x0A), 0xE10A},
       {{D(0, 0x41), LS(0, 0x0A), 0xE50A, G::Gen_IDLE_1msec_l(0, 0x0A), G::Gen_ChInfo1(0, 0x0A), 0xE10A}}, 6},
      {"LF mode ignores CR", lf, {D(0, 0x0D), D(0, 0x41)}, {{D(0, 0x0D), D(0, 0x41)}}, 2},
      {"CR ends its line", cr, {D(0, 0x0D), D(0, 0x0A), D(0, 0x0D)}, {{D(0, 0x0D)}, {D(0, 0x0A), D(0, 0x0D)}, {}}, 2},
      {"chosen code", code7e, {D(2, 0x7E), D(2, 0x0A), D(2, 0x7E)}, {{D(2, 0x7E)}, {D(2, 0x0A), D(2, 0x7E)}, {}}, 2},
      {"without the code the width cuts", lf, Bytes(1, 10, 0x20), {Bytes(1, 8, 0x20), Bytes(1, 2, 0x28)}, 8},
      {"code right after a width cut", lf, Cat({Bytes(0, 8, 0x20), {D(0, 0x0A)}}), {Bytes(0, 8, 0x20), {D(0, 0x0A)}, {}}, 8},
  });
  // clang-format on
}

// As these cases show, the default threshold keeps a pair of 2 ms and drops one of 1 ms; a dropped
// pair stores neither word.
TEST(ViewData, IdleThresholdAndIdleMode) {
  const auto w8 = Mode(TNewLineMode::nlmWidth);
  const auto idle = Mode(TNewLineMode::nlmIdle);
  // clang-format off
  ExpectCuts({
      {"1 ms idle under threshold 2 is dropped", w8, Cat({{D(0, 1)}, Idle(0, 1), {D(0, 2)}}),
       {{D(0, 1), D(0, 2)}}, 2},
      {"2 ms idle is stored as two words", w8, Cat({{D(0, 1)}, Idle(0, 2), {D(0, 2)}}),
       {Cat({{D(0, 1)}, Idle(0, 2), {D(0, 2)}})}, 4},
      {"short idle does not end an idle-mode line", idle, Cat({{D(0, 1)}, Idle(1, 1), {D(0, 2)}}),
       {{D(0, 1), D(0, 2)}}, 2},
      {"idle mode: the pair ends the line", idle, Cat({{D(0, 1)}, Idle(0, 5), {D(0, 2)}}),
       {Cat({{D(0, 1)}, Idle(0, 5)}), {D(0, 2)}}, 3},
      {"idle mode: a pair alone is a line", idle, Cat({Idle(1, 4000), Idle(0, 9)}),
       {Idle(1, 4000), Idle(0, 9), {}}, 2},
      {"idle mode: width still cuts", idle, Bytes(0, 9), {Bytes(0, 8), Bytes(0, 1, 0x49)}, 8},
      {"idle mode: a lone IDLE_L ends the line", idle, {D(0, 1), G::Gen_IDLE_1msec_l(0, 7), D(0, 2)},
       {{D(0, 1), G::Gen_IDLE_1msec_l(0, 7)}, {D(0, 2)}}, 2},
      {"hidden idle words", [](TIxViewOption& o) { o.SetIdleVisible(false); }, Cat({{D(0, 1)}, Idle(0, 50), {D(0, 2)}}),
       {{D(0, 1), D(0, 2)}}, 2},
  });
  // clang-format on
}

// An IDLE_H is held until its IDLE_L arrives. Only a visible word of another kind discards it, and
// after that the IDLE_L is stored as a lone word.
TEST(ViewData, HeldIdleHighHalf) {
  const auto w8 = Mode(TNewLineMode::nlmWidth);
  const auto idle = Mode(TNewLineMode::nlmIdle);
  // 5000 ms is above the threshold, so if nothing came between the halves the pair would be kept.
  const uint16_t h = G::Gen_IDLE_1msec_h(0, 5000);
  const uint16_t l = G::Gen_IDLE_1msec_l(0, 5000);
  const auto hide_ch2_and_stamps = [](TIxViewOption& o) {
    o.SetChannelVisible(1, false);
    o.SetTimeStampVisible(false);
  };
  // clang-format off
  ExpectCuts({
      {"a data word discards the held IDLE_H", w8, {D(0, 1), h, D(0, 2), l, D(0, 3)},
       {{D(0, 1), D(0, 2), l, D(0, 3)}}, 4},
      {"idle mode: the later lone IDLE_L ends the line", idle, {D(0, 1), h, D(0, 2), l, D(0, 3)},
       {{D(0, 1), D(0, 2), l}, {D(0, 3)}}, 3},
      {"hidden words leave the held IDLE_H alone", hide_ch2_and_stamps,
       Cat({{D(0, 1), h, D(2, 9), D(3, 9)}, Stamp(), {LS(1, 3), l}}), {{D(0, 1), h, l}}, 1},
      {"a visible line status discards it", w8, {h, LS(0, 1), l}, {{LS(0, 1), l}}, 2},
      {"a second IDLE_H replaces the first", w8, {G::Gen_IDLE_1msec_h(1, 0x7FFFFF), h, l}, {{h, l}}, 0},
      {"a short pair drops both halves and holds nothing", w8,
       Cat({Idle(0, 1), {l}}), {{l}}, 1},
  });
  // clang-format on
}

// In linechanged mode a line takes the number of its monitored line (0 TX1 to 3 RX2), and -1 where
// no data word gives it one.
TEST(ViewData, LineChangedMode) {
  const auto lc = Mode(TNewLineMode::nlmLineChanged);
  struct Case {
    const char* name;
    Words input;
    std::vector<Words> lines;
    std::vector<int> line_numbers;
  };
  // clang-format off
  const Case cases[] = {
      {"TX1, RX1, TX1", Cat({Bytes(0, 3), Bytes(1, 2), Bytes(0, 2)}), {Bytes(0, 3), Bytes(1, 2), Bytes(0, 2)}, {0, 1, 0}},
      {"channel information stays with its transmit line", Cat({Bytes(0, 2), ChInfo(0), Bytes(0, 1)}),
       {Cat({Bytes(0, 2), ChInfo(0), Bytes(0, 1)})}, {0}},
      {"channel information of CH2 after TX1", Cat({Bytes(0, 2), ChInfo(1), Bytes(2, 1)}),
       {Bytes(0, 2), Cat({ChInfo(1), Bytes(2, 1)})}, {0, 2}},
      {"a time stamp is a line of its own", Cat({Bytes(0, 2), Stamp(), Bytes(0, 1)}), {Bytes(0, 2), Stamp(), Bytes(0, 1)},
       {0, -1, 0}},
      {"line status joins the transmit line", {D(0, 1), LS(0, 3), D(0, 2)}, {{D(0, 1), LS(0, 3), D(0, 2)}}, {0}},
      {"line status joins the receive line of its channel", {D(1, 1), LS(0, 3), D(1, 2)},
       {{D(1, 1), LS(0, 3), D(1, 2)}}, {1}},
      {"line status of another channel starts a line without number", {D(3, 1), LS(0, 3), LS(0, 4), D(0, 2)},
       {{D(3, 1)}, {LS(0, 3)}, {LS(0, 4)}, {D(0, 2)}}, {3, -1, -1, 0}},
      {"line status first in a new line takes the transmit line", {LS(1, 3), D(2, 1), D(3, 1)},
       {{LS(1, 3), D(2, 1)}, {D(3, 1)}}, {2, 3}},
      {"an idle pair joins the current line untested", Cat({Bytes(1, 1), Idle(0, 40), Bytes(1, 1)}),
       {Cat({Bytes(1, 1), Idle(0, 40), Bytes(1, 1)})}, {1}},
      {"a lone IDLE_L belongs to the transmit line", {D(1, 1), G::Gen_IDLE_1msec_l(0, 3), D(1, 2)},
       {{D(1, 1)}, {G::Gen_IDLE_1msec_l(0, 3)}, {D(1, 2)}}, {1, 0, 1}},
      {"break words follow their line", {D(3, 1), 0xE102, D(3, 2), 0xE103}, {{D(3, 1), 0xE102, D(3, 2)}, {0xE103}},
       {3, 2}},
      {"the width still cuts a long run", Bytes(2, 17), {Bytes(2, 8), Bytes(2, 8, 0x49), Bytes(2, 1, 0x51)}, {2, 2, 2}},
  };
  // clang-format on
  for (const auto& c : cases) {
    Builder b(lc);
    b.Feed(c.input);
    EXPECT_EQ(Show(b.Lines()), Show(c.lines)) << c.name;
    // Checks the numbers as well as the cuts, since moving a line status between lines can leave
    // the words in place but change the numbering.
    EXPECT_EQ(b.LineNumbers(), c.line_numbers) << c.name;
  }
}

TEST(ViewData, ClearAndSearch) {
  Builder b;
  b.Feed(Bytes(0, 20));  // lines 0..7, 8..15, 16..19
  EXPECT_EQ(b.data->LinesCount(), 3);
  // Pairs of (raw index, expected line): indexes past the last stored word, negative indexes and
  // very large ones all give -1.
  const std::pair<int32_t, int32_t> hits[] = {{0, 0},  {7, 0},   {8, 1},   {15, 1},      {16, 2},
                                              {19, 2}, {20, -1}, {-1, -1}, {1 << 30, -1}};
  for (auto [index, line] : hits) EXPECT_EQ(b.data->SearchLineByRawIndex(index), line) << index;

  b.Feed(Bytes(0, 4));  // the third line fills up; an empty line follows
  EXPECT_EQ(b.data->LinesCount(), 4);
  // 20 + 4 = 24 words: the third line now holds 16..23 and is full, and index 24 lies in the empty
  // current line, so it is not found.
  EXPECT_EQ(b.data->SearchLineByRawIndex(23), 2);
  EXPECT_EQ(b.data->SearchLineByRawIndex(24), -1);

  // The IDLE_H is held and not yet stored when Clear runs; the last check shows that Clear drops
  // it.
  b.Feed({G::Gen_IDLE_1msec_h(0, 100)});
  // The test clears the store itself before the line list, so the list starts over on an empty
  // store.
  b.store.Clear();
  // Lowered first so that the check after Clear proves Clear raises the flag.
  b.data->SetLinesUpdated(false);
  b.data->Clear();
  EXPECT_TRUE(b.data->LinesUpdated());
  EXPECT_EQ(b.data->ColMax(), 0);
  b.data->Add(0x0441);  // a word of channel 2: never shown
  ASSERT_EQ(b.data->LinesCount(), 1);
  EXPECT_TRUE(b.data->CurrentLine().Empty());
  // After Clear the current line is the same object as Line(0), not a copy of it.
  EXPECT_EQ(&b.data->CurrentLine(), &b.data->Line(0));
  // Nothing was stored after Clear, so every index is outside every line.
  for (int32_t index : {0, 1, 5}) EXPECT_EQ(b.data->SearchLineByRawIndex(index), -1);
  // The IDLE_H held before Clear is gone: the IDLE_L is an ordinary word.
  b.Feed({G::Gen_IDLE_1msec_l(0, 100)});
  EXPECT_EQ(Show(b.Lines()), Show({{G::Gen_IDLE_1msec_l(0, 100)}}));
}

// Seven words stay inside the first line; the eighth fills it to the width and opens an empty
// current line, which raises the flag.
TEST(ViewData, LinesUpdatedIsRaisedByEachNewLine) {
  Builder b;
  b.data->SetLinesUpdated(false);
  b.Feed(Bytes(0, 7));
  EXPECT_FALSE(b.data->LinesUpdated());
  b.Feed(Bytes(0, 1));
  EXPECT_TRUE(b.data->LinesUpdated());
}

TEST(ViewData, GetTextNamesChannelOrLine) {
  Builder b;
  b.Feed({D(0, 0x41), LS(1, 0x25), 0xE000});
  // The decoder needs the ASCII table file from the source tree; hex mode is used here, so only
  // the formats of the channel or line prefix and the special words are checked.
  TIxDSVDataDecoder decoder(std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt");
  EXPECT_EQ(b.data->Line(0).GetText(b.data->Context(), decoder, TViewDecodeMode::vdmHex),
            "1:41 1:100101 !OVF ");
}

// Near the end of the store: words that cannot be stored neither count nor start lines, and an
// idle pair cut by the end keeps only its stored half.
TEST(ViewData, FullViewStoreStopsTheLines) {
  // Uses the shared store directly instead of a Builder so that it can be filled before the line
  // list exists.
  TIxRawDataPlus& store = SharedStore();
  store.Clear();
  // These words go straight into the store and belong to no line, leaving room for only three more
  // words.
  for (int32_t i = 0; i < TIxRawData::kLargestCount - 3; ++i) store.Add(0x0141);
  TIxViewOption option;
  option.SetNewLineMode(TNewLineMode::nlmLF);
  option.SetNewLineWidth(8);
  TIxViewData data(store, option);
  data.Add(D(0, 0x0A));  // a line of its own
  data.Add(D(0, 0x41));
  // 0x41 takes kLargestCount - 2 and the IDLE_H takes the last slot; the IDLE_L and the 100 LFs do
  // not fit, so they start no lines.
  for (uint16_t w : Idle(0, 10)) data.Add(w);  // only the IDLE_H fits
  for (int i = 0; i < 100; ++i) data.Add(D(0, 0x0A));
  EXPECT_EQ(store.Count(), TIxRawData::kLargestCount);
  ASSERT_EQ(data.LinesCount(), 2);
  const TIxViewLine& last = data.Line(1);
  EXPECT_EQ(last.IndexStart(), TIxRawData::kLargestCount - 2);
  EXPECT_EQ(last.IndexEnd(), TIxRawData::kLargestCount - 1);
  EXPECT_EQ(last.Count(), 2);
  EXPECT_EQ(store.Data(TIxRawData::kLargestCount - 1), G::Gen_IDLE_1msec_h(0, 10));
  // Leaves the shared store empty for the tests that follow.
  store.Clear();
}

// Random captures cut under random options keep the list's invariants.
class ViewDataProperty : public ::testing::Test {
 protected:
  // A fixed seed, so a failing round can be reproduced from its round number.
  std::mt19937 rng{20240127};
  int Pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  // Kinds are weighted out of 20: 9 data, 3 idle pairs (the IDLE_L is left out one time in six), 1
  // lone IDLE_L, 1 line status, 1 ChInfo group, 1 stamp, 1 word in the 0xE1xx range and 3 words
  // with the top three bits set. Multi-word kinds can take the result past n.
  Words RandomCapture(int n) {
    Words w;
    // Includes CR, LF and both code values RandomOptions can choose, so every code mode finds its
    // terminator.
    const uint8_t bytes[] = {0x0A, 0x0D, 0x7E, 0x41, 0x00, 0xFF};
    while (static_cast<int>(w.size()) < n) {
      const int kind = Pick(20);
      // One word in eight uses channel 2 or 3, which RandomOptions has no visibility switch for.
      const int ch = Pick(8) == 0 ? 2 + Pick(2) : Pick(2);
      if (kind < 9) {
        const int line = ch * 2 + Pick(2);
        w.push_back(
            static_cast<uint16_t>(((line ^ 1) << 8) | (Pick(4) == 0 ? 0x1800 & rng() : 0) | bytes[Pick(6)]));
      } else if (kind < 12) {
        // Usually 0 to 4 ms, the same range as the random threshold, so pairs are kept or dropped
        // close to it; one in five takes a 22-bit value.
        const int ms = Pick(5) == 0 ? static_cast<int>(rng() & 0x3FFFFF) : Pick(5);
        w.push_back(G::Gen_IDLE_1msec_h(ch, ms));
        if (Pick(6) != 0) w.push_back(G::Gen_IDLE_1msec_l(ch, ms));
      } else if (kind == 12) {
        w.push_back(G::Gen_IDLE_1msec_l(ch, Pick(9)));
      } else if (kind == 13) {
        w.push_back(G::Gen_LineStatus(ch, Pick(64)));
      } else if (kind == 14) {
        for (uint16_t x : ChInfo(ch)) w.push_back(x);
      } else if (kind == 15) {
        for (uint16_t x : Stamp()) w.push_back(x);
      } else if (kind == 16) {
        w.push_back(static_cast<uint16_t>(0xE100 + Pick(0x200) % 0x108));
      } else {
        w.push_back(static_cast<uint16_t>(0xE000 | rng()));
      }
    }
    return w;
  }

  void RandomOptions(TIxViewOption& o) {
    // Mode values 0 to 6 are cast straight to the enum; the width cases show that values past the
    // last mode cut by width.
    o.SetNewLineMode(static_cast<TNewLineMode>(Pick(7)));
    o.SetNewLineWidth(8 + Pick(5));
    // The code is passed as decimal text, 126 or 65.
    o.SetNewLineCodeString(std::to_string(Pick(2) ? 0x7E : 0x41));
    o.SetIdleVisibleThreshold(Pick(5));
    o.SetIdleVisible(Pick(4) != 0);
    o.SetTimeStampVisible(Pick(4) != 0);
    o.SetChannelVisible(0, Pick(5) != 0);
    o.SetChannelVisible(1, Pick(5) != 0);
    o.SetLineStatusVisible(Pick(3) != 0);
    o.SetChInfoVisible(Pick(3) != 0);
  }
};

// The store content the procedure must produce: visible words, idle pairs kept together and
// dropped when short, a held IDLE_H discarded by any other visible word.
Words ExpectedStore(const Words& input, TIxViewOption& o) {
  Words out;
  bool held = false;
  uint16_t held_word = 0;
  for (uint16_t w : input) {
    // Hidden words are skipped entirely, so they neither store nor release a held IDLE_H.
    if (!o.IsVisible(w)) continue;
    const uint16_t type = TIxDSVDataDecoder::GetDataType(w);
    if (type == dsv::kIdleH) {
      held = true;
      held_word = w;
      continue;
    }
    if (type == dsv::kIdleL && held) {
      held = false;
      // Joins two 11-bit halves; for example a high half of 2 and a low half of 5 give (2 << 11) |
      // 5 = 4101 ms.
      const int ms = ((held_word & 0x7FF) << 11) | (w & 0x7FF);
      if (ms >= o.IdleVisibleThreshold()) out.insert(out.end(), {held_word, w});
      continue;
    }
    // Any other visible word, including a data word, discards the held IDLE_H, and an IDLE_H still
    // held at the end of the input is never stored.
    held = false;
    out.push_back(w);
  }
  return out;
}

// Tells whether `last` may close a line that is shorter than the width in the given mode.
bool EndsLineEarly(TNewLineMode mode, uint8_t code, uint16_t last) {
  switch (mode) {
    case TNewLineMode::nlmCR:
      return TIxDSVDataDecoder::IsData(last) && (last & 0xFF) == 13;
    case TNewLineMode::nlmLF:
      return TIxDSVDataDecoder::IsData(last) && (last & 0xFF) == 10;
    case TNewLineMode::nlmCode:
      return TIxDSVDataDecoder::IsData(last) && (last & 0xFF) == code;
    case TNewLineMode::nlmIdle:
      return TIxDSVDataDecoder::IsIdle(last);
    case TNewLineMode::nlmLineChanged:
      return true;  // a word of another line may end it at any count
    default:
      return false;
  }
}

TEST_F(ViewDataProperty, RandomCapturesKeepTheInvariants) {
  for (int round = 0; round < 300; ++round) {
    Builder b([this](TIxViewOption& o) { RandomOptions(o); });
    const Words input = RandomCapture(50 + Pick(1500));
    b.Feed(input);
    TIxViewOption& o = b.option;
    const TIxViewData& data = *b.data;
    const TNewLineMode mode = o.NewLineMode();
    const std::string where = "round " + std::to_string(round) + " mode " + std::to_string(int(mode));

    Words stored;
    for (int32_t i = 0; i < b.store.Count(); ++i) stored.push_back(b.store.Data(i));
    // The stored words must match the model exactly, so the cut rules are checked against the
    // right words.
    ASSERT_EQ(stored, ExpectedStore(input, o)) << where;
    for (uint16_t w : stored) ASSERT_TRUE(o.IsVisible(w)) << where;

    ASSERT_EQ(&data.CurrentLine(), &data.Line(data.LinesCount() - 1)) << where;
    // `next` is where the following line must start: the lines tile the store without gaps or
    // overlaps.
    int32_t next = 0;
    int32_t max_closed = 0, max_all = 0;
    for (int32_t i = 0; i < data.LinesCount(); ++i) {
      const TIxViewLine& line = data.Line(i);
      const bool last = i == data.LinesCount() - 1;
      ASSERT_EQ(line.IndexStart(), next) << where << " line " << i;
      if (line.Empty()) {
        // Only the current line may be empty.
        ASSERT_TRUE(last) << where << " empty line " << i;
        ASSERT_EQ(line.Count(), 0);
        continue;
      }
      ASSERT_EQ(line.Count(), line.IndexEnd() - line.IndexStart() + 1) << where;
      next = line.IndexEnd() + 1;
      max_all = std::max(max_all, line.Count());
      if (!last) max_closed = std::max(max_closed, line.Count());

      const uint16_t last_word = stored[line.IndexEnd()];
      const int width = o.NewLineWidth();
      // A closed line shorter than the width must end on its mode's terminator.
      if (!last && line.Count() < width) {
        ASSERT_TRUE(EndsLineEarly(mode, o.NewLineCode(), last_word)) << where << " line " << i;
      }
      // Past the width only the first halves of pairs and groups (or an IDLE_L after its
      // IDLE_H outside idle mode) may keep a line going.
      for (int32_t k = line.IndexStart() + width - 1; k < line.IndexEnd(); ++k) {
        const uint16_t t = stored[k] & 0xE000;
        const bool pair_tail = t == dsv::kIdleL && mode != TNewLineMode::nlmIdle && k > line.IndexStart() &&
                               (stored[k - 1] & 0xE000) == dsv::kIdleH;
        ASSERT_TRUE(t == dsv::kIdleH || t == dsv::kChInfo1 || t == dsv::kChInfo2 || pair_tail)
            << where << " line " << i << " word " << k;
      }
      // Code and idle words never sit inside a line of their mode.
      for (int32_t k = line.IndexStart(); k < line.IndexEnd(); ++k) {
        const uint16_t w = stored[k];
        if (mode == TNewLineMode::nlmIdle) {
          ASSERT_FALSE(TIxDSVDataDecoder::GetDataType(w) == dsv::kIdleL) << where;
        } else if (mode == TNewLineMode::nlmCR || mode == TNewLineMode::nlmLF ||
                   mode == TNewLineMode::nlmCode) {
          ASSERT_FALSE(EndsLineEarly(mode, o.NewLineCode(), w)) << where << " word " << k;
        }
      }
      if (mode == TNewLineMode::nlmLineChanged) {
        // -2 means no data word has been seen yet, since -1 already means "no number".
        int ln = -2;
        for (int32_t k = line.IndexStart(); k <= line.IndexEnd(); ++k) {
          if (!TIxDSVDataDecoder::IsData(stored[k])) continue;
          const int l = TIxDSVDataDecoder::GetLineNo(stored[k]);
          if (ln == -2) ln = l;
          ASSERT_EQ(l, ln) << where << " line " << i;
        }
        if (ln >= 0) {
          // A line that has data words carries their line number.
          ASSERT_EQ(line.CurrentLineNo(), ln) << where << " line " << i;
        }
      }
    }
    ASSERT_EQ(next, b.store.Count()) << where;
    // ColMax is at least the longest closed line and at most the longest line, the current line
    // included.
    ASSERT_LE(max_closed, data.ColMax()) << where;
    ASSERT_LE(data.ColMax(), max_all) << where;

    for (int q = 0; q < 50; ++q) {
      // Draws indexes from -1 to Count + 1 and checks them against a linear scan using Contains.
      const int32_t index = Pick(b.store.Count() + 3) - 1;
      int32_t expected = -1;
      for (int32_t i = 0; i < data.LinesCount() && expected < 0; ++i)
        if (data.Line(i).Contains(index)) expected = i;
      ASSERT_EQ(data.SearchLineByRawIndex(index), expected) << where << " index " << index;
    }
  }
}

// Each view-store word leads back to the word of the stream it came from. The answer is read
// off the store while feeding word by word: a word that grows the store by one is the new
// word; by two, the held IDLE_H (the latest stream word equal to it) and then the word.
TEST_F(ViewDataProperty, ViewWordsLeadBackToTheirStreamWords) {
  for (int round = 0; round < 40; ++round) {
    Builder b([this](TIxViewOption& o) { RandomOptions(o); });
    // Every fourth round uses 30000 words so the store crosses several 4096-word marks.
    const Words input = RandomCapture(round % 4 == 0 ? 30000 : 50 + Pick(3000));
    std::vector<int64_t> source;
    for (size_t i = 0; i < input.size(); ++i) {
      const int32_t before = b.store.Count();
      b.data->Add(input[i]);
      const int32_t grew = b.store.Count() - before;
      // One stream word adds at most a held IDLE_H and itself.
      ASSERT_LE(grew, 2);
      if (grew == 2) {
        // Searches back for the latest earlier stream word equal to the stored IDLE_H; -1 if none
        // is found.
        int64_t h = static_cast<int64_t>(i) - 1;
        while (h >= 0 && input[static_cast<size_t>(h)] != b.store.Data(before)) --h;
        source.push_back(h);
      }
      if (grew >= 1) source.push_back(static_cast<int64_t>(i));
    }
    const std::string where = "round " + std::to_string(round);
    // There must be exactly one source index for each stored word.
    ASSERT_EQ(static_cast<int32_t>(source.size()), b.store.Count()) << where;
    // Every word of a small capture; in a large one the words around each mark and a sample.
    std::vector<int32_t> asked;
    const auto n = static_cast<int32_t>(source.size());
    // Small stores are checked for every word; large ones at both sides of each 4096 mark and at
    // 300 random words.
    if (n <= 3000) {
      for (int32_t v = 0; v < n; ++v) asked.push_back(v);
    } else {
      for (int32_t m = 0; m < n; m += 4096)
        for (int32_t v : {m - 1, m, m + 1}) asked.push_back(v);
      for (int q = 0; q < 300; ++q) asked.push_back(Pick(n));
    }
    for (int32_t v : asked) {
      if (v < 0 || v >= n) continue;
      ASSERT_EQ(b.data->SourceIndex(v, input.data(), static_cast<int64_t>(input.size())),
                source[static_cast<size_t>(v)])
          << where << " view word " << v;
    }
    // Indexes outside the store lead back to no stream word.
    for (int32_t v : {-1, n})
      EXPECT_EQ(b.data->SourceIndex(v, input.data(), static_cast<int64_t>(input.size())), -1);
  }
}

}  // namespace
}  // namespace ix
