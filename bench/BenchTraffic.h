#pragma once
// A full store of live-like traffic for the benchmarks: text on all four lines with some
// Shift_JIS pairs, idle pairs, line status and now and then a time stamp.
#include <cstdint>
#include <random>
#include <vector>

#include "capture/IxRawData.h"

namespace bench {

inline const std::vector<uint16_t>& FullStoreTraffic() {
  using G = ix::TIxDSVDataGenerator;
  constexpr int32_t kWords = ix::TIxRawData::kLargestCount;
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w;
    w.reserve(kWords + 8);
    std::mt19937 rng(11);
    while (static_cast<int32_t>(w.size()) < kWords) {
      const uint32_t r = rng();
      const int line = r & 3;
      const int ch = line / 2;
      switch ((r >> 4) % 32) {
        case 0:
          w.push_back(G::Gen_IDLE_1msec_h(ch, (r >> 8) & 0xFFFF));
          w.push_back(G::Gen_IDLE_1msec_l(ch, (r >> 8) & 0xFFFF));
          break;
        case 1:
          w.push_back(G::Gen_LineStatus(ch, static_cast<int>(r >> 12)));
          break;
        case 2:
          for (uint16_t s :
               {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13), G::Gen_TimeStamp_h(9),
                G::Gen_TimeStamp_n(41), G::Gen_TimeStamp_s((r >> 8) % 60)})
            w.push_back(s);
          break;
        case 3:
          w.push_back(static_cast<uint16_t>((line << 8) | 0x82));
          w.push_back(static_cast<uint16_t>((line << 8) | 0xA0));
          break;
        default:
          w.push_back(static_cast<uint16_t>((line << 8) | (0x20 + (r >> 8) % 95)));
      }
    }
    w.resize(kWords);
    return w;
  }();
  return words;
}

// A full store of frame traffic, as a polled field bus gives it: a request of 8 bytes on a
// transmit line, an idle pair, a reply of 5 to 60 bytes on the receive line, an idle pair,
// alternating channels, a line-status change now and then and a time stamp every 4096 frames.
inline const std::vector<uint16_t>& FullStoreFrames() {
  using G = ix::TIxDSVDataGenerator;
  constexpr int32_t kWords = ix::TIxRawData::kLargestCount;
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w;
    w.reserve(kWords + 200);
    std::mt19937 rng(12);
    for (uint32_t frame = 0; static_cast<int32_t>(w.size()) < kWords; ++frame) {
      const uint32_t r = rng();
      const int ch = frame & 1;
      if (frame % 4096 == 0)
        for (uint16_t s :
             {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13), G::Gen_TimeStamp_h(9),
              G::Gen_TimeStamp_n(41), G::Gen_TimeStamp_s((frame / 4096) % 60)})
          w.push_back(s);
      if (r % 64 == 0) w.push_back(G::Gen_LineStatus(ch, static_cast<int>(r >> 8) & 0x3F));
      const int tx = ch * 2 + 1, rx = ch * 2;  // raw line fields
      for (int i = 0; i < 8; ++i) w.push_back(static_cast<uint16_t>((tx << 8) | ((r >> i) & 0xFF)));
      w.push_back(G::Gen_IDLE_1msec_h(ch, 3));
      w.push_back(G::Gen_IDLE_1msec_l(ch, 3));
      const int reply = 5 + static_cast<int>((r >> 10) % 56);
      for (int i = 0; i < reply; ++i)
        w.push_back(static_cast<uint16_t>((rx << 8) | ((r >> (i % 24)) & 0xFF)));
      w.push_back(G::Gen_IDLE_1msec_h(ch, 20));
      w.push_back(G::Gen_IDLE_1msec_l(ch, 20));
    }
    w.resize(kWords);
    return w;
  }();
  return words;
}

}  // namespace bench
