#include "view/IxViewData.h"

#include <algorithm>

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
  FFilter = TIxViewFilter();
  FSource = 0;
  FNextMark = 0;
  FMarks.clear();
  FLinesCount.store(0, std::memory_order_relaxed);
  FBlocks.clear();
  NewLine();
}

template <class Kind>
inline void TIxViewData::AddAs(uint16_t value, int64_t source) {
  TIxRawDataPlus& store = *FContext.ViewRawData;
  TIxViewOption& option = *FContext.ViewOption;
  // One test per word for both: the store's end, and the next mark.
  if (const int32_t stored = store.Count(); stored >= FNextMark) {
    // A word that cannot be stored must not count in a line or start one: a file larger than
    // the store would otherwise grow the list without bound.
    if (stored >= TIxRawData::kLargestCount) return;
    // The first word after the store grew past the spacing: storing releases a held IDLE_H,
    // so none is held here and the filter can be replayed from this word with nothing held.
    FMarks.push_back({stored, source});
    FNextMark = std::min(stored + kMarkSpacing, TIxRawData::kLargestCount);
  }
  switch (FFilter.Take(option, value)) {
    case TIxViewFilter::vtNone:
    case TIxViewFilter::vtHold:
      return;
    case TIxViewFilter::vtPair:
      // The pair is kept together: no line-end test between or after its two words, except
      // that in idle mode the IDLE_L ends the line.
      FCurrentLine->ForthAdd(store, FFilter.HeldValue());
      if (option.NewLineMode() != TNewLineMode::nlmIdle) {
        FCurrentLine->ForthAdd(store, value);
        return;
      }
      break;
    case TIxViewFilter::vtWord:
      break;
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
int32_t TIxViewData::AddRun(const uint16_t* values, int32_t i, int32_t n, int64_t source) {
  const TNewLineMode kind = FCurrentLine->Kind();
  while (i < n) {
    AddAs<Kind>(values[i], source + i);
    ++i;
    if (FCurrentLine->Kind() != kind) break;
  }
  return i;
}

void TIxViewData::AddBlock(const uint16_t* values, int32_t n) {
  // The kind of the current line changes only when a new line is made after a change of the
  // new-line mode, so it is looked up once per run rather than once per word.
  const int64_t source = FSource;
  FSource += n;
  for (int32_t i = 0; i < n;) {
    switch (FCurrentLine->Kind()) {
      case TNewLineMode::nlmCR:
        i = AddRun<TIxViewLineCR>(values, i, n, source);
        break;
      case TNewLineMode::nlmLF:
        i = AddRun<TIxViewLineLF>(values, i, n, source);
        break;
      case TNewLineMode::nlmCode:
        i = AddRun<TIxViewLineCode>(values, i, n, source);
        break;
      case TNewLineMode::nlmLineChanged:
        i = AddRun<TIxViewLineSingleCH>(values, i, n, source);
        break;
      case TNewLineMode::nlmIdle:
        i = AddRun<TIxViewLineIdle>(values, i, n, source);
        break;
      default:  // nlmWidth and any value past the last mode
        i = AddRun<TIxViewLineWidth>(values, i, n, source);
    }
  }
}

void TIxViewData::Add(uint16_t value) {
  const int64_t source = FSource++;
  switch (FCurrentLine->Kind()) {
    case TNewLineMode::nlmCR:
      return AddAs<TIxViewLineCR>(value, source);
    case TNewLineMode::nlmLF:
      return AddAs<TIxViewLineLF>(value, source);
    case TNewLineMode::nlmCode:
      return AddAs<TIxViewLineCode>(value, source);
    case TNewLineMode::nlmLineChanged:
      return AddAs<TIxViewLineSingleCH>(value, source);
    case TNewLineMode::nlmIdle:
      return AddAs<TIxViewLineIdle>(value, source);
    default:  // nlmWidth and any value past the last mode
      return AddAs<TIxViewLineWidth>(value, source);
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

int64_t TIxViewData::SourceIndex(int32_t index, const uint16_t* words, int64_t count) const {
  if (index < 0 || index >= FContext.ViewRawData->Count() || FMarks.empty()) return -1;
  // The last mark at or before `index`.
  const auto after = std::upper_bound(FMarks.begin(), FMarks.end(), index,
                                      [](int32_t i, const TMark& m) { return i < m.Stored; });
  if (after == FMarks.begin()) return -1;
  const TMark& mark = *(after - 1);
  TIxViewFilter filter;
  TIxViewOption& option = *FContext.ViewOption;
  int32_t stored = mark.Stored;
  int64_t held = -1;
  for (int64_t i = mark.Source; i < count; ++i) {
    switch (filter.Take(option, words[i])) {
      case TIxViewFilter::vtNone:
        break;
      case TIxViewFilter::vtHold:
        held = i;
        break;
      case TIxViewFilter::vtPair:
        if (stored++ == index) return held;
        if (stored++ == index) return i;
        break;
      case TIxViewFilter::vtWord:
        if (stored++ == index) return i;
        break;
    }
  }
  return -1;
}

size_t TIxViewData::LinesMemoryBytes() const {
  return FBlocks.capacity() * sizeof(FBlocks[0]) + FBlocks.size() * kBlockLines * sizeof(TIxViewLine);
}

}  // namespace ix
