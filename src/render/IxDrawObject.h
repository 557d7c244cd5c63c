#pragma once
// Draw objects paint one rectangle of a display line (row number, line header, data area);
// a row box is the ordered list of them that draws a whole line. Geometry is in unscaled view
// pixels relative to the top left of the display line; the renderer applies the zoom.
// Objects keep no per-frame state and are used on the rendering thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/IxCanvas.h"

namespace ix {

class TIxViewOption;
class TIxDrawOption;
class TIxRawDataPlus;
class TIxViewLine;
class TIxDSVDataDecoder;

// What every draw object works with; nothing of it is owned.
struct TIxDrawContext {
  TIxViewOption* ViewOption = nullptr;
  TIxDrawOption* DrawOption = nullptr;
  TIxRawDataPlus* ViewRawData = nullptr;
  TIxDSVDataDecoder* Decoder = nullptr;
};

// The line being drawn: null for the ruler row. RowNumber counts from 1.
struct TIxLineRef {
  const TIxViewLine* Line = nullptr;
  int32_t RowNumber = 0;
};

class TIxDrawObject {
 public:
  explicit TIxDrawObject(const TIxDrawContext& context) : FContext(context) {}
  virtual ~TIxDrawObject() = default;
  TIxDrawObject(const TIxDrawObject&) = delete;
  TIxDrawObject& operator=(const TIxDrawObject&) = delete;

  virtual void SetCanvasClientWidthScaled(float value) { FCanvasClientWidthScaled = value; }
  float CanvasClientWidthScaled() const { return FCanvasClientWidthScaled; }
  // Draws for the display line whose top left is (x, y), with `start_col_no` columns
  // scrolled away on the left.
  virtual void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) = 0;

  float Top() const { return FTop; }
  void SetTop(float v) { FTop = v; }
  float Left() const { return FLeft; }
  void SetLeft(float v) { FLeft = v; }
  float Width() const { return FWidth; }
  void SetWidth(float v) { FWidth = v; }
  float Height() const { return FHeight; }
  void SetHeight(float v) { FHeight = v; }
  const TIxRectF& Margin() const { return FMargin; }
  void SetMargin(const TIxRectF& v) { FMargin = v; }
  TIxRectF ClientRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  TIxRectF ClientRectWithoutMargin() const {
    return {FLeft + FMargin.Left, FTop + FMargin.Top, FLeft + FWidth - FMargin.Right,
            FTop + FHeight - FMargin.Bottom};
  }
  const TIxDrawContext& Context() const { return FContext; }

 protected:
  TIxViewOption& ViewOption() const { return *FContext.ViewOption; }
  TIxDrawOption& DrawOption() const { return *FContext.DrawOption; }
  TIxRawDataPlus& ViewRawData() const { return *FContext.ViewRawData; }
  TIxDSVDataDecoder& Decoder() const { return *FContext.Decoder; }

 private:
  TIxDrawContext FContext;
  float FCanvasClientWidthScaled = 0;
  float FTop = 0, FLeft = 0, FWidth = 0, FHeight = 0;
  TIxRectF FMargin{3, 3, 3, 3};
};

// The line's row number, right-aligned and vertically centred in a box spanning the object.
class TIxRowNumberDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) override;
};

// Placeholder of the ruler row: draws nothing.
class TIxRowNumberNullDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas&, float, float, const TIxLineRef&, int32_t) override {}
};

// One header column: the current line's name, then one box per visible status name.
class TIxSingleHeaderDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) override;
};

class TIxSingleHeaderNullDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas&, float, float, const TIxLineRef&, int32_t) override {}
};

// The header of a parallel line: a name box for every row, in the row order of the layout.
class TIxMultiHeaderDraw : public TIxDrawObject {
 public:
  using TIxDrawObject::TIxDrawObject;
  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) override;
};

// An ordered, owning list of draw objects that together draw one display line.
class TIxRowBox {
 public:
  TIxRowBox() = default;
  TIxRowBox(const TIxRowBox&) = delete;
  TIxRowBox& operator=(const TIxRowBox&) = delete;

  void Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no);
  void SetCanvasClientWidthScaled(float value);
  // Appends and returns the object, which the box now owns.
  TIxDrawObject& AddObject(std::unique_ptr<TIxDrawObject> object);
  const std::vector<std::unique_ptr<TIxDrawObject>>& Objects() const { return FObjects; }

 private:
  std::vector<std::unique_ptr<TIxDrawObject>> FObjects;
};

}  // namespace ix
