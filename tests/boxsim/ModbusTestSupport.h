#pragma once
// Taking a capture of Modbus RTU traffic apart into frames, the way a protocol decoder does:
// on each line a frame is a run of data words that ends at an idle pair of its channel (a
// silence of 1 ms or more) or where the channel's other line speaks. The CRC here is worked out
// with a table of its own, apart from the one the emulated box uses.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxsim/sources/IxModbusTraffic.h"
#include "capture/IxDSVDataDecoder.h"

namespace ixtest {

struct TCapturedFrame {
  int Channel = 0;
  int Line = 0;  // 0 TX1, 1 RX1, 2 TX2, 3 RX2
  std::vector<uint8_t> Bytes;
  int IdleBeforeMs = -1;  // the idle pair just before the frame; -1: none
  bool Flagged = false;   // a byte came with a parity or framing error
  // The channel's RTS level at the frame's first and last byte, and how often it had changed on
  // the channel by then.
  bool RtsAtStart = false, RtsAtEnd = false;
  int RtsEdgesAtStart = 0, RtsEdgesAtEnd = 0;
};

inline std::vector<TCapturedFrame> SplitFrames(const std::vector<uint16_t>& words) {
  std::vector<TCapturedFrame> frames;
  std::array<int, 2> open{-1, -1};  // index of the frame still growing, per channel
  std::array<int, 2> idle{-1, -1};  // idle time seen since the channel's last byte
  std::array<bool, 2> rts{false, false};
  std::array<int, 2> edges{0, 0};
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t w = words[i];
    const uint16_t type = ix::TIxDSVDataDecoder::GetDataType(w);
    if (type == ix::dsv::kData) {
      const int line = ix::TIxDSVDataDecoder::GetLineNo(w);
      const auto ch = static_cast<size_t>((line >> 1) & 1);
      if (open[ch] < 0 || frames[static_cast<size_t>(open[ch])].Line != line) {
        TCapturedFrame f;
        f.Channel = static_cast<int>(ch);
        f.Line = line;
        f.IdleBeforeMs = idle[ch];
        f.RtsAtStart = rts[ch];
        f.RtsEdgesAtStart = edges[ch];
        frames.push_back(f);
        open[ch] = static_cast<int>(frames.size() - 1);
      }
      TCapturedFrame& f = frames[static_cast<size_t>(open[ch])];
      f.Bytes.push_back(static_cast<uint8_t>(w & 0xFF));
      f.Flagged = f.Flagged || (w & 0x1800) != 0;
      f.RtsAtEnd = rts[ch];
      f.RtsEdgesAtEnd = edges[ch];
      idle[ch] = -1;
    } else if (type == ix::dsv::kIdleH && i + 1 < words.size() &&
               ix::TIxDSVDataDecoder::GetDataType(words[i + 1]) == ix::dsv::kIdleL) {
      const auto ch = static_cast<size_t>((w >> 11) & 1);
      idle[ch] = ((w & 0x7FF) << 11) | (words[i + 1] & 0x7FF);
      open[ch] = -1;
      ++i;
    } else if (type == ix::dsv::kLineStatus) {
      const auto ch = static_cast<size_t>((w >> 11) & 1);
      const bool up = ix::TIxDSVDataDecoder::GetLineStatus(w, 0);
      if (up != rts[ch]) ++edges[ch];
      rts[ch] = up;
    }
  }
  return frames;
}

inline uint16_t TableCrc16(const std::vector<uint8_t>& bytes, size_t n) {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v >> 1) ^ ((v & 1) ? 0xA001u : 0u);
      t[i] = static_cast<uint16_t>(v);
    }
    return t;
  }();
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

// The last two bytes are the CRC of the others, low byte first.
inline bool CrcGood(const std::vector<uint8_t>& frame) {
  if (frame.size() < 4) return false;
  const uint16_t crc = TableCrc16(frame, frame.size() - 2);
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// One line per frame: the line's name, the idle time before it and its bytes in hex, with
// "CRC?" after a frame whose CRC does not match.
inline std::string DumpFrames(const std::vector<TCapturedFrame>& frames) {
  static const char* const kLines[] = {"TX1", "RX1", "TX2", "RX2"};
  std::string out;
  for (const TCapturedFrame& f : frames) {
    out += kLines[f.Line & 3];
    out += f.IdleBeforeMs >= 0 ? " +" + std::to_string(f.IdleBeforeMs) + "ms" : std::string();
    for (uint8_t b : f.Bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", b);
      out += hex;
    }
    out += CrcGood(f.Bytes) ? "\n" : " CRC?\n";
  }
  return out;
}

inline std::vector<TCapturedFrame> OfChannel(const std::vector<TCapturedFrame>& frames, int ch) {
  std::vector<TCapturedFrame> out;
  for (const TCapturedFrame& f : frames)
    if (f.Channel == ch) out.push_back(f);
  return out;
}

// The frames the scenario sets out to send on channel ch, in order.
inline std::vector<ix::TIxModbusStep> Planned(int ch, const ix::TIxLineFormat& f, uint32_t seed,
                                              size_t frames) {
  ix::TIxModbusChannel plan(ch, f, seed);
  std::vector<ix::TIxModbusStep> steps, out;
  while (out.size() < frames) {
    steps.clear();
    plan.NextExchange(steps);
    for (auto& s : steps)
      if (s.Kind == ix::TIxModbusStep::TKind::Frame) out.push_back(std::move(s));
  }
  return out;
}

// Every frame of the capture is the planned one, on its line and byte for byte (the last may
// be cut short by the end of the capture), and its CRC is wrong exactly when it was meant to be.
// Returns the number of frames sent with a wrong CRC on purpose.
inline int ExpectPlannedFrames(const std::vector<TCapturedFrame>& frames, int ch, const ix::TIxLineFormat& f,
                               uint32_t seed) {
  const auto got = OfChannel(frames, ch);
  const auto plan = Planned(ch, f, seed, got.size());
  int bad = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const bool cut = i + 1 == got.size() && got[i].Bytes.size() < plan[i].Bytes.size();
    const bool same = got[i].Line == plan[i].Line &&
                      (cut ? std::equal(got[i].Bytes.begin(), got[i].Bytes.end(), plan[i].Bytes.begin())
                           : got[i].Bytes == plan[i].Bytes);
    if (!same || got[i].Flagged) {
      ADD_FAILURE() << "CH" << ch + 1 << " frame " << i << " is not the one planned ("
                    << DumpFrames({TCapturedFrame{ch, plan[i].Line, plan[i].Bytes}})
                    << "), the capture shows\n"
                    << DumpFrames({got.begin() + static_cast<ptrdiff_t>(i > 3 ? i - 3 : 0),
                                   got.begin() + static_cast<ptrdiff_t>(i + 1)});
      return bad;
    }
    if (cut) break;
    EXPECT_EQ(CrcGood(got[i].Bytes), !plan[i].BadCrc) << "CH" << ch + 1 << " frame " << i;
    bad += plan[i].BadCrc ? 1 : 0;
  }
  return bad;
}

}  // namespace ixtest
