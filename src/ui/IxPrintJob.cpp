/*
 * Prints a plan of pages through the live view renderer on the calling thread. PrintPages turns
 * the data thread's render stage off and sets the device scale to 1. It then asks PrintPagePlan
 * which line each page starts at. For each page, RenderPage moves the renderer's first line and
 * renders, and DrawSheet copies that bitmap inside the margins with its number below. The
 * renderer's first line, device scale and render stage are shared with the preview, and they are
 * set back on both the normal and the throwing path.
 */
#include "ui/IxPrintJob.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <mutex>

#include "base/IxError.h"
#include "render/IxCanvas.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

// Renders the page that starts at `first_line` and returns the finished bitmap.
QImage RenderPage(const TIxPrintSources& s, int32_t first_line) {
  // The lock covers moving the first line, rendering and taking the front image, so the image
  // always belongs to the page that was asked for.
  std::lock_guard lock(s.ViewManager.ViewManagerLock());
  s.RenderingOption.SetClientStartLineNo(first_line);
  s.ViewManager.Rendering();
  return s.ViewManager.ViewRenderer().FrontImage();
}

void DrawSheet(QPainter& painter, const QImage& page, const TIxPrintRequest& request, int32_t width,
               int32_t height, int32_t page_number) {
  // Puts the origin at the page's top-left inside the margins; the band below height h is the
  // bottom margin.
  painter.setTransform(QTransform::fromTranslate(request.Margins.Left, request.Margins.Top));
  TIxCanvas canvas(painter);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // The whole bitmap is fitted into width × height dots of the client area.
  canvas.DrawImage(page, {0, 0, static_cast<float>(page.width()), static_cast<float>(page.height())},
                   {0, 0, w, h}, 1.0f, false);
  canvas.SetFontSize(kPageNumberFontSize);
  canvas.SetFillColor(0xFF000000);
  // The number's box is the page width by the bottom margin's height, just under the page, centred
  // across it.
  canvas.FillText({0, h, w, h + static_cast<float>(request.Margins.Bottom)}, std::to_string(page_number),
                  TIxTextAlign::taCenter, TIxTextAlign::taLeading);
}

}  // namespace

int32_t PrintPages(QPrinter& printer, const TIxPrintSources& s, const TIxPrintRequest& request) {
  TIxRenderingOption& ro = s.RenderingOption;
  // n is the number of lines per page from the row heights; it sizes the plan and sets the
  // preview's first line afterwards.
  const int32_t n = ro.CalcViewPortLineCount(s.DrawOption.Row1Height(), s.DrawOption.Row1DataHeight());
  // Off for the whole job, so the data thread cannot render into the same renderer between pages.
  s.SetEnableRenderer(false);
  // Paper gets the page in printer dots, whatever size the preview draws it at.
  const float preview_device_scale = ro.DeviceScale();
  ro.SetDeviceScale(1.0f);
  int32_t printed = 0;
  try {
    if (s.Memo) {
      s.Memo("FromPage=" + std::to_string(request.Pages.From));
      s.Memo("ToPage=" + std::to_string(request.Pages.To));
    }
    // Full-page coordinates put the origin at the paper's corner, which the margin translation in
    // DrawSheet relies on.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) throw TIxError("The print job could not be started");
    // Images go into the document as they are (a PDF would otherwise get JPEG pages).
    painter.setRenderHint(QPainter::LosslessImageRendering);
    int32_t lines = 0;
    {
      std::lock_guard lock(s.ViewManager.ViewManagerLock());
      // The line count is read under the view manager's lock, like every render.
      lines = s.ViewManager.LinesCount();
    }
    const std::vector<TIxPrintPage> plan = PrintPagePlan(request.Pages.From, request.Pages.To, n, lines,
                                                         request.StartLineChecked, request.StartLine);
    try {
      for (const TIxPrintPage& page : plan) {
        const QImage image = RenderPage(s, page.FirstLine);
        DrawSheet(painter, image, request, ro.ClientWidth(), ro.ClientHeight(), page.Page);
        ++printed;
        // No new page follows the last sheet, so no blank sheet ends the job; a refused new page
        // ends the job.
        if (printed < static_cast<int32_t>(plan.size()) && !printer.newPage())
          throw TIxError("The printer refused a new page");
      }
    } catch (...) {
      // Aborting discards a partly printed job; the outer handler then restores the preview's
      // state.
      printer.abort();
      throw;
    }
    ro.SetClientStartLineNo((request.PreviewPage - 1) * std::max(1, n));
    ro.SetDeviceScale(preview_device_scale);
    s.SetEnableRenderer(true);
    painter.end();
  } catch (...) {
    // Same restore as the normal path, so the render stage is on again before the error leaves.
    ro.SetClientStartLineNo((request.PreviewPage - 1) * std::max(1, n));
    ro.SetDeviceScale(preview_device_scale);
    s.SetEnableRenderer(true);
    throw;
  }
  return printed;
}

}  // namespace ix
