#pragma once
// Running an emulated box through the real command layer and taking its capture stream apart.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boxsim/protocol/IxCommDeviceSim.h"
#include "capture/IxDSVDataDecoder.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxCommOption.h"

namespace ixtest {

// A box behind the command layer, opened and identified as the USB thread does it.
struct TSimBox {
  ix::TIxCommIFDsvbox Comm;
  ix::TIxCommDeviceSim* Device = nullptr;

  explicit TSimBox(const std::string& spec) {
    auto d = std::make_unique<ix::TIxCommDeviceSim>(spec);
    Device = d.get();
    Comm.SetCommDevice(std::move(d));
  }
  int32_t Connect() {
    const int32_t code = Comm.Open();
    if (code != 0) return code;
    Device->SetTimeOuts(50, 50);
    Comm.exec_stop();
    Comm.Purge();
    return 0;
  }
  // Reads the stream until the box's clock has run at least `seconds` past now, then what is
  // left of it; Elapsed tells how far the clock ran.
  std::vector<uint8_t> Capture(double seconds) {
    std::vector<uint8_t> bytes;
    const int64_t start = Device->Box()->Now();
    const int64_t until = start + static_cast<int64_t>(seconds * 1e9);
    std::vector<uint8_t> block(4096);
    uint32_t n = 0;
    while (Device->Box()->Now() < until && Device->Read(block.data(), 4096, n) == 0)
      bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    ElapsedNs = Device->Box()->Now() - start;
    Device->SetTimeOuts(0, 50);
    while (Device->Read(block.data(), 4096, n) == 0 && n > 0)
      bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    Device->SetTimeOuts(50, 50);
    return bytes;
  }
  int64_t ElapsedNs = 0;
};

inline ix::TIxCommOption* MakeOption(ix::TIxCommOption& o, int32_t speed, uint8_t data,
                                     ix::TCommParity parity, uint8_t stop) {
  o.SetSpeed(speed);
  o.SetDataLength(data);
  o.SetParity(parity);
  o.SetStopBit(stop);
  return &o;
}

inline std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> w(bytes.size() / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return w;
}

// What a stream holds, per line and channel, and what is wrong with it.
struct TStreamSummary {
  std::array<std::vector<uint8_t>, 4> Data;  // data bytes per line number
  std::array<std::vector<int>, 2> Idle;      // idle times in ms per channel, in order
  std::array<std::vector<uint8_t>, 2> LineStatus;
  std::vector<uint16_t> Breaks;
  int ParityFlags = 0;
  int FramingFlags = 0;
  int Overflows = 0;
  std::vector<std::string> Faults;  // undefined words, broken idle pairs
};

inline TStreamSummary Summarize(const std::vector<uint16_t>& words) {
  TStreamSummary s;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t w = words[i];
    const uint16_t type = ix::TIxDSVDataDecoder::GetDataType(w);
    const int ch = (w >> 11) & 3;
    if (type == ix::dsv::kData) {
      const int line = ix::TIxDSVDataDecoder::GetLineNo(w);
      if (line > 3)
        s.Faults.push_back("data word of line " + std::to_string(line));
      else
        s.Data[static_cast<size_t>(line)].push_back(static_cast<uint8_t>(w));
      if (w & 0x0800) ++s.ParityFlags;
      if (w & 0x1000) ++s.FramingFlags;
    } else if (type == ix::dsv::kIdleH) {
      if (i + 1 >= words.size() || (words[i + 1] & 0xF800) != (0x4000 | (ch << 11))) {
        s.Faults.push_back("IDLE_H without its IDLE_L at " + std::to_string(i));
        continue;
      }
      s.Idle[static_cast<size_t>(ch & 1)].push_back(((w & 0x7FF) << 11) | (words[i + 1] & 0x7FF));
      ++i;
    } else if (type == ix::dsv::kIdleL) {
      s.Faults.push_back("IDLE_L without IDLE_H at " + std::to_string(i));
    } else if (type == ix::dsv::kLineStatus) {
      if (ch > 1 || (w & 0x07C0)) s.Faults.push_back("odd line-status word");
      s.LineStatus[static_cast<size_t>(ch & 1)].push_back(static_cast<uint8_t>(w & 0x3F));
    } else if (type == ix::dsv::kBreakOn || type == ix::dsv::kBreakOff) {
      s.Breaks.push_back(w);
    } else if (type == ix::dsv::kOverflow) {
      ++s.Overflows;
    } else {
      s.Faults.push_back("word the box never sends: " + std::to_string(w));
    }
  }
  return s;
}

}  // namespace ixtest
