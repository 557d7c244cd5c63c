#pragma once
// What every command of sentrova-cli shares: the exit statuses, the usage error, the parsing
// of flag values, and the record a command leaves with the program's main once registered.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "capture/IxDecodeMode.h"

namespace ix::cli {

// Exit statuses: a bad argument, and a failure of the work itself (a file that cannot be read
// or written, a box that does not answer, data that could not be kept).
constexpr int kUsageError = 2;
constexpr int kWorkFailed = 1;

// A bad argument: main prints the message after "sentrova-cli: " and exits with kUsageError.
struct UsageError {
  std::string message;
};

// A registered command: its subcommand, what runs it once the command line is parsed (the
// flags it reads live as long as Run), and whether it draws with the system's fonts, which
// needs a GUI application object.
struct TCliCommand {
  CLI::App* Sub = nullptr;
  std::function<int()> Run;
  bool NeedsGui = false;
};
using TCliCommands = std::vector<TCliCommand>;

std::string Lower(std::string s);
// The items of a comma list, blanks around each removed, empty items left out.
std::vector<std::string> SplitList(const std::string& list);

// A decimal integer; anything else is a UsageError naming `flag`.
int32_t ParseDecimal(const std::string& flag, const std::string& text);
// As above, within lo..hi. A value outside a flag's range is refused, never clamped: the
// message names the range.
int32_t ParseDecimal(const std::string& flag, const std::string& text, int32_t lo, int32_t hi);
void CheckRange(const std::string& flag, const std::string& text, int64_t v, int64_t lo, int64_t hi);

// Decode mode by name: hex, dec, ascii, sjis or utf8.
TViewDecodeMode ParseMode(const std::string& name);

// The value of `value` (any case) in `names`; an unknown one is a UsageError listing them.
template <typename T>
T Lookup(const std::string& flag, const std::string& value, const std::map<std::string, T>& names) {
  auto it = names.find(Lower(value));
  if (it != names.end()) return it->second;
  std::string known;
  for (const auto& [name, v] : names) known += (known.empty() ? "" : ", ") + name;
  throw UsageError{flag + ": unknown value '" + value + "' (use " + known + ")"};
}

void AppendNumber(std::string& out, int64_t v);
// Writes `out` to stdout and empties it once it holds more than 64 KiB, so that long listings
// go out in pieces.
void FlushLarge(std::string& out);

}  // namespace ix::cli
