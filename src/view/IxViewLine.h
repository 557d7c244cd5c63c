#pragma once
// Display lines. A line is a contiguous range of view-store indexes plus the monitored line it
// belongs to: a plain 16-byte value, never a copy of words. The line list (TIxViewData) holds
// millions of them, so the view store and the options every line works with belong to the list
// and are handed to the line's operations as a TIxViewLineContext.
//
// How a line ends is decided by its kind: one class per new-line mode, each with its own Add
// (store the word, then answer whether the line goes on, ends after the word, or the word
// belongs to a new line). The kinds hold no state: everything a line knows is in TIxViewLine,
// which records the kind that made it.
//
// Threads: only the data thread adds words; the renderer and export read lines on that thread.
#include <cstdint>
#include <string>

#include "capture/IxDecodeMode.h"
#include "capture/IxRawData.h"
#include "view/IxViewOption.h"

namespace ix {

// What every line of one list works with; none of it is owned.
struct TIxViewLineContext {
  TIxRawDataPlus* ViewRawData = nullptr;
  TIxViewOption* ViewOption = nullptr;
};

class TIxViewLine {
 public:
  TIxViewLine() = default;
  // An empty line whose first word will be stored at `index_start` (the store's Count now),
  // made by the kind chosen for `kind`.
  TIxViewLine(int32_t index_start, TNewLineMode kind) : FIndexStart(index_start), FKind(kind) {}

  // Number of words stored in the line.
  int32_t Count() const { return FCount; }
  // Store index of the first word: the store's Count when the line was made.
  int32_t IndexStart() const { return FIndexStart; }
  // Store index of the last word; -1 while the line is empty.
  int32_t IndexEnd() const { return FIndexEnd; }
  bool Empty() const { return FIndexEnd < 0; }
  bool Contains(int32_t index) const { return FIndexEnd >= 0 && index >= FIndexStart && index <= FIndexEnd; }
  // Line number (0 TX1, 1 RX1, 2 TX2, 3 RX2) of the last word the line looked at; -1 = none.
  int32_t BeforeLineNo() const { return FBeforeLineNo; }
  void SetBeforeLineNo(int32_t value) { FBeforeLineNo = static_cast<int8_t>(value); }
  // Line number the line belongs to (row label, export); -1 = none.
  int32_t CurrentLineNo() const { return FCurrentLineNo; }
  void SetCurrentLineNo(int32_t value) { FCurrentLineNo = static_cast<int8_t>(value); }
  // The new-line mode whose kind made the line.
  TNewLineMode Kind() const { return FKind; }

  // Stores the word with no line-end test. A word the full store drops is not counted, so
  // Count is always the number of words in IndexStart..IndexEnd.
  void ForthAdd(TIxRawDataPlus& store, uint16_t value) {
    const int32_t n = store.Count();
    if (n >= TIxRawData::kLargestCount) return;
    store.Add(value);
    FIndexEnd = n;
    ++FCount;
  }

  // Diagnostic text: for each word, "channel:" or "line:" when the decoder reports one, the
  // cell text in decode mode `mode`, and a blank.
  std::string GetText(const TIxViewLineContext& context, TIxDSVDataDecoder& decoder,
                      TViewDecodeMode mode) const;

  // Common tail of every kind's Add, after the word was stored: the line ends once it holds
  // the width, but never right after the first word of an idle pair or of a channel-information
  // group, so a line may run over by those words.
  TNewLineStatus WidthRule(const TIxViewOption& option, uint16_t value) const {
    if (FCount < option.NewLineWidth()) return TNewLineStatus::nlsNone;
    const uint16_t type = value & 0xE000;
    if (type == dsv::kIdleH || type == dsv::kChInfo1 || type == dsv::kChInfo2) return TNewLineStatus::nlsNone;
    return TNewLineStatus::nlsPostData;
  }

 private:
  int32_t FIndexStart = 0;
  int32_t FIndexEnd = -1;
  int32_t FCount = 0;
  int8_t FBeforeLineNo = -1;
  int8_t FCurrentLineNo = -1;
  TNewLineMode FKind = TNewLineMode::nlmWidth;
};

static_assert(sizeof(TIxViewLine) == 16, "a display line must stay a few integers");

// Lines cut by the width rule alone (nlmWidth, and any mode value past the last).
class TIxViewLineWidth {
 public:
  static TNewLineStatus Add(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value) {
    line.ForthAdd(*context.ViewRawData, value);
    return line.WidthRule(*context.ViewOption, value);
  }
};

// Lines that end after a data word carrying a code byte (parity- or framing-flagged bytes and
// every channel included), else by the width rule.
class TIxViewLineCodeBase {
 protected:
  static TNewLineStatus AddCode(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value,
                                uint8_t code) {
    line.ForthAdd(*context.ViewRawData, value);
    if (TIxDSVDataDecoder::IsData(value) && TIxDSVDataDecoder::EqualData(value, code))
      return TNewLineStatus::nlsPostData;
    return line.WidthRule(*context.ViewOption, value);
  }
};

class TIxViewLineCR : public TIxViewLineCodeBase {
 public:
  static TNewLineStatus Add(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value) {
    return AddCode(line, context, value, 13);
  }
};

class TIxViewLineLF : public TIxViewLineCodeBase {
 public:
  static TNewLineStatus Add(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value) {
    return AddCode(line, context, value, 10);
  }
};

class TIxViewLineCode : public TIxViewLineCodeBase {
 public:
  static TNewLineStatus Add(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value) {
    return AddCode(line, context, value, context.ViewOption->NewLineCode());
  }
};

// Line-change mode: a line holds the words of one monitored line. Channel information and idle
// words go with their channel's transmit line, a line-status word stays on the line when it is
// its channel's transmit or receive line; a word of another line is not stored here and starts
// a new line (nlsPreData). Long runs are still cut by the width rule.
class TIxViewLineSingleCH {
 public:
  static TNewLineStatus Add(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value) {
    const int32_t before = line.BeforeLineNo();
    int32_t ln;
    if (TIxDSVDataDecoder::IsLineStatus(value)) {
      const int32_t tx = ((value >> 11) & 3) * 2;
      ln = before == tx + 1 ? tx + 1 : tx;
    } else {
      ln = TIxDSVDataDecoder::GetLineNo(value);
    }
    // All negative numbers mean "no line" alike.
    const bool same = ln < 0 ? before < 0 : ln == before;
    if (line.Count() > 0 && !same) {
      line.SetBeforeLineNo(ln);
      return TNewLineStatus::nlsPreData;
    }
    if (ln >= 0) {
      line.SetCurrentLineNo(ln);
      line.SetBeforeLineNo(ln);
    }
    line.ForthAdd(*context.ViewRawData, value);
    return line.WidthRule(*context.ViewOption, value);
  }
};

// Lines that end after an idle word (the IDLE_L of a pair long enough to be shown, or a lone
// idle half), else by the width rule.
class TIxViewLineIdle {
 public:
  static TNewLineStatus Add(TIxViewLine& line, const TIxViewLineContext& context, uint16_t value) {
    line.ForthAdd(*context.ViewRawData, value);
    if (TIxDSVDataDecoder::IsIdle(value)) return TNewLineStatus::nlsPostData;
    return line.WidthRule(*context.ViewOption, value);
  }
};

}  // namespace ix
