#pragma once
// The box in software over real serial ports as a byte device: box names "tap:..." and
// "proxy:..." (IxBoxConfig.h). The box's protocol side (TIxBoxEmulator) answers the host as
// for the emulated box; its traffic is read from the ports (TIxPortTraffic), and box time is
// the monotonic clock since Open. The channel settings the host sends configure the ports.
//
// A port that cannot be opened makes Open fail with devstatus::kNotFound and a text naming the
// port and the reason; a port that goes away during a capture makes Read return what was read
// before it, then devstatus::kGone, as a box whose cable was pulled. Closing stops reading and
// removes the proxy's link. Used by one thread at a time.
#include <chrono>
#include <memory>
#include <string>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxEmulator.h"
#include "boxsim/sources/IxPortTraffic.h"
#include "comm/IxCommDeviceBasic.h"

namespace ix {

class TIxCommDevicePorts : public TIxCommDeviceBasic {
 public:
  static constexpr int32_t kBoxBufferBytes = 4 << 20;

  // Raises TIxError for a box name that is not a valid tap or proxy.
  explicit TIxCommDevicePorts(const std::string& box_name, TIxPortTraffic::TModemReader modem_reader = {});
  ~TIxCommDevicePorts() override;

  void SetPath(const std::string& dev_path) override;
  std::string GetPath() const override { return FPath; }
  int32_t Open() override;
  int32_t Close() override;
  int32_t Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) override;
  int32_t Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) override;
  int32_t SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) override;
  int32_t Purge() override;
  std::string LastErrorText() const override { return FLastError; }

  const TIxPortBoxConfig& Config() const { return FConfig; }
  // The traffic source and the box while open (nullptr otherwise), for tests and diagnostics.
  TIxPortTraffic* Traffic() { return FTraffic; }
  TIxBoxEmulator* Box() { return FBox.get(); }

 private:
  int64_t BoxNow() const;
  int32_t Fail(int32_t status, const std::string& text);

  std::string FPath;
  TIxPortBoxConfig FConfig;
  TIxPortTraffic::TModemReader FModemReader;
  std::unique_ptr<TIxBoxEmulator> FBox;
  TIxPortTraffic* FTraffic = nullptr;  // owned by FBox
  std::chrono::steady_clock::time_point FOrigin;
  uint32_t FReadTimeOut = 500;
  std::string FLastError;
};

}  // namespace ix
