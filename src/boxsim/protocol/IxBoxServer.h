#pragma once
// Offers an emulated box, with any of its traffic sources, on a TCP socket (the link of
// IxSocketLink), for sentrova-boxsim and for tests across the socket. One host holds the box at a time; each
// connection is a box plugged in afresh. A host that connects meanwhile is refused at once with "box busy",
// and a host that goes idle while holding the box (sends nothing and takes none of a running capture's
// stream) is dropped after the idle time-out, so that it cannot block the box for everyone. In real time the
// box runs on the clock and the link buffers little (64 KiB of socket buffer and 64 KiB of frames), so a host
// that stops reading makes the box overflow; with "fast" the box's clock runs only while the host keeps up.
// Run blocks the calling thread; Stop may be called from any thread or a signal handler.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "boxsim/IxBoxConfig.h"

namespace ix {

class TIxBoxEmulator;

// The box a server offers, from a box name as the programs take it: "sim", "sim:SOURCE,OPTION
// ..." or the source text alone ("flood,fast", or any other source the box-name parser knows).
// Raises TIxError for a name the parser refuses and for "tcp:..." (a box served elsewhere).
TIxBoxConfig ParseServedBox(const std::string& box_name);

class TIxBoxServer {
 public:
  static constexpr std::chrono::seconds kDefaultIdleTimeout{60};

  // Listens on host:port (0 = a free port). Raises TIxError when it cannot, and for a bad
  // box configuration.
  TIxBoxServer(const TIxBoxConfig& config, const std::string& host, uint16_t port);
  ~TIxBoxServer();
  TIxBoxServer(const TIxBoxServer&) = delete;
  TIxBoxServer& operator=(const TIxBoxServer&) = delete;

  uint16_t Port() const { return FPort; }
  const std::string& Host() const { return FHost; }
  // "tcp:HOST:PORT", the box name that reaches this server.
  std::string BoxName() const;

  // Serves real serial ports (a tap or a proxy) in place of the configured scenario: each
  // connection opens them, and a port that cannot be opened or goes away is reported to the
  // host with its reason. Set before Run.
  void SetPortBox(const TIxPortBoxConfig& ports) { FPorts = ports; }

  // How long a host may hold the box idle before it is dropped; 0 never drops. Set before Run.
  void SetIdleTimeout(std::chrono::milliseconds timeout) { FIdleTimeout = timeout; }
  std::chrono::milliseconds IdleTimeout() const { return FIdleTimeout; }

  // Serves until Stop (or, with once, until the first connection served has ended).
  void Run(bool once = false);
  void Stop() { FStop.store(true); }
  // Connections served, refused as busy, and dropped for being idle.
  uint64_t Connections() const { return FConnections.load(); }
  uint64_t Refused() const { return FRefused.load(); }
  uint64_t IdleDrops() const { return FIdleDrops.load(); }

 private:
  void Serve(int fd);
  // The box's side of one connection after its hello; raises when the box's source fails.
  // `plugged` is the box's time 0; `gone` tells (with its reason) when the box's source went.
  void Stream(int fd, TIxBoxEmulator& box, std::string& out, std::chrono::steady_clock::time_point plugged,
              const std::function<bool(std::string& why)>& gone);
  // Takes a waiting connection and turns it away with the busy frame.
  void RefuseWaiting();

  TIxBoxConfig FConfig;
  std::optional<TIxPortBoxConfig> FPorts;
  std::string FHost;
  uint16_t FPort = 0;
  int FListen = -1;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FConnections{0};
  std::atomic<uint64_t> FRefused{0};
  std::atomic<uint64_t> FIdleDrops{0};
  std::chrono::milliseconds FIdleTimeout{kDefaultIdleTimeout};
};

}  // namespace ix
