/*
 * Pure functions behind the print and preview code. Margins are converted to printer dots and
 * subtracted from the sheet to give the printable area. The print zoom is turned into a renderer
 * scale, and a page range is expanded into the first display line of each sheet. The preview zoom
 * is fitted to a screen box, and the print dialog's choice becomes a page range.
 */
#include "ui/IxPrintGeometry.h"

#include <algorithm>
#include <cmath>

namespace ix {

int32_t margin_to_dots(int32_t m) {
  // The quotient is narrowed to float before scaling, e.g. 1000 is 10 mm, 0.3937 inches, 118.11
  // dots, giving 118.
  const float inches = static_cast<float>(static_cast<double>(m) / 100.0 / 25.4);
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(inches) * kPrintDpi));
}

TIxPageGeometry PageGeometry(const TIxMargins& margins, int32_t sheet_width, int32_t sheet_height) {
  TIxPageGeometry g;
  g.prt_margin_dot = {margin_to_dots(margins.Left), margin_to_dots(margins.Top),
                      margin_to_dots(margins.Right), margin_to_dots(margins.Bottom)};
  // A sheet 2480 dots wide with 1500 on each side loses 177 + 177 dots, leaving 2126.
  g.page_width = sheet_width - g.prt_margin_dot.Left - g.prt_margin_dot.Right;
  g.page_height = sheet_height - g.prt_margin_dot.Top - g.prt_margin_dot.Bottom;
  return g;
}

// std::nearbyint rounds in the current rounding mode, which by default sends halves to the even
// neighbour; 100 percent gives 240.
int32_t PrintScaleParam(double print_zoom) { return static_cast<int32_t>(std::nearbyint(print_zoom * 2.4)); }

std::vector<TIxPrintPage> PrintPagePlan(int32_t from, int32_t to, int32_t lines_per_page, int32_t lines,
                                        bool start_line_checked, int32_t start_line) {
  const int32_t n = std::max(1, lines_per_page);
  std::vector<TIxPrintPage> plan;
  int64_t first = static_cast<int64_t>(start_line - 1) + static_cast<int64_t>(from - 1) * n;
  for (int32_t p = from; p <= to; ++p) {
    if (start_line_checked) {
      // Planned pages stop at the first one whose start line is past the data, so the plan may be
      // shorter than from..to.
      if (first >= lines) break;
      plan.push_back({p, static_cast<int32_t>(first)});
      first += n;
    } else {
      plan.push_back({p, static_cast<int32_t>(static_cast<int64_t>(p - 1) * n)});
    }
  }
  return plan;
}

TIxSheetView FitSheet(int32_t box_width, int32_t box_height, int32_t sheet_width, int32_t sheet_height,
                      int32_t gap) {
  const double at_100dpi = 100.0 / kPrintDpi;
  const double w = std::max(1, sheet_width) * at_100dpi, h = std::max(1, sheet_height) * at_100dpi;
  // A 2480 x 3508 sheet is 826.7 x 1169.3 at 100 dpi. In a 700 x 900 box with gap 10 this gives
  // min(0.823, 0.753), so Zoom is 0.75, DotScale 0.25, Left 40 and Top 11.5.
  const double fit = std::min((box_width - 2.0 * gap) / w, (box_height - 2.0 * gap) / h);
  TIxSheetView v;
  // The small epsilon keeps a fit of exactly 0.57 from rounding down to 0.56 in binary.
  v.Zoom = std::max(0.01, std::floor(fit * 100.0 + 1e-9) / 100.0);
  v.DotScale = at_100dpi * v.Zoom;
  v.Left = (box_width - sheet_width * v.DotScale) / 2.0;
  v.Top = (box_height - sheet_height * v.DotScale) / 2.0;
  return v;
}

TIxPageRange ResolvePrintRange(TIxPrintRange range, int32_t entered_from, int32_t entered_to,
                               int32_t page_count, int32_t preview_page) {
  switch (range) {
    case TIxPrintRange::prAllPages:
      return {1, page_count};
    case TIxPrintRange::prSelection:
      return {preview_page, preview_page};
    case TIxPrintRange::prPageRange:
      break;
  }
  // A page range, and any value outside the three cases, returns the entered numbers unchecked
  // against page_count.
  return {entered_from, entered_to};
}

}  // namespace ix
