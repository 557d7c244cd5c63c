#pragma once
// Pseudo-terminal pairs standing in for tapped serial lines, and the box over real ports
// driven through the command layer as the USB thread drives it.
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BoxTestSupport.h"
#include "boxsim/protocol/IxCommDevicePorts.h"

namespace ixtest {

// The test writes into the master; the box listens on the slave, by its path.
struct TPtyPair {
  int Master = -1;
  std::string Slave;

  TPtyPair() {
    int slave = -1;
    char name[128] = {};
    if (::openpty(&Master, &slave, name, nullptr, nullptr) == 0) {
      Slave = name;
      ::close(slave);
    }
  }
  ~TPtyPair() { Hangup(); }
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  bool Write(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // The other end goes away, as an adapter that is unplugged.
  void Hangup() {
    if (Master >= 0) ::close(Master);
    Master = -1;
  }
};

// The box over ports behind the command layer, connected and capturing.
struct TPortBox {
  ix::TIxCommIFDsvbox Comm;
  ix::TIxCommDevicePorts* Device = nullptr;
  std::vector<uint8_t> Stream;  // capture bytes read so far
  int32_t LastStatus = 0;

  explicit TPortBox(const std::string& name, ix::TIxPortTraffic::TModemReader modem = {}) {
    auto d = std::make_unique<ix::TIxCommDevicePorts>(name, std::move(modem));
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
  // Both channels at `speed`, 8 data bits, the given parity, 1 stop bit.
  int32_t Start(int32_t speed = 115200, ix::TCommParity parity = ix::TCommParity::cptNone) {
    ix::TIxCommOption o;
    MakeOption(o, speed, 8, parity, 1);
    return Comm.capture_start(o, o);
  }
  // Reads the capture until `done` holds for what came so far, the device fails, or a limit
  // that only a broken capture reaches.
  bool ReadUntil(const std::function<bool(const TStreamSummary&)>& done, int limit_ms = 20000) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::vector<uint8_t> block(4096);
    for (;;) {
      if (done(Summary())) return true;
      if (LastStatus != 0 || std::chrono::steady_clock::now() > limit) return false;
      uint32_t n = 0;
      LastStatus = Device->Read(block.data(), static_cast<uint32_t>(block.size()), n);
      Stream.insert(Stream.end(), block.begin(), block.begin() + n);
    }
  }
  // What the stream holds so far, summarised once per word however often it is asked.
  const TStreamSummary& Summary() {
    for (size_t i = 2 * FWords.size(); i + 1 < Stream.size(); i += 2)
      FWords.push_back(static_cast<uint16_t>(Stream[i] | (Stream[i + 1] << 8)));
    size_t end = FWords.size();
    // An idle pair is taken whole: its first word waits for its second.
    if (end > FSummed && ix::TIxDSVDataDecoder::GetDataType(FWords[end - 1]) == ix::dsv::kIdleH) --end;
    if (end == FSummed) return FSum;
    const TStreamSummary part =
        Summarize(std::vector<uint16_t>(FWords.begin() + FSummed, FWords.begin() + end));
    FSummed = end;
    for (size_t i = 0; i < 4; ++i)
      FSum.Data[i].insert(FSum.Data[i].end(), part.Data[i].begin(), part.Data[i].end());
    for (size_t ch = 0; ch < 2; ++ch) {
      FSum.Idle[ch].insert(FSum.Idle[ch].end(), part.Idle[ch].begin(), part.Idle[ch].end());
      FSum.LineStatus[ch].insert(FSum.LineStatus[ch].end(), part.LineStatus[ch].begin(),
                                 part.LineStatus[ch].end());
    }
    FSum.Breaks.insert(FSum.Breaks.end(), part.Breaks.begin(), part.Breaks.end());
    FSum.Faults.insert(FSum.Faults.end(), part.Faults.begin(), part.Faults.end());
    FSum.ParityFlags += part.ParityFlags;
    FSum.FramingFlags += part.FramingFlags;
    FSum.Overflows += part.Overflows;
    return FSum;
  }

 private:
  std::vector<uint16_t> FWords;
  size_t FSummed = 0;
  TStreamSummary FSum;
};

}  // namespace ixtest
