#pragma once
// Bodies of the fuzz targets (fuzz/), shared with a smoke test that runs them on generated
// input under the normal build. Each must take any bytes without crashing or hanging; the
// only exception they may see is the system's TIxError, which they catch.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/IxError.h"
#include "boxsim/protocol/IxBoxEmulator.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxCommOption.h"
#include "support/CommTestSupport.h"

namespace ixtest {

// The box's packet parser and command handling: the input arrives in pieces a millisecond
// apart (piece sizes from the input), the box runs on, its output is drained.
inline void FuzzBoxPackets(const uint8_t* data, size_t size) {
  constexpr int64_t kMs = 1'000'000;
  ix::TIxBoxConfig config;
  config.BufferBytes = 4096;
  ix::TIxBoxEmulator box(config);
  std::vector<uint8_t> out(1 << 16);
  int64_t t = 0;
  size_t pos = 0;
  while (pos < size) {
    const size_t piece = std::min<size_t>(size - pos, 1 + data[pos] % 64);
    box.Receive(data + pos, piece, t);
    pos += piece;
    t += kMs;
    box.AdvanceTo(t);
    while (box.TakeOutput(out.data(), out.size()) > 0) {
    }
  }
  box.AdvanceTo(t + 100 * kMs);
  while (box.TakeOutput(out.data(), out.size()) > 0) {
  }
}

// The host's reply handling: a sequence of commands (chosen by the input) against a device
// whose replies, their splitting and its errors all come from the input.
inline void FuzzHostReplies(const uint8_t* data, size_t size) {
  if (size < 2) return;
  static const std::string image_path = [] {
    const auto p = std::filesystem::temp_directory_path() / "sentrova-fuzz-image.bin";
    std::ofstream(p, std::ios::binary) << std::string(3000, '\x5A');
    return p.string();
  }();
  auto dev = std::make_unique<TScriptedDevice>();
  TScriptedDevice* d = dev.get();
  d->SleepWhenEmpty = false;
  const size_t ops = data[0];
  size_t pos = 1;
  while (pos < size) {
    const uint8_t h = data[pos++];
    if (h >= 0xF8) {
      d->Fault(2000 + h);
      continue;
    }
    const size_t n = std::min<size_t>(size - pos, h % 40);
    d->Reply(std::string(reinterpret_cast<const char*>(data + pos), n));
    pos += n;
  }
  ix::TIxCommIFDsvbox comm;
  comm.SetCommDevice(std::move(dev));
  comm.SetTimeouts(1);
  comm.SetFirmAnswerTimeout(0);
  TRecordingNotify notify;
  comm.SetNotify(&notify);
  ix::TIxCommOption option;
  for (size_t i = 0; i < 8; ++i) {
    if (i > 0 && d->Reads.empty()) break;  // with nothing left to answer, every command just times out
    try {
      uint8_t b = 0;
      uint16_t w = 0;
      uint32_t l = 0;
      uint8_t mem[64];
      switch ((ops >> (i % 4)) % 9) {
        case 0:
          comm.exec_cmd_get_hwt();
          break;
        case 1:
          comm.exec_cmd_get_ver(w);
          break;
        case 2:
          comm.read_line_status(b, b);
          break;
        case 3:
          comm.exec_cmd_mem_rd(0, static_cast<uint16_t>(data[1] % 64), mem);
          break;
        case 4:
          comm.capture_start(option, option);
          break;
        case 5:
          comm.io_reg_rd_long(0x100, l);
          break;
        case 6:
          comm.AsyncStart();
          comm.exec_cmd_tick_clr();
          comm.exec_cmd_io_rd(1, b);
          comm.exec_cmd_get_ver(w);
          comm.exec_cmd_get_hwt();
          comm.AsyncExecute();
          comm.AsyncEnd();
          break;
        case 7:
          comm.firm_write(image_path);
          break;
        default:
          comm.exec_cmd_tick_get(w);
          break;
      }
    } catch (const ix::TIxError&) {
      comm.AsyncEnd();
    }
  }
}

}  // namespace ixtest
