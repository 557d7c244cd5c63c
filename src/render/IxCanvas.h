#pragma once
// The drawing surface of the renderer, and the only unit that talks to QPainter. Geometry is
// in floating-point view pixels; a zoom is the canvas scale. Like the canvases the drawing
// code was designed for, the canvas keeps a current stroke (colour, thickness, dash), fill
// (solid colour or a vertical two-colour gradient), and font (size, bold, italic), and texts
// are drawn with the fill colour. One canvas per painter; use it from one thread at a time.
#include <QFont>
#include <QPainter>
#include <string>

#include "render/IxDrawOption.h"

class QImage;

namespace ix {

struct TIxRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  TIxRectF Offset(float dx, float dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  // Shrinks by d on every side (grows for negative d).
  TIxRectF Inset(float d) const { return {Left + d, Top + d, Right - d, Bottom - d}; }
  bool operator==(const TIxRectF&) const = default;
};

enum class TIxTextAlign { taCenter, taLeading, taTrailing };
enum class TIxStrokeDash { sdSolid, sdDash };

class TIxCanvas {
 public:
  explicit TIxCanvas(QPainter& painter);
  TIxCanvas(const TIxCanvas&) = delete;
  TIxCanvas& operator=(const TIxCanvas&) = delete;

  void SetStrokeColor(TIxColor c) { FStrokeColor = c; }
  TIxColor StrokeColor() const { return FStrokeColor; }
  void SetStrokeThickness(float t) { FStrokeThickness = t; }
  float StrokeThickness() const { return FStrokeThickness; }
  void SetStrokeDash(TIxStrokeDash d) { FStrokeDash = d; }
  TIxStrokeDash StrokeDash() const { return FStrokeDash; }

  void SetFillColor(TIxColor c) { FFillColor = c; }
  TIxColor FillColor() const { return FFillColor; }
  // Fills until SetFillSolid shade from `top` at the top edge to `bottom` at the bottom edge
  // of whatever is filled.
  void SetFillGradient(TIxColor top, TIxColor bottom);
  void SetFillSolid() { FGradient = false; }
  bool FillIsGradient() const { return FGradient; }

  // Font size in view pixels (the em height), as the draw options give it.
  void SetFontSize(double size);
  double FontSize() const { return FFontSize; }
  void SetFontStyle(bool bold, bool italic);
  bool FontBold() const { return FBold; }
  bool FontItalic() const { return FItalic; }

  // Scales every later drawing by (sx, sy), replacing any earlier scale.
  void SetScale(float sx, float sy);

  void FillRect(const TIxRectF& r, float opacity = 1.0f);
  // Outline with the current stroke; radius 0 gives square corners.
  void DrawRect(const TIxRectF& r, float radius, float opacity = 1.0f);
  void DrawLine(float x1, float y1, float x2, float y2, float opacity = 1.0f);
  // Text (UTF-8) inside r in the fill colour. No word wrap, but a line break starts a new
  // line; text wider than r overflows it rather than being cut.
  void FillText(const TIxRectF& r, const std::string& text, TIxTextAlign halign, TIxTextAlign valign,
                float opacity = 1.0f);
  float TextWidth(const std::string& text);
  // Copies `src` of `image` into `dst`, stretched; smooth interpolation unless `fast`.
  void DrawImage(const QImage& image, const TIxRectF& src, const TIxRectF& dst, float opacity, bool fast);

 private:
  QPen Pen() const;
  QBrush Brush(const TIxRectF& r) const;
  void ApplyFont();

  QPainter& FPainter;
  TIxColor FStrokeColor = 0xFF000000;
  float FStrokeThickness = 1.0f;
  TIxStrokeDash FStrokeDash = TIxStrokeDash::sdSolid;
  TIxColor FFillColor = 0xFFFFFFFF;
  bool FGradient = false;
  TIxColor FGradientTop = 0, FGradientBottom = 0;
  double FFontSize = 12.0;
  bool FBold = false, FItalic = false;
  QFont FFont;
};

// The shared drawing primitives of the draw objects.
void DrawLineSolid(TIxCanvas& canvas, float x1, float y1, float x2, float y2);
// Fills r with `fill` (or the gradient the caller selected), then a 1-px solid outline with
// rounded (radius 4) or square corners in the current stroke colour.
void DrawRoundBox(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill);
void DrawSquareBox(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill);
void DrawSquareFrame(TIxCanvas& canvas, const TIxRectF& r);
// A 2-px black frame inset by 2; `colour` becomes the fill colour but nothing is filled.
void DrawHighlightFrame(TIxCanvas& canvas, const TIxRectF& r, TIxColor colour);
// Inset by 2: filled with `fill`, framed 2 px dashed red. Leaves the stroke 2 px dashed.
void DrawSelectedHighlight(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill);
void DrawCellText(TIxCanvas& canvas, const TIxRectF& r, const std::string& text, TIxColor colour,
                  TIxTextAlign halign, TIxTextAlign valign);

}  // namespace ix
