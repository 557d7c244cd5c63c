#pragma once
// The arithmetic of printing, free of widgets and printers: page margins from hundredths of a
// millimetre to printer dots at 300 dpi, the printable area of a sheet, the renderer scale of
// a print zoom, and which display line starts each printed page. All sizes are printer dots.
#include <cstdint>
#include <vector>

namespace ix {

inline constexpr int32_t kPrintDpi = 300;

// Margins in printer dots.
struct TIxMarginDots {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TIxMarginDots&) const = default;
};

// Margins in hundredths of a millimetre, as the page setup and the settings file keep them.
struct TIxMargins {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TIxMargins&) const = default;
};

// The sheet as the renderer sees it: the margins and the printable area between them.
struct TIxPageGeometry {
  TIxMarginDots prt_margin_dot;
  int32_t page_width = 0;
  int32_t page_height = 0;
};

// A margin in hundredths of a millimetre as dots at 300 dpi: m / 100 / 25.4 in single
// precision, times 300, to the nearest dot (1500 gives 177, 2500 gives 295).
int32_t margin_to_dots(int32_t m);

// The geometry of a sheet of `sheet_width` x `sheet_height` dots with `margins`.
TIxPageGeometry PageGeometry(const TIxMargins& margins, int32_t sheet_width, int32_t sheet_height);

// The rqScale parameter of a print zoom in percent (50..150): zoom x 2.4, halves to even.
int32_t PrintScaleParam(double print_zoom);

// One printed sheet: its page number and the first display line on it (0-based).
struct TIxPrintPage {
  int32_t Page = 0;
  int32_t FirstLine = 0;
  bool operator==(const TIxPrintPage&) const = default;
};

// The sheets of a print of pages `from`..`to` with `lines_per_page` lines to a page (a sheet
// too small for one line counts as one) out of `lines`. With a start line (1-based,
// `start_line_checked`) the pages run on from that line and the print stops before a page
// that would begin at or after the last line; without one, page p starts at (p - 1) x n and
// pages past the end are printed empty.
std::vector<TIxPrintPage> PrintPagePlan(int32_t from, int32_t to, int32_t lines_per_page, int32_t lines,
                                        bool start_line_checked, int32_t start_line);

// Where the preview shows a sheet of `sheet_width` x `sheet_height` dots in a box of
// `box_width` x `box_height` screen pixels: the whole sheet, as large as fits with `gap` pixels
// of grey on every side, centred in the box. Zoom is the sheet's size against the sheet at
// 100 dpi, to two decimals and rounded down so that the sheet never overflows (at least
// 0.01); DotScale is screen pixels per dot; Left and Top place the sheet in the box.
struct TIxSheetView {
  double Zoom = 1.0;
  double DotScale = 1.0;
  double Left = 0.0;
  double Top = 0.0;
};
TIxSheetView FitSheet(int32_t box_width, int32_t box_height, int32_t sheet_width, int32_t sheet_height,
                      int32_t gap);

// Which pages a print dialog asked for.
enum class TIxPrintRange { prAllPages, prSelection, prPageRange };

struct TIxPageRange {
  int32_t From = 1;
  int32_t To = 1;
  bool operator==(const TIxPageRange&) const = default;
};

// All pages: 1..page_count; the selection: the page shown in the preview; a page range: the
// pages entered.
TIxPageRange ResolvePrintRange(TIxPrintRange range, int32_t entered_from, int32_t entered_to,
                               int32_t page_count, int32_t preview_page);

}  // namespace ix
