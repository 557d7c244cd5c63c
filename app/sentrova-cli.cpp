// sentrova-cli: the Sentrova core without a window.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxsim/IxCommDeviceFactory.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxError.h"
#include "capture/app_const.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxEnumD2XX.h"

namespace {

constexpr int kUsageError = 2;

struct UsageError {
  std::string message;
};

std::optional<uint16_t> ParseWord(std::string_view s) {
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(v);
}

ix::TViewDecodeMode ParseMode(const std::string& name) {
  static const std::map<std::string, ix::TViewDecodeMode> modes = {
      {"hex", ix::TViewDecodeMode::vdmHex},           {"dec", ix::TViewDecodeMode::vdmDec},
      {"ascii", ix::TViewDecodeMode::vdmAscii},       {"sjis", ix::TViewDecodeMode::vdmStringSJIS},
      {"utf8", ix::TViewDecodeMode::vdmStringUTF8}};
  auto it = modes.find(name);
  if (it == modes.end()) throw UsageError{"unknown mode '" + name + "' (use hex, dec, ascii, sjis or utf8)"};
  return it->second;
}

// Prints the cell text of each word, one per line, with line breaks inside a cell shown as "_".
int RunDecode(const std::string& mode_name, const std::vector<std::string>& words) {
  const ix::TViewDecodeMode mode = ParseMode(mode_name);
  std::vector<uint16_t> values;
  for (const auto& w : words) {
    auto v = ParseWord(w);
    if (!v) throw UsageError{"not a 16-bit hexadecimal word: '" + w + "'"};
    values.push_back(*v);
  }
  ix::TIxDSVDataDecoder decoder;
  for (uint16_t v : values) {
    std::string text = decoder.to_string(v, mode);
    for (size_t pos; (pos = text.find("\r\n")) != std::string::npos;) text.replace(pos, 2, "_");
    std::cout << text << '\n';
  }
  return 0;
}

// One line per attached FTDI device (chip interface).
int RunDevices() {
  ix::TIxEnumD2XX devices;
  if (devices.Count() == 0) std::cout << "no FTDI devices\n";
  for (int i = 0; i < devices.Count(); ++i) std::cout << devices.Items(i).GetText() << '\n';
  return 0;
}

// Prints the box's notifications as they come.
class TPrintNotify : public ix::TIxCommNotify {
 public:
  void Notify(const std::string& text) override { std::cout << text << std::endl; }
};

// Connects as the program does (stop, purge, identify), then writes the image. 0 when the box
// acknowledged it; 1 when it refused it or anything failed.
int RunFirmware(const std::string& box, const std::string& image) {
  std::unique_ptr<ix::TIxCommDeviceBasic> device;
  try {
    device = ix::NewCommDevice(box);
  } catch (const ix::TIxFileError&) {
    throw;
  } catch (const ix::TIxError& e) {
    throw UsageError{e.what()};
  }
  const std::string path = device->GetPath();
  ix::TIxCommIFDsvbox comm;
  comm.SetCommDevice(std::move(device));
  TPrintNotify notify;
  comm.SetNotify(&notify);
  if (const int32_t code = comm.Open(); code != 0) {
    std::cerr << "sentrova-cli: cannot open the box " << path << ": ret=" << code << " "
              << comm.GetCommDevice()->LastErrorText() << '\n';
    return 1;
  }
  std::cout << "Device Open Success. path=" << path << '\n';
  comm.GetCommDevice()->SetTimeOuts(50, 50);
  comm.exec_stop();
  comm.Purge();
  const std::string hwt = comm.exec_cmd_get_hwt();
  std::cout << "HardwareType = " << hwt << '\n';
  if (hwt.empty()) {
    std::cerr << "sentrova-cli: the box reports no hardware type\n";
    return 1;
  }
  uint16_t version = 0;
  const int32_t code = comm.exec_cmd_get_ver(version);
  std::cout << "FirmwareVersion = " << version << '\n';
  if (code != 0 || version == 0) {
    std::cerr << "sentrova-cli: the box reports no firmware version\n";
    return 1;
  }
  comm.exec_stop();
  comm.Purge();
  const bool ok = comm.firm_write(image);
  comm.Close();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"sentrova-cli: the Sentrova serial-line monitor without a window"};
  app.require_subcommand(1);

  std::string mode = "hex";
  std::vector<std::string> words;
  CLI::App* decode = app.add_subcommand("decode", "Decode capture words into their cell texts, one line each");
  decode->add_option("--mode", mode, "Decode mode of data bytes: hex, dec, ascii, sjis or utf8")
      ->capture_default_str();
  decode->add_option("WORD", words, "16-bit capture words in hexadecimal, with or without 0x")->required();

  app.add_subcommand("devices", "List the attached FTDI devices, one line each");
  CLI::App* devices = app.get_subcommand("devices");

  std::string box = ix::app_const::BoxSerial();
  std::string image;
  CLI::App* firmware = app.add_subcommand("firmware", "Write a firmware image into the box");
  firmware->add_option("--box", box, "Box name: an FTDI box name, sim[:SCENARIO,OPTION...] or tcp:HOST:PORT")
      ->capture_default_str();
  firmware->add_option("IMAGE", image, "Firmware image file (at most 65535 bytes)")->required();

  try {
    app.parse(argc, argv);
    if (*decode) return RunDecode(mode, words);
    if (*devices) return RunDevices();
    if (*firmware) return RunFirmware(box, image);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kUsageError;
  } catch (const UsageError& e) {
    std::cerr << "sentrova-cli: " << e.message << '\n';
    return kUsageError;
  } catch (const std::exception& e) {
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
