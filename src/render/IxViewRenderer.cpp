/*
 * Draws the visible display lines into the back bitmap, then swaps it to the front under the lock,
 * so the UI thread only ever copies a finished frame. Resetting builds the row boxes from the
 * shared option sources. Rendering draws anything beyond the background only once those boxes
 * exist, and ends with Flip. Paint, PaintZoom, FrontSize and FrontImage read only the front
 * bitmap.
 */
#include "render/IxViewRenderer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "view/IxViewData.h"

namespace ix {

// FBgBitmapSelect starts at 1, so this first Flip makes bitmap 0 the back and bitmap 1 the front,
// setting both pointers before any use.
TIxViewRenderer::TIxViewRenderer(const TSources& sources) : FSources(sources) { Flip(); }

void TIxViewRenderer::Resetting() {
  const TIxDrawContext context{FSources.ViewOption, FSources.DrawOption, FSources.ViewRawData,
                               FSources.Decoder};
  // The box is produced into a local first: if Produce throws, FRenderer still holds the previous
  // box.
  auto box = TIxDrawFactory::Produce(context, FSources.ViewData);
  FRenderer = std::move(box);
  // The ruler is built only once and kept across row-mode changes.
  if (!FRendererRuler) FRendererRuler = TIxDrawFactory::ProduceRuler(context, FSources.ViewData);
}

void TIxViewRenderer::Rendering() {
  const TIxRenderingOption& ro = *FSources.RenderingOption;
  const TIxDrawOption& opt = *FSources.DrawOption;
  const int32_t first = ro.ClientStartLineNo();
  const int32_t col = ro.ClientStartColNo();
  const float device = ro.DeviceScale();
  // The device bitmap is the client size times the device scale, at least one pixel: a width of
  // 640 at device scale 1.5 gives 960.
  const int width = std::max(1, static_cast<int>(std::lround(ro.ClientWidth() * device)));
  const int height = std::max(1, static_cast<int>(std::lround(ro.ClientHeight() * device)));
  // A bitmap of unchanged size is reused; the background fill below covers its old frame.
  if (FBgBitmap->width() != width || FBgBitmap->height() != height)
    *FBgBitmap = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(FBgBitmap);
    TIxCanvas canvas(painter);
    canvas.SetFontSize(opt.FontSize());
    canvas.SetFillColor(opt.ColorBG());
    canvas.FillRect({0, 0, static_cast<float>(width), static_cast<float>(height)});
    int32_t n = ro.CalcViewPortLineCount(opt.Row1Height(), opt.Row1DataHeight());
    // The extra line draws the partly visible line at the bottom.
    if (FRenderBrokenLine) ++n;
    // The scale is set after the full-size fill, so rows are drawn in view pixels while the fill
    // covers every device pixel.
    canvas.SetScale(ro.Scale() * device, ro.Scale() * device);
    const float w = static_cast<float>(ro.ClientWidthScaled());
    if (FRenderer && FRendererRuler) {
      FRendererRuler->SetCanvasClientWidthScaled(w);
      FRenderer->SetCanvasClientWidthScaled(w);
      canvas.SetStrokeColor(opt.ColorFrame());
      FRendererRuler->Draw(canvas, 0, 0, TIxLineRef{}, col);
      float y = opt.Row1DataHeight();
      const int32_t lines = FSources.ViewData->LinesCount();
      // The start line may be any value the caller set: the sums are formed in 64 bits.
      for (int32_t k = 0; k < n && int64_t{first} + k < lines; ++k) {
        const int64_t index = int64_t{first} + k;
        // A negative index is skipped without advancing y.
        if (index < 0) continue;
        const auto i = static_cast<int32_t>(index);
        // Line numbers passed to the row box are one-based.
        FRenderer->Draw(canvas, 0, y, TIxLineRef{&FSources.ViewData->Line(i), i + 1}, col);
        y += opt.Row1Height();
        canvas.SetStrokeColor(opt.ColorFrame());
        DrawLineSolid(canvas, 0, y, w, y);
      }
    }
  }
  // The painter's block has closed, so the frame is complete before it goes to the front.
  Flip();
}

void TIxViewRenderer::Flip() {
  std::lock_guard lock(FLock);
  if (FBgBitmapSelect != 0) {
    FBgBitmapSelect = 0;
    FBgBitmap = &FBitmaps[0];
    FBitmap = &FBitmaps[1];
  } else {
    FBgBitmapSelect = 1;
    FBgBitmap = &FBitmaps[1];
    FBitmap = &FBitmaps[0];
  }
}

// The front bitmap has the client size of the frame it holds; its own size is used so that a
// copy never reads the rendering options the data thread may be changing.
void TIxViewRenderer::Paint(TIxCanvas& canvas) {
  std::lock_guard lock(FLock);
  if (FBitmap->isNull()) return;
  const TIxRectF r{0, 0, static_cast<float>(FBitmap->width()), static_cast<float>(FBitmap->height())};
  canvas.DrawImage(*FBitmap, r, r, 1.0f, false);
}

void TIxViewRenderer::PaintZoom(TIxCanvas& canvas, const TIxRectF& target) {
  std::lock_guard lock(FLock);
  if (FBitmap->isNull()) return;
  const TIxRectF r{0, 0, static_cast<float>(FBitmap->width()), static_cast<float>(FBitmap->height())};
  canvas.DrawImage(*FBitmap, r, target, 1.0f, false);
}

QSize TIxViewRenderer::FrontSize() const {
  std::lock_guard lock(FLock);
  return FBitmap->size();
}

QImage TIxViewRenderer::FrontImage() const {
  std::lock_guard lock(FLock);
  // A deep copy, so later swaps and redraws never change the image the caller holds.
  return FBitmap->copy();
}

}  // namespace ix
