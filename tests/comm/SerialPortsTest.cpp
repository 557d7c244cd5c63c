// The serial-port listing over a small sysfs and /dev tree made here, laid out as the kernel
// and udev lay out the real ones, so that it does not depend on the ports of this machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comm/IxSerialPorts.h"
#include "support/CommTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A tty in class/tty linked to its place under devices/, as sysfs has it.
struct TTty {
  const char* name;
  // The path is relative to sys/devices and is used as written.
  const char* device_dir;  // the tty's device under sys/devices ("" : a virtual tty)
  const char* type;        // "" : no type attribute
};

// A device's driver link: the device under sys/devices, the driver under sys/bus.
struct TDriver {
  const char* device_dir;
  const char* driver;
};

// A USB device folder with its identity attributes.
struct TUsb {
  const char* dir;
  const char* vendor;
  const char* product;
  const char* manufacturer;
  const char* product_name;
  const char* serial;
};

// Creates any missing parent folders and ends the text with a newline, as sysfs attribute files
// do.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ixtest::WriteFile(file.string(), text + "\n");
}

// Builds root/sys and root/dev. Each tty folder has a device link to its parent device, and each
// listed device has a driver link into sys/bus. Virtual ttys are put under devices/virtual and get
// no device link. by_id pairs a link name with its target under dev.
void MakeTree(const fs::path& root, const std::vector<TTty>& ttys, const std::vector<TDriver>& drivers,
              const std::vector<TUsb>& usbs, const std::vector<std::pair<std::string, std::string>>& by_id) {
  const fs::path sys = root / "sys";
  for (const TUsb& u : usbs) {
    const fs::path d = sys / "devices" / u.dir;
    Write(d / "idVendor", u.vendor);
    Write(d / "idProduct", u.product);
    // An empty identity string leaves that attribute file out.
    if (*u.manufacturer) Write(d / "manufacturer", u.manufacturer);
    if (*u.product_name) Write(d / "product", u.product_name);
    if (*u.serial) Write(d / "serial", u.serial);
  }
  fs::create_directories(sys / "class" / "tty");
  fs::create_directories(sys / "bus");
  for (const TTty& t : ttys) {
    fs::path place;
    if (*t.device_dir) {
      const fs::path device = sys / "devices" / t.device_dir;
      place = device / "tty" / t.name;
      fs::create_directories(place);
      fs::create_directory_symlink(device, place / "device");
    } else {
      place = sys / "devices" / "virtual" / "tty" / t.name;
      fs::create_directories(place);
    }
    if (*t.type) Write(place / "type", t.type);
    // class/tty entries are links to the tty's folder, which the listing must follow.
    fs::create_directory_symlink(place, sys / "class" / "tty" / t.name);
  }
  for (const TDriver& d : drivers) {
    const fs::path driver = sys / "bus" / d.driver;
    fs::create_directories(driver);
    fs::create_directories(sys / "devices" / d.device_dir);
    fs::create_directory_symlink(driver, sys / "devices" / d.device_dir / "driver");
  }
  const fs::path ids = root / "dev" / "serial" / "by-id";
  fs::create_directories(ids);
  // From dev/serial/by-id, "../../" climbs back to dev, so a target of "ttyUSB2" resolves to
  // dev/ttyUSB2.
  for (const auto& [link, target] : by_id) fs::create_symlink("../../" + target, ids / link);
}

}  // namespace

// tty0 and ptmx are virtual, and ttyS1 has type 0, so none of the three may be listed. ttyS2's
// driver must be found above the serial core's port and controller devices. ttyACM0's driver sits
// on the USB interface itself. Expected order puts ttyUSB2 before ttyUSB10, a numeric rather than
// a plain text order.
TEST(SerialPorts, ListsThePortsOfDevicesWithTheirUsbIdentityAndStableNames) {
  ixtest::TScratchDir dir("serialports");
  const fs::path root = fs::current_path();
  // clang-format off
  MakeTree(root,
           {{"tty0",     "",                                        ""},
            {"ptmx",     "",                                        ""},
            {"ttyS0",    "platform/serial8250/ttyS0x",              "4"},
            {"ttyS1",    "platform/serial8250/ttyS1x",              "0"},
            {"ttyS2",    "pnp0/00:00/00:00:0/00:00:0.0",            "4"},
            {"ttyUSB10", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB10",    ""},
            {"ttyUSB2",  "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB2",     ""},
            {"ttyACM0",  "pci0000:00/usb1/1-3/1-3:1.0",             ""}},
           {{"platform/serial8250/ttyS0x",                  "platform/drivers/serial8250"},
            {"platform/serial8250/ttyS1x",                  "platform/drivers/serial8250"},
            // the serial core's port and controller devices between the tty and the chip
            {"pnp0/00:00/00:00:0/00:00:0.0",                "serial-base/drivers/port"},
            {"pnp0/00:00/00:00:0",                          "serial-base/drivers/ctrl"},
            {"pnp0/00:00",                                  "pnp/drivers/serial"},
            {"pci0000:00/usb1/1-2/1-2:1.0/ttyUSB10",        "usb-serial/drivers/pl2303"},
            {"pci0000:00/usb1/1-1/1-1:1.0/ttyUSB2",         "usb-serial/drivers/ftdi_sio"},
            {"pci0000:00/usb1/1-3/1-3:1.0",                 "usb/drivers/cdc_acm"}},
           {{"pci0000:00/usb1/1-1", "0403", "6001", "FTDI",    "FT232R USB UART", "A1B2C3"},
            {"pci0000:00/usb1/1-2", "067b", "2303", "",        "",                ""},
            {"pci0000:00/usb1/1-3", "2341", "0043", "Arduino", "Uno",             "85736323"}},
           {{"usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ttyUSB2"},
            {"usb-Arduino_Uno_85736323-if00",              "ttyACM0"}});
  // clang-format on
  const std::string dev = (root / "dev").string();
  // Both roots are passed in, so the listing reads only the tree made here.
  const auto ports = ix::ListSerialPorts((root / "sys").string(), dev);

  struct Expect {
    std::string path, by_id, driver, vid, pid, text_tail;
  };
  // The pl2303 device has no manufacturer, product or serial, so its text ends after VID:PID and
  // it has no by-id link.
  const std::string ids = dev + "/serial/by-id/";
  // clang-format off
  const std::vector<Expect> expected = {
      {dev + "/ttyACM0",  ids + "usb-Arduino_Uno_85736323-if00",              "cdc_acm",    "2341", "0043",
       " ,Driver = cdc_acm ,VID:PID = 2341:0043 ,Manufacturer = Arduino ,Product = Uno ,Serial = 85736323"},
      {dev + "/ttyS0",    "",                                                 "serial8250", "",     "",
       " ,Driver = serial8250"},
      {dev + "/ttyS2",    "",                                                 "serial",     "",     "",
       " ,Driver = serial"},
      {dev + "/ttyUSB2",  ids + "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ftdi_sio",   "0403", "6001",
       " ,Driver = ftdi_sio ,VID:PID = 0403:6001 ,Manufacturer = FTDI ,Product = FT232R USB UART ,Serial = A1B2C3"},
      {dev + "/ttyUSB10", "",                                                 "pl2303",     "067b", "2303",
       " ,Driver = pl2303 ,VID:PID = 067b:2303"},
  };
  // clang-format on
  ASSERT_EQ(ports.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& p = ports[i];
    const auto& e = expected[i];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(p.Path, e.path);
    EXPECT_EQ(p.ById, e.by_id);
    EXPECT_EQ(p.Driver, e.driver);
    EXPECT_EQ(p.UsbVendor, e.vid);
    EXPECT_EQ(p.UsbProduct, e.pid);
    const std::string head = "Path = " + e.path + (e.by_id.empty() ? "" : " ,ById = " + e.by_id);
    EXPECT_EQ(p.GetText(), head + e.text_tail);
    // The by-id link is preferred when there is one; otherwise the device path is used.
    EXPECT_EQ(p.StableName(), e.by_id.empty() ? e.path : e.by_id);
  }
}

TEST(SerialPorts, AMissingTreeListsNothing) {
  ixtest::TScratchDir dir("serialports-none");
  // Neither root exists, and the result must simply be empty.
  EXPECT_TRUE(ix::ListSerialPorts((fs::current_path() / "nosys").string(), "/nonexistent").empty());
}
