// sentrova-cli: the Sentrova core without a window.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/IxDSVDataDecoder.h"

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
    ix::ReplaceLineBreaks(text);
    std::cout << text << '\n';
  }
  return 0;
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

  try {
    app.parse(argc, argv);
    if (*decode) return RunDecode(mode, words);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-')
      std::cerr << "sentrova-cli: unknown command '" << argv[1] << "' (see sentrova-cli --help)\n";
    else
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
