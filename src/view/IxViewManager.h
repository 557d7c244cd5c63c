#pragma once
// The hub of the capture: owns the all-words store, the view store, the line list, the
// renderer and the long recorder, and is the only way words enter them (byte blocks from the
// box, inserted time stamps and channel settings, capture files). It rebuilds the view when
// the view options change and stops input when the store is full.
//
// Threads: every mutating call comes from the data thread and runs under the view manager's
// re-entrant lock (loading a file calls Add, which takes it again). The UI thread calls only
// Paint, PaintZoom, BufferFull and LinesCount, and Rendering while printing; the search
// thread reads the view store without the lock and calls HighlightClear.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/IxProgress.h"
#include "capture/IxRawData.h"
#include "render/IxCanvas.h"
#include "render/IxViewRenderer.h"
#include "storage/IxLongRecord.h"
#include "view/IxViewData.h"

namespace ix {

class TIxViewOption;
class TIxDrawOption;
class TIxRenderingOption;
class TIxDSVDataDecoder;
class TIxCommOption;
class TIxLongRecordOption;

// What the view manager reports to whoever runs it (the data thread forwards both to the
// window's notification queue). Called on the data thread, inside the view manager's lock:
// implementations only hand the news on.
class TIxViewManagerEvents {
 public:
  virtual ~TIxViewManagerEvents() = default;
  // The store is full and long recording is off: the recording must stop ("CMD:REQ:STOP").
  virtual void BufferFullStop() = 0;
  // Long recording stopped on an error; the in-memory capture goes on.
  virtual void LongRecordFailed(const std::string& reason) = 0;
};

class TIxViewManager {
 public:
  // The options belong to the caller (the live option set) and the decoder is the shared
  // one; `events` may be null. `long_record_platform` replaces the real clock and file system
  // of the long recorder (tests).
  TIxViewManager(TIxViewOption& view_option, TIxDrawOption& draw_option, TIxRenderingOption& rendering_option,
                 TIxDSVDataDecoder& decoder, TIxViewManagerEvents* events = nullptr,
                 std::unique_ptr<TIxLongRecordPlatform> long_record_platform = nullptr);
  TIxViewManager(const TIxViewManager&) = delete;
  TIxViewManager& operator=(const TIxViewManager&) = delete;

  // One word into the all-words store, the line builder and the long recorder.
  void Add(uint16_t value);
  // A block of bytes from the box, two per word, low byte first; a word may be split across
  // blocks. Ignored while input is blocked (store full, long recording off).
  void AddBuffer(const uint8_t* buf, int32_t byte_num);
  // Asks for the six time-stamp words of `dt`; they are inserted now, or as soon as a word
  // split across blocks is complete.
  void AddTimestamp(const TIxLocalTime& dt);
  void AddTimestampToBuffer();
  // The three channel-information words of channel `ch`.
  void AddCommConfig(int ch, const TIxCommOption& comm_opt);

  // Unblocks input and starts (or, with `enb_long` false, does not start) long recording.
  void Start(const TIxLongRecordOption& opt, bool enb_long);
  void Stop();
  // Forgets the first byte of a word split across blocks. A capture that has ended cannot
  // complete it, and the next one must start on a word boundary; the data thread calls this
  // at the stop and the start marker. True when a byte was dropped.
  bool DropSplitWord();
  // Empties the capture (stores, lines, split word); keeps the input state.
  void Clear();
  bool BufferFull() const { return FAllRawData->Full(); }
  // Words handed to Add and AddBuffer since construction, kept or not; of those, the words
  // lost: ignored while input was blocked, or beyond the store's capacity with no long
  // recording to take them. Words a long recording took stay counted as kept even after the
  // full store was cleared. Any thread may read them.
  int64_t WordsReceived() const { return FWordsIn.load(std::memory_order_relaxed) + BlockedWords(); }
  int64_t WordsDropped() const { return FWordsLost.load(std::memory_order_relaxed) + BlockedWords(); }
  bool InputBlocked() const { return block_input; }
  // Rebuilds view store and lines from the all-words store with the current view options.
  void RefreshViewData();
  // Row height and row boxes for the current view options.
  void UpdateSettings();
  void HighlightAll();
  void HighlightClear();

  // Appends the file's words (nothing is cleared first); returns the number read. The file
  // commands tell their progress (bytes read, words written, lines exported) to `progress`.
  int64_t LoadFromFile(const std::string& fname, const TIxProgress& progress = {});
  // Appends `count` words as a load from a file does (a stretch of a long-record folder).
  void LoadFromWords(const uint16_t* words, int64_t count);
  // The same for words given as bytes, two per word in the capture file's order.
  void LoadFromWordBytes(const std::string& bytes);
  void SaveToFile(const std::string& fname, const TIxProgress& progress = {});
  // `param1` is the format (TExportFormat): the text export writes the view, the packet
  // formats every captured word.
  void ExportToFile(const std::string& fname, int32_t param1 = 0, int32_t param2 = 0,
                    const TIxProgress& progress = {});

  void Paint(TIxCanvas& canvas) { FViewRenderer->Paint(canvas); }
  void PaintZoom(TIxCanvas& canvas, const TIxRectF& tgt_rct) { FViewRenderer->PaintZoom(canvas, tgt_rct); }
  void Rendering() { FViewRenderer->Rendering(); }
  // Writes long-record words that waited too long and syncs; called on every data-thread pass.
  void Tick();

  bool DataUpdated() const { return FDataUpdated; }
  void SetDataUpdated(bool value) { FDataUpdated = value; }
  bool LinesUpdated() const { return FViewData->LinesUpdated(); }
  void SetLinesUpdated(bool value) { FViewData->SetLinesUpdated(value); }
  int32_t LinesCount() const { return FViewData->LinesCount(); }
  int32_t ColMax() const { return FViewData->ColMax(); }
  bool Selected() const;
  void SetSelected(bool value);
  int32_t SelectedStart() const;
  void SetSelectedStart(int32_t value);
  int32_t SelectedEnd() const;
  void SetSelectedEnd(int32_t value);

  std::recursive_mutex& ViewManagerLock() { return FLock; }
  TIxRawData& AllRawData() { return *FAllRawData; }
  TIxRawDataPlus& ViewRawData() { return *FViewRawData; }
  TIxViewData& ViewData() { return *FViewData; }
  TIxViewRenderer& ViewRenderer() { return *FViewRenderer; }
  TIxLongRecord& LongRecord() { return *long_record; }
  TIxViewOption& ViewOption() { return FViewOption; }
  TIxDrawOption& DrawOption() { return FDrawOption; }

 private:
  // A block of loaded words (a file's or a stretch's), where Add would put each; under FLock.
  void AddLoaded(const uint16_t* words, int32_t n);
  // Appends whole words (already assembled) to the stores and the line builder.
  void AddWords(const uint8_t* bytes, int32_t words);
  int64_t BlockedWords() const { return FBytesBlocked.load(std::memory_order_relaxed) / 2; }

  TIxViewOption& FViewOption;
  TIxDrawOption& FDrawOption;
  TIxDSVDataDecoder& FDecoder;
  TIxViewManagerEvents* FEvents;
  std::unique_ptr<TIxRawData> FAllRawData;
  std::unique_ptr<TIxRawDataPlus> FViewRawData;
  std::unique_ptr<TIxViewData> FViewData;
  std::unique_ptr<TIxViewRenderer> FViewRenderer;
  std::unique_ptr<TIxLongRecord> long_record;
  mutable std::recursive_mutex FLock;
  bool FDataUpdated = false;
  bool flag_buffer_fragment = false;
  uint8_t buffer_fragment = 0;
  bool request_add_timestamp = false;
  TIxLocalTime timestamp_datetime;
  bool block_input = false;
  std::atomic<int64_t> FWordsIn{0};
  std::atomic<int64_t> FWordsLost{0};
  std::atomic<int64_t> FBytesBlocked{0};
};

}  // namespace ix
