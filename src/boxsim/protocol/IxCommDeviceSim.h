#pragma once
// The emulated box as a byte device in this process: box name "sim" or "sim:SCENARIO[,OPTION
// ...]" (IxBoxConfig.h). Reads and writes reach a TIxBoxEmulator directly.
//
// Time: by default box time is real time since the box was plugged in, so the capture stream
// comes at the configured baud rates and a box that is not read overflows. With the option
// "fast" box time is virtual: a Read that finds too little jumps it to the box's next event,
// and a read time-out passes in box time only, so tests run as fast as the host reads.
//
// Faults act as the real ones: "absent" makes Open fail (devstatus::kNotFound); after
// "drop-after=N" bytes in either direction the link is dead (devstatus::kGone) until the
// next Open, which plugs a fresh box in. Used by one thread at a time.
#include <chrono>
#include <memory>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxEmulator.h"
#include "comm/IxCommDeviceBasic.h"

namespace ix {

class TIxCommDeviceSim : public TIxCommDeviceBasic {
 public:
  // `spec` is the text after "sim:"; raises TIxError for an unknown option and TIxFileError
  // for a replay file that cannot be read.
  explicit TIxCommDeviceSim(const std::string& spec = "");
  ~TIxCommDeviceSim() override;

  // Accepts "sim", "sim:SPEC" or a bare SPEC; raises like the constructor.
  void SetPath(const std::string& dev_path) override;
  std::string GetPath() const override { return FPath; }
  int32_t Open() override;
  int32_t Close() override;
  int32_t Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) override;
  int32_t Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) override;
  int32_t SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) override;
  int32_t Purge() override;
  std::string LastErrorText() const override { return FLastError; }

  // The box behind the device (nullptr before the first Open), for tests and diagnostics.
  TIxBoxEmulator* Box() { return FBox.get(); }
  const TIxBoxConfig& Config() const { return FConfig; }

 private:
  int64_t BoxNow() const;
  int32_t Fail(int32_t status, const std::string& text);
  // Bytes the link still carries before it dies.
  uint64_t LinkRoom() const;
  void Count(uint64_t n);

  std::string FPath;
  TIxBoxConfig FConfig;
  std::unique_ptr<TIxBoxEmulator> FBox;
  std::chrono::steady_clock::time_point FPlugged;
  int64_t FVirtualNow = 0;
  bool FOpen = false;
  bool FDead = false;
  uint64_t FLinkBytes = 0;
  uint32_t FReadTimeOut = 500;
  uint32_t FWriteTimeOut = 500;
  std::string FLastError;
};

}  // namespace ix
