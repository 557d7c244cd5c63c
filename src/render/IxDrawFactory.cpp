/*
 * Turns the view options' row mode into a row box: row-number, header and data objects placed side
 * by side at multiples of the column width `w`, all with top 0. For the parallel and single-line
 * modes, Produce first rewrites the draw options' row tables (line to row, status bit to row,
 * channel to row) and then sizes the objects with a row count computed the same way. The data
 * drawing and DisplayLineRows read that same layout, so the tables must be rewritten before a
 * frame is drawn with a new mode or new visibility. The ruler box reuses the text-mode geometry.
 */
#include "render/IxDrawFactory.h"

#include "base/IxError.h"
#include "render/IxDataDraw.h"
#include "render/IxDrawOption.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

// Creates a T sharing `context`, hands it to the box, which owns it, and positions it through the
// returned reference.
template <typename T>
void Place(TIxRowBox& box, const TIxDrawContext& context, float left, float width, float height) {
  auto& o = box.AddObject(std::make_unique<T>(context));
  o.SetTop(0);
  o.SetLeft(left);
  o.SetWidth(width);
  o.SetHeight(height);
}

// Parallel rows: each visible channel's TX and RX rows, then its visible status rows. With no
// channel visible the line keeps one row, for the words that belong to no channel (time stamps,
// overflow).
int ParallelRows(const TIxViewOption& view) {
  int rows = 0;
  for (int c = 0; c < 2; ++c)
    if (view.GetChannelVisible(c)) {
      rows += 2;
      if (view.LineStatusVisible())
        for (int b = 0; b < 6; ++b) rows += view.GetLineStatusBitVisible(b) ? 1 : 0;
    }
  return rows > 0 ? rows : 1;
}

// Rows are numbered in the order ParallelRows counts them. Example: channel 0 shown, channel 1
// hidden, status shown with bits 0 and 2 visible gives TX1 row 0, RX1 row 1, status bits 0 and 2
// rows 2 and 3, the other bits -1, TX2 and RX2 -1, a TxRx count of 2, and four rows in all.
void ParallelTables(const TIxViewOption& view, TIxDrawOption& opt) {
  int rows = 0, lines = 0;
  for (int c = 0; c < 2; ++c) {
    const bool shown = view.GetChannelVisible(c);
    for (int i = 0; i < 2; ++i) {
      if (shown) {
        opt.SetLineNo_to_Row(2 * c + i, rows++);
        ++lines;
      } else {
        opt.SetLineNo_to_Row(2 * c + i, -1);
      }
    }
    // A hidden channel's status entries are not written here, so they keep whatever values they
    // held before.
    if (view.LineStatusVisible() && shown)
      for (int b = 0; b < 6; ++b)
        opt.SetLinestatus_to_Row(c, b, view.GetLineStatusBitVisible(b) ? rows++ : -1);
  }
  opt.SetTxRxCount(lines);
  opt.SetChNo_to_Row(0, opt.GetLineNo_to_Row(0));
  opt.SetChNo_to_Row(1, opt.GetLineNo_to_Row(2));
}

// Single-line rows: one data row, then the status rows both channels share, whether or not a
// channel is visible.
int SingleLineRows(const TIxViewOption& view) {
  int rows = 1;
  if (view.LineStatusVisible())
    for (int b = 0; b < 6; ++b) rows += view.GetLineStatusBitVisible(b) ? 1 : 0;
  return rows;
}

void SingleLineTables(const TIxViewOption& view, TIxDrawOption& opt) {
  opt.SetTxRxCount(1);
  for (int i = 0; i < 4; ++i) opt.SetLineNo_to_Row(i, 0);
  int rows = 1;
  // Status rows start at 1, below the shared data row; with bits 1 and 4 visible they get rows 1
  // and 2, and every other bit gets -1.
  for (int b = 0; b < 6; ++b)
    opt.SetLinestatus_to_Row(0, b, view.LineStatusVisible() && view.GetLineStatusBitVisible(b) ? rows++ : -1);
  // Channel 1 copies channel 0, so both channels' status traces land in the same rows.
  for (int b = 0; b < 6; ++b) opt.SetLinestatus_to_Row(1, b, opt.GetLineStatus_to_Row(0, b));
}

}  // namespace

// The line pitch and the layout's object heights come from the same count, so that display
// lines never overlap whatever is hidden.
int32_t DisplayLineRows(const TIxViewOption& view) {
  switch (view.ViewRowMode()) {
    case TViewRowMode::vrmSingleLine:
      return SingleLineRows(view);
    case TViewRowMode::vrmParallel:
      return ParallelRows(view);
    default:
      return 1;
  }
}

std::unique_ptr<TIxRowBox> TIxDrawFactory::Produce(const TIxDrawContext& context, const TIxViewData*) {
  const TIxViewOption& view = *context.ViewOption;
  TIxDrawOption& opt = *context.DrawOption;
  const float w = opt.Row1DataWidth();
  const float h = opt.Row1DataHeight();
  auto box = std::make_unique<TIxRowBox>();
  switch (view.ViewRowMode()) {
    case TViewRowMode::vrmParallel: {
      ParallelTables(view, opt);
      // The height comes from the row count and not from the tables, so it stays at one row even
      // when every channel is hidden.
      const float height = static_cast<float>(ParallelRows(view)) * h;
      Place<TIxRowNumberDraw>(*box, context, 0, 2 * w, height);
      Place<TIxMultiHeaderDraw>(*box, context, 2 * w, w, height);
      // The data area starts 5 units past the header column, leaving a gap between them.
      Place<TIxDataDraw>(*box, context, 3 * w + 5, w, height);
      break;
    }
    case TViewRowMode::vrmSingleLine: {
      SingleLineTables(view, opt);
      const float height = static_cast<float>(SingleLineRows(view)) * h;
      Place<TIxRowNumberDraw>(*box, context, 0, 2 * w, height);
      Place<TIxSingleHeaderDraw>(*box, context, 2 * w, w, h);
      Place<TIxDataDraw>(*box, context, 3 * w + 5, w, height);
      break;
    }
    // The mix mode places no header, puts the data directly after the row number and leaves the
    // row tables as they were.
    case TViewRowMode::vrmMix:
      Place<TIxRowNumberDraw>(*box, context, 0, 2 * w, h);
      Place<TIxDataDraw>(*box, context, 2 * w, w, h);
      break;
    case TViewRowMode::vrmText:
      Place<TIxRowNumberDraw>(*box, context, 0, 2 * w, h);
      Place<TIxSingleHeaderDraw>(*box, context, 2 * w, w, h);
      Place<TIxDataTextDraw>(*box, context, 3 * w + 5, w, h);
      break;
    default:
      throw TIxError("TIxDrawFactory.Produce view_option.ViewRowMode範囲外");
  }
  return box;
}

std::unique_ptr<TIxRowBox> TIxDrawFactory::ProduceRuler(const TIxDrawContext& context, const TIxViewData*) {
  const TIxDrawOption& opt = *context.DrawOption;
  const float w = opt.Row1DataWidth();
  const float h = opt.Row1DataHeight();
  auto box = std::make_unique<TIxRowBox>();
  // The ruler uses the same x positions as the text layout, so its column heads line up with the
  // data columns; the row tables are not touched.
  Place<TIxRowNumberNullDraw>(*box, context, 0, 2 * w, h);
  Place<TIxSingleHeaderNullDraw>(*box, context, 2 * w, w, h);
  Place<TIxDataRulerDraw>(*box, context, 3 * w + 5, w, h);
  return box;
}

}  // namespace ix
