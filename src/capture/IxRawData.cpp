#include "capture/IxRawData.h"

#include <algorithm>
#include <new>


namespace ix {

TIxRawData::TIxRawData() : FData(std::make_unique_for_overwrite<uint16_t[]>(kArrayLength)) {}

int32_t TIxRawData::AddBlock(const uint16_t* values, int32_t n) {
  const int32_t start = WriterCount();
  const int32_t take = std::clamp(kLargestCount - start, 0, std::max(n, 0));
  for (int32_t i = 0; i < take; ++i) StoreWord(start + i, values[i]);
  Publish(start + take);
  return take;
}

TIxRawDataPlus::TIxRawDataPlus()
    : FHighlight(static_cast<uint8_t*>(std::calloc(kArrayLength, 1))),
      FLineStatus(std::make_unique_for_overwrite<uint8_t[]>(kArrayLength)) {
  if (!FHighlight) throw std::bad_alloc();
}

void TIxRawDataPlus::Clear() {
  FDirtyEnd = std::max(FDirtyEnd, WriterCount());
  TIxRawData::Clear();
  FSelection = {};
  ClearHighlight();
  FLevels = 0;
}

void TIxRawDataPlus::ClearHighlight() {
  // Highlights are only ever set below Count, so bytes at or beyond the highest count since
  // the last clearing are still zero.
  const int32_t end = std::max(FDirtyEnd, WriterCount());
  for (int32_t i = 0; i < end; ++i) SetHighlight(i, 0);
  FDirtyEnd = WriterCount();
}

uint16_t TIxDSVDataGenerator::Gen_DATA(int line_no, bool err_parity, bool err_framing, uint8_t val_bits) {
  return static_cast<uint16_t>((line_no << 8) | (err_parity ? 0x1000 : 0) | (err_framing ? 0x0800 : 0) | val_bits);
}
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
uint16_t TIxDSVDataGenerator::Gen_ChInfo3(int channel, int data_bits, int parity, int stop_bits) {
  return static_cast<uint16_t>(0xC000 | (channel << 11) | (data_bits << 4) | (parity * 4) | stop_bits);
}

}  // namespace ix
