/*
 * Implements appending to the capture stores, clearing the view store's highlights, and the word
 * generator with its demonstration capture. AddBlock, like Add and Append, writes every word
 * before one release store of the new count, so readers that acquire Count see only complete
 * words. Clear and ClearHighlight share FDirtyEnd, so only the part of the highlight array that
 * may hold set bytes is rewritten.
 */
#include "capture/IxRawData.h"

#include <algorithm>
#include <new>

namespace ix {

// Words are not zeroed; each slot is written before a published count covers it.
TIxRawData::TIxRawData() : FData(std::make_unique_for_overwrite<uint16_t[]>(kArrayLength)) {}

int32_t TIxRawData::AddBlock(const uint16_t* values, int32_t n) {
  const int32_t start = WriterCount();
  // Stores as many words as fit below the largest count, and a negative n stores none. For
  // example, with start 33,554,430 and n 10, take is 1.
  const int32_t take = std::clamp(kLargestCount - start, 0, std::max(n, 0));
  for (int32_t i = 0; i < take; ++i) StoreWord(start + i, values[i]);
  Publish(start + take);
  return take;
}

// calloc gives zeroed highlight bytes; a null result is turned into bad_alloc. Line-status bytes
// are filled by Append word by word.
TIxRawDataPlus::TIxRawDataPlus()
    : FHighlight(static_cast<uint8_t*>(std::calloc(kArrayLength, 1))),
      FLineStatus(std::make_unique_for_overwrite<uint8_t[]>(kArrayLength)) {
  if (!FHighlight) throw std::bad_alloc();
}

void TIxRawDataPlus::Clear() {
  // Must run before the base Clear resets the count to 0, or ClearHighlight would miss the bytes
  // written before the clear.
  FDirtyEnd = std::max(FDirtyEnd, WriterCount());
  TIxRawData::Clear();
  SetSelection(-1, -1);
  ClearHighlight();
  // The next capture starts with unknown levels on both channels.
  FLevels = 0;
}

void TIxRawDataPlus::ClearHighlight() {
  // Highlights are only ever set below Count, so bytes at or beyond the highest count since
  // the last clearing are still zero.
  const int32_t end = std::max(FDirtyEnd, WriterCount());
  for (int32_t i = 0; i < end; ++i) SetHighlight(i, 0);
  FDirtyEnd = WriterCount();
}

// Field layout: line in bits 8..10, 0x1000 for err_parity, 0x0800 for err_framing, value in the
// low byte. Nothing is range-checked, so out-of-range fields spill into the type bits.
uint16_t TIxDSVDataGenerator::Gen_DATA(int line_no, bool err_parity, bool err_framing, uint8_t val_bits) {
  return static_cast<uint16_t>((line_no << 8) | (err_parity ? 0x1000 : 0) | (err_framing ? 0x0800 : 0) |
                               val_bits);
}
// The high word takes bits 11..21 of the count and the low word bits 0..10. For example, 60000
// splits into 29 and 608.
uint16_t TIxDSVDataGenerator::Gen_IDLE_1msec_h(int channel, int val) {
  return static_cast<uint16_t>(0x2000 | (channel << 11) | ((val >> 11) & 0x7FF));
}
uint16_t TIxDSVDataGenerator::Gen_IDLE_1msec_l(int channel, int val) {
  return static_cast<uint16_t>(0x4000 | (channel << 11) | (val & 0x7FF));
}
uint16_t TIxDSVDataGenerator::Gen_LineStatus(int channel, int val_status) {
  return static_cast<uint16_t>(0x6000 | (channel << 11) | (val_status & 0x3F));
}
uint16_t TIxDSVDataGenerator::Gen_ChInfo1(int channel, int val_bps_l) {
  return static_cast<uint16_t>(0x8000 | (channel << 11) | (val_bps_l & 0x7FF));
}
uint16_t TIxDSVDataGenerator::Gen_ChInfo2(int channel, int val_bps_h) {
  return static_cast<uint16_t>(0xA000 | (channel << 11) | ((val_bps_h >> 11) & 0x7FF));
}
// Places the fields where ChInfo3Text reads them: data bits at 4..7, parity at 2..3, stop bits at
// 0..1.
uint16_t TIxDSVDataGenerator::Gen_ChInfo3(int channel, int data_bits, int parity, int stop_bits) {
  return static_cast<uint16_t>(0xC000 | (channel << 11) | (data_bits << 4) | (parity * 4) | stop_bits);
}

void TIxDSVDataGenerator::Test1(TIxRawData& rawdata) {
  using G = TIxDSVDataGenerator;
  // High before low, because the decoder pairs an idle-low word only with the idle-high word just
  // before it.
  auto idle = [&rawdata](int channel, int ms) {
    rawdata.Add(G::Gen_IDLE_1msec_h(channel, ms));
    rawdata.Add(G::Gen_IDLE_1msec_l(channel, ms));
  };
  // 2018-01-27 12:34:56
  for (uint16_t w : {G::Gen_TimeStamp_y(2018), G::Gen_TimeStamp_m(1), G::Gen_TimeStamp_d(27),
                     G::Gen_TimeStamp_h(12), G::Gen_TimeStamp_n(34), G::Gen_TimeStamp_s(56)})
    rawdata.Add(w);
  for (int ch = 0; ch < 2; ++ch)
    for (int level : {1, 2, 4, 8, 16, 32, 0}) rawdata.Add(G::Gen_LineStatus(ch, level));
  for (int ch = 0; ch < 2; ++ch) {
    rawdata.Add(G::Gen_ChInfo1(ch, 115200));
    rawdata.Add(G::Gen_ChInfo2(ch, 115200));
    rawdata.Add(G::Gen_ChInfo3(ch, 8, 0, 1));
  }
  // Idle times around each step of their display (ms, seconds, minutes, hours): nine bytes
  // per channel with the eight idle pairs between them, bytes 0..8 on CH1 and 9..17 on CH2,
  // on the channel's first raw line field.
  constexpr int kIdleMs[] = {1, 999, 1000, 1001, 59999, 60000, 779000, 3600000};
  int byte = 0;
  for (int ch = 0; ch < 2; ++ch) {
    rawdata.Add(G::Gen_DATA(2 * ch, false, false, static_cast<uint8_t>(byte++)));
    for (int ms : kIdleMs) {
      idle(ch, ms);
      rawdata.Add(G::Gen_DATA(2 * ch, false, false, static_cast<uint8_t>(byte++)));
    }
  }
  for (int field = 0; field < 4; ++field)
    for (int b = 0; b < 16; ++b) rawdata.Add(G::Gen_DATA(field, false, false, static_cast<uint8_t>(b)));
  for (int field = 0; field < 4; ++field) {
    for (int k = 0; k < 4; ++k) {  // no error, parity, framing, both
      // Fields 0 and 1 use channel 0, and fields 2 and 3 use channel 1. Bit 0 of k sets the parity
      // flag and bit 1 the framing flag.
      idle(field >> 1, 1);
      rawdata.Add(G::Gen_DATA(field, (k & 1) != 0, (k & 2) != 0, static_cast<uint8_t>(field * 16 + k)));
    }
  }
}

}  // namespace ix
