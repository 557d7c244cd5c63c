#include "boxsim/protocol/IxBoxServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include "base/IxDebug.h"
#include "base/IxError.h"
#include "boxsim/protocol/IxBoxEmulator.h"
#include "boxsim/protocol/IxCommDevicePorts.h"
#include "boxsim/sources/IxPortTraffic.h"
#include "comm/IxSocketLink.h"

namespace ix {
namespace {

constexpr size_t kOutFramesLimit = 64 * 1024;
constexpr int kSocketBuffer = 64 * 1024;
constexpr int kIdlePollMs = 50;
// How often a served port box looks for what its ports read.
constexpr int kPortPollMs = 5;
// Box time a fast box may run ahead in one step when it produces little.
constexpr int64_t kFastStretchNs = 1'000'000'000;

}  // namespace

TIxBoxConfig ParseServedBox(const std::string& box_name) {
  const auto starts = [&](const char* prefix) {
    const std::string p = prefix;
    if (box_name.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(box_name[i])) != p[i]) return false;
    return true;
  };
  if (starts("tcp:"))
    throw TIxError("'" + box_name + "' is a box served elsewhere; serve the box source there instead");
  if (box_name.size() == 3 && starts("sim")) return ParseBoxConfig("");
  if (starts("sim:")) return ParseBoxConfig(box_name.substr(4));
  return ParseBoxConfig(box_name);
}

TIxBoxServer::TIxBoxServer(const TIxBoxConfig& config, const std::string& host, uint16_t port)
    : FConfig(config), FHost(host) {
  if (FConfig.Scenario == TBoxScenario::bsReplay) TIxBoxTraffic probe(FConfig);  // a missing file fails here
  std::string error;
  FListen = socklink::ListenTcp(host, port, FPort, error);
  if (FListen < 0) throw TIxError(error);
}

TIxBoxServer::~TIxBoxServer() {
  if (FListen >= 0) close(FListen);
}

std::string TIxBoxServer::BoxName() const {
  const bool v6 = FHost.find(':') != std::string::npos;
  return "tcp:" + (v6 ? "[" + FHost + "]" : FHost) + ":" + std::to_string(FPort);
}

void TIxBoxServer::Run(bool once) {
  while (!FStop.load()) {
    pollfd p{FListen, POLLIN, 0};
    if (poll(&p, 1, kIdlePollMs) != 1) continue;
    const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++FConnections;
    Serve(fd);
    close(fd);
    if (once) return;
  }
}

void TIxBoxServer::RefuseWaiting() {
  const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ++FRefused;
  std::string frame;
  socklink::AppendFrame(frame, socklink::kBusy, socklink::kBusyText,
                        std::char_traits<char>::length(socklink::kBusyText));
  socklink::SendAll(fd, frame.data(), frame.size(), 200);
  close(fd);
}

void TIxBoxServer::Serve(int fd) {
  if (FConfig.Absent) return;  // nobody answers: the connection closes without a hello
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);

  // A box whose traffic source cannot be opened (a port that is missing or taken) says why
  // instead of hello; one whose source fails later says why after the bytes already on their
  // way. Either way the connection then ends, as the cable of a box that fails would.
  std::string out;  // frames waiting for the socket
  const auto fail = [&](const std::string& why) {
    DebugOut("DSV boxsim: " + why);
    socklink::AppendFrame(out, socklink::kFailed, why.data(), std::min(why.size(), socklink::kMaxPayload));
    socklink::SendAll(fd, out.data(), out.size(), 500);
  };
  std::unique_ptr<TIxBoxEmulator> box;
  TIxPortTraffic* ports = nullptr;
  const auto plugged = std::chrono::steady_clock::now();
  try {
    if (FPorts) {
      auto traffic = std::make_unique<TIxPortTraffic>(*FPorts);
      if (!traffic->Open(plugged)) return fail(traffic->OpenError());
      TIxBoxConfig config;
      config.HardwareType = FPorts->Kind == TPortBoxKind::pbkTap ? "SENTROVA-TAP" : "SENTROVA-PROXY";
      config.BufferBytes = TIxCommDevicePorts::kBoxBufferBytes;
      ports = traffic.get();
      box = std::make_unique<TIxBoxEmulator>(config, std::move(traffic));
    } else {
      box = std::make_unique<TIxBoxEmulator>(FConfig);
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  socklink::AppendFrame(out, socklink::kHello, socklink::kHelloText,
                        std::char_traits<char>::length(socklink::kHelloText));
  try {
    Stream(fd, *box, out, plugged, [ports](std::string& why) { return ports && ports->Gone(why); });
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void TIxBoxServer::Stream(int fd, TIxBoxEmulator& box, std::string& out,
                          std::chrono::steady_clock::time_point plugged,
                          const std::function<bool(std::string& why)>& gone) {
  int64_t virtual_now = 0;
  auto box_now = [&] {
    if (FConfig.Fast) return virtual_now;
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - plugged)
            .count());
  };
  const uint64_t limit = FConfig.DropAfter < 0 ? UINT64_MAX : static_cast<uint64_t>(FConfig.DropAfter);
  uint64_t link_bytes = 0;
  const size_t fast_step = FConfig.BufferBytes > 64 ? static_cast<size_t>(FConfig.BufferBytes) - 64 : 1;

  socklink::TIxFrameDecoder decoder;
  std::vector<uint8_t> buf(65536);
  bool dead = limit == 0;
  auto last_real = std::chrono::steady_clock::now();  // fast mode: real time of the last pass
  // The host is active while it sends, while the link takes bytes to it, and while it keeps
  // up with a running capture (nothing waits for it): a capture between bursts is not idle.
  auto last_active = last_real;

  while (!FStop.load() && !dead) {
    // Asked before the box runs: what was read before a port went away is still sent.
    std::string why;
    const bool source_gone = gone(why);
    box.AdvanceTo(box_now());
    // Move the box's output into frames while the link has room for them.
    while (out.size() < kOutFramesLimit && box.OutputSize() > 0 && link_bytes < limit) {
      const size_t n = box.TakeOutput(
          buf.data(), std::min<uint64_t>({buf.size(), socklink::kMaxPayload, limit - link_bytes}));
      socklink::AppendFrame(out, socklink::kData, buf.data(), n);
      link_bytes += n;
    }
    if (link_bytes >= limit) dead = true;
    if (source_gone && box.OutputSize() == 0) {
      if (!out.empty()) socklink::SendAll(fd, out.data(), out.size(), 500);
      out.clear();
      throw TIxError(why);
    }

    int timeout = kIdlePollMs;
    const auto real_now = std::chrono::steady_clock::now();
    if (FConfig.Fast && box.ReceivingImage()) {
      // The host is still sending a firmware image: the box's wait for the rest runs in real
      // time. A jump of the virtual clock would give up on a host that is merely slower than
      // the jump, as soon as one part of the image is on its way.
      virtual_now += std::chrono::duration_cast<std::chrono::nanoseconds>(real_now - last_real).count();
      timeout = out.empty() ? kIdlePollMs : 0;
    } else if (FConfig.Fast) {
      // The box runs in one step until it has enough to fill the frames' room (or a stretch
      // of box time has passed), so that the link carries large blocks instead of one frame
      // per character. Steps stay below the box's buffer so that it never overflows here.
      const size_t room = out.size() < kOutFramesLimit ? kOutFramesLimit - out.size() : 0;
      const size_t want = std::min(room, fast_step);
      if (want > 0 && box.OutputSize() < want) {
        const int64_t next = box.NextEventTime();
        if (next != TIxBoxEmulator::kNever) {
          box.AdvanceUntil(std::max(next, virtual_now) + kFastStretchNs, want);
          virtual_now = std::max(box.Now(), virtual_now + 1);
          timeout = 0;
        }
      } else {
        timeout = out.empty() ? 0 : kIdlePollMs;
      }
    } else {
      const int64_t next = box.NextEventTime();
      if (next != TIxBoxEmulator::kNever) {
        const int64_t wait_ms = (next - box_now() + 999'999) / 1'000'000;
        timeout = static_cast<int>(std::clamp<int64_t>(wait_ms, 1, kIdlePollMs));
      }
      if (box.OutputSize() > 0 && out.size() < kOutFramesLimit) timeout = 0;
      // Real ports deliver whenever their lines carry something: look often.
      if (FPorts) timeout = std::min(timeout, kPortPollMs);
    }
    last_real = real_now;
    if (dead) break;
    if (box.Started() && out.empty() && box.OutputSize() == 0) last_active = real_now;
    if (FIdleTimeout.count() > 0 && real_now - last_active >= FIdleTimeout) {
      ++FIdleDrops;
      DebugOut("DSV boxsim: host idle for " + std::to_string(FIdleTimeout.count()) +
               " ms, connection dropped");
      return;
    }

    pollfd p[2] = {{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0}, {FListen, POLLIN, 0}};
    const int ready = poll(p, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // A host that closes and connects again at once: the end of its old connection is read
    // first (and ends this one), so that the new connection waits for the next accept instead
    // of being refused as busy. A waiting connection is refused only at the end of the pass.
    const bool waiting = (p[1].revents & POLLIN) != 0;
    if (p[0].revents & (POLLERR | POLLNVAL)) return;
    if (p[0].revents & POLLOUT) {
      const ssize_t r = send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
      if (r > 0) {
        out.erase(0, static_cast<size_t>(r));
        last_active = real_now;
      }
    }
    if (p[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t r = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
      if (r == 0) return;  // the host closed the device
      if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return;
      }
      last_active = real_now;
      decoder.Feed(buf.data(), static_cast<size_t>(r));
      uint8_t type = 0;
      std::string payload;
      while (!dead && decoder.Next(type, payload)) {
        if (type == socklink::kData) {
          const size_t n = std::min<uint64_t>(payload.size(), limit - link_bytes);
          box.Receive(reinterpret_cast<const uint8_t*>(payload.data()), n, box_now());
          link_bytes += n;
          if (link_bytes >= limit) dead = true;
        } else if (type == socklink::kPurge) {
          box.AdvanceTo(box_now());
          box.Purge();
          const std::string seq = payload.substr(0, 4);
          socklink::AppendFrame(out, socklink::kPurged, seq.data(), seq.size());
        }
      }
    }
    if (waiting) RefuseWaiting();
  }
  // The link dies: what was already on its way still arrives, then the connection ends.
  if (dead && !out.empty()) socklink::SendAll(fd, out.data(), out.size(), 500);
}

}  // namespace ix
