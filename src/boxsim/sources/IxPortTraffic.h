#pragma once
// Traffic read from real serial ports, for the box in software (box names "tap:..." and
// "proxy:...", IxBoxConfig.h). One reader thread waits on every port at once and stamps each
// read with the monotonic time it returned, so the lines come out merged in that order. A
// read's characters are dated back from that time at the channel's character time (never
// before the previous event), so a line that keeps sending shows no idle gaps between reads;
// the box then makes idle pairs of the gaps of 1 ms or more.
//
// Tap: each port listens to one line; while the box does not take the events, at most
// kMaxQueued wait and reading pauses (the kernel then buffers, and a real line overruns, which
// the driver's counters report as an overflow word). Proxy: the device and a pseudo-terminal
// for the application; bytes are forwarded both ways at once by the reader thread, and
// capture that finds no room is dropped with an overflow word: forwarding never waits for the
// capture. Modem inputs are read every kModemPollMs where the port has them.
//
// Threads: Open, Close, WaitForEvents, Gone and the TIxTrafficSource calls belong to the one
// thread that drives the box; the reader thread is internal.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/sources/IxTrafficSource.h"

namespace ix {

class TIxPortTraffic : public TIxTrafficSource {
 public:
  // Events waiting for the box: a tap reads no more once this many wait (so at most this
  // plus one read's worth); the proxy drops capture beyond the larger bound.
  static constexpr size_t kMaxQueued = 1 << 16;
  static constexpr size_t kMaxQueuedProxy = 1 << 18;
  static constexpr int kModemPollMs = 2;
  // A real line may stay quiet long after the start; the host drops what comes in its first
  // 200 ms and then the first block after them. So the box reports its channels' line levels
  // at these times after each start (after the host's phase, with room for its own delay), and
  // the first real characters are kept whenever they come.
  static constexpr std::array<int64_t, 2> kLevelReportsNs = {250'000'000, 350'000'000};
  using TClock = std::chrono::steady_clock;
  // Reads a port's modem inputs (TIOCM_* bits); false when the port has none. Tests put
  // their own in; the standard one asks the driver.
  using TModemReader = std::function<bool(const std::string& path, int fd, int& tiocm)>;

  explicit TIxPortTraffic(const TIxPortBoxConfig& config, TModemReader modem_reader = {});
  ~TIxPortTraffic() override;
  TIxPortTraffic(const TIxPortTraffic&) = delete;
  TIxPortTraffic& operator=(const TIxPortTraffic&) = delete;

  // Opens every port (the proxy also its pseudo-terminal and link) and starts reading; box
  // time 0 is `origin`. False when a port cannot be opened: OpenError names it and why.
  bool Open(TClock::time_point origin);
  // Stops reading, closes the ports and removes the proxy's link. Safe to call twice.
  void Close();
  const std::string& OpenError() const { return FOpenError; }
  // Waits until an event waits, a port went away, or the deadline.
  void WaitForEvents(TClock::time_point deadline);
  // A port went away or failed; `why` names it. Events read before it stay available.
  bool Gone(std::string& why) const;

  void Start(int64_t start_ns, const std::array<TIxLineFormat, 2>& formats) override;
  void Stop() override;
  bool SetFormat(int ch, const TIxLineFormat& format) override;
  uint8_t InitialModemLines(int ch) const override;
  const TIxBoxEvent* Peek() override;
  void Pop() override;

 private:
  struct TPort;
  void Run();
  bool OpenLink();
  int64_t Now() const;
  void Received(TPort& port, const uint8_t* data, size_t n, int64_t t);
  void Forward(TPort& to, const uint8_t* data, size_t n);
  bool Flush(TPort& port);
  void CheckModemLines(int64_t t);
  // Reports the line levels that are due; the time until the next one in ms, or -1.
  int ReportLevels(int64_t t);
  void PortGone(const TPort& port, const std::string& why);
  void Push(const TIxBoxEvent& e);  // under FLock

  TIxPortBoxConfig FConfig;
  TModemReader FModemReader;
  std::vector<std::unique_ptr<TPort>> FPorts;
  int FSlaveFd = -1;  // the proxy keeps its pseudo-terminal's slave open: no hang-up between users
  std::string FSlavePath;
  bool FLinkMade = false;
  std::array<int, 2> FWake{-1, -1};
  TClock::time_point FOrigin;
  std::string FOpenError;
  bool FAnyModem = false;
  std::thread FThread;
  std::atomic<bool> FStop{false};

  mutable std::mutex FLock;
  std::condition_variable FNews;  // events arrived, or a port went away
  std::condition_variable FRoom;  // the box took the waiting events
  // Two vectors handed back and forth (Peek swaps them), so that after the first fills no
  // event costs an allocation on either thread.
  std::vector<TIxBoxEvent> FInbox;
  bool FCapturing = false;
  bool FLost = false;  // proxy: capture dropped since the last event
  int64_t FLastTime = 0;
  int64_t FStartTime = 0;
  size_t FLevelReports = kLevelReportsNs.size();  // reports made since the start
  std::array<int64_t, 4> FCharNs{};
  std::array<bool, 2> FParity{};
  std::array<uint8_t, 2> FChannelBits{};
  bool FGone = false;
  std::string FGoneWhy;

  std::vector<TIxBoxEvent> FOut;  // taken from FInbox by the box's thread, from FOutHead on
  size_t FOutHead = 0;
};

}  // namespace ix
