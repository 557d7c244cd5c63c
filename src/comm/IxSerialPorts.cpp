#include "comm/IxSerialPorts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

namespace ix {
namespace fs = std::filesystem;
namespace {

// The first line of a sysfs attribute, without its line end; empty when it cannot be read.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// /dev/serial/by-id links by the device name they point at ("ttyUSB0").
std::map<std::string, std::string> ByIdNames(const fs::path& dev_root) {
  std::map<std::string, std::string> names;
  std::error_code ec;
  const fs::path dir = dev_root / "serial" / "by-id";
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path link = it->path();
    std::error_code lec;
    if (!fs::is_symlink(it->symlink_status(lec))) continue;
    const fs::path target = fs::read_symlink(link, lec);
    if (lec) continue;
    // Two links for one port (should not happen): the first in name order stays.
    const std::string device = target.filename().string();
    const auto found = names.find(device);
    if (found == names.end() || link.string() < found->second) names[device] = link.string();
  }
  return names;
}

// Fills the USB fields from the first folder above `device` (inside `sys_root`) that is a USB
// device, i.e. has idVendor and idProduct.
void FindUsbDevice(TIxSerialPort& port, fs::path device, const fs::path& sys_root) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(sys_root, ec);
  for (; !device.empty() && device != device.root_path(); device = device.parent_path()) {
    if (!root.empty() && device.string().rfind(root.string(), 0) != 0) return;
    if (fs::exists(device / "idVendor", ec) && fs::exists(device / "idProduct", ec)) {
      port.UsbVendor = Attribute(device / "idVendor");
      port.UsbProduct = Attribute(device / "idProduct");
      port.Manufacturer = Attribute(device / "manufacturer");
      port.Product = Attribute(device / "product");
      port.Serial = Attribute(device / "serial");
      return;
    }
  }
}

// The driver of the device or, where the serial core puts its own port and controller
// devices (bus "serial-base") between the tty and the hardware, of the device above them.
std::string DriverOf(fs::path device, const fs::path& sys_root) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(sys_root, ec);
  for (; !device.empty() && device != device.root_path(); device = device.parent_path()) {
    if (!root.empty() && device.string().rfind(root.string(), 0) != 0) break;
    const fs::path driver = fs::read_symlink(device / "driver", ec);
    if (ec) return {};
    if (driver.string().find("/serial-base/") == std::string::npos) return driver.filename().string();
  }
  return {};
}

}  // namespace

std::string TIxSerialPort::GetText() const {
  std::string text = "Path = " + Path;
  const auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) text += std::string(" ,") + name + " = " + value;
  };
  add("ById", ById);
  add("Driver", Driver);
  if (!UsbVendor.empty()) add("VID:PID", UsbVendor + ":" + UsbProduct);
  add("Manufacturer", Manufacturer);
  add("Product", Product);
  add("Serial", Serial);
  return text;
}

std::vector<TIxSerialPort> ListSerialPorts(const std::string& sys_root, const std::string& dev_root) {
  std::vector<TIxSerialPort> ports;
  const std::map<std::string, std::string> by_id = ByIdNames(dev_root);
  std::error_code ec;
  const fs::path class_dir = fs::path(sys_root) / "class" / "tty";
  for (fs::directory_iterator it(class_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    std::error_code dec;
    // Only ttys that belong to a device; virtual terminals and the pseudo-terminal master have
    // none.
    const fs::path device = fs::canonical(entry / "device", dec);
    if (dec) continue;
    // A built-in UART slot without a chip behind it reads as type 0 ("unknown").
    if (const std::string type = Attribute(entry / "type"); !type.empty() && type == "0") continue;
    TIxSerialPort port;
    port.Path = (fs::path(dev_root) / name).string();
    if (const auto found = by_id.find(name); found != by_id.end()) port.ById = found->second;
    port.Driver = DriverOf(device, sys_root);
    FindUsbDevice(port, device, sys_root);
    ports.push_back(std::move(port));
  }
  // By name, and the number at its end as a number: ttyUSB2 before ttyUSB10.
  const auto key = [](const TIxSerialPort& p) {
    const std::string name = fs::path(p.Path).filename().string();
    const size_t digits = name.find_last_not_of("0123456789") + 1;
    const std::string number = name.substr(digits);
    return std::make_tuple(name.substr(0, digits), number.size(), number);
  };
  std::sort(ports.begin(), ports.end(),
            [&](const TIxSerialPort& a, const TIxSerialPort& b) { return key(a) < key(b); });
  return ports;
}

}  // namespace ix
