#include "storage/IxExport.h"

#include <algorithm>

#include "base/IxAtomicFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "capture/IxSjis.h"
#include "render/IxDrawOption.h"
#include "view/IxViewData.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

constexpr const char* kRowEnd = "\r\n";

// Characters (code points) of UTF-8 text: what a cell's width is counted in.
size_t Characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

TIxExport::TIxExport(const TIxRawDataPlus& view_raw_data, const TIxViewData& view_data,
                     const TIxViewOption& view_option, const TIxDrawOption& draw_option,
                     TIxDSVDataDecoder& decoder)
    : FViewRawData(view_raw_data),
      FViewData(view_data),
      FViewOption(view_option),
      FDrawOption(draw_option),
      FDecoder(decoder) {}

void TIxExport::Export(std::ostream& out) {
  ExportChunks(
      [&out](const std::string& text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

void TIxExport::ExportChunks(const std::function<void(std::string&)>& put, const TIxProgress& progress) {
  std::string buf;
  const int32_t first = std::max(FFirstLine, 0);
  const int32_t end = std::min(FLastLine, FViewData.LinesCount() - 1) + 1;
  const int32_t lines = std::max(end - first, 0);
  for (int32_t i = first; i < end; ++i) {
    ExportLine(buf, FViewData.Line(i), i + 1);
    if (buf.size() >= (1 << 20)) {
      put(buf);
      buf.clear();
      if (progress) progress(i + 1 - first, lines);
    }
  }
  put(buf);
  if (progress) progress(lines, lines);
}

void TIxExport::ExportLine(std::string& out, const TIxViewLine& line, int32_t row_number) {
  switch (FViewOption.ViewRowMode()) {
    case TViewRowMode::vrmParallel:
      CellRows(out, line, row_number, true);
      break;
    case TViewRowMode::vrmText:
      TextRow(out, line, row_number);
      break;
    default:  // single-line; the mix layout exports like it
      CellRows(out, line, row_number, false);
      break;
  }
}

void TIxExport::CellRows(std::string& out, const TIxViewLine& line, int32_t row_number, bool parallel) {
  const std::string number = std::to_string(row_number) + " : ";
  // Text row of each line number: in parallel, the shown lines in line-number order.
  int row_of[4] = {0, 0, 0, 0};
  int rows = 1;
  if (parallel) {
    rows = 0;
    for (int i = 0; i < 4; ++i) row_of[i] = FViewOption.GetChannelVisible(i / 2) ? rows++ : -1;
  }
  for (int r = 0; r < rows; ++r) FRows[r] = number;
  if (parallel) {
    for (int i = 0; i < 4; ++i)
      if (row_of[i] >= 0) FRows[row_of[i]] += FDrawOption.GetLineNames(i) + " :";
  } else {
    const int n = line.CurrentLineNo();
    if (n >= 0 && n < FDrawOption.LineNameCount()) FRows[0] += FDrawOption.GetLineNames(n);
    FRows[0] += " :";
  }

  const TViewDecodeMode mode = FDrawOption.ViewDecodeMode();
  for (int32_t p = line.IndexStart(); p <= line.IndexEnd(); ++p) {
    const uint16_t v = FViewRawData.Data(p);
    const uint16_t t = TIxDSVDataDecoder::GetDataType(v);
    if (t == dsv::kLineStatus || t > dsv::kTimeStampS) continue;
    std::string cell = FDecoder.to_string(v, mode);
    if (t == dsv::kChInfo1 || t == dsv::kChInfo2 || t == dsv::kIdleH) continue;
    ReplaceLineBreaks(cell);
    int target = 0;
    if (parallel) {
      const int n = TIxDSVDataDecoder::GetLineNo(v);  // the transmit line for idle and channel words
      target = n >= 0 && n < 4 ? row_of[n] : 0;
      if (target < 0) target = 0;
    }
    const size_t pad = Characters(cell) + 1;
    for (int r = 0; r < rows; ++r) {
      if (r == target) {
        FRows[r] += ' ';
        FRows[r] += cell;
      } else {
        FRows[r].append(pad, ' ');
      }
    }
  }
  for (int r = 0; r < rows; ++r) {
    out += FRows[r];
    out += kRowEnd;
  }
}

void TIxExport::TextRow(std::string& out, const TIxViewLine& line, int32_t row_number) {
  // The text layout shows each display line as one run of text: its data bytes decoded as
  // Shift_JIS, without leading and trailing blanks and control characters.
  std::string bytes;
  for (int32_t p = line.IndexStart(); p <= line.IndexEnd(); ++p) {
    const uint16_t v = FViewRawData.Data(p);
    if (v < 0x2000) bytes.push_back(static_cast<char>(v & 0xFF));
  }
  std::string text = SjisToUtf8(bytes);
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= 0x20) --b;
  // Control characters inside the run would break the row; they are shown as blanks.
  std::string row = std::to_string(row_number) + " : ";
  const int n = line.CurrentLineNo();
  if (n >= 0 && n < FDrawOption.LineNameCount()) row += FDrawOption.GetLineNames(n);
  row += " : ";
  for (size_t i = a; i < b; ++i) row += static_cast<unsigned char>(text[i]) < 0x20 ? ' ' : text[i];
  out += row;
  out += kRowEnd;
}

void TIxExport::ExportToFile(const std::string& path, const TIxProgress& progress) {
  // The rows go to a temporary file that replaces `path` only when complete: a failed export
  // leaves no partial text and an older export as it was.
  TIxAtomicFile file(path, "export file \"" + path + "\"");
  // The file is written by its own thread while the next piece is made.
  ExportChunks([&file](std::string& text) { file.WriteBehind(text); }, progress);
  file.Commit();
}

}  // namespace ix
