#pragma once
// One FTDI device of the box's kind, opened through libftdi1: its descriptive data as the
// enumeration found it, open by serial number, read, write, purge and time-outs.
//
// Dual- and quad-interface chips (FT2232C/D, FT2232H, FT4232H) appear once per interface,
// with the letter of the interface ("A", "B", ...) after the serial number and after the
// description, so the box (an FT2232 whose first interface carries the capture) is opened
// as its serial number plus "A".
//
// Reading: libftdi keeps no USB read outstanding between calls and returns at once with what
// the chip has sent, so an open device has a reader thread that keeps reading into a bounded
// buffer (1 MiB; when it is full the reader waits and the box reports the overflow in its
// stream). Read takes from that buffer with the count-or-time-out rule on the monotonic
// clock. The reader asks for 16 KiB per USB transfer and the chip's latency timer is set to
// 2 ms, so short replies arrive within milliseconds and fast streams need few transfers. Each
// USB packet starts with the chip's modem and line status; an overrun the chip reports there
// is counted and written to the debug log.
//
// Results are device status codes (IxCommDeviceBasic.h); the text of the last failure is
// kept for the log. Used by one thread at a time (the reader thread is internal).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "comm/IxByteFifo.h"

struct ftdi_context;

namespace ix {

// The data the enumeration reports for one entry of the device list.
struct TIxFTDIDeviceInfo {
  uint32_t Flags = 0;       // bit 0: opened by some process, bit 1: high-speed device
  uint32_t DeviceType = 3;  // FT_DEVICE_UNKNOWN
  uint32_t DeviceID = 0;    // vendor ID << 16 | product ID
  uint32_t LocID = 0;       // hexadecimal digits: bus, then the port path, then the interface (1 = A)
  std::string SerialNumber;
  std::string Description;
};

class TIxFTDIDevice {
 public:
  static constexpr uint32_t kDefaultTimeOut = 500;
  static constexpr int kLatencyTimerMs = 2;
  static constexpr uint32_t kReadChunkSize = 16384;
  static constexpr size_t kRxBufferSize = 1 << 20;
  static constexpr size_t kMaxSerialLength = 63;

  TIxFTDIDevice();
  ~TIxFTDIDevice();
  TIxFTDIDevice(const TIxFTDIDevice&) = delete;
  TIxFTDIDevice& operator=(const TIxFTDIDevice&) = delete;

  // Takes a fresh snapshot of the attached devices (one entry per interface), the list that
  // GetDeviceInfoDetail reads. Returns 0 or the driver status.
  static int32_t CreateDeviceInfoList(uint32_t& count);
  // Fills this object from entry `index_of_entry` of the last snapshot.
  int32_t GetDeviceInfoDetail(int32_t index_of_entry);
  // Stores the descriptive data and derives Opened, HiSpeed and DeviceTypeText.
  void SetInfo(const TIxFTDIDeviceInfo& info);

  // Opens the interface whose serial number (with its letter) equals SerialNumber. A name
  // longer than 63 characters is refused (devstatus::kBadPath); no such device gives
  // devstatus::kNotFound and leaves Handle 0.
  int32_t OpenBySerial();
  int32_t Close();
  int32_t Purge();
  int32_t PurgeRx();
  int32_t PurgeTx();
  int32_t SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout);
  int32_t Write(const uint8_t* buffer, uint32_t bytes_to_write, uint32_t& bytes_written);
  int32_t Read(uint8_t* buffer, uint32_t bytes_to_read, uint32_t& bytes_returned);
  // Transfer sizes of the reader and of libftdi's writes; the system keeps the defaults.
  int32_t SetUSBParameters(uint32_t dwInTransferSize, uint32_t dwOutTransferSize);

  // "Index = 0 ,Flags = 00000002 ,DeviceType = FT_DEVICE_232R ,DeviceID(VID+PID) = $04036001
  //  ,LocID = 4385 ,SerialNumber = ZURARA1A ,Description = ..." on one line.
  std::string GetText() const;

  static std::string DeviceTypeName(uint32_t device_type);
  // The driver's type code of a chip from its USB descriptor (release number and whether it
  // has a serial-number string), as the driver derives it.
  static uint32_t DeviceTypeFromBcd(uint16_t bcd_device, bool has_serial_string);
  // Number of interfaces (list entries) a chip of that type has.
  static int InterfaceCount(uint32_t device_type);

  int32_t Index() const { return FIndex; }
  uint32_t Flags() const { return FFlags; }
  bool Opened() const { return FOpened; }
  bool HiSpeed() const { return FHiSpeed; }
  uint32_t DeviceType() const { return FDeviceType; }
  const std::string& DeviceTypeText() const { return FDeviceTypeText; }
  uint32_t DeviceID() const { return FDeviceID; }
  uint32_t LocID() const { return FLocID; }
  const std::string& SerialNumber() const { return FSerialNumber; }
  void SetSerialNumber(const std::string& value) { FSerialNumber = value; }
  uint32_t WriteTimeOut() const { return FWriteTimeOut; }
  uint32_t ReadTimeOut() const { return FReadTimeOut; }
  const std::string& Description() const { return FDescription; }
  // Non-zero while open.
  uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(FHandle); }

  std::string LastErrorText() const;
  // Overruns the chip reported since the device was opened.
  uint64_t OverrunCount() const { return FOverruns.load(); }

 private:
  int32_t Fail(int32_t status, const std::string& text);
  int32_t FailFtdi(int ret, const char* what);
  void ReaderLoop();
  void NoteOverruns(uint64_t total);

  int32_t FIndex = -1;
  uint32_t FFlags = 0;
  bool FOpened = false;
  bool FHiSpeed = false;
  uint32_t FDeviceType = 3;
  std::string FDeviceTypeText;
  uint32_t FDeviceID = 0;
  uint32_t FLocID = 0;
  std::string FSerialNumber;
  uint32_t FWriteTimeOut = kDefaultTimeOut;
  uint32_t FReadTimeOut = kDefaultTimeOut;
  std::string FDescription;
  ftdi_context* FHandle = nullptr;

  uint32_t FChunkSize = kReadChunkSize;
  TIxByteFifo FRx{kRxBufferSize};
  std::thread FReader;
  std::atomic<bool> FStopReader{false};
  std::atomic<uint64_t> FOverruns{0};
  uint64_t FOverrunsLogged = 0;
  int64_t FOverrunLogTime = 0;
  mutable std::mutex FErrorLock;
  std::string FLastError;
};

}  // namespace ix
