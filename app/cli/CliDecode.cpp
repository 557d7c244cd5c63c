// decode: the cell text of capture words given on the command line.
#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "capture/IxDSVDataDecoder.h"

namespace ix::cli {
namespace {

// Takes an optional 0x or 0X followed by one to four hex digits. "0x1A2B" gives 0x1A2B, "12345" is
// refused by its length, and "+1" is refused because from_chars takes no sign.
std::optional<uint16_t> ParseWord(std::string_view s) {
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(v);
}

struct DecodeFlags {
  std::string mode = "hex";
  std::vector<std::string> words;
};

// Prints the cell text of each word, one per line, with line breaks inside a cell shown as "_".
int RunDecode(const DecodeFlags& f) {
  // The mode and every word are checked before any output is made, so a bad argument prints
  // nothing at all.
  const TViewDecodeMode mode = ParseMode(f.mode);
  std::vector<uint16_t> values;
  for (const auto& w : f.words) {
    auto v = ParseWord(w);
    if (!v) throw UsageError{"not a 16-bit hexadecimal word: '" + w + "'"};
    values.push_back(*v);
  }
  TIxDSVDataDecoder decoder;
  for (uint16_t v : values) {
    std::string text = decoder.to_string(v, mode);
    ReplaceLineBreaks(text);
    std::cout << text << '\n';
  }
  return 0;
}

}  // namespace

void AddDecodeCommand(CLI::App& app, TCliCommands& commands) {
  // The flags live on the heap and are shared with the lambda, so CLI11 can fill f->mode and
  // f->words during parsing after this function has returned.
  auto f = std::make_shared<DecodeFlags>();
  CLI::App* cmd = app.add_subcommand("decode", "Decode capture words into their cell texts, one line each");
  cmd->add_option("--mode", f->mode, "Decode mode of data bytes: hex, dec, ascii, sjis or utf8")
      ->capture_default_str();
  cmd->add_option("WORD", f->words, "16-bit capture words in hexadecimal, with or without 0x")->required();
  commands.push_back({cmd, [f] { return RunDecode(*f); }});
}

}  // namespace ix::cli
