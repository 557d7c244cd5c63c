/*
 * Parses emulated-box option text and real-port box names into config structs, throwing TIxError
 * with a message for the first thing it rejects. One comma splitter feeds every parser. The sim
 * options must match exactly, as whole lower-case tokens or key=value pairs, while tap and proxy
 * names match their prefixes and keys in any case. Numeric options go through one range-checked
 * decimal reader.
 */
#include "boxsim/IxBoxConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

#include "base/IxError.h"

namespace ix {
namespace {

// Splits at every comma and keeps empty tokens: "a,,b" gives a, empty, b, and "" gives one empty
// token, so callers see and reject empty pieces.
std::vector<std::string> SplitTokens(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The <= lets a trailing comma yield a final empty token, e.g. "a," gives a and an empty token.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    out.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Accepts only a whole decimal string inside [lo, hi]. from_chars rejects a leading '+' and
// whitespace, and any trailing text fails the end-pointer check. Example: "12x" stops at x and
// throws.
int64_t Number(const std::string& token, const std::string& value, int64_t lo, int64_t hi) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (value.empty() || ec != std::errc() || p != value.data() + value.size() || v < lo || v > hi)
    throw TIxError("box option '" + token + "': expected a number from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  return v;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool HasPrefix(const std::string& s, const std::string& upper_prefix) {
  // Upper-cases only the first prefix-length characters, so "Tap:" and "tap:" both match "TAP:".
  return s.size() >= upper_prefix.size() && Upper(s.substr(0, upper_prefix.size())) == upper_prefix;
}

TIxPortBoxConfig ParseTap(const std::string& box_name, const std::string& text) {
  TIxPortBoxConfig c;
  c.Kind = TPortBoxKind::pbkTap;
  if (text.empty())
    throw TIxError("box '" + box_name + "': a tap needs at least one port, e.g. tap:TX1=/dev/ttyUSB0");
  for (const std::string& token : SplitTokens(text)) {
    const size_t eq = token.find('=');
    const std::string key = Upper(token.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : token.substr(eq + 1);
    const auto* names = TIxPortBoxConfig::kLineNames;
    // The key is already upper-cased, so tx1=... matches TX1; the index found is the line's slot
    // in Ports.
    const auto it = std::find_if(names, names + 4, [&](const char* n) { return key == n; });
    // A token without '=' has the whole token as its key, so it is rejected here even when it
    // names a line.
    if (eq == std::string::npos || it == names + 4)
      throw TIxError("box '" + box_name + "': '" + token +
                     "' is not LINE=PORT with LINE one of TX1, RX1, TX2, RX2");
    if (value.empty()) throw TIxError("box '" + box_name + "': " + key + " has no port");
    std::string& port = c.Ports[static_cast<size_t>(it - names)];
    // Runs before the cross-line check, so "TX1=a,TX1=a" reports TX1 given twice rather than port
    // a given for TX1 and TX1.
    if (!port.empty()) throw TIxError("box '" + box_name + "': " + key + " is given twice");
    // Looks at all four slots, empty ones included; value is non-empty here, so empty slots never
    // match.
    for (size_t i = 0; i < 4; ++i)
      if (c.Ports[i] == value)
        throw TIxError("box '" + box_name + "': port " + value + " is given for " + names[i] + " and " + key);
    port = value;
  }
  return c;
}

TIxPortBoxConfig ParseProxy(const std::string& box_name, const std::string& text) {
  TIxPortBoxConfig c;
  c.Kind = TPortBoxKind::pbkProxy;
  const std::vector<std::string> tokens = SplitTokens(text);
  for (const std::string& token : tokens) {
    // link= matches in any case. Only the first bare token without '=' becomes the device, so a
    // second bare token or any other key=value falls to the error branch.
    if (HasPrefix(token, "LINK=")) {
      if (!c.Link.empty()) throw TIxError("box '" + box_name + "': link= is given twice");
      c.Link = token.substr(5);
      if (c.Link.empty()) throw TIxError("box '" + box_name + "': link= has no path");
    } else if (c.Device.empty() && !token.empty() && token.find('=') == std::string::npos) {
      c.Device = token;
    } else {
      throw TIxError("box '" + box_name + "': '" + token + "' is not understood (proxy:PORT,link=PATH)");
    }
  }
  if (c.Device.empty())
    throw TIxError("box '" + box_name + "': a proxy needs its device port (proxy:PORT,link=PATH)");
  if (c.Link.empty()) throw TIxError("box '" + box_name + "': a proxy needs link=PATH");
  if (c.Link == c.Device) throw TIxError("box '" + box_name + "': the link cannot be the device itself");
  return c;
}

}  // namespace

bool IsPortBoxName(const std::string& box_name) {
  // Checks only the prefix; ParsePortBoxName validates the rest and throws on it.
  return HasPrefix(box_name, "TAP:") || HasPrefix(box_name, "PROXY:");
}

TIxPortBoxConfig ParsePortBoxName(const std::string& box_name) {
  if (HasPrefix(box_name, "TAP:")) return ParseTap(box_name, box_name.substr(4));
  if (HasPrefix(box_name, "PROXY:")) return ParseProxy(box_name, box_name.substr(6));
  throw TIxError("box '" + box_name + "' is neither tap:... nor proxy:...");
}

TIxBoxConfig ParseBoxConfig(const std::string& text) {
  TIxBoxConfig c;
  // Empty text gives the defaults: the demo scenario with no faults.
  if (text.empty()) return c;
  bool scenario_seen = false;
  // Allows one scenario per text, so "demo,counter" throws on counter.
  auto scenario = [&](TBoxScenario s, const std::string& token) {
    if (scenario_seen) throw TIxError("box option '" + token + "': a second scenario");
    scenario_seen = true;
    c.Scenario = s;
  };
  for (const std::string& token : SplitTokens(text)) {
    const size_t eq = token.find('=');
    const std::string key = token.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : token.substr(eq + 1);
    const bool has_value = eq != std::string::npos;
    // Flag and scenario names must equal the whole token in lower case, and the numeric options
    // also need an '='. For example "slow" without '=' or "Demo" falls through to the
    // unknown-option error.
    if (token == "demo") {
      scenario(TBoxScenario::bsDemo, token);
    } else if (token == "counter") {
      scenario(TBoxScenario::bsCounter, token);
    } else if (token == "flood") {
      scenario(TBoxScenario::bsFlood, token);
    } else if (token == "modbus") {
      scenario(TBoxScenario::bsModbus, token);
    } else if (token.rfind("replay:", 0) == 0 && token.size() > 7) {
      scenario(TBoxScenario::bsReplay, token);
      c.ReplayFile = token.substr(7);
    } else if (token == "absent") {
      c.Absent = true;
    } else if (token == "mute") {
      c.Mute = true;
    } else if (token == "nak") {
      c.Nak = true;
    } else if (token == "chatter") {
      c.Chatter = true;
    } else if (token == "fast") {
      c.Fast = true;
    } else if (key == "hwt" && has_value) {
      // The length is counted in bytes. An empty value passes, so "hwt=" sets an empty hardware
      // type.
      if (value.size() > 16)
        throw TIxError("box option '" + token + "': a hardware type has at most 16 characters");
      c.HardwareType = value;
    } else if (key == "ver" && has_value) {
      c.FirmwareVersion = static_cast<uint16_t>(Number(token, value, 0, 0xFFFF));
    } else if (key == "slow" && has_value) {
      c.SlowMs = static_cast<int32_t>(Number(token, value, 0, 600000));
    } else if (key == "drop-after" && has_value) {
      // DropAfter stays -1 (never) unless given; an explicit 0 is accepted.
      c.DropAfter = Number(token, value, 0, std::numeric_limits<int64_t>::max());
    } else if (key == "buffer" && has_value) {
      // Bounds are 16 bytes to 64 MiB (64 << 20).
      c.BufferBytes = static_cast<int32_t>(Number(token, value, 16, 64 << 20));
    } else if (key == "seed" && has_value) {
      c.Seed = static_cast<uint32_t>(Number(token, value, 0, 0xFFFFFFFF));
    } else {
      throw TIxError("unknown box option '" + token + "'");
    }
  }
  return c;
}

}  // namespace ix
