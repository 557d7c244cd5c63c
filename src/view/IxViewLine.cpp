#include "view/IxViewLine.h"

#include "render/IxDrawOption.h"

namespace ix {

std::string TIxViewLine::GetText(const TIxViewLineContext& context, TIxDSVDataDecoder& decoder) const {
  const TViewDecodeMode mode =
      context.DrawOption ? context.DrawOption->ViewDecodeMode() : TViewDecodeMode::vdmHex;
  std::string text;
  for (int32_t i = FIndexStart; i <= FIndexEnd; ++i) {
    int ch_no = -1;
    int line_no = -1;
    std::string cell = decoder.to_string(ch_no, line_no, context.ViewRawData->Data(i), mode);
    if (ch_no >= 0)
      text += std::to_string(ch_no) + ":";
    else if (line_no >= 0)
      text += std::to_string(line_no) + ":";
    text += cell;
    text += ' ';
  }
  return text;
}

}  // namespace ix
