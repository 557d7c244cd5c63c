#pragma once
// The print loop: every requested page is rendered through the live renderer on the UI
// thread and drawn 1 : 1 onto the sheet inside the margins, with its page number in the
// bottom margin. The data thread's render stage is off for the whole job, so the renderer
// draws only pages, and each page is rendered under the view manager's lock, so the lines
// cannot change while it is drawn. UI thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/IxPrintGeometry.h"

class QPrinter;

namespace ix {

class TIxDrawOption;
class TIxRenderingOption;
class TIxViewManager;

// The live objects a print works on.
struct TIxPrintSources {
  TIxViewManager& ViewManager;
  TIxRenderingOption& RenderingOption;
  TIxDrawOption& DrawOption;
  // The data thread's render stage on or off; off waits for a render in progress.
  std::function<void(bool)> SetEnableRenderer;
  // The window's log sink (may be empty).
  std::function<void(const std::string&)> Memo;
};

struct TIxPrintRequest {
  TIxMarginDots Margins;
  TIxPageRange Pages;
  bool StartLineChecked = false;
  int32_t StartLine = 1;    // 1-based, used when StartLineChecked
  int32_t PreviewPage = 1;  // the page the preview shows, restored afterwards
};

// The font size of the page number, in dots: the printer's default size of 12 scaled as the
// screen's is to paper.
inline constexpr double kPageNumberFontSize = 12.0 * 2.4;

// Prints the pages of `request` on `printer` (which must be set to 300 dpi; it is switched to
// full-page coordinates) and returns the number of sheets printed. The renderer targets the
// printable area already (client size and scale set by the preview). The render stage is on
// again when it returns, also when it throws (TIxError when the job cannot start); a job that
// failed is aborted, not finished.
int32_t PrintPages(QPrinter& printer, const TIxPrintSources& sources, const TIxPrintRequest& request);

}  // namespace ix
