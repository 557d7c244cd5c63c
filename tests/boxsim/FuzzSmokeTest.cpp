// The fuzz targets' bodies on a few thousand generated inputs, so that they run (and stay
// runnable) in every build; the real fuzzing is done by the libFuzzer programs in fuzz/.
#include <gtest/gtest.h>

#include <random>

#include "support/FuzzTargets.h"

namespace {

// Random bytes, and random sequences of valid packets with random parameters, which reach far
// deeper into the box than noise does.
std::vector<uint8_t> Input(std::mt19937& rng, size_t i) {
  std::vector<uint8_t> in(rng() % 600);
  for (auto& b : in) b = static_cast<uint8_t>(rng());
  if (i % 2 == 0) return in;
  static const uint8_t kCodes[] = {0x10, 0x11, 0x12, 0x20, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0xF0,
                                   0xF1, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFB, 0xFC};
  std::vector<uint8_t> packets;
  for (int k = 0; k < 12; ++k) {
    const uint8_t n = static_cast<uint8_t>(rng() % 13);
    std::vector<uint8_t> p = {0x02, kCodes[rng() % sizeof kCodes], 0x00, n, 0x00};
    uint8_t sum = 0;
    for (int j = 0; j < n; ++j) {
      p.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : rng() % 8));
      sum = static_cast<uint8_t>(sum + p.back());
    }
    p.push_back(sum);
    p.push_back(0x03);
    packets.insert(packets.end(), p.begin(), p.end());
  }
  return packets;
}

}  // namespace

TEST(FuzzSmoke, BoxPacketsAndHostRepliesTakeAnyBytes) {
  ixtest::TScratchDir dir("fuzz");
  std::mt19937 rng(1234);
  for (size_t i = 0; i < 3000; ++i) {
    const auto in = Input(rng, i);
    ixtest::FuzzBoxPackets(in.data(), in.size());
    ixtest::FuzzHostReplies(in.data(), in.size());
  }
}
