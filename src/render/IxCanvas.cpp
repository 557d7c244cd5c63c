/*
 * Implements the canvas over a borrowed QPainter. The stroke and fill setters only record state;
 * each draw call turns the state current at that moment into a QPen, QBrush and opacity, so a
 * setting applies to the next draw and every later one. Font changes instead reach the painter at
 * once through ApplyFont. The free helpers build on these calls and leave the stroke thickness,
 * dash and fill colour they set in place, so the next caller sets what it relies on.
 */
#include "render/IxCanvas.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QString>
#include <cmath>

namespace ix {
namespace {

// TIxColor is read as a QRgb, 0xAARRGGBB, so 0xFF000000 is opaque black and 0xFFFF0000 opaque red.
QColor ToQColor(TIxColor c) { return QColor::fromRgba(c); }
QRectF ToQRect(const TIxRectF& r) { return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)); }

Qt::Alignment ToAlign(TIxTextAlign h, TIxTextAlign v) {
  Qt::Alignment a;
  switch (h) {
    case TIxTextAlign::taCenter:
      a |= Qt::AlignHCenter;
      break;
    case TIxTextAlign::taLeading:
      a |= Qt::AlignLeft;
      break;
    case TIxTextAlign::taTrailing:
      a |= Qt::AlignRight;
      break;
  }
  switch (v) {
    case TIxTextAlign::taCenter:
      a |= Qt::AlignVCenter;
      break;
    case TIxTextAlign::taLeading:
      a |= Qt::AlignTop;
      break;
    case TIxTextAlign::taTrailing:
      a |= Qt::AlignBottom;
      break;
  }
  return a;
}

}  // namespace

// The painter is held by reference and must outlive the canvas; ApplyFont gives it the default
// 12-px font before any SetFontSize.
TIxCanvas::TIxCanvas(QPainter& painter) : FPainter(painter), FFont(QStringLiteral("Sans Serif")) {
  FFont.setStyleHint(QFont::SansSerif);
  // Boxes and grid lines are drawn crisp on the pixel grid; only text is smoothed.
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  FPainter.setRenderHint(QPainter::TextAntialiasing, true);
  ApplyFont();
}

void TIxCanvas::SetFillGradient(TIxColor top, TIxColor bottom) {
  FGradient = true;
  FGradientTop = top;
  FGradientBottom = bottom;
}

void TIxCanvas::SetFontSize(double size) {
  if (size == FFontSize) return;
  FFontSize = size;
  ApplyFont();
}

void TIxCanvas::SetFontStyle(bool bold, bool italic) {
  if (bold == FBold && italic == FItalic) return;
  FBold = bold;
  FItalic = italic;
  ApplyFont();
}

void TIxCanvas::ApplyFont() {
  // The size is an em height in view pixels; Qt wants points at the device's resolution.
  const int dpi = FPainter.device() ? FPainter.device()->logicalDpiY() : 96;
  FFont.setPointSizeF(std::max(0.5, FFontSize * 72.0 / (dpi > 0 ? dpi : 96)));
  FFont.setBold(FBold);
  FFont.setItalic(FItalic);
  FPainter.setFont(FFont);
}

// setTransform replaces the painter's whole transform, so scales do not multiply and any earlier
// translation is dropped.
void TIxCanvas::SetScale(float sx, float sy) { FPainter.setTransform(QTransform::fromScale(sx, sy)); }

QPen TIxCanvas::Pen() const {
  QPen pen(ToQColor(FStrokeColor), FStrokeThickness,
           FStrokeDash == TIxStrokeDash::sdDash ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  return pen;
}

QBrush TIxCanvas::Brush(const TIxRectF& r) const {
  if (!FGradient) return QBrush(ToQColor(FFillColor));
  // The gradient runs down the rectangle's middle from Top (stop 0) to Bottom (stop 1), so each
  // filled rectangle gets the full two-colour shade over its own height.
  const float mid = (r.Left + r.Right) / 2;
  QLinearGradient g(QPointF(mid, r.Top), QPointF(mid, r.Bottom));
  g.setColorAt(0, ToQColor(FGradientTop));
  g.setColorAt(1, ToQColor(FGradientBottom));
  return QBrush(g);
}

void TIxCanvas::FillRect(const TIxRectF& r, float opacity) {
  FPainter.setOpacity(opacity);
  FPainter.fillRect(ToQRect(r), Brush(r));
}

void TIxCanvas::DrawRect(const TIxRectF& r, float radius, float opacity) {
  FPainter.setOpacity(opacity);
  FPainter.setPen(Pen());
  // NoBrush keeps the outline from filling its interior with whatever brush the painter still
  // holds.
  FPainter.setBrush(Qt::NoBrush);
  if (radius > 0)
    FPainter.drawRoundedRect(ToQRect(r), radius, radius);
  else
    FPainter.drawRect(ToQRect(r));
}

void TIxCanvas::DrawLine(float x1, float y1, float x2, float y2, float opacity) {
  FPainter.setOpacity(opacity);
  FPainter.setPen(Pen());
  FPainter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TIxCanvas::FillText(const TIxRectF& r, const std::string& text, TIxTextAlign halign, TIxTextAlign valign,
                         float opacity) {
  if (text.empty()) return;
  FPainter.setOpacity(opacity);
  FPainter.setPen(ToQColor(FFillColor));
  // Explicit line breaks start a new line (a channel-information cell has one); nothing wraps.
  QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Only \r\n pairs become \n; a lone carriage return is left as it is.
  if (q.contains(QLatin1Char('\r'))) q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  FPainter.drawText(ToQRect(r), static_cast<int>(ToAlign(halign, valign) | Qt::TextDontClip), q);
}

// Measured with the painter's current font, so size and style must be set before measuring.
float TIxCanvas::TextWidth(const std::string& text) {
  return static_cast<float>(FPainter.fontMetrics().horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

void TIxCanvas::DrawImage(const QImage& image, const TIxRectF& src, const TIxRectF& dst, float opacity,
                          bool fast) {
  FPainter.setOpacity(opacity);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, !fast);
  FPainter.drawImage(ToQRect(dst), image, ToQRect(src));
}

// Resets thickness to 1 and the dash to solid but keeps the stroke colour the caller set.
void DrawLineSolid(TIxCanvas& canvas, float x1, float y1, float x2, float y2) {
  canvas.SetStrokeThickness(1);
  canvas.SetStrokeDash(TIxStrokeDash::sdSolid);
  canvas.DrawLine(x1, y1, x2, y2);
}

namespace {
// Fill then outline: when the caller selected a gradient, Brush ignores `fill` and shades the box
// instead; the outline uses the caller's stroke colour.
void DrawBox(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill, float radius) {
  canvas.SetFillColor(fill);
  canvas.FillRect(r);
  canvas.SetStrokeThickness(1);
  canvas.SetStrokeDash(TIxStrokeDash::sdSolid);
  canvas.DrawRect(r, radius);
}
}  // namespace

void DrawRoundBox(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill) { DrawBox(canvas, r, fill, 4); }
void DrawSquareBox(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill) { DrawBox(canvas, r, fill, 0); }

void DrawSquareFrame(TIxCanvas& canvas, const TIxRectF& r) {
  canvas.SetStrokeThickness(1);
  canvas.SetStrokeDash(TIxStrokeDash::sdSolid);
  canvas.DrawRect(r, 0);
}

// The black stroke and 2-px thickness stay set afterwards; callers restore the frame colour they
// need.
void DrawHighlightFrame(TIxCanvas& canvas, const TIxRectF& r, TIxColor colour) {
  canvas.SetFillColor(colour);
  canvas.SetStrokeThickness(2);
  canvas.SetStrokeColor(0xFF000000);
  canvas.SetStrokeDash(TIxStrokeDash::sdSolid);
  canvas.DrawRect(r.Inset(2), 0);
}

void DrawSelectedHighlight(TIxCanvas& canvas, const TIxRectF& r, TIxColor fill) {
  // Example: a cell from 0 to 40 is filled and framed from 2 to 38, inside the cell's own 1-px
  // outline.
  const TIxRectF inner = r.Inset(2);
  canvas.SetFillColor(fill);
  canvas.FillRect(inner);
  canvas.SetStrokeColor(0xFFFF0000);
  canvas.SetStrokeThickness(2);
  canvas.SetStrokeDash(TIxStrokeDash::sdDash);
  canvas.DrawRect(inner, 0);
}

void DrawCellText(TIxCanvas& canvas, const TIxRectF& r, const std::string& text, TIxColor colour,
                  TIxTextAlign halign, TIxTextAlign valign) {
  canvas.SetFillColor(colour);
  canvas.FillText(r, text, halign, valign);
}

}  // namespace ix
