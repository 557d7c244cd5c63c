// sentrova-boxsim: the emulated capture box, with any of its traffic sources, on a socket of
// the loopback address (or the address given with --listen). Sentrova reaches it with the box
// name "tcp:HOST:PORT". Prints "sentrova-boxsim listening on tcp:HOST:PORT" once it listens,
// then serves one connection after another until interrupted; a host that connects while
// another holds the box is refused ("box busy"), and a host that holds it idle is dropped
// after --idle-timeout seconds.
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxServer.h"

namespace {

constexpr int kUsageError = 2;
ix::TIxBoxServer* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "sentrova-boxsim: the Sentrova capture box in software on a TCP socket, fed by any box source "
      "a box name can give (--box). It listens on the "
      "loopback address 127.0.0.1 unless --listen says otherwise. The link has no authentication: "
      "to reach it from another machine, forward the port through SSH rather than listening on a "
      "public address"};
  std::string box = "demo";
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  bool once = false;
  int idle_timeout = static_cast<int>(ix::TIxBoxServer::kDefaultIdleTimeout.count());
  app.add_option("--box", box,
                 "The box source, as in a box name (\"sim:\" may be left out): SCENARIO[,OPTION...] "
                 "with demo, counter, flood, replay:FILE, modbus; absent, hwt=, ver=, mute, slow=MS, nak, "
                 "chatter, drop-after=N, fast, buffer=BYTES, seed=N; or another source the box name "
                 "knows")
      ->capture_default_str();
  app.add_option("--listen,--host", host,
                 "Address to listen on: the loopback address unless set (0.0.0.0 or :: accept "
                 "connections from everywhere, without any authentication)")
      ->capture_default_str();
  app.add_option("--port", port, "Port to listen on (0 picks a free one)")->capture_default_str();
  app.add_flag("--once", once, "Exit when the first connection ends");
  app.add_option("--idle-timeout", idle_timeout,
                 "Seconds after which a host that holds the box but sends nothing and takes no capture "
                 "data is dropped, so that others can connect (0: never). Hosts that connect while "
                 "another holds the box are refused with \"box busy\"")
      ->check(CLI::Range(0, 24 * 3600))
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "sentrova-boxsim: " << e.what() << '\n';
    return kUsageError;
  }

  ix::TIxBoxConfig config;
  std::optional<ix::TIxPortBoxConfig> ports;
  try {
    if (ix::IsPortBoxName(box))
      ports = ix::ParsePortBoxName(box);
    else
      config = ix::ParseServedBox(box);
  } catch (const std::exception& e) {
    std::cerr << "sentrova-boxsim: " << e.what() << '\n';
    return kUsageError;
  }
  try {
    ix::TIxBoxServer server(config, host, port);
    server.SetIdleTimeout(std::chrono::seconds(idle_timeout));
    if (ports) server.SetPortBox(*ports);
    g_server = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "sentrova-boxsim listening on " << server.BoxName() << std::endl;
    server.Run(once);
    g_server = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "sentrova-boxsim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
