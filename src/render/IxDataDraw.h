#pragma once
// The data area of a display line: one cell per capture word with modem-line traces
// (TIxDataDraw), the whole line as one run of text (TIxDataTextDraw), and the numbered
// column heads of the ruler row (TIxDataRulerDraw). Words are decoded in stored order
// through the shared decoder, so an idle pair or a channel-information triple that lies in
// one line shows complete. Only columns that reach into the visible width are drawn.
#include "render/IxDrawObject.h"

namespace ix {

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
void DrawHorzScrollMark(TIxCanvas& canvas, const TIxDrawObject& object, const TIxDrawOption& option, float x, float y,
                        int32_t start_col_no);

}  // namespace ix
