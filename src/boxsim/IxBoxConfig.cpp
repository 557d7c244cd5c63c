#include "boxsim/IxBoxConfig.h"

#include <charconv>
#include <limits>
#include <vector>

#include "base/IxError.h"

namespace ix {
namespace {

std::vector<std::string> SplitTokens(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    out.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

int64_t Number(const std::string& token, const std::string& value, int64_t lo, int64_t hi) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (value.empty() || ec != std::errc() || p != value.data() + value.size() || v < lo || v > hi)
    throw TIxError("box option '" + token + "': expected a number from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  return v;
}

}  // namespace

TIxBoxConfig ParseBoxConfig(const std::string& text) {
  TIxBoxConfig c;
  if (text.empty()) return c;
  bool scenario_seen = false;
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
      if (value.size() > 16)
        throw TIxError("box option '" + token + "': a hardware type has at most 16 characters");
      c.HardwareType = value;
    } else if (key == "ver" && has_value) {
      c.FirmwareVersion = static_cast<uint16_t>(Number(token, value, 0, 0xFFFF));
    } else if (key == "slow" && has_value) {
      c.SlowMs = static_cast<int32_t>(Number(token, value, 0, 600000));
    } else if (key == "drop-after" && has_value) {
      c.DropAfter = Number(token, value, 0, std::numeric_limits<int64_t>::max());
    } else if (key == "buffer" && has_value) {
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
