// Where each kind of capture word's cell goes in the data area, per row mode, apart from the
// painting (the golden images check the painting).
#include <gtest/gtest.h>

#include <ostream>

#include "capture/IxDSVDataDecoder.h"
#include "render/IxDataDraw.h"
#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"

namespace ix {

std::ostream& operator<<(std::ostream& os, const TIxRectF& r) {
  return os << '{' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << '}';
}

namespace {

// Columns 40 wide, rows 24 high (a sixth of a row is 4); the data area starts at x 125. Lines
// TX1, RX1, TX2, RX2 sit in rows 0, 1, 4, 5, channels in rows 0 and 4; a channel's items take
// 3 rows, a display line 5.
TIxCellLayout Layout(TViewRowMode mode) {
  TIxCellLayout l;
  l.RowMode = mode;
  l.ColumnWidth = 40;
  l.RowHeight = 24;
  l.ItemsPerLine = 3;
  l.LineRows = 5;
  l.LineRow = {0, 1, 4, 5};
  l.ChannelRow = {0, 4};
  l.DataLeft = 125;
  return l;
}

// The column of the word: x 205..245, the display line's top at 20 and its bottom (the draw
// object's height) at 140, so that a cell that keeps the column's height shows.
constexpr TIxRectF kColumn{205, 20, 245, 140};
// The second column of the data area: a box reaching back two columns is cut at its edge.
constexpr TIxRectF kSecondColumn{165, 20, 205, 140};

TEST(DataCellRect, EachWordTakesItsRowsAndColumns) {
  using M = TViewRowMode;
  struct Case {
    const char* name;
    M mode;
    uint16_t type;
    int line, channel;
    bool idle_pair;
    TIxRectF column;
    TIxRectF want;
  };
  // clang-format off
  const Case cases[] = {
      // Parallel: one row per monitored line, the channel's rows for idle and status cells.
      {"parallel data TX1", M::vrmParallel, dsv::kData, 0, 0, false, kColumn, {205, 20, 245, 44}},
      {"parallel data RX2", M::vrmParallel, dsv::kData, 3, 1, false, kColumn, {205, 140, 245, 164}},
      {"parallel break on RX1", M::vrmParallel, dsv::kBreakOn, 1, 0, false, kColumn, {205, 44, 245, 68}},
      {"parallel break off TX2", M::vrmParallel, dsv::kBreakOff, 2, 1, false, kColumn, {205, 116, 245, 140}},
      {"parallel data of no line", M::vrmParallel, dsv::kData, -1, 0, false, kColumn, kColumn},
      {"parallel IDLE_H CH2", M::vrmParallel, dsv::kIdleH, 2, 1, false, kColumn, {205, 116, 245, 164}},
      {"parallel IDLE_L of a pair", M::vrmParallel, dsv::kIdleL, 0, 0, true, kColumn, {165, 20, 245, 68}},
      {"parallel lone IDLE_L", M::vrmParallel, dsv::kIdleL, 0, 0, false, kColumn, {205, 20, 245, 68}},
      {"parallel IDLE_L of no channel", M::vrmParallel, dsv::kIdleL, 0, 2, true, kColumn, kColumn},
      {"parallel line status CH2", M::vrmParallel, dsv::kLineStatus, 2, 1, false, kColumn, {205, 116, 245, 188}},
      {"parallel CH_INFO1 CH1", M::vrmParallel, dsv::kChInfo1, 0, 0, false, kColumn, {205, 20, 245, 92}},
      {"parallel CH_INFO3 box", M::vrmParallel, dsv::kChInfo3, 0, 0, false, kColumn, {125, 20, 245, 92}},
      {"parallel CH_INFO3 cut at the edge", M::vrmParallel, dsv::kChInfo3, 2, 1, false, kSecondColumn,
       {125, 116, 205, 188}},
      {"parallel overflow", M::vrmParallel, dsv::kOverflow, -1, -1, false, kColumn, kColumn},
      {"parallel time stamp", M::vrmParallel, dsv::kTimeStampS, -1, -1, false, kColumn, kColumn},
      // Single line: everything in the first row, status and settings over the whole line.
      {"single data RX2", M::vrmSingleLine, dsv::kData, 3, 1, false, kColumn, {205, 20, 245, 44}},
      {"single break on", M::vrmSingleLine, dsv::kBreakOn, 0, 0, false, kColumn, {205, 20, 245, 44}},
      {"single IDLE_H", M::vrmSingleLine, dsv::kIdleH, 2, 1, false, kColumn, {205, 20, 245, 44}},
      {"single IDLE_L of a pair", M::vrmSingleLine, dsv::kIdleL, 2, 1, true, kColumn, {165, 20, 245, 44}},
      {"single line status", M::vrmSingleLine, dsv::kLineStatus, 0, 0, false, kColumn, {205, 20, 245, 140}},
      {"single CH_INFO3 box", M::vrmSingleLine, dsv::kChInfo3, 2, 1, false, kColumn, {125, 20, 245, 140}},
      {"single overflow", M::vrmSingleLine, dsv::kOverflow, -1, -1, false, kColumn, kColumn},
      // The mixed and text layouts keep the column; a settings box still reaches back.
      {"mix data", M::vrmMix, dsv::kData, 1, 0, false, kColumn, kColumn},
      {"text IDLE_L of a pair", M::vrmText, dsv::kIdleL, 0, 0, true, kColumn, {165, 20, 245, 140}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const TIxCellLayout layout = Layout(c.mode);
    EXPECT_EQ(DataCellRect(layout, c.column, c.type, c.line, c.channel, c.idle_pair), c.want) << c.name;
  }
}

TEST(DataCellRect, TraceBoxesAreTheMiddleOfTheirRow) {
  const TIxCellLayout layout = Layout(TViewRowMode::vrmParallel);
  struct Case {
    int row;
    TIxRectF want;
  } const cases[] = {{0, {205, 24, 245, 40}}, {2, {205, 72, 245, 88}}, {7, {205, 192, 245, 208}}};
  for (const Case& c : cases) EXPECT_EQ(TraceRect(layout, kColumn, c.row), c.want) << "row " << c.row;
}

// The layout of a frame is read from the options in force.
TEST(DataCellRect, LayoutFollowsTheOptions) {
  TIxViewOption view;
  TIxDrawOption draw;
  view.SetViewRowMode(TViewRowMode::vrmParallel);
  draw.SetRow1DataWidth(31);
  draw.SetRow1DataHeight(17);
  draw.SetLineNo_to_Row(3, 9);
  draw.SetChNo_to_Row(1, 7);
  const TIxCellLayout l = MakeCellLayout(draw, view, 88);
  EXPECT_EQ(l.RowMode, TViewRowMode::vrmParallel);
  EXPECT_EQ(l.ColumnWidth, 31);
  EXPECT_EQ(l.RowHeight, 17);
  EXPECT_EQ(l.ItemsPerLine, view.VisibleItemPerLine());
  EXPECT_EQ(l.LineRows, DisplayLineRows(view));
  EXPECT_EQ(l.LineRow[3], 9);
  EXPECT_EQ(l.ChannelRow[1], 7);
  EXPECT_EQ(l.DataLeft, 88);
}

}  // namespace
}  // namespace ix
