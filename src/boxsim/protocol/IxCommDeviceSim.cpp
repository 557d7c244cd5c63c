#include "boxsim/protocol/IxCommDeviceSim.h"

#include <algorithm>
#include <thread>

#include "base/IxDebug.h"

namespace ix {
namespace {
constexpr int64_t kMsNs = 1'000'000;
}

TIxCommDeviceSim::TIxCommDeviceSim(const std::string& spec) { SetPath(spec); }

TIxCommDeviceSim::~TIxCommDeviceSim() = default;

void TIxCommDeviceSim::SetPath(const std::string& dev_path) {
  std::string spec = dev_path;
  if (spec == "sim")
    spec.clear();
  else if (spec.rfind("sim:", 0) == 0)
    spec = spec.substr(4);
  TIxBoxConfig config = ParseBoxConfig(spec);
  if (config.Scenario == TBoxScenario::bsReplay) TIxBoxTraffic probe(config);  // a missing file fails here
  Close();
  FBox.reset();
  FConfig = config;
  FPath = spec.empty() ? "sim" : "sim:" + spec;
}

int32_t TIxCommDeviceSim::Fail(int32_t status, const std::string& text) {
  FLastError = text;
  DebugOut("DSV " + FPath + " " + text + " (status " + std::to_string(status) + ")");
  return status;
}

int64_t TIxCommDeviceSim::BoxNow() const {
  if (FConfig.Fast) return FVirtualNow;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - FPlugged)
      .count();
}

uint64_t TIxCommDeviceSim::LinkRoom() const {
  if (FConfig.DropAfter < 0) return UINT64_MAX;
  const auto limit = static_cast<uint64_t>(FConfig.DropAfter);
  return FLinkBytes >= limit ? 0 : limit - FLinkBytes;
}

void TIxCommDeviceSim::Count(uint64_t n) {
  FLinkBytes += n;
  if (FConfig.DropAfter >= 0 && FLinkBytes >= static_cast<uint64_t>(FConfig.DropAfter)) FDead = true;
}

int32_t TIxCommDeviceSim::Open() {
  Close();
  if (FConfig.Absent) return Fail(devstatus::kNotFound, "no box attached");
  if (!FBox || FDead) {  // first open, or the cable was pulled: a box is plugged in afresh
    FBox = std::make_unique<TIxBoxEmulator>(FConfig);
    FPlugged = std::chrono::steady_clock::now();
    FVirtualNow = 0;
  }
  FDead = false;
  FLinkBytes = 0;
  FOpen = true;
  if (FConfig.DropAfter == 0) FDead = true;
  return 0;
}

int32_t TIxCommDeviceSim::Close() {
  FOpen = false;
  return 0;
}

int32_t TIxCommDeviceSim::Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) {
  bytes_written = 0;
  if (!FOpen) return Fail(devstatus::kNotOpen, "write on a closed device");
  if (FDead) return Fail(devstatus::kGone, "link lost");
  const auto n = static_cast<uint32_t>(std::min<uint64_t>(wr_len, LinkRoom()));
  FBox->Receive(buf, n, BoxNow());
  Count(n);
  bytes_written = n;
  if (n < wr_len) return Fail(devstatus::kGone, "link lost");
  return 0;
}

int32_t TIxCommDeviceSim::Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) {
  bytes_returned = 0;
  if (!FOpen) return Fail(devstatus::kNotOpen, "read on a closed device");
  if (FDead) return Fail(devstatus::kGone, "link lost");
  uint32_t got = 0;
  auto take = [&] {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(rd_len - got, LinkRoom()));
    const auto n = static_cast<uint32_t>(FBox->TakeOutput(buf + got, want));
    got += n;
    Count(n);
  };
  if (FConfig.Fast) {
    // The box runs just until it has what is missing (or the time-out has passed in box
    // time), so the read costs one step, not one per character. Steps stay below the box's
    // buffer (less one group of words) so that a host reading this way never overflows it.
    const int64_t deadline = FVirtualNow + static_cast<int64_t>(FReadTimeOut) * kMsNs;
    const size_t step = FConfig.BufferBytes > 64 ? static_cast<size_t>(FConfig.BufferBytes) - 64 : 1;
    FBox->AdvanceTo(FVirtualNow);
    take();
    while (got < rd_len && !FDead && FVirtualNow < deadline) {
      FBox->AdvanceUntil(deadline, std::min<size_t>(rd_len - got, step));
      FVirtualNow = FBox->Now();
      take();
    }
  } else {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(FReadTimeOut);
    for (;;) {
      FBox->AdvanceTo(BoxNow());
      take();
      const auto now = Clock::now();
      if (got == rd_len || FDead || now >= deadline) break;
      // Sleep until the box has something new, but not in steps shorter than 0.5 ms: a fast
      // stream is collected in batches.
      auto wake = deadline;
      const int64_t next = FBox->NextEventTime();
      if (next != TIxBoxEmulator::kNever) {
        const auto at = FPlugged + std::chrono::nanoseconds(next);
        wake = std::min(deadline, std::max(at, now + std::chrono::microseconds(500)));
      }
      std::this_thread::sleep_until(wake);
    }
  }
  bytes_returned = got;
  if (got == 0 && FDead) return Fail(devstatus::kGone, "link lost");
  return 0;
}

int32_t TIxCommDeviceSim::SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) {
  FReadTimeOut = read_timeout;
  FWriteTimeOut = write_timeout;
  return FOpen ? 0 : Fail(devstatus::kNotOpen, "time-outs on a closed device");
}

int32_t TIxCommDeviceSim::Purge() {
  if (!FOpen) return Fail(devstatus::kNotOpen, "purge on a closed device");
  if (FDead) return Fail(devstatus::kGone, "link lost");
  FBox->AdvanceTo(BoxNow());
  FBox->Purge();
  return 0;
}

}  // namespace ix
