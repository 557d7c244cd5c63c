/*
 * Paints the fixed parts of a display line, namely the row number and the single or parallel line
 * header, and passes a row box's draw call on to its objects. The header boxes step down one
 * Row1DataHeight per box, skipping hidden channels and status bits in the same order the factory
 * uses to number rows. This keeps every name box level with the data row it labels.
 */
#include "render/IxDrawObject.h"

#include <string>

#include "render/IxDrawOption.h"
#include "view/IxViewLine.h"
#include "view/IxViewOption.h"

namespace ix {

namespace {
constexpr int kStatusBits = 6;

void NameBox(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill, const std::string& name, TIxColor text) {
  DrawRoundBox(canvas, r, fill);
  DrawCellText(canvas, r, name, text, TIxTextAlign::taCenter, TIxTextAlign::taCenter);
}
}  // namespace

void TIxRowNumberDraw::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t) {
  const TIxDrawOption& opt = DrawOption();
  DrawRoundBox(canvas, ClientRect().Offset(x, y), opt.ColorRowNumber());
  DrawCellText(canvas, ClientRectWithoutMargin().Offset(x, y), std::to_string(line.RowNumber),
               opt.ColorText(), TIxTextAlign::taTrailing, TIxTextAlign::taCenter);
}

void TIxSingleHeaderDraw::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t) {
  const TIxDrawOption& opt = DrawOption();
  const TIxViewOption& view = ViewOption();
  const float h = opt.Row1DataHeight();
  TIxRectF r = ClientRect().Offset(x, y);
  // A missing line, or a line number outside 0..3, draws one empty box in the default background
  // and no name.
  const int n = line.Line ? line.Line->CurrentLineNo() : -1;
  const bool has_line = n >= 0 && n < 4;
  const TIxColor fill = has_line ? opt.GetColorsLine(n) : opt.ColorDefaultBG();
  if (has_line)
    NameBox(canvas, r, fill, opt.GetLineNames(n), opt.ColorText());
  else
    DrawRoundBox(canvas, r, fill);
  // The first status box always sits one row below the line box, whether or not the line box shows
  // a name.
  r = r.Offset(0, h);
  if (!view.LineStatusVisible()) return;
  for (int b = 0; b < kStatusBits; ++b) {
    if (!view.GetLineStatusBitVisible(b)) continue;
    NameBox(canvas, r, fill, opt.GetLineStatusNames(b), opt.ColorText());
    r = r.Offset(0, h);
  }
}

void TIxMultiHeaderDraw::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef&, int32_t) {
  const TIxDrawOption& opt = DrawOption();
  const TIxViewOption& view = ViewOption();
  const float h = opt.Row1DataHeight();
  // The rectangle is built from Left and the line's y and ignores Top, so every box here starts at
  // the top of the display line.
  TIxRectF r{Left() + x, y, Left() + Width() + x, y + h};
  canvas.SetStrokeColor(opt.ColorFrame());
  for (int c = 0; c < 2; ++c) {
    if (!view.GetChannelVisible(c)) continue;
    for (int i = 0; i < 2; ++i) {
      NameBox(canvas, r, opt.GetColorsLine(2 * c + i), opt.GetLineNames(2 * c + i), opt.ColorText());
      r = r.Offset(0, h);
    }
    if (!view.LineStatusVisible()) continue;
    for (int b = 0; b < kStatusBits; ++b) {
      if (!view.GetLineStatusBitVisible(b)) continue;
      // Status names take the colour of the channel's TX line (2*c), the same line that gives the
      // channel its row.
      NameBox(canvas, r, opt.GetColorsLine(2 * c), opt.GetLineStatusNames(b), opt.ColorText());
      r = r.Offset(0, h);
    }
  }
}

void TIxRowBox::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) {
  // Objects draw in the order they were added, so one that overlaps another is painted over it.
  for (auto& o : FObjects) o->Draw(canvas, x, y, line, start_col_no);
}

void TIxRowBox::SetCanvasClientWidthScaled(float value) {
  for (auto& o : FObjects) o->SetCanvasClientWidthScaled(value);
}

TIxDrawObject& TIxRowBox::AddObject(std::unique_ptr<TIxDrawObject> object) {
  FObjects.push_back(std::move(object));
  return *FObjects.back();
}

}  // namespace ix
