/*
 * Draws one display line of captured words in three forms: TIxDataDraw as boxed cells with
 * optional line-status traces, TIxDataTextDraw as one trimmed run of Shift_JIS text, and
 * TIxDataRulerDraw as column numbers. The cell and ruler draws step one column width at a time
 * from the first column not scrolled away and stop once a column starts past the scaled client
 * width. The decoder keeps state between words, so TIxDataDraw feeds it each word it walks in
 * store order, boxed or not. All three end by marking a sideways scroll.
 */
#include "render/IxDataDraw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "capture/IxSjis.h"
#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"
#include "view/IxViewLine.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Types drawn as their own box; CH-info 1 and 2 get none because the CH-info 3 box spans their
// columns. The range test takes every type numerically from kOverflow to kTimeStampS.
bool DrawsCell(uint16_t t) {
  return t == dsv::kData || t == dsv::kIdleH || t == dsv::kIdleL || t == dsv::kChInfo3 ||
         (t >= dsv::kOverflow && t <= dsv::kTimeStampS);
}

bool HasTrace(uint16_t t) {
  return t == dsv::kData || t == dsv::kIdleH || t == dsv::kIdleL || t == dsv::kLineStatus ||
         t == dsv::kBreakOn || t == dsv::kBreakOff;
}

// Shift_JIS cells show a byte together with the previous data byte of the same line. The
// previous byte of each line is looked up once per display line and then carried from column
// to column, so a frame never scans the store backwards per cell.
class PrevDataBytes {
 public:
  explicit PrevDataBytes(const TIxDataDraw& draw) : FDraw(draw) {}
  // The first request for line n scans backwards once; later ones return the word carried by
  // Passed. n must lie in 0..7, the size of both arrays.
  uint16_t Before(int32_t p, int n) {
    if (!FKnown[n]) {
      FWord[n] = FDraw.FindPrevDataWord(p, n);
      FKnown[n] = true;
    }
    return FWord[n];
  }
  void Passed(uint16_t v, int n) {
    FWord[n] = v;
    FKnown[n] = true;
  }

 private:
  const TIxDataDraw& FDraw;
  uint16_t FWord[8] = {};
  bool FKnown[8] = {};
};

// The store index of the first column shown when `start_col_no` columns are scrolled away:
// past the line's end (the line shows nothing) however large the start column is.
int32_t FirstShownIndex(const TIxViewLine& line, int32_t start_col_no) {
  // Widened to 64 bits so a huge start column cannot overflow. Example: IndexStart 100, IndexEnd
  // 139: start 5 gives 105, start 2147483647 gives 140, and a loop from 140 to 139 draws nothing;
  // a negative start counts as 0.
  const int64_t first = int64_t{line.IndexStart()} + std::max(start_col_no, 0);
  return static_cast<int32_t>(std::min<int64_t>(first, int64_t{line.IndexEnd()} + 1));
}

}  // namespace

TIxCellLayout MakeCellLayout(const TIxDrawOption& draw, const TIxViewOption& view, float data_left) {
  TIxCellLayout l;
  l.RowMode = view.ViewRowMode();
  l.ColumnWidth = draw.Row1DataWidth();
  l.RowHeight = draw.Row1DataHeight();
  l.ItemsPerLine = view.VisibleItemPerLine();
  l.LineRows = DisplayLineRows(view);
  for (int n = 0; n < 4; ++n) l.LineRow[static_cast<size_t>(n)] = draw.GetLineNo_to_Row(n);
  for (int c = 0; c < 2; ++c) l.ChannelRow[static_cast<size_t>(c)] = draw.GetChNo_to_Row(c);
  l.DataLeft = data_left;
  return l;
}

TIxRectF DataCellRect(const TIxCellLayout& layout, const TIxRectF& column, uint16_t type, int line_no,
                      int channel, bool idle_pair) {
  const uint16_t t = type;
  const float h = layout.RowHeight;
  const bool line_ok = line_no >= 0 && line_no < 4;
  const bool channel_ok = channel >= 0 && channel < 2;
  const bool data_like = t == dsv::kData || t == dsv::kBreakOn || t == dsv::kBreakOff;
  const bool idle = t == dsv::kIdleH || t == dsv::kIdleL;
  const bool channel_wide =
      t == dsv::kLineStatus || t == dsv::kChInfo1 || t == dsv::kChInfo2 || t == dsv::kChInfo3;
  TIxRectF r = column;
  // Parallel rows: data and break cells take their line's single row, idle cells two rows from
  // their channel's row, channel-wide cells ItemsPerLine rows; an unknown line or channel keeps
  // the column's full height.
  if (layout.RowMode == TViewRowMode::vrmParallel) {
    int row = -1;
    float rows = 0;
    if (data_like) {
      if (line_ok) row = layout.LineRow[static_cast<size_t>(line_no)], rows = 1;
    } else if (idle) {
      if (channel_ok) row = layout.ChannelRow[static_cast<size_t>(channel)], rows = 2;
    } else if (channel_wide) {
      if (channel_ok)
        row = layout.ChannelRow[static_cast<size_t>(channel)], rows = static_cast<float>(layout.ItemsPerLine);
    }
    if (row >= 0) {
      r.Top += static_cast<float>(row) * h;
      r.Bottom = r.Top + rows * h;
    }
  } else if (layout.RowMode == TViewRowMode::vrmSingleLine) {
    // Single line: one row for data and idle, the whole display line for channel-wide types; other
    // modes keep the column rectangle.
    if (data_like || idle)
      r.Bottom = r.Top + h;
    else if (channel_wide)
      r.Bottom = r.Top + static_cast<float>(layout.LineRows) * h;
  }
  // Boxes closing a group reach back: a paired IDLE_L covers its IDLE_H, CH-info 3 both CH-info
  // words. Example: Left 200, width 30 gives 140 for CH-info 3, clamped to 150 if the data area
  // starts there.
  if (t == dsv::kIdleL && channel_ok && idle_pair) r.Left -= layout.ColumnWidth;
  if (t == dsv::kChInfo3) r.Left -= 2 * layout.ColumnWidth;
  r.Left = std::max(r.Left, layout.DataLeft);
  return r;
}

TIxRectF TraceRect(const TIxCellLayout& layout, const TIxRectF& column, int row) {
  const float h = layout.RowHeight;
  TIxRectF q = column.Offset(0, static_cast<float>(row) * h);
  // Trimmed by a sixth of the row height at top and bottom. Example: height 24, row 2: top 48 + 4
  // = 52, bottom 48 + 24 − 4 = 68.
  q.Bottom = q.Top + h - h / 6;
  q.Top = q.Top + h / 6;
  return q;
}

void DrawHorzScrollMark(TIxCanvas& canvas, const TIxDrawObject& object, const TIxDrawOption& option, float x,
                        float y, int32_t start_col_no) {
  // Nothing when unscrolled; otherwise a line at the object's left edge plus one, after which the
  // stroke returns to the frame colour.
  if (start_col_no < 1) return;
  const TIxRectF r = object.ClientRect().Offset(x + 1, y);
  canvas.SetStrokeColor(option.ColorHorzScrollMark());
  DrawLineSolid(canvas, r.Left, r.Top, r.Left, r.Bottom);
  canvas.SetStrokeColor(option.ColorFrame());
}

uint16_t TIxDataDraw::FindPrevDataWord(int32_t index, int line_no) const {
  const TIxRawDataPlus& store = ViewRawData();
  // Linear scan backwards; words below 0x2000 are taken as data words. Returns 0 when the line has
  // no earlier data, so the first Shift_JIS cell pairs its byte with 0.
  for (int32_t i = index - 1; i >= 0; --i) {
    const uint16_t v = store.Data(i);
    if (v < 0x2000 && TIxDSVDataDecoder::GetLineNo(v) == line_no) return v;
  }
  return 0;
}

void TIxDataDraw::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line, int32_t start_col_no) {
  const TIxDrawOption& opt = DrawOption();
  const TIxViewOption& view = ViewOption();
  const TIxRawDataPlus& store = ViewRawData();
  TIxDSVDataDecoder& decoder = Decoder();
  const TViewDecodeMode decode = opt.ViewDecodeMode();
  const bool status_rows = view.LineStatusVisible();
  const auto selection = store.Selection();
  const bool mini_hex =
      opt.DrawMiniHex() && (decode == TViewDecodeMode::vdmDec || decode == TViewDecodeMode::vdmAscii ||
                            decode == TViewDecodeMode::vdmStringSJIS);
  PrevDataBytes prev(*this);
  TIxRectF base = ClientRect().Offset(x, y);
  // A box that spans back over columns scrolled out of view stops at the data area's edge.
  const TIxCellLayout layout = MakeCellLayout(opt, view, base.Left);
  const TViewRowMode row_mode = layout.RowMode;

  // With no line, last is -1 and first 0, so only the scroll mark is drawn.
  const int32_t last = line.Line ? line.Line->IndexEnd() : -1;
  const int32_t first = line.Line ? FirstShownIndex(*line.Line, start_col_no) : 0;
  // Scrolled sideways, the first columns may be the end of an idle pair or of a
  // channel-information group whose first words are out of view: the decoder still reads those
  // words, so the visible cell shows the time or baud rate of its own group and not whatever
  // the decoder held before.
  if (line.Line && first <= last)
    for (int32_t p = std::max(line.Line->IndexStart(), first - 2); p < first; ++p)
      decoder.to_string(store.Data(p), decode);
  for (int32_t p = first; p <= last; ++p) {
    const uint16_t v = store.Data(p);
    const uint16_t t = TIxDSVDataDecoder::GetDataType(v);
    const int c = TIxDSVDataDecoder::GetChannel(v);
    int n = TIxDSVDataDecoder::GetLineNo(v);
    if (n < 0) n = 2 * c;
    const bool line_ok = n >= 0 && n < 4;
    const bool channel_ok = c >= 0 && c < 2;
    const uint8_t highlight = store.Highlight(p);

    if (DrawsCell(t)) {
      const TIxColor fill = line_ok ? opt.GetColorsLine(n) : opt.ColorDefaultBG();
      // Read before this word is decoded: whether the IDLE_H before it began a pair.
      const bool idle_pair = t == dsv::kIdleL && channel_ok && decoder.GetisValidIdleH(c);
      const TIxRectF r = DataCellRect(layout, base, t, n, c, idle_pair);
      canvas.SetStrokeColor(opt.ColorFrame());
      const bool shaded =
          (t == dsv::kIdleH || t == dsv::kIdleL || t == dsv::kChInfo3) && line_ok && n + 1 < 4;
      if (shaded) canvas.SetFillGradient(opt.GetColorsLine(n), opt.GetColorsLine(n + 1));
      DrawRoundBox(canvas, r, fill);
      canvas.SetFillSolid();

      if (t == dsv::kBreakOn || t == dsv::kBreakOff) {
        // BreakOn puts a 2-px black bar 4 px above the bottom, BreakOff 4 px below the top, both
        // inset 4 px from the sides.
        const float bar_y = t == dsv::kBreakOn ? r.Bottom - 4 : r.Top + 4;
        canvas.SetStrokeThickness(2);
        canvas.SetStrokeColor(0xFF000000);
        canvas.DrawLine(r.Left + 4, bar_y, r.Right - 4, bar_y);
        canvas.SetStrokeThickness(1);
        canvas.SetStrokeColor(opt.ColorFrame());
      }

      TIxColor text_colour = opt.ColorText();
      if (highlight != 0) {
        // The selection is an inclusive index range: selected words get the dashed red frame, then
        // a 1-px solid stroke again; other highlighted words are drawn bold italic, reset after
        // every cell.
        if (selection.X <= p && p <= selection.Y) {
          DrawSelectedHighlight(canvas, r, opt.ColorHighlightSelectBG());
          canvas.SetStrokeThickness(1);
          canvas.SetStrokeDash(TIxStrokeDash::sdSolid);
        } else {
          canvas.SetFontStyle(true, true);
          DrawHighlightFrame(canvas, r, opt.ColorHighlightBG());
        }
        canvas.SetStrokeColor(opt.ColorFrame());
        text_colour = opt.ColorHighlightFont();
      }

      std::string text;
      if (decode == TViewDecodeMode::vdmStringSJIS && t == dsv::kData)
        text = decoder.to_string_sjis(prev.Before(p, n) & 0xFF, v & 0xFF);
      else
        text = decoder.to_string(v, decode);
      if (row_mode == TViewRowMode::vrmSingleLine && !status_rows) ReplaceLineBreaks(text);

      // Example: v 0x41 shows the decoded text left-aligned after a blank and "(41)" at three
      // quarters of the font size in the bottom-right corner; the size is restored afterwards.
      if (mini_hex && t == dsv::kData) {
        text.insert(text.begin(), ' ');
        DrawCellText(canvas, r, text, text_colour, TIxTextAlign::taLeading, TIxTextAlign::taCenter);
        canvas.SetFontSize(0.75 * opt.FontSize());
        const std::string hex = {'(', kHex[(v >> 4) & 15], kHex[v & 15], ')'};
        DrawCellText(canvas, r, hex, text_colour, TIxTextAlign::taTrailing, TIxTextAlign::taTrailing);
        canvas.SetFontSize(opt.FontSize());
      } else {
        DrawCellText(canvas, r, text, text_colour, TIxTextAlign::taCenter, TIxTextAlign::taCenter);
      }
      canvas.SetFontStyle(false, false);
    } else if (t == dsv::kChInfo1 || t == dsv::kChInfo2) {
      // Drawn by the ChInfo3 cell after them; decoded so the decoder holds the baud rate.
      decoder.to_string(v, decode);
    }
    // Carried after drawing so the next data cell of line n pairs with this word without a scan.
    if (t == dsv::kData && n >= 0 && n < 8) prev.Passed(v, n);

    // For each visible status bit 0..5 that has a row: unknown levels draw a crossed frame, a high
    // level a filled box, a low level a line along the bottom.
    if (status_rows && HasTrace(t) && channel_ok) {
      canvas.SetStrokeColor(0xFF000000);
      const uint8_t levels = store.LineStatus(p);
      for (int b = 0; b < 6; ++b) {
        if (!view.GetLineStatusBitVisible(b)) continue;
        const int row = opt.GetLineStatus_to_Row(c, b);
        if (row < 0) continue;
        const TIxRectF q = TraceRect(layout, base, row);
        if (!(levels & TIxRawDataPlus::kLineStatusKnown)) {
          DrawSquareFrame(canvas, q);
          DrawLineSolid(canvas, q.Left, q.Top, q.Right, q.Bottom);
          DrawLineSolid(canvas, q.Left, q.Bottom, q.Right, q.Top);
        } else if (TIxDSVDataDecoder::GetLineStatus(levels, b)) {
          DrawSquareBox(canvas, q, opt.ColorLineStatusHigh());
        } else {
          DrawLineSolid(canvas, q.Left, q.Bottom, q.Right, q.Bottom);
        }
      }
    } else if (status_rows) {
      canvas.SetStrokeColor(0xFF000000);
    }

    base = base.Offset(layout.ColumnWidth, 0);
    // Words past the visible width are neither drawn nor decoded.
    if (base.Left > CanvasClientWidthScaled()) break;
  }
  DrawHorzScrollMark(canvas, *this, opt, x, y, start_col_no);
}

void TIxDataTextDraw::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef& line,
                           int32_t start_col_no) {
  const TIxDrawOption& opt = DrawOption();
  const TIxRawDataPlus& store = ViewRawData();
  // The box starts one column left of the client rectangle.
  TIxRectF r = ClientRect().Offset(x - opt.Row1DataWidth(), y);
  std::string bytes;
  TIxColor fill = opt.ColorDefaultBG();
  if (line.Line) {
    const int32_t first = FirstShownIndex(*line.Line, start_col_no);
    const int32_t last = line.Line->IndexEnd();
    bytes.reserve(4096);
    for (int32_t p = first; p <= last; ++p) {
      const uint16_t v = store.Data(p);
      if (v < 0x2000) bytes.push_back(static_cast<char>(v & 0xFF));
    }
    if (first <= last) {
      // The fill follows the line number of the first shown word, whatever its type; lines outside
      // 0..3 keep the default background.
      const int n = TIxDSVDataDecoder::GetLineNo(store.Data(first));
      if (n >= 0 && n < 4) fill = opt.GetColorsLine(n);
    }
  }
  std::string text = SjisToUtf8(bytes);
  // Trim characters up to the blank at both ends (all single bytes in UTF-8).
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= 0x20) --b;
  text = text.substr(a, b - a);

  canvas.SetStrokeColor(opt.ColorFrame());
  // The box is exactly the rounded text width, so empty text draws a zero-width box.
  r.Right = r.Left + std::round(canvas.TextWidth(text));
  DrawRoundBox(canvas, r, fill);
  DrawCellText(canvas, r, text, opt.ColorText(), TIxTextAlign::taLeading, TIxTextAlign::taCenter);
  DrawHorzScrollMark(canvas, *this, opt, x, y, start_col_no);
}

void TIxDataRulerDraw::Draw(TIxCanvas& canvas, float x, float y, const TIxLineRef&, int32_t start_col_no) {
  const TIxDrawOption& opt = DrawOption();
  const int32_t width = ViewOption().NewLineWidth();
  TIxRectF r = ClientRect().Offset(x, y);
  canvas.SetFontStyle(false, false);
  // Labels are one-based: with 3 columns scrolled away the first label is "4"; the loop stops at
  // NewLineWidth or past the visible width.
  for (int32_t k = start_col_no; k < width; ++k) {
    canvas.SetStrokeColor(opt.ColorFrame());
    canvas.SetFillSolid();
    DrawRoundBox(canvas, r, opt.ColorDefaultBG());
    DrawCellText(canvas, r, std::to_string(k + 1), opt.ColorText(), TIxTextAlign::taCenter,
                 TIxTextAlign::taCenter);
    r = r.Offset(opt.Row1DataWidth(), 0);
    if (r.Left > CanvasClientWidthScaled()) break;
  }
  DrawHorzScrollMark(canvas, *this, opt, x, y, start_col_no);
}

}  // namespace ix
