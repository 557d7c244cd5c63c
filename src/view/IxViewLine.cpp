/*
 * Builds a line's diagnostic text by decoding each word from its first to its last view-store
 * index; an empty line, whose end is -1, yields an empty string.
 */
#include "view/IxViewLine.h"

namespace ix {

std::string TIxViewLine::GetText(const TIxViewLineContext& context, TIxDSVDataDecoder& decoder,
                                 TViewDecodeMode mode) const {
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
