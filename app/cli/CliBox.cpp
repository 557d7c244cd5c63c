// The box itself: the attached FTDI devices (devices), the machine's serial ports (ports) and
// a firmware update (firmware).
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CliCommands.h"
#include "base/IxError.h"
#include "base/app_const.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxEnumD2XX.h"
#include "comm/IxSerialPorts.h"
#include "wiring/IxCommDeviceFactory.h"

namespace ix::cli {
namespace {

// One line per attached FTDI device (chip interface).
int RunDevices() {
  TIxEnumD2XX devices;
  if (devices.Count() == 0) std::cout << "no FTDI devices\n";
  for (int i = 0; i < devices.Count(); ++i) std::cout << devices.Items(i).GetText() << '\n';
  return 0;
}

// One line per serial port of the machine.
int RunPorts() {
  const std::vector<TIxSerialPort> ports = ListSerialPorts();
  if (ports.empty()) std::cout << "no serial ports\n";
  for (const TIxSerialPort& p : ports) std::cout << p.GetText() << '\n';
  return 0;
}

// Prints the box's notifications as they come.
class TPrintNotify : public TIxCommNotify {
 public:
  void Notify(const std::string& text) override { std::cout << text << std::endl; }
};

struct FirmwareFlags {
  std::string box = app_const::BoxSerial();
  std::string image;
};

// Connects as the program does (stop, purge, identify), then writes the image. 0 when the box
// acknowledged it; 1 when it refused it or anything failed.
int RunFirmware(const FirmwareFlags& f) {
  std::unique_ptr<TIxCommDeviceBasic> device;
  try {
    device = NewCommDevice(f.box);
  } catch (const TIxFileError&) {
    throw;
  } catch (const TIxError& e) {
    throw UsageError{e.what()};
  }
  const std::string path = device->GetPath();
  TIxCommIFDsvbox comm;
  comm.SetCommDevice(std::move(device));
  TPrintNotify notify;
  comm.SetNotify(&notify);
  if (const int32_t code = comm.Open(); code != 0) {
    std::cerr << "sentrova-cli: cannot open the box " << path << ": ret=" << code << " "
              << comm.GetCommDevice()->LastErrorText() << '\n';
    return kWorkFailed;
  }
  std::cout << "Device Open Success. path=" << path << '\n';
  comm.GetCommDevice()->SetTimeOuts(50, 50);
  comm.exec_stop();
  comm.Purge();
  const std::string hwt = comm.exec_cmd_get_hwt();
  std::cout << "HardwareType = " << hwt << '\n';
  if (hwt.empty()) {
    std::cerr << "sentrova-cli: the box reports no hardware type\n";
    return kWorkFailed;
  }
  uint16_t version = 0;
  const int32_t code = comm.exec_cmd_get_ver(version);
  std::cout << "FirmwareVersion = " << version << '\n';
  if (code != 0 || version == 0) {
    std::cerr << "sentrova-cli: the box reports no firmware version\n";
    return kWorkFailed;
  }
  comm.exec_stop();
  comm.Purge();
  // An image that cannot be read is a failed update (status 1), not a usage error.
  bool ok = false;
  try {
    ok = comm.firm_write(f.image);
  } catch (const TIxError& e) {
    comm.Close();
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kWorkFailed;
  }
  comm.Close();
  return ok ? 0 : kWorkFailed;
}

}  // namespace

void AddDevicesCommand(CLI::App& app, TCliCommands& commands) {
  CLI::App* cmd = app.add_subcommand("devices", "List the attached FTDI devices, one line each");
  commands.push_back({cmd, [] { return RunDevices(); }});
}

void AddPortsCommand(CLI::App& app, TCliCommands& commands) {
  CLI::App* cmd = app.add_subcommand(
      "ports",
      "List the serial ports of this machine, one line each: device path, /dev/serial/by-id name, "
      "driver, USB vendor:product, maker, product and serial number where known");
  commands.push_back({cmd, [] { return RunPorts(); }});
}

void AddFirmwareCommand(CLI::App& app, TCliCommands& commands) {
  auto f = std::make_shared<FirmwareFlags>();
  CLI::App* cmd = app.add_subcommand("firmware", "Write a firmware image into the box");
  cmd->add_option("--box", f->box, "Box name: an FTDI box name, sim[:SCENARIO,OPTION...] or tcp:HOST:PORT")
      ->capture_default_str();
  cmd->add_option("IMAGE", f->image, "Firmware image file (at most 65535 bytes)")->required();
  commands.push_back({cmd, [f] { return RunFirmware(*f); }});
}

}  // namespace ix::cli
