#pragma once
// The byte device under the command layer and the USB thread: open, close, write, read,
// time-outs and purge, whatever carries the bytes. Implementations: the box's FTDI chip
// (IxCommDeviceFTDI), the emulated box in this process (boxsim/IxCommDeviceSim) and the
// emulated box behind a socket (IxCommDeviceSocket).
//
// Read returns when the requested count has arrived or the read time-out has expired, with
// the bytes received so far (possibly none) and status 0; a non-zero status means the device
// failed. One thread uses a device at a time.
#include <cstdint>
#include <string>

namespace ix {

// Device status codes; 0 is success. 1..999 are libftdi's negative results negated (3 is its
// "device not found", 666 its "USB device unavailable"), 1001..1099 libusb's negative codes
// negated plus 1000. The codes from 2001 on mean the same on every device, so that the layers
// above see one code for one condition.
namespace devstatus {
constexpr int32_t kOk = 0;
constexpr int32_t kNotOpen = 2001;   // the device is not open
constexpr int32_t kNotFound = 2002;  // nothing answers to the path
constexpr int32_t kGone = 2003;      // the device went away while open (cable pulled, link lost)
constexpr int32_t kBadPath = 2004;   // the path cannot name a device (too long, malformed)
constexpr int32_t kIoError = 2005;   // a transfer failed for another reason
constexpr int32_t kBusy = 2006;      // the box is there but in use by another host
}  // namespace devstatus

class TIxCommDeviceBasic {
 public:
  TIxCommDeviceBasic() = default;
  virtual ~TIxCommDeviceBasic() = default;
  TIxCommDeviceBasic(const TIxCommDeviceBasic&) = delete;
  TIxCommDeviceBasic& operator=(const TIxCommDeviceBasic&) = delete;

  virtual void SetPath(const std::string& dev_path) = 0;
  virtual std::string GetPath() const = 0;
  virtual int32_t Open() = 0;
  // Closing a device that is not open does nothing and returns 0.
  virtual int32_t Close() = 0;
  virtual int32_t Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) = 0;
  virtual int32_t Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) = 0;
  // Milliseconds. A read time-out of 0 makes Read return at once with what is buffered.
  virtual int32_t SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) = 0;
  // Discards everything buffered in both directions.
  virtual int32_t Purge() = 0;
  // Text of the last failure, kept for the log; empty when nothing failed.
  virtual std::string LastErrorText() const = 0;
};

}  // namespace ix
