/*
 * Presents a box emulator fed by real serial-port traffic as a byte device. Open builds the port
 * traffic and the box, with box time counted from Open. Write hands host bytes to the box stamped
 * with that time. Read runs the box forward and drains its output until the buffer fills, the read
 * time-out passes or a port goes away. Close closes the traffic and drops the box.
 */
#include "boxsim/protocol/IxCommDevicePorts.h"

#include <algorithm>

#include "base/IxDebug.h"

namespace ix {

TIxCommDevicePorts::TIxCommDevicePorts(const std::string& box_name, TIxPortTraffic::TModemReader modem_reader)
    : FModemReader(std::move(modem_reader)) {
  SetPath(box_name);
}

TIxCommDevicePorts::~TIxCommDevicePorts() { Close(); }

void TIxCommDevicePorts::SetPath(const std::string& dev_path) {
  // The name is parsed before Close, so a name that raises leaves the open device and its path as
  // they were.
  TIxPortBoxConfig config = ParsePortBoxName(dev_path);
  Close();
  FConfig = std::move(config);
  FPath = dev_path;
}

int32_t TIxCommDevicePorts::Fail(int32_t status, const std::string& text) {
  FLastError = text;
  DebugOut("DSV " + FPath + " " + text + " (status " + std::to_string(status) + ")");
  return status;
}

int64_t TIxCommDevicePorts::BoxNow() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - FOrigin)
      .count();
}

int32_t TIxCommDevicePorts::Open() {
  Close();
  FLastError.clear();
  auto traffic = std::make_unique<TIxPortTraffic>(FConfig, FModemReader);
  FOrigin = std::chrono::steady_clock::now();
  if (!traffic->Open(FOrigin)) return Fail(devstatus::kNotFound, traffic->OpenError());
  TIxBoxConfig box;
  box.HardwareType = FConfig.Kind == TPortBoxKind::pbkTap ? "SENTROVA-TAP" : "SENTROVA-PROXY";
  box.BufferBytes = kBoxBufferBytes;
  // The raw pointer is kept before the traffic moves into the box, which then owns it.
  FTraffic = traffic.get();
  FBox = std::make_unique<TIxBoxEmulator>(box, std::move(traffic));
  return 0;
}

int32_t TIxCommDevicePorts::Close() {
  if (FTraffic) FTraffic->Close();
  FTraffic = nullptr;
  FBox.reset();
  return 0;
}

int32_t TIxCommDevicePorts::Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) {
  bytes_written = 0;
  if (!FBox) return Fail(devstatus::kNotOpen, "write on a closed device");
  FBox->Receive(buf, wr_len, BoxNow());
  bytes_written = wr_len;
  return 0;
}

int32_t TIxCommDevicePorts::Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) {
  bytes_returned = 0;
  if (!FBox) return Fail(devstatus::kNotOpen, "read on a closed device");
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(FReadTimeOut);
  uint32_t got = 0;
  for (;;) {
    // Asked before the box runs: what was read before a port went away is delivered first.
    std::string why;
    const bool gone = FTraffic->Gone(why);
    // The box runs only until it holds what the caller still lacks: with rd_len 100 and 40 already
    // taken, it asks for 60.
    FBox->AdvanceUntil(BoxNow(), rd_len - got);
    got += static_cast<uint32_t>(FBox->TakeOutput(buf + got, rd_len - got));
    if (got == rd_len) break;
    if (gone && FBox->OutputSize() == 0) {
      // If nothing was collected before the port went, the read fails with its reason; otherwise
      // the partial bytes return with status 0.
      if (got == 0) return Fail(devstatus::kGone, why);
      break;
    }
    const auto now = Clock::now();
    if (now >= deadline) break;
    auto wake = deadline;
    const int64_t next = FBox->NextEventTime();
    if (next != TIxBoxEmulator::kNever) wake = std::min(wake, FOrigin + std::chrono::nanoseconds(next));
    // The wait is bounded by the read deadline or the box's next scheduled event, whichever comes
    // first.
    if (wake > now) FTraffic->WaitForEvents(wake);
  }
  bytes_returned = got;
  return 0;
}

int32_t TIxCommDevicePorts::SetTimeOuts(uint32_t read_timeout, uint32_t /*write_timeout*/) {
  // Writes to the box in software never wait, so only the read time-out counts.
  FReadTimeOut = read_timeout;
  return FBox ? 0 : Fail(devstatus::kNotOpen, "time-outs on a closed device");
}

int32_t TIxCommDevicePorts::Purge() {
  if (!FBox) return Fail(devstatus::kNotOpen, "purge on a closed device");
  // The box is brought to the present first, so the purge acts on its state as of now.
  FBox->AdvanceTo(BoxNow());
  FBox->Purge();
  return 0;
}

}  // namespace ix
