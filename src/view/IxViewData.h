#pragma once
// The line list: turns the stream of capture words into display lines. Each word is filtered by
// the view options (an idle pair is kept together and dropped when shorter than the threshold),
// appended to the view store and given to the current line, whose kind decides whether the line
// ends after (or before) the word.
//
// Invariants: the lines partition the used part of the view store into consecutive ranges in
// list order; the current line is always the last; only the last line can be empty; after
// Clear the list holds one empty line. Lines are kept in fixed blocks so that a line costs its
// 16 bytes and never moves once made.
//
// Threads: only the data thread adds, clears and searches (Add, NewLine, Clear under the view
// manager's lock); the renderer and export read lines on that thread. LinesCount may be read
// from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/IxRawData.h"
#include "view/IxViewLine.h"
#include "view/IxViewOption.h"

namespace ix {

// Which words of the stream the view store takes, by the view options: hidden words are passed
// over (a held IDLE_H stays held across them), an IDLE_H is held until its IDLE_L, and the pair
// is taken together or dropped when shorter than the idle threshold.
class TIxViewFilter {
 public:
  enum TTake : uint8_t {
    vtNone,  // nothing taken
    vtHold,  // an IDLE_H held for the next IDLE_L
    vtWord,  // the word taken
    vtPair,  // the held IDLE_H and then the word taken
  };
  [[gnu::always_inline]] TTake Take(TIxViewOption& option, uint16_t value) {
    if (!option.IsVisible(value)) return vtNone;
    if (option.IsIdleHi()) {
      FHeld = true;
      FHeldValue = value;
      return vtHold;
    }
    if (option.IsIdleLo() && FHeld) {
      FHeld = false;
      return option.IsVisibleIdle(FHeldValue, value) ? vtPair : vtNone;
    }
    // A held IDLE_H not followed by its IDLE_L is dropped.
    FHeld = false;
    return vtWord;
  }
  uint16_t HeldValue() const { return FHeldValue; }

 private:
  bool FHeld = false;
  uint16_t FHeldValue = 0;
};

class TIxViewData {
 public:
  static constexpr int32_t kBlockLines = 4096;

  // Works on `view_raw_data` with `view_option`, neither of them owned. Starts with one empty
  // line.
  TIxViewData(TIxRawDataPlus& view_raw_data, TIxViewOption& view_option);
  TIxViewData(const TIxViewData&) = delete;
  TIxViewData& operator=(const TIxViewData&) = delete;

  // The per-word procedure. Hidden words are ignored and leave a held IDLE_H alone. Once the
  // view store holds its largest count, further words are ignored altogether: no line counts
  // or starts for a word that is not stored.
  void Add(uint16_t value);
  // Add for each of `n` words in order (the fast way to feed many words: rebuilding, blocks).
  void AddBlock(const uint16_t* values, int32_t n);
  // Appends an empty line of the kind for the current new-line mode; it becomes the current one.
  void NewLine();
  // Forgets all lines, the held idle word and ColMax, and starts one empty line. The caller
  // empties the view store first.
  void Clear();

  // Position (0-based, RowNumber - 1) of the line holding view-store index `index`; -1 when no
  // line holds it (empty lines hold nothing).
  int32_t SearchLineByRawIndex(int32_t index) const;

  // The index, in the stream of words given to Add since the last Clear (the all-words store),
  // of the word at view-store index `index`; -1 when the view store holds no such word.
  // `words` and `count` are that stream. Replays the filter from the nearest mark, so it costs
  // at most the words between two marks; the view options must be the ones the lines were
  // built with. Data thread only (the filter writes the view options' idle flags).
  int64_t SourceIndex(int32_t index, const uint16_t* words, int64_t count) const;

  int32_t LinesCount() const { return FLinesCount.load(std::memory_order_relaxed); }
  // Line at position `index` (0 .. LinesCount-1); its RowNumber is index + 1.
  const TIxViewLine& Line(int32_t index) const { return FBlocks[index / kBlockLines][index % kBlockLines]; }
  const TIxViewLine& CurrentLine() const { return *FCurrentLine; }
  // The largest Count any line reached through its kind's Add.
  int32_t ColMax() const { return FColMax; }
  // Raised whenever a line is started; read and lowered by the data thread.
  bool LinesUpdated() const { return FLinesUpdated; }
  void SetLinesUpdated(bool value) { FLinesUpdated = value; }
  const TIxViewLineContext& Context() const { return FContext; }

  // Bytes the list holds for its lines (blocks and block table).
  size_t LinesMemoryBytes() const;

 private:
  // The per-word procedure with the current line's kind known at compile time.
  template <class Kind>
  // `source` is the word's index in the stream.
  [[gnu::always_inline]] void AddAs(uint16_t value, int64_t source);
  // AddAs for values[i..n) while the current line is of the kind `Kind` is made for; returns
  // the index of the first word not taken.
  template <class Kind>
  // `source` is the stream index of values[0].
  int32_t AddRun(const uint16_t* values, int32_t i, int32_t n, int64_t source);

  // Every kMarkSpacing or more stored words: how many words the view store held before the
  // stream word `Source`, where no IDLE_H is held. SourceIndex replays the filter from there.
  static constexpr int32_t kMarkSpacing = 4096;
  struct TMark {
    int32_t Stored;
    int64_t Source;
  };

  int32_t FColMax = 0;
  TIxViewFilter FFilter;
  int64_t FSource = 0;  // stream words given since the last Clear
  int32_t FNextMark = 0;
  std::vector<TMark> FMarks;
  bool FLinesUpdated = false;
  TIxViewLineContext FContext;
  TIxViewLine* FCurrentLine = nullptr;
  std::vector<std::unique_ptr<TIxViewLine[]>> FBlocks;
  std::atomic<int32_t> FLinesCount{0};
};

}  // namespace ix
