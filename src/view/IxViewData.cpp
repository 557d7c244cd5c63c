#include "view/IxViewData.h"

namespace ix {

TIxViewData::TIxViewData(TIxRawDataPlus& view_raw_data, TIxViewOption& view_option)
    : FContext{&view_raw_data, &view_option} {
  NewLine();
}

void TIxViewData::NewLine() {
  const int32_t n = LinesCount();
  if (n % kBlockLines == 0) FBlocks.push_back(std::make_unique<TIxViewLine[]>(kBlockLines));
  TIxViewLine* line = &FBlocks[n / kBlockLines][n % kBlockLines];
  *line = TIxViewLine(FContext.ViewRawData->Count(), FContext.ViewOption->NewLineMode());
  FCurrentLine = line;
  FLinesCount.store(n + 1, std::memory_order_relaxed);
  FLinesUpdated = true;
}

void TIxViewData::Clear() {
  FColMax = 0;
  FBeforeIdleH = false;
  FLinesCount.store(0, std::memory_order_relaxed);
  FBlocks.clear();
  NewLine();
}

template <class Kind>
inline void TIxViewData::AddAs(uint16_t value) {
  TIxRawDataPlus& store = *FContext.ViewRawData;
  TIxViewOption& option = *FContext.ViewOption;
  // A word that cannot be stored must not count in a line or start one: a file larger than the
  // store would otherwise grow the list without bound.
  if (store.Count() >= TIxRawData::kLargestCount) return;
  if (!option.IsVisible(value)) return;
  if (option.IsIdleHi()) {
    FBeforeIdleH = true;
    FBeforeIdleHValue = value;
    return;
  }
  if (option.IsIdleLo() && FBeforeIdleH) {
    FBeforeIdleH = false;
    if (!option.IsVisibleIdle(FBeforeIdleHValue, value)) return;
    // The pair is kept together: no line-end test between or after its two words, except
    // that in idle mode the IDLE_L ends the line.
    FCurrentLine->ForthAdd(store, FBeforeIdleHValue);
    if (option.NewLineMode() != TNewLineMode::nlmIdle) {
      FCurrentLine->ForthAdd(store, value);
      return;
    }
  } else {
    // A held IDLE_H not followed by its IDLE_L is discarded.
    FBeforeIdleH = false;
  }
  const TNewLineStatus r = Kind::Add(*FCurrentLine, FContext, value);
  if (FCurrentLine->Count() > FColMax) FColMax = FCurrentLine->Count();
  if (r == TNewLineStatus::nlsPostData) {
    NewLine();
  } else if (r == TNewLineStatus::nlsPreData) {
    NewLine();
    FCurrentLine->ForthAdd(store, value);
    const int32_t ln = TIxDSVDataDecoder::GetLineNo(value);
    FCurrentLine->SetCurrentLineNo(ln);
    FCurrentLine->SetBeforeLineNo(ln);
  }
}

template <class Kind>
int32_t TIxViewData::AddRun(const uint16_t* values, int32_t i, int32_t n) {
  const TNewLineMode kind = FCurrentLine->Kind();
  while (i < n) {
    AddAs<Kind>(values[i++]);
    if (FCurrentLine->Kind() != kind) break;
  }
  return i;
}

void TIxViewData::AddBlock(const uint16_t* values, int32_t n) {
  // The kind of the current line changes only when a new line is made after a change of the
  // new-line mode, so it is looked up once per run rather than once per word.
  for (int32_t i = 0; i < n;) {
    switch (FCurrentLine->Kind()) {
      case TNewLineMode::nlmCR:
        i = AddRun<TIxViewLineCR>(values, i, n);
        break;
      case TNewLineMode::nlmLF:
        i = AddRun<TIxViewLineLF>(values, i, n);
        break;
      case TNewLineMode::nlmCode:
        i = AddRun<TIxViewLineCode>(values, i, n);
        break;
      case TNewLineMode::nlmLineChanged:
        i = AddRun<TIxViewLineSingleCH>(values, i, n);
        break;
      case TNewLineMode::nlmIdle:
        i = AddRun<TIxViewLineIdle>(values, i, n);
        break;
      default:  // nlmWidth and any value past the last mode
        i = AddRun<TIxViewLineWidth>(values, i, n);
    }
  }
}

void TIxViewData::Add(uint16_t value) {
  switch (FCurrentLine->Kind()) {
    case TNewLineMode::nlmCR:
      return AddAs<TIxViewLineCR>(value);
    case TNewLineMode::nlmLF:
      return AddAs<TIxViewLineLF>(value);
    case TNewLineMode::nlmCode:
      return AddAs<TIxViewLineCode>(value);
    case TNewLineMode::nlmLineChanged:
      return AddAs<TIxViewLineSingleCH>(value);
    case TNewLineMode::nlmIdle:
      return AddAs<TIxViewLineIdle>(value);
    default:  // nlmWidth and any value past the last mode
      return AddAs<TIxViewLineWidth>(value);
  }
}

int32_t TIxViewData::SearchLineByRawIndex(int32_t index) const {
  // Line starts never decrease along the list and non-empty lines do not overlap, so the only
  // candidate is the last line starting at or before `index`.
  int32_t lo = 0;
  int32_t hi = LinesCount();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (Line(mid).IndexStart() <= index)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return -1;
  return Line(lo - 1).Contains(index) ? lo - 1 : -1;
}

size_t TIxViewData::LinesMemoryBytes() const {
  return FBlocks.capacity() * sizeof(FBlocks[0]) + FBlocks.size() * kBlockLines * sizeof(TIxViewLine);
}

}  // namespace ix
