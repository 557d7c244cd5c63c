#pragma once
// The capture stores and the capture-word generator.
//
// TIxRawData keeps every word in arrival order in an array allocated once at full capacity
// (33,554,432 slots; the last is never used). TIxRawDataPlus, the view store, adds per word
// a highlight byte and the line levels in force, plus one selected range.
//
// Threads: one writer (the data thread, under the view manager's lock) appends and clears.
// Other threads (search) may read Count, Data and Highlight and write Highlight meanwhile:
// the writer publishes each word with a release store of the count, readers acquire it, so
// every word below Count is complete; words and highlight bytes are accessed through relaxed
// atomics, which cost nothing on the machines we run on and keep concurrent access defined.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ix {

class TIxRawData {
 public:
  static constexpr int32_t kArrayLength = 0x2000000;    // 33,554,432
  static constexpr int32_t kLargestCount = 0x1FFFFFF;   // 33,554,431
  static constexpr int32_t kFullThreshold = 0x1FFC000;  // 33,538,048

  TIxRawData();
  virtual ~TIxRawData() = default;
  TIxRawData(const TIxRawData&) = delete;
  TIxRawData& operator=(const TIxRawData&) = delete;

  virtual void Clear() { FCount.store(0, std::memory_order_release); }
  // Appends while Count is below the largest count; later words are dropped.
  virtual void Add(uint16_t value) {
    const int32_t n = WriterCount();
    if (n >= kLargestCount) return;
    StoreWord(n, value);
    Publish(n + 1);
  }
  // Appends a block with the same rule; returns how many words were stored.
  int32_t AddBlock(const uint16_t* values, int32_t n);

  int32_t Count() const { return FCount.load(std::memory_order_acquire); }
  bool Full() const { return Count() >= kFullThreshold; }

  uint16_t Data(int32_t index) const {
    return std::atomic_ref<uint16_t>(FData[index]).load(std::memory_order_relaxed);
  }
  // The words themselves, for bulk reading by the writer thread (saving, rebuilding).
  const uint16_t* DataPtr() const { return FData.get(); }

 protected:
  void StoreWord(int32_t index, uint16_t value) {
    std::atomic_ref<uint16_t>(FData[index]).store(value, std::memory_order_relaxed);
  }
  int32_t WriterCount() const { return FCount.load(std::memory_order_relaxed); }
  void Publish(int32_t count) { FCount.store(count, std::memory_order_release); }

 private:
  std::unique_ptr<uint16_t[]> FData;
  std::atomic<int32_t> FCount{0};
};

class TIxRawDataPlus : public TIxRawData {
 public:
  // Highlight bits.
  static constexpr uint8_t kHighlighted = 1;
  static constexpr uint8_t kHitFirst = 2;
  static constexpr uint8_t kHitLast = 4;
  // Line-status byte: bit 7 = levels known, bits 5..0 = line-status bits.
  static constexpr uint8_t kLineStatusKnown = 0x80;

  struct TSelection {
    int32_t X = -1;
    int32_t Y = -1;
  };

  TIxRawDataPlus();

  void Clear() override;
  void Add(uint16_t value) override { Append(value); }
  // The same as Add, without the virtual call, for the line builder's hot loop.
  void Append(uint16_t value) {
    const int32_t n = WriterCount();
    if (n >= kLargestCount) return;
    StoreWord(n, value);
    SetHighlight(n, 0);
    FLineStatus[n] = LevelsFor(value);
    Publish(n + 1);
  }
  // Sets every highlight byte to 0.
  void ClearHighlight();

  uint8_t Highlight(int32_t index) const {
    return std::atomic_ref<uint8_t>(FHighlight.get()[index]).load(std::memory_order_relaxed);
  }
  void SetHighlight(int32_t index, uint8_t value) {
    std::atomic_ref<uint8_t>(FHighlight.get()[index]).store(value, std::memory_order_relaxed);
  }
  uint8_t LineStatus(int32_t index) const { return FLineStatus[index]; }
  uint8_t LastLineStatus(int channel) const {
    return channel >= 0 && channel < 2 ? static_cast<uint8_t>(FLevels >> (channel * 8)) : 0;
  }

  // The data thread sets it; other threads may read it (relaxed: a reader sees one of the two
  // ends a little early or late, never a torn value).
  TSelection Selection() const {
    return {FSelectionX.load(std::memory_order_relaxed), FSelectionY.load(std::memory_order_relaxed)};
  }
  void SetSelection(int32_t x, int32_t y) {
    FSelectionX.store(x, std::memory_order_relaxed);
    FSelectionY.store(y, std::memory_order_relaxed);
  }

 private:
  // Updates the remembered levels for a line-status word and returns the levels in force for
  // the word's channel: the line-status channel, a data word's channel, else channel 0.
  // Channels alternate unpredictably in live traffic, so this is plain arithmetic without
  // branches: byte c of FLevels holds channel c's levels, bytes 2 and 3 (channels without
  // line levels) stay 0.
  uint8_t LevelsFor(uint16_t value) {
    const uint32_t is_status = (value & 0xE000) == 0x6000;
    const uint32_t is_data = value < 0x2000;
    const uint32_t status_shift = ((value >> 11) & 3) * 8;
    const uint32_t ch_shift = (status_shift & (0u - is_status)) | ((((value >> 9) & 3) * 8) & (0u - is_data));
    const uint32_t mask = (0xFFu << status_shift) & 0xFFFFu & (0u - is_status);
    const uint32_t levels = ((value & 0x3Fu) | kLineStatusKnown) << status_shift;
    FLevels = (FLevels & ~mask) | (levels & mask);
    return static_cast<uint8_t>(FLevels >> ch_shift);
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Zeroed by the system on allocation, so untouched pages cost no memory; FDirtyEnd bounds
  // the part that may hold non-zero highlight bytes.
  std::unique_ptr<uint8_t, FreeDeleter> FHighlight;
  std::unique_ptr<uint8_t[]> FLineStatus;
  uint32_t FLevels = 0;
  std::atomic<int32_t> FSelectionX{-1};
  std::atomic<int32_t> FSelectionY{-1};
  int32_t FDirtyEnd = 0;
};

// Builds capture words from field values. Stateless.
class TIxDSVDataGenerator {
 public:
  static uint16_t Gen_DATA(int line_no, bool err_parity, bool err_framing, uint8_t val_bits);
  static uint16_t Gen_IDLE_1msec_h(int channel, int val);
  static uint16_t Gen_IDLE_1msec_l(int channel, int val);
  static uint16_t Gen_LineStatus(int channel, int val_status);
  static uint16_t Gen_ChInfo1(int channel, int val_bps_l);
  static uint16_t Gen_ChInfo2(int channel, int val_bps_h);
  static uint16_t Gen_ChInfo3(int channel, int data_bits, int parity, int stop_bits);
  static uint16_t Gen_Overflow() { return 0xE000; }
  static uint16_t Gen_BreakOn(int line_no) { return static_cast<uint16_t>(0xE100 | line_no); }
  static uint16_t Gen_BreakOff(int line_no) { return static_cast<uint16_t>(0xE200 | line_no); }
  static uint16_t Gen_TimeStamp_y(int val_y) { return static_cast<uint16_t>(0xE300 | (val_y % 100)); }
  static uint16_t Gen_TimeStamp_m(int val_m) { return static_cast<uint16_t>(0xE400 + val_m); }
  static uint16_t Gen_TimeStamp_d(int val_d) { return static_cast<uint16_t>(0xE500 + val_d); }
  static uint16_t Gen_TimeStamp_h(int val_h) { return static_cast<uint16_t>(0xE600 + val_h); }
  static uint16_t Gen_TimeStamp_n(int val_n) { return static_cast<uint16_t>(0xE700 + val_n); }
  static uint16_t Gen_TimeStamp_s(int val_s) { return static_cast<uint16_t>(0xE800 + val_s); }

  // Appends a fixed demonstration capture that shows every kind of word: a time stamp, the
  // line levels and channel settings of both channels, data with idle times from 1 ms to an
  // hour, a run on every line and data with each error flag.
  static void Test1(TIxRawData& rawdata);
};

}  // namespace ix
