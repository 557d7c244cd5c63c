#pragma once
// The byte device of the real box: its FTDI chip through TIxFTDIDevice. The path is the
// serial number of the chip interface (the box's name followed by "A").
#include <memory>

#include "comm/IxCommDeviceBasic.h"
#include "comm/IxFTDIDevice.h"

namespace ix {

class TIxCommDeviceFTDI : public TIxCommDeviceBasic {
 public:
  TIxCommDeviceFTDI();
  ~TIxCommDeviceFTDI() override;

  void SetPath(const std::string& dev_path) override { ftdi_device->SetSerialNumber(dev_path); }
  std::string GetPath() const override { return ftdi_device->SerialNumber(); }
  int32_t Open() override { return ftdi_device->OpenBySerial(); }
  int32_t Close() override { return ftdi_device->Close(); }
  int32_t Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) override {
    return ftdi_device->Write(buf, wr_len, bytes_written);
  }
  int32_t Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) override {
    return ftdi_device->Read(buf, rd_len, bytes_returned);
  }
  int32_t SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) override {
    return ftdi_device->SetTimeOuts(read_timeout, write_timeout);
  }
  int32_t Purge() override { return ftdi_device->Purge(); }
  std::string LastErrorText() const override { return ftdi_device->LastErrorText(); }

  TIxFTDIDevice& Device() { return *ftdi_device; }

 private:
  std::unique_ptr<TIxFTDIDevice> ftdi_device;
};

}  // namespace ix
