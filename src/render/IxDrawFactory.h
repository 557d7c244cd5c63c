#pragma once
// Builds the row box for the current row mode and, as it does, rewrites the row tables of the
// draw options that tell the data drawing and the export in which row of a display line each
// line, channel and modem-status trace goes. Stateless.
#include <memory>

#include "render/IxDrawObject.h"

namespace ix {

class TIxViewData;

// Rows of one display line for the current row mode, the argument of
// TIxDrawOption::UpdateRow1Height, and the height (in rows) Produce gives the layout's row
// number and data objects: single-line 1 + the visible status rows (also with every channel
// hidden), parallel the visible line count (one row when no channel is visible), any other
// mode 1. Never below 1.
int32_t DisplayLineRows(const TIxViewOption& view_option);

class TIxDrawFactory {
 public:
  // Throws TIxError "TIxDrawFactory.Produce view_option.ViewRowMode範囲外" for a row mode
  // outside 0..3; the draw options are then unchanged. `view_data` is not used.
  static std::unique_ptr<TIxRowBox> Produce(const TIxDrawContext& context,
                                            const TIxViewData* view_data = nullptr);
  static std::unique_ptr<TIxRowBox> ProduceRuler(const TIxDrawContext& context,
                                                 const TIxViewData* view_data = nullptr);
};

}  // namespace ix
