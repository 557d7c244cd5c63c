/*
 * Takes capture words from received byte blocks, generated words and loaded files, and hands each
 * to the all-words store, the line list (which fills the view store) and the long record, under
 * FLock. A byte left by an odd-length block is kept and joined with the next block's first byte.
 * When the all-words store fills, capture restarts from empty if the long record is active and is
 * blocked otherwise. The view can be rebuilt from all captured words. Export takes either all
 * words (pcapng, CSV) or display lines, optionally limited to a selection.
 */
#include "view/IxViewManager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "base/IxError.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "comm/IxCommOption.h"
#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"
#include "storage/IxCapturePackets.h"
#include "storage/IxCsvExport.h"
#include "storage/IxExport.h"
#include "storage/IxExportFormat.h"
#include "storage/IxLongRecordOption.h"
#include "storage/IxPcapngExport.h"
#include "view/IxViewOption.h"

namespace ix {

// Words are little-endian in blocks, files and long-record files alike; on a little-endian
// host a run of words is its own byte image.
static_assert(std::endian::native == std::endian::little,
              "capture words are handled as little-endian memory");

namespace {
// Words per run in the stack buffers of AddWords and LoadFromWordBytes (4096 bytes).
constexpr int32_t kWordChunk = 2048;
}

// The renderer gets raw pointers to stores and the line list held in this manager's unique_ptr
// members, and the long record's error callback captures this, so neither may be used once the
// manager is gone.
TIxViewManager::TIxViewManager(TIxViewOption& view_option, TIxDrawOption& draw_option,
                               TIxRenderingOption& rendering_option, TIxDSVDataDecoder& decoder,
                               TIxViewManagerEvents* events,
                               std::unique_ptr<TIxLongRecordPlatform> long_record_platform)
    : FViewOption(view_option),
      FDrawOption(draw_option),
      FDecoder(decoder),
      FEvents(events),
      FAllRawData(std::make_unique<TIxRawData>()),
      FViewRawData(std::make_unique<TIxRawDataPlus>()),
      FViewData(std::make_unique<TIxViewData>(*FViewRawData, view_option)),
      FViewRenderer(std::make_unique<TIxViewRenderer>(TIxViewRenderer::TSources{
          &view_option, &draw_option, &rendering_option, FViewData.get(), FViewRawData.get(), &decoder})),
      long_record(std::make_unique<TIxLongRecord>(std::move(long_record_platform))) {
  FDecoder.SetBreakTexts(&draw_option);
  long_record->SetOnError([this](const std::string& reason) {
    if (FEvents) FEvents->LongRecordFailed(reason);
  });
  FDrawOption.SetSelected(false);
}

// The lost count is tested before storing: a word arriving when the all-words store already holds
// kLargestCount counts as lost unless the long record is active.
void TIxViewManager::Add(uint16_t value) {
  std::lock_guard lock(FLock);
  FWordsIn.fetch_add(1, std::memory_order_relaxed);
  if (FAllRawData->Count() >= TIxRawData::kLargestCount && !long_record->Active())
    FWordsLost.fetch_add(1, std::memory_order_relaxed);
  FAllRawData->Add(value);
  FViewData->Add(value);
  long_record->Add(value);
  FDataUpdated = true;
}

// Caller holds FLock. Block bytes need not be aligned for uint16_t, hence the copy; AddBlock
// returns how many words of the run the all-words store kept, and the rest count as lost without a
// long record. For example, 5000 words go as runs of 2048, 2048 and 904.
void TIxViewManager::AddWords(const uint8_t* bytes, int32_t words) {
  // Words of a block are copied into an aligned buffer in runs, so the stores and the line
  // builder take whole runs.
  uint16_t run[kWordChunk];
  for (int32_t done = 0; done < words;) {
    const int32_t n = std::min(kWordChunk, words - done);
    std::memcpy(run, bytes + 2 * static_cast<size_t>(done), 2 * static_cast<size_t>(n));
    const int32_t stored = FAllRawData->AddBlock(run, n);
    FWordsIn.fetch_add(n, std::memory_order_relaxed);
    if (stored < n && !long_record->Active()) FWordsLost.fetch_add(n - stored, std::memory_order_relaxed);
    FViewData->AddBlock(run, n);
    done += n;
  }
}

void TIxViewManager::AddBuffer(const uint8_t* buf, int32_t byte_num) {
  if (byte_num <= 0) return;
  // Raised once the store filled with no long record; only Start or Stop lowers it, and until then
  // bytes are only counted.
  if (block_input) {
    FBytesBlocked.fetch_add(byte_num, std::memory_order_relaxed);
    return;
  }
  // Words are little-endian, so the held byte is the low byte and this block's first byte the high
  // byte; Add takes FLock itself.
  if (flag_buffer_fragment) {
    flag_buffer_fragment = false;
    Add(static_cast<uint16_t>((buf[0] << 8) | buffer_fragment));
    ++buf;
    --byte_num;
  }
  const int32_t words = byte_num / 2;
  {
    std::lock_guard lock(FLock);
    AddWords(buf, words);
    FDataUpdated = true;
    long_record->AddBuffer(buf, words);
  }
  // Checked after storing: with a long record running the stores restart empty, otherwise input
  // stops and the owner is told once, since later blocks return early.
  if (FAllRawData->Full()) {
    if (long_record->Active()) {
      Clear();
    } else {
      block_input = true;
      if (FEvents) FEvents->BufferFullStop();
    }
  }
  // Saved after the possible Clear, which lowers the flag, so the trailing byte survives a
  // restart; for 7 bytes, 3 words are stored and byte 6 is held.
  if (byte_num % 2 != 0) {
    flag_buffer_fragment = true;
    buffer_fragment = buf[byte_num - 1];
  }
}

void TIxViewManager::AddTimestamp(const TIxLocalTime& dt) {
  request_add_timestamp = true;
  timestamp_datetime = dt;
  AddTimestampToBuffer();
}

void TIxViewManager::AddTimestampToBuffer() {
  // The six stamp words must not fall between the halves of a split word, so while a byte is held
  // the request stays raised for a later call.
  if (flag_buffer_fragment || !request_add_timestamp) return;
  request_add_timestamp = false;
  const TIxLocalTime& t = timestamp_datetime;
  std::lock_guard lock(FLock);
  Add(TIxDSVDataGenerator::Gen_TimeStamp_y(t.Year % 100));
  Add(TIxDSVDataGenerator::Gen_TimeStamp_m(t.Month));
  Add(TIxDSVDataGenerator::Gen_TimeStamp_d(t.Day));
  Add(TIxDSVDataGenerator::Gen_TimeStamp_h(t.Hour));
  Add(TIxDSVDataGenerator::Gen_TimeStamp_n(t.Minute));
  Add(TIxDSVDataGenerator::Gen_TimeStamp_s(t.Second));
  long_record->Flush();
}

// Speed goes in the first two words and frame format in the third; FLock is held across all three
// so no received block falls between them.
void TIxViewManager::AddCommConfig(int ch, const TIxCommOption& comm_opt) {
  std::lock_guard lock(FLock);
  Add(TIxDSVDataGenerator::Gen_ChInfo1(ch, comm_opt.Speed()));
  Add(TIxDSVDataGenerator::Gen_ChInfo2(ch, comm_opt.Speed()));
  Add(TIxDSVDataGenerator::Gen_ChInfo3(ch, comm_opt.DataLength(), static_cast<int>(comm_opt.Parity()),
                                       comm_opt.StopBit()));
  long_record->Flush();
}

// Lifts any block left from a full store before the long record is set active or inactive and
// started.
void TIxViewManager::Start(const TIxLongRecordOption& opt, bool enb_long) {
  block_input = false;
  std::lock_guard lock(FLock);
  long_record->SetActive(enb_long);
  long_record->Start(opt);
}

void TIxViewManager::Stop() {
  block_input = false;
  std::lock_guard lock(FLock);
  long_record->Stop();
}

// Discards a pending half word and reports whether there was one.
bool TIxViewManager::DropSplitWord() {
  const bool dropped = flag_buffer_fragment;
  flag_buffer_fragment = false;
  return dropped;
}

// The view store is emptied before the line list, as TIxViewData::Clear requires; raising both
// update flags makes readers pick up the empty state.
void TIxViewManager::Clear() {
  std::lock_guard lock(FLock);
  FAllRawData->Clear();
  FViewRawData->Clear();
  FViewData->Clear();
  FViewData->SetLinesUpdated(true);
  FDataUpdated = true;
  flag_buffer_fragment = false;
}

// Rebuilds the view store and lines from every captured word with the current view options, so a
// change to hidden words or line ends also applies to earlier data.
void TIxViewManager::RefreshViewData() {
  std::lock_guard lock(FLock);
  FViewRawData->Clear();
  FViewData->Clear();
  FViewData->AddBlock(FAllRawData->DataPtr(), FAllRawData->Count());
  FDataUpdated = true;
}

// Row height depends on the view options, so it is recomputed before the renderer is reset.
void TIxViewManager::UpdateSettings() {
  std::lock_guard lock(FLock);
  FDrawOption.UpdateRow1Height(DisplayLineRows(FViewOption));
  FViewRenderer->Resetting();
}

void TIxViewManager::HighlightAll() {
  std::lock_guard lock(FLock);
  const int32_t n = FViewRawData->Count();
  for (int32_t i = 0; i < n; ++i) FViewRawData->SetHighlight(i, TIxRawDataPlus::kHighlighted);
  // Only the first word also carries kHitFirst; an empty store is left untouched.
  if (n > 0) FViewRawData->SetHighlight(0, TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitFirst);
}

void TIxViewManager::HighlightClear() {
  std::lock_guard lock(FLock);
  FViewRawData->ClearHighlight();
}

// Caller holds FLock. Loaded words go to the same three sinks as received ones.
void TIxViewManager::AddLoaded(const uint16_t* words, int32_t n) {
  FAllRawData->AddBlock(words, n);
  FViewData->AddBlock(words, n);
  long_record->AddBuffer(reinterpret_cast<const uint8_t*>(words), n);
}

int64_t TIxViewManager::LoadFromFile(const std::string& fname, const TIxProgress& progress) {
  std::lock_guard lock(FLock);
  // Chunk by chunk, each word goes where Add would put it; the chunk is handed on whole.
  const int64_t words = ReadCaptureFile(
      fname, [this](const uint16_t* w, int32_t n) { AddLoaded(w, n); }, progress);
  FDataUpdated = true;
  return words;
}

void TIxViewManager::LoadFromWords(const uint16_t* words, int64_t count) {
  std::lock_guard lock(FLock);
  for (int64_t done = 0; done < count;) {
    // At most kCaptureFileChunk / 2 words per call, which keeps n within int32_t.
    const auto n = static_cast<int32_t>(std::min<int64_t>(count - done, kCaptureFileChunk / 2));
    AddLoaded(words + done, n);
    done += n;
  }
  FDataUpdated = true;
}

void TIxViewManager::LoadFromWordBytes(const std::string& bytes) {
  std::lock_guard lock(FLock);
  // In runs copied into an aligned buffer, as received blocks are.
  uint16_t run[kWordChunk];
  // A trailing odd byte is ignored.
  const auto count = static_cast<int64_t>(bytes.size() / 2);
  for (int64_t done = 0; done < count;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(count - done, kWordChunk));
    std::memcpy(run, bytes.data() + 2 * done, 2 * static_cast<size_t>(n));
    AddLoaded(run, n);
    done += n;
  }
  FDataUpdated = true;
}

void TIxViewManager::SaveToFile(const std::string& fname, const TIxProgress& progress) {
  std::lock_guard lock(FLock);
  WriteCaptureFile(fname, *FAllRawData, progress);
}

void TIxViewManager::ExportToFile(const std::string& fname, int32_t param1, int32_t param2,
                                  const TIxProgress& progress) {
  std::lock_guard lock(FLock);
  const auto format = static_cast<TExportFormat>(param1);
  const bool selection = static_cast<TExportScope>(param2) == TExportScope::esSelection;
  const TIxRawDataPlus::TSelection sel = FViewRawData->Selection();
  // Both ends must lie in the view store in order; for example, X 5 with Y 3 is rejected.
  if (selection && (sel.X < 0 || sel.Y < sel.X || sel.Y >= FViewRawData->Count()))
    throw TIxError("Nothing is selected to export to \"" + fname + "\": select a hit with Find first.");
  if (format == TExportFormat::efPcapng || format == TExportFormat::efCsv) {
    // Packets come from every captured word, whatever the view hides: their times need each
    // idle time and channel setting. A capture without time stamps ends now.
    const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    TIxCapturePackets packets(*FAllRawData, now_ns, {});
    packets.SetProgress(progress);
    if (selection) {
      // The selected view words stand for every captured word from the first to the last,
      // the hidden ones between included.
      const uint16_t* words = FAllRawData->DataPtr();
      const int32_t count = FAllRawData->Count();
      // Each end is mapped by replaying the filter, so view words 10..12 might become stream words
      // 15..20, and the packets then cover all six, including hidden ones.
      const int64_t first = FViewData->SourceIndex(sel.X, words, count);
      const int64_t last = FViewData->SourceIndex(sel.Y, words, count);
      if (first < 0 || last < first) throw TIxError("The selection is no longer in the capture.");
      packets.Limit(static_cast<int32_t>(first), static_cast<int32_t>(last));
    }
    if (format == TExportFormat::efPcapng)
      TIxPcapngExport(packets).ExportToFile(fname);
    else
      TIxCsvExport(packets, FDecoder, FDrawOption.ViewDecodeMode()).ExportToFile(fname);
    return;
  }
  // Text formats read the display lines, so they follow the view options.
  TIxExport exporter(*FViewRawData, *FViewData, FViewOption, FDrawOption, FDecoder);
  // The text of a selection is the display lines that hold it.
  if (selection)
    exporter.LimitLines(FViewData->SearchLineByRawIndex(sel.X), FViewData->SearchLineByRawIndex(sel.Y));
  exporter.ExportToFile(fname, progress);
}

// Long-record timing work runs under FLock, so it never runs in the middle of an add.
void TIxViewManager::Tick() {
  std::lock_guard lock(FLock);
  long_record->Tick();
}

// Getters read the draw option without FLock; setters take it.
bool TIxViewManager::Selected() const { return FDrawOption.Selected(); }
void TIxViewManager::SetSelected(bool value) {
  std::lock_guard lock(FLock);
  FDrawOption.SetSelected(value);
}
int32_t TIxViewManager::SelectedStart() const { return FDrawOption.SelectedStart(); }
void TIxViewManager::SetSelectedStart(int32_t value) {
  std::lock_guard lock(FLock);
  FDrawOption.SetSelectedStart(value);
}
int32_t TIxViewManager::SelectedEnd() const { return FDrawOption.SelectedEnd(); }
void TIxViewManager::SetSelectedEnd(int32_t value) {
  std::lock_guard lock(FLock);
  FDrawOption.SetSelectedEnd(value);
}

}  // namespace ix
