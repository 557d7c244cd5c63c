#pragma once
// The serial ports of this machine, for the port lists of the capture-source dialog and for
// `sentrova-cli ports`: every tty of /sys/class/tty that belongs to a device (virtual
// terminals and pseudo-terminals have none; a built-in UART whose type reads 0 is a slot
// without hardware and is left out), with its device path, the name udev gave it under
// /dev/serial/by-id, the kernel driver, and the USB vendor, product, maker, product name and
// serial number of the USB device it sits on. Reads only the file system; the roots can be
// moved so that a test can hand it a tree of its own.
#include <string>
#include <vector>

namespace ix {

struct TIxSerialPort {
  std::string Path;        // "/dev/ttyUSB0"
  std::string ById;        // "/dev/serial/by-id/usb-FTDI_...-if00-port0", or empty
  std::string Driver;      // "ftdi_sio", "cdc_acm", "serial8250", ... or empty
  std::string UsbVendor;   // four hex digits, empty when the port is not on USB
  std::string UsbProduct;  // four hex digits
  std::string Manufacturer;
  std::string Product;
  std::string Serial;

  // One line for listings: "Path = /dev/ttyUSB0 ,ById = ... ,Driver = ftdi_sio ,VID:PID =
  // 0403:6001 ,Manufacturer = FTDI ,Product = FT232R USB UART ,Serial = A1B2C3"; the parts
  // not known are left out.
  std::string GetText() const;
  // The name a user picks it by: the by-id path when there is one (it stays the same when
  // adapters are plugged in another order), else the device path.
  const std::string& StableName() const { return ById.empty() ? Path : ById; }
};

// The ports in the order of their device paths. `sys_root` stands for /sys, `dev_root` for
// /dev; a missing tree gives an empty list.
std::vector<TIxSerialPort> ListSerialPorts(const std::string& sys_root = "/sys",
                                           const std::string& dev_root = "/dev");

}  // namespace ix
