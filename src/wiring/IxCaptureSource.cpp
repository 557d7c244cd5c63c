/*
 * Converts between the dialog's structured capture source and its box-name text, and turns a name
 * into a short description for the window. BoxNameOf checks the fields and assembles the name.
 * CaptureSourceOf reads a name by trying its prefixes in order: sim, then port-box names, then
 * tcp:, and anything else is a serial. Tap and proxy names go through ParsePortBoxName in both
 * directions, so a name is refused the same way when it is written and when it is read.
 */
#include "wiring/IxCaptureSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/IxError.h"
#include "boxsim/IxBoxConfig.h"
#include "comm/IxSocketLink.h"

namespace ix {
namespace {

// Compares only the first prefix.size() characters, folding case byte by byte. An empty prefix
// matches any string.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// With equal lengths, the prefix test becomes a whole-string comparison.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// A port path as part of a box name: commas separate the name's parts.
const std::string& CheckedPort(const std::string& port, const std::string& what) {
  // A comma would be read as a separator between the name's parts, splitting the port in two.
  if (port.find(',') != std::string::npos) throw TIxError(what + " '" + port + "' contains a comma");
  return port;
}

}  // namespace

std::string BoxNameOf(const TIxCaptureSource& s) {
  switch (s.Kind) {
    case TCaptureSourceKind::cskBox:
      if (s.Serial.empty()) throw TIxError("the box's serial number is missing");
      return s.Serial;
    case TCaptureSourceKind::cskSim:
      return s.Scenario.empty() ? "sim" : "sim:" + s.Scenario;
    case TCaptureSourceKind::cskTap: {
      std::string name;
      // Lines without a port are skipped. The first kept line opens with "tap:" and the rest
      // follow a comma, e.g. only the second and third lines set give "tap:<line2>=A,<line3>=B".
      for (size_t i = 0; i < s.TapPorts.size(); ++i) {
        if (s.TapPorts[i].empty()) continue;
        name += (name.empty() ? "tap:" : ",") + std::string(TIxCaptureSource::kTapLines[i]) + "=" +
                CheckedPort(s.TapPorts[i], std::string("the port of ") + TIxCaptureSource::kTapLines[i]);
      }
      if (name.empty()) throw TIxError("a tap needs a port for at least one line");
      // The parsed result is discarded; the call is made only for the TIxError it may raise.
      ParsePortBoxName(name);  // what the device would refuse (a port on two lines) is refused here
      return name;
    }
    case TCaptureSourceKind::cskProxy: {
      if (s.ProxyPort.empty()) throw TIxError("the proxy's device is missing");
      if (s.ProxyLink.empty()) throw TIxError("the proxy's link path is missing");
      const std::string name = "proxy:" + CheckedPort(s.ProxyPort, "the proxy's device") +
                               ",link=" + CheckedPort(s.ProxyLink, "the proxy's link path");
      ParsePortBoxName(name);  // what the device would refuse (the link on the device) is refused here
      return name;
    }
    case TCaptureSourceKind::cskRemote: {
      if (s.Host.empty()) throw TIxError("the remote box's host is missing");
      if (s.Port == 0) throw TIxError("the remote box's port is missing");
      // Any colon marks an IPv6 address, which is bracketed: host "::1" with port 5555 gives
      // "tcp:[::1]:5555".
      const bool v6 = s.Host.find(':') != std::string::npos;
      return "tcp:" + (v6 ? "[" + s.Host + "]" : s.Host) + ":" + std::to_string(s.Port);
    }
  }
  // Reached only for a value outside the declared kinds, which yields an empty name.
  return {};
}

TIxCaptureSource CaptureSourceOf(const std::string& name) {
  TIxCaptureSource s;
  // "sim" is tested first, in any case. substr(4) drops "sim:" and keeps the rest as typed, while
  // a bare "sim" leaves the scenario empty.
  if (EqualNoCase(name, "sim") || StartsWithNoCase(name, "sim:")) {
    s.Kind = TCaptureSourceKind::cskSim;
    s.Scenario = name.size() > 4 ? name.substr(4) : "";
  } else if (IsPortBoxName(name)) {
    // Read by the rules the device opens it with.
    const TIxPortBoxConfig config = ParsePortBoxName(name);
    // Any port-box name that is not a tap is read as a proxy.
    if (config.Kind == TPortBoxKind::pbkTap) {
      s.Kind = TCaptureSourceKind::cskTap;
      s.TapPorts = config.Ports;
    } else {
      s.Kind = TCaptureSourceKind::cskProxy;
      s.ProxyPort = config.Device;
      s.ProxyLink = config.Link;
    }
  } else if (StartsWithNoCase(name, "tcp:")) {
    s.Kind = TCaptureSourceKind::cskRemote;
    std::string port;
    unsigned value = 0;
    // Port stays 0 when the split fails, when the port text has trailing characters ("80x"), or
    // when it exceeds 65535, e.g. "tcp:h:70000".
    if (socklink::SplitHostPort(name.substr(4), s.Host, port)) {
      const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec == std::errc() && p == port.data() + port.size() && value <= 0xFFFF)
        s.Port = static_cast<uint16_t>(value);
    }
  } else {
    s.Kind = TCaptureSourceKind::cskBox;
    // This branch also takes an empty name, which BoxNameOf would later refuse as a missing
    // serial.
    s.Serial = name;
  }
  return s;
}

std::string DescribeBoxName(const std::string& name) {
  try {
    const TIxCaptureSource s = CaptureSourceOf(name);
    switch (s.Kind) {
      case TCaptureSourceKind::cskBox:
        return "box " + s.Serial;
      case TCaptureSourceKind::cskSim:
        return "emulated box (" + (s.Scenario.empty() ? std::string("demo") : s.Scenario) + ")";
      case TCaptureSourceKind::cskTap: {
        std::string text = "tap";
        // While the text is still just "tap" (three characters), the first entry is joined with a
        // space; later entries are joined with a comma.
        for (size_t i = 0; i < s.TapPorts.size(); ++i)
          if (!s.TapPorts[i].empty())
            text += std::string(text.size() == 3 ? " " : ", ") + TIxCaptureSource::kTapLines[i] + "=" +
                    s.TapPorts[i];
        return text;
      }
      case TCaptureSourceKind::cskProxy:
        return "proxy " + s.ProxyPort + " for " + s.ProxyLink;
      case TCaptureSourceKind::cskRemote:
        // Shows the name as typed after "tcp:" rather than the parsed host and port, so brackets
        // and an unreadable port appear unchanged.
        return "remote box " + name.substr(4);
    }
  } catch (const TIxError&) {
  }
  // Also reached when CaptureSourceOf raised TIxError; only that exception type is caught above.
  return name;
}

}  // namespace ix
