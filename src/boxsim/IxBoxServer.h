#pragma once
// Offers an emulated box on a TCP socket (the link of IxSocketLink), for sentrova-boxsim and
// for tests across the socket. Connections are served one after another; each one is a box
// plugged in afresh. In real time the box runs on the clock and the link buffers little
// (64 KiB of socket buffer and 64 KiB of frames), so a host that stops reading makes the box
// overflow; with "fast" the box's clock runs only while the host keeps up.
// Run blocks the calling thread; Stop may be called from any thread or a signal handler.
#include <atomic>
#include <cstdint>
#include <string>

#include "boxsim/IxBoxConfig.h"

namespace ix {

class TIxBoxServer {
 public:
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

  // Serves until Stop (or, with once, until the first connection has ended).
  void Run(bool once = false);
  void Stop() { FStop.store(true); }
  uint64_t Connections() const { return FConnections.load(); }

 private:
  void Serve(int fd);

  TIxBoxConfig FConfig;
  std::string FHost;
  uint16_t FPort = 0;
  int FListen = -1;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FConnections{0};
};

}  // namespace ix
