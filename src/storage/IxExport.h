#pragma once
// Writes the display lines of the current view as text: one text row per monitored line,
// the cells of each display line lined up in columns as on screen, in the current decode
// mode. UTF-8 without a byte-order mark, rows ended by CR LF. Runs on the data thread under
// the view manager's lock; drives the shared decoder's idle and baud-rate memory in order.
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "base/IxProgress.h"

namespace ix {

class TIxRawDataPlus;
class TIxViewData;
class TIxViewLine;
class TIxViewOption;
class TIxDrawOption;
class TIxDSVDataDecoder;

class TIxExport {
 public:
  TIxExport(const TIxRawDataPlus& view_raw_data, const TIxViewData& view_data,
            const TIxViewOption& view_option, const TIxDrawOption& draw_option, TIxDSVDataDecoder& decoder);

  // Only the display lines `first`..`last` (0-based positions in the list), with their row
  // numbers; by default every line.
  void LimitLines(int32_t first, int32_t last) {
    FFirstLine = first;
    FLastLine = last;
  }
  // Every display line (or those of LimitLines) in list order.
  void Export(std::ostream& out);
  // The text rows of one display line (RowNumber counts from 1), each ended by CR LF.
  void ExportLine(std::string& out, const TIxViewLine& line, int32_t row_number);

  // Creates (or replaces) `path` and exports into it. Throws TIxFileError naming the file
  // when it cannot be created or written; an existing file is then left as it was.
  // `progress` counts the display lines written.
  void ExportToFile(const std::string& path, const TIxProgress& progress = {});

 private:
  // Export, handing the text on in pieces of about a megabyte; `put` may keep a piece's bytes
  // and leave another buffer.
  void ExportChunks(const std::function<void(std::string&)>& put, const TIxProgress& progress = {});
  void CellRows(std::string& out, const TIxViewLine& line, int32_t row_number, bool parallel);
  void TextRow(std::string& out, const TIxViewLine& line, int32_t row_number);

  const TIxRawDataPlus& FViewRawData;
  const TIxViewData& FViewData;
  const TIxViewOption& FViewOption;
  const TIxDrawOption& FDrawOption;
  TIxDSVDataDecoder& FDecoder;
  std::string FRows[4];
  int32_t FFirstLine = 0;
  int32_t FLastLine = INT32_MAX;
};

}  // namespace ix
