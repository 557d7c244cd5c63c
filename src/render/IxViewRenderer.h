#pragma once
// Draws the current window onto the display lines into the back of two bitmaps and swaps
// them, so the window can copy the front bitmap at any time. Rendering runs on the data
// thread (on the UI thread while printing); Paint and PaintZoom run on the UI thread. Only
// Flip, Paint, PaintZoom and FrontImage take the lock: drawing into the back bitmap never
// blocks a copy of the front one, and a swap never happens in the middle of a copy.
#include <QImage>
#include <memory>
#include <mutex>

#include "render/IxDrawObject.h"

namespace ix {

class TIxRenderingOption;
class TIxViewData;

class TIxViewRenderer {
 public:
  struct TSources {
    TIxViewOption* ViewOption = nullptr;
    TIxDrawOption* DrawOption = nullptr;
    TIxRenderingOption* RenderingOption = nullptr;
    TIxViewData* ViewData = nullptr;
    TIxRawDataPlus* ViewRawData = nullptr;
    TIxDSVDataDecoder* Decoder = nullptr;
  };

  explicit TIxViewRenderer(const TSources& sources);
  TIxViewRenderer(const TIxViewRenderer&) = delete;
  TIxViewRenderer& operator=(const TIxViewRenderer&) = delete;

  // Rebuilds the line row box for the current row mode (and the ruler, the first time).
  // When the row mode is out of range the error propagates and the previous row box stays.
  void Resetting();
  // Draws one frame into the back bitmap and swaps. Without row boxes (no Resetting yet)
  // only the background is drawn. An exception leaves the previous frame in front.
  void Rendering();
  void Flip();
  // Copies the front bitmap onto the canvas at (0, 0), unscaled.
  void Paint(TIxCanvas& canvas);
  // Copies the front bitmap stretched into `target`.
  void PaintZoom(TIxCanvas& canvas, const TIxRectF& target);
  // A copy of the front bitmap, and its size alone.
  QImage FrontImage() const;
  QSize FrontSize() const;

  bool RenderBrokenLine() const { return FRenderBrokenLine; }
  void SetRenderBrokenLine(bool value) { FRenderBrokenLine = value; }
  const TIxRowBox* Renderer() const { return FRenderer.get(); }
  const TIxRowBox* RendererRuler() const { return FRendererRuler.get(); }

 private:
  TSources FSources;
  int FBgBitmapSelect = 1;
  QImage FBitmaps[2];
  QImage* FBgBitmap = nullptr;
  QImage* FBitmap = nullptr;
  bool FRenderBrokenLine = true;
  std::unique_ptr<TIxRowBox> FRenderer;
  std::unique_ptr<TIxRowBox> FRendererRuler;
  mutable std::mutex FLock;
};

}  // namespace ix
