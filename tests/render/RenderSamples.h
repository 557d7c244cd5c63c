#pragma once
// Small captures that show every kind of cell, for pixel checks and reference images.
#include <cstdint>
#include <vector>

#include "capture/IxRawData.h"

namespace ix::testing {

using G = TIxDSVDataGenerator;

// Line numbers as stored in a data word's raw line field (transmit side bit set).
constexpr int kRawTX1 = 1, kRawRX1 = 0, kRawTX2 = 3, kRawRX2 = 2;

inline uint16_t Data(int raw_line, uint8_t byte, bool parity = false, bool framing = false) {
  return static_cast<uint16_t>((raw_line << 8) | byte | (parity ? 0x0800 : 0) | (framing ? 0x1000 : 0));
}

// Two channels talking: settings, levels, a time stamp, data both ways, an idle pair, a
// break, an overflow and level changes.
inline std::vector<uint16_t> MixedCapture() {
  // clang-format off
  std::vector<uint16_t> w = {
      G::Gen_ChInfo1(0, 115200), G::Gen_ChInfo2(0, 115200), G::Gen_ChInfo3(0, 8, 0, 1),
      G::Gen_ChInfo1(1, 9600),   G::Gen_ChInfo2(1, 9600),   G::Gen_ChInfo3(1, 7, 2, 2),
      G::Gen_TimeStamp_y(26),    G::Gen_TimeStamp_m(12),    G::Gen_TimeStamp_d(13),
      G::Gen_TimeStamp_h(9),     G::Gen_TimeStamp_n(41),    G::Gen_TimeStamp_s(7),
      Data(kRawTX1, 'A'),        Data(kRawTX1, 'T'),        G::Gen_LineStatus(0, 0x05),
      Data(kRawRX1, 'O'),        Data(kRawRX1, 'K', true),  G::Gen_IDLE_1msec_h(0, 1234),
      G::Gen_IDLE_1msec_l(0, 1234), Data(kRawTX2, 0x0D),   Data(kRawRX2, 0x0A, false, true),
      G::Gen_LineStatus(1, 0x3F), G::Gen_BreakOn(kRawTX2), G::Gen_BreakOff(kRawTX2),
      G::Gen_Overflow(),         Data(kRawRX2, 0x82),       Data(kRawRX2, 0xA0),
      G::Gen_LineStatus(0, 0x2A), Data(kRawTX1, 0xB1),     Data(kRawTX1, 0x00)};
  // clang-format on
  return w;
}

}  // namespace ix::testing
