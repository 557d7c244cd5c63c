#pragma once
// The data area of a display line: one cell per capture word with modem-line traces
// (TIxDataDraw), the whole line as one run of text (TIxDataTextDraw), and the numbered
// column heads of the ruler row (TIxDataRulerDraw). Words are decoded in stored order
// through the shared decoder, so an idle pair or a channel-information triple that lies in
// one line shows complete. Only columns that reach into the visible width are drawn.
#include <array>
#include <cstdint>

#include "render/IxDrawObject.h"
#include "view/IxViewOption.h"

namespace ix {

// The geometry of the data area, apart from the painting: what a column's cell extends to.
// Sizes are in the data area's own units (unscaled view pixels).
struct TIxCellLayout {
  TViewRowMode RowMode = TViewRowMode::vrmParallel;
  float ColumnWidth = 0;  // one column (the draw option's Row1DataWidth)
  float RowHeight = 0;    // one row (Row1DataHeight)
  // Rows a line-status or settings cell spans: the visible items of a channel in the parallel
  // layout, the whole display line in the single-line layout.
  int ItemsPerLine = 0;
  int LineRows = 0;
  // Parallel layout: the row of each monitored line (TX1, RX1, TX2, RX2) and of each channel.
  std::array<int32_t, 4> LineRow{};
  std::array<int32_t, 2> ChannelRow{};
  // Left edge of the data area: a box that spans back over earlier columns stops here.
  float DataLeft = 0;
};

// The layout of one frame of `draw` in the view options' row mode, the data area's left
// edge at `data_left`.
TIxCellLayout MakeCellLayout(const TIxDrawOption& draw, const TIxViewOption& view, float data_left);

// The rectangle of a capture word's cell. `column` is the word's column in the first row of
// the display line; `type` the word's type (dsv::k*), `line_no` and `channel` its monitored
// line (0..3) and channel (0..1), any other value meaning none. A data or break word takes
// one row (its line's row in the parallel layout), an idle word two rows (its channel's), a
// line-status or settings word the rows of its channel (parallel) or of the whole line
// (single-line); an IDLE_L whose IDLE_H went before (`idle_pair`) reaches back one column, a
// settings box (CH_INFO3) two; other words and the text layout keep `column`.
TIxRectF DataCellRect(const TIxCellLayout& layout, const TIxRectF& column, uint16_t type, int line_no,
                      int channel, bool idle_pair);

// The trace box of modem-line row `row` in `column`: the row's middle two thirds.
TIxRectF TraceRect(const TIxCellLayout& layout, const TIxRectF& column, int row);

class TIxDataDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) override;
  // The last data word of line `line_no` stored before `index`, or 0 when there is none.
  uint16_t FindPrevDataWord(int32_t index, int line_no) const;
};

class TIxDataTextDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) override;
};

class TIxDataRulerDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) override;
};

// The red mark at the left edge of a data area scrolled sideways.
void DrawHorzScrollMark(TIxCanvas& canvas, const TIxDrawObject& object, const TIxDrawOption& option, float x,
                        float y, int32_t start_col_no);

}  // namespace ix
