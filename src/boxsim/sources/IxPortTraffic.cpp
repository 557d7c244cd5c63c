#include "boxsim/sources/IxPortTraffic.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/IxDebug.h"
#include "boxsim/sources/IxLineMarks.h"
#include "boxsim/sources/IxSerialPort.h"

namespace ix {

// Pending is a write queue drained by Flush from PendingHead on; it is cleared only once every
// byte has been written.
struct TIxPortTraffic::TPort {
  std::string Path;
  std::string Name;  // for messages: "TX1 port /dev/ttyUSB0"
  int Fd = -1;
  int Line = 0;              // the line its bytes are captured on
  bool MarkErrors = true;    // a real port; the proxy's pseudo-terminal is not
  bool Modem = false;        // has modem inputs
  uint8_t ModemBits = 0;     // what they stand for on the channel
  bool HasCounters = false;  // the driver keeps error counters
  TIxLineCounters Counters;
  TIxLineMarkParser Parser;
  TPort* ForwardTo = nullptr;    // proxy: where its bytes go
  std::vector<uint8_t> Pending;  // proxy: bytes still to be written to this port
  size_t PendingHead = 0;
};

namespace {

// The standard modem reader ignores the path and asks the driver; it returns false when the ioctl
// fails.
bool DriverModemLines(const std::string&, int fd, int& tiocm) { return serialport::ModemLines(fd, tiocm); }

}  // namespace

TIxPortTraffic::TIxPortTraffic(const TIxPortBoxConfig& config, TModemReader modem_reader)
    : FConfig(config), FModemReader(modem_reader ? std::move(modem_reader) : DriverModemLines) {
  // Until Start or SetFormat supplies real settings, every line uses the character time of a
  // default-constructed format.
  const TIxLineFormat f;
  FCharNs.fill(f.CharNs());
}

TIxPortTraffic::~TIxPortTraffic() { Close(); }

int64_t TIxPortTraffic::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - FOrigin).count();
}

bool TIxPortTraffic::Open(TClock::time_point origin) {
  // Closing first means a repeated Open starts with no ports, no thread and no link.
  Close();
  FOrigin = origin;
  FStop = false;
  {
    std::lock_guard lock(FLock);
    FGone = false;
    FGoneWhy.clear();
    FCapturing = false;
    FInbox.clear();
  }
  FOut.clear();
  FOutHead = 0;
  // fail records the text and closes whatever add already opened, so a failed Open leaves nothing
  // open; it returns false so callers can return its result directly.
  auto fail = [this](const std::string& text) {
    FOpenError = text;
    Close();
    return false;
  };
  const TIxLineFormat initial;
  // add sets each port to the initial format with error marking and asks for low latency, whose
  // result is ignored. It also snapshots the driver's error counters, so later reads can take
  // differences, and reads the modem inputs once.
  auto add = [&](const std::string& path, int line, const std::string& name, bool writable) {
    auto p = std::make_unique<TPort>();
    p->Path = path;
    p->Line = line;
    p->Name = name + " port " + path;
    std::string error;
    p->Fd = serialport::Open(path, writable, error);
    if (p->Fd < 0) return fail("cannot open " + p->Name + ": " + error);
    if (!serialport::Configure(p->Fd, initial, true, error)) {
      serialport::Close(p->Fd);
      return fail("cannot set up " + p->Name + ": " + error);
    }
    serialport::RequestLowLatency(p->Fd);
    p->HasCounters = serialport::Counters(p->Fd, p->Counters);
    int tiocm = 0;
    // The bits are mapped according to whether the line number is even, so the two ports of one
    // channel can contribute different bits.
    p->Modem = FModemReader(p->Path, p->Fd, tiocm);
    if (p->Modem)
      p->ModemBits = ChannelModemBits((line & 1) == 0, tiocm);
    else
      DebugOut("DSV " + p->Name + " has no modem lines: no line-status changes come from it");
    FAnyModem = FAnyModem || p->Modem;
    FPorts.push_back(std::move(p));
    return true;
  };
  FAnyModem = false;
  // An empty path leaves that line without a port; tap ports are opened read-only.
  if (FConfig.Kind == TPortBoxKind::pbkTap) {
    for (int line = 0; line < 4; ++line) {
      const std::string& path = FConfig.Ports[static_cast<size_t>(line)];
      if (!path.empty() && !add(path, line, TIxPortBoxConfig::kLineNames[line], false)) return false;
    }
  } else {
    if (!add(FConfig.Device, 1, "proxy device", true)) return false;
    std::string error;
    auto app = std::make_unique<TPort>();
    app->Fd = serialport::OpenPseudoTerminal(FSlavePath, error);
    if (app->Fd < 0) return fail(error);
    app->Path = FSlavePath;
    app->Name = "proxy pseudo-terminal " + FSlavePath;
    app->Line = 0;
    app->MarkErrors = false;
    FPorts.push_back(std::move(app));
    FSlaveFd = serialport::Open(FSlavePath, true, error);
    if (FSlaveFd < 0 || !serialport::Configure(FSlaveFd, initial, false, error))
      return fail("cannot set up the proxy's pseudo-terminal " + FSlavePath + ": " + error);
    FPorts[0]->ForwardTo = FPorts[1].get();
    FPorts[1]->ForwardTo = FPorts[0].get();
    if (!OpenLink()) return fail(FOpenError);
  }
  for (int ch = 0; ch < 2; ++ch) {
    uint8_t bits = 0;
    for (const auto& p : FPorts)
      if ((p->Line >> 1) == ch) bits |= p->ModemBits;
    FChannelBits[static_cast<size_t>(ch)] = bits;
  }
  // Close and Start write a byte into this non-blocking pipe to end the reader's poll early.
  if (::pipe2(FWake.data(), O_NONBLOCK | O_CLOEXEC) != 0)
    return fail(std::string("no pipe: ") + std::strerror(errno));
  // The thread starts last because Run walks FPorts without a lock, so FPorts must not change
  // while it runs.
  FThread = std::thread([this] { Run(); });
  return true;
}

// The link is a symbolic link to the pseudo-terminal; one left by a run that did not end
// cleanly is replaced, anything else at that path is left alone.
bool TIxPortTraffic::OpenLink() {
  const std::string& link = FConfig.Link;
  struct stat st {};
  // lstat rather than stat, so a dangling link left by an earlier run is still found and replaced.
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      FOpenError = "cannot link the proxy at " + link + ": it exists and is not a symbolic link";
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(FSlavePath.c_str(), link.c_str()) != 0) {
    FOpenError = "cannot link the proxy at " + link + ": " + std::strerror(errno);
    return false;
  }
  FLinkMade = true;
  return true;
}

void TIxPortTraffic::Close() {
  // The order matters: set the stop flag, wake the poll, release a tap reader waiting on FRoom,
  // then join. Descriptors are closed only after the join, so the reader never polls a closed one.
  FStop = true;
  if (FWake[1] >= 0) {
    const uint8_t b = 1;
    [[maybe_unused]] const ssize_t n = ::write(FWake[1], &b, 1);
  }
  FRoom.notify_all();
  if (FThread.joinable()) FThread.join();
  for (int& fd : FWake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (FLinkMade) {
    // Only our own link goes: another proxy may have taken the path since.
    char target[256];
    const ssize_t n = ::readlink(FConfig.Link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == FSlavePath) ::unlink(FConfig.Link.c_str());
    FLinkMade = false;
  }
  for (const auto& p : FPorts) serialport::Close(p->Fd);
  FPorts.clear();
  serialport::Close(FSlaveFd);
  FSlaveFd = -1;
  FSlavePath.clear();
  std::lock_guard lock(FLock);
  FCapturing = false;
}

// FNews is notified by Received, ReportLevels, CheckModemLines and PortGone.
void TIxPortTraffic::WaitForEvents(TClock::time_point deadline) {
  std::unique_lock lock(FLock);
  FNews.wait_until(lock, deadline, [this] { return !FInbox.empty() || FGone; });
}

bool TIxPortTraffic::Gone(std::string& why) const {
  std::lock_guard lock(FLock);
  why = FGoneWhy;
  return FGone;
}

void TIxPortTraffic::Start(int64_t start_ns, const std::array<TIxLineFormat, 2>& formats) {
  std::lock_guard lock(FLock);
  FInbox.clear();
  FOut.clear();
  FOutHead = 0;
  FCapturing = true;
  FLost = false;
  FLastTime = start_ns;
  FStartTime = start_ns;
  FLevelReports = 0;
  for (int line = 0; line < 4; ++line)
    FCharNs[static_cast<size_t>(line)] = formats[static_cast<size_t>(line >> 1)].CharNs();
  for (size_t ch = 0; ch < 2; ++ch) FParity[ch] = formats[ch].Parity != 0;
  FRoom.notify_all();
  if (FWake[1] >= 0) {
    const uint8_t b = 1;
    [[maybe_unused]] const ssize_t n = ::write(FWake[1], &b, 1);
  }
}

// Notifying FRoom lets a tap reader that paused for room go on; what it reads next is discarded
// because capture is off.
void TIxPortTraffic::Stop() {
  std::lock_guard lock(FLock);
  FCapturing = false;
  FInbox.clear();
  FOut.clear();
  FOutHead = 0;
  FRoom.notify_all();
}

// A tap reconfigures only the ports of channel ch, and the proxy only its device and only for
// channel 0. A refusal makes the result false, but the character time and parity below are still
// updated.
bool TIxPortTraffic::SetFormat(int ch, const TIxLineFormat& format) {
  const bool proxy = FConfig.Kind == TPortBoxKind::pbkProxy;
  bool ok = true;
  for (const auto& p : FPorts) {
    if (!p->MarkErrors || (!proxy && (p->Line >> 1) != ch) || (proxy && ch != 0)) continue;
    std::string error;
    if (!serialport::Configure(p->Fd, format, true, error)) {
      DebugOut("DSV " + p->Name + " refuses " + std::to_string(format.Speed) + " baud, " +
               std::to_string(format.DataBits) + " data bits: " + error);
      ok = false;
      continue;
    }
    // A result of 0 means the speed could not be read; a driver that rounds the speed is only
    // logged.
    const int actual = serialport::ActualSpeed(p->Fd);
    if (actual != 0 && actual != format.Speed)
      DebugOut("DSV " + p->Name + " runs at " + std::to_string(actual) + " baud for " +
               std::to_string(format.Speed));
  }
  std::lock_guard lock(FLock);
  const int64_t char_ns = format.CharNs();
  // Both proxy ports are on channel 0, so all four entries take its character time and channel 1
  // changes nothing.
  if (proxy) {
    if (ch == 0) FCharNs = {char_ns, char_ns, char_ns, char_ns};
  } else {
    FCharNs[static_cast<size_t>(2 * ch)] = char_ns;
    FCharNs[static_cast<size_t>(2 * ch + 1)] = char_ns;
  }
  if (!proxy || ch == 0) FParity[static_cast<size_t>(proxy ? 0 : ch)] = format.Parity != 0;
  return ok;
}

uint8_t TIxPortTraffic::InitialModemLines(int ch) const {
  std::lock_guard lock(FLock);
  return FChannelBits[static_cast<size_t>(ch & 1)];
}

const TIxBoxEvent* TIxPortTraffic::Peek() {
  // The lock is held only for the swap. For example, with three waiting events and an empty FOut,
  // FOut gets the three and FInbox takes FOut's old, empty storage.
  if (FOutHead == FOut.size()) {
    FOut.clear();
    FOutHead = 0;
    std::lock_guard lock(FLock);
    // Null is returned only when nothing waits and no loss is left to report.
    if (FInbox.empty() && !FLost) return nullptr;
    FOut.swap(FInbox);
    if (FLost) {
      // Capture was dropped after these: say so now, not only when the line speaks again.
      TIxBoxEvent e;
      e.Time = FLastTime;
      e.Kind = TBoxEventKind::bekOverrun;
      FOut.push_back(e);
      FLost = false;
    }
    // FInbox is now empty, so a tap reader paused at kMaxQueued may go on.
    FRoom.notify_all();
  }
  return &FOut[FOutHead];
}

// Past the end this does nothing; the next Peek refills FOut.
void TIxPortTraffic::Pop() {
  if (FOutHead < FOut.size()) ++FOutHead;
}

// FLastTime is the latest pushed time, which every later event is clamped to, so times never go
// backwards.
void TIxPortTraffic::Push(const TIxBoxEvent& e) {
  FInbox.push_back(e);
  FLastTime = e.Time;
}

// Only the first failure's reason is kept; later ones are only logged.
void TIxPortTraffic::PortGone(const TPort& port, const std::string& why) {
  DebugOut("DSV " + port.Name + " went away: " + why);
  std::lock_guard lock(FLock);
  if (!FGone) FGoneWhy = port.Name + " went away: " + why;
  FGone = true;
  FNews.notify_all();
}

void TIxPortTraffic::Run() {
  const bool proxy = FConfig.Kind == TPortBoxKind::pbkProxy;
  std::vector<pollfd> fds;
  std::vector<uint8_t> buf(65536);
  auto next_modem = TClock::now();
  while (!FStop) {
    if (!proxy) {
      // A tap pauses while the box has not taken what waits.
      std::unique_lock lock(FLock);
      FRoom.wait(lock, [this] { return FStop || FInbox.size() < kMaxQueued; });
    }
    if (FStop) break;
    fds.clear();
    for (const auto& p : FPorts) {
      short events = POLLIN;
      // The proxy reads from one side only while the other side takes what came before.
      if (p->ForwardTo && p->ForwardTo->PendingHead < p->ForwardTo->Pending.size()) events = 0;
      if (p->PendingHead < p->Pending.size()) events |= POLLOUT;
      fds.push_back({p->Fd, events, 0});
    }
    fds.push_back({FWake[0], POLLIN, 0});
    // ReportLevels runs on every pass, and its result caps the poll timeout so a due report is not
    // late. With neither modem polling nor a pending report, poll waits until data or the wake
    // pipe. For example, with modem ports (2 ms) and a report due in 40 ms, the timeout is 2.
    const int report_ms = ReportLevels(Now());
    int timeout = FAnyModem ? kModemPollMs : -1;
    if (report_ms >= 0) timeout = timeout < 0 ? report_ms : std::min(timeout, report_ms);
    const int r = ::poll(fds.data(), fds.size(), timeout);
    if (FStop) break;
    // The pipe is drained fully so the next poll blocks again.
    if (fds.back().revents & POLLIN) {
      uint8_t drain[64];
      while (::read(FWake[0], drain, sizeof drain) > 0) {
      }
    }
    // EINTR just starts another pass; any other poll failure ends the reader and is blamed on the
    // first port.
    if (r < 0 && errno != EINTR) {
      PortGone(*FPorts.front(), std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    bool gone = false;
    // fds[i] belongs to FPorts[i] because both are built in the same order, with the wake pipe
    // last. Nothing is checked when poll timed out.
    for (size_t i = 0; i < FPorts.size() && r > 0; ++i) {
      TPort& p = *FPorts[i];
      const short rev = fds[i].revents;
      if (rev & POLLOUT && !Flush(p)) {
        PortGone(p, std::strerror(errno));
        gone = true;
        break;
      }
      if (rev & POLLNVAL) {
        PortGone(p, "closed");
        gone = true;
        break;
      }
      // POLLHUP or POLLERR without POLLIN still leads to a read, so that its result decides
      // whether the port is gone.
      if (!(rev & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(p.Fd, buf.data(), buf.size());
      const int64_t t = Now();
      if (n > 0) {
        Received(p, buf.data(), static_cast<size_t>(n), t);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR) || !(rev & POLLIN)) {
        PortGone(p, n == 0 || !(rev & POLLIN) ? "hung up" : std::strerror(errno));
        gone = true;
        break;
      }
    }
    if (gone) break;
    // Modem inputs are read at most every kModemPollMs, however often poll returns.
    if (FAnyModem && TClock::now() >= next_modem) {
      CheckModemLines(Now());
      next_modem = TClock::now() + std::chrono::milliseconds(kModemPollMs);
    }
  }
}

// Writes as much as the non-blocking descriptor takes. On EAGAIN or EINTR it returns true and
// leaves the rest queued for POLLOUT; any other error returns false with errno set.
bool TIxPortTraffic::Flush(TPort& port) {
  while (port.PendingHead < port.Pending.size()) {
    const ssize_t n =
        ::write(port.Fd, port.Pending.data() + port.PendingHead, port.Pending.size() - port.PendingHead);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    port.PendingHead += static_cast<size_t>(n);
  }
  port.Pending.clear();
  port.PendingHead = 0;
  return true;
}

// Bytes are queued first and then written at once if possible; a write failure is reported through
// PortGone.
void TIxPortTraffic::Forward(TPort& to, const uint8_t* data, size_t n) {
  to.Pending.insert(to.Pending.end(), data, data + n);
  if (!Flush(to)) PortGone(to, std::strerror(errno));
}

void TIxPortTraffic::Received(TPort& port, const uint8_t* data, size_t n, int64_t t) {
  std::vector<TIxMarkedChar> marked;
  marked.reserve(n);
  // On a real port the parser turns the driver's error escape sequences into marked characters;
  // the pseudo-terminal's bytes pass as plain characters.
  if (port.MarkErrors) {
    port.Parser.Feed(data, n, marked);
  } else {
    for (size_t i = 0; i < n; ++i) marked.push_back({data[i], TMarkKind::mkChar});
  }
  TIxLineCounters delta;
  const TIxLineCounters* counted = nullptr;
  // The counters' change since the previous read is attributed to this read and the snapshot moves
  // on; if the ioctl fails, no counts are given.
  if (port.HasCounters) {
    TIxLineCounters now;
    if (serialport::Counters(port.Fd, now)) {
      delta = CounterDelta(port.Counters, now);
      port.Counters = now;
      counted = &delta;
    }
  }
  const size_t ch = static_cast<size_t>(port.Line >> 1);
  bool parity = false;
  {
    std::lock_guard lock(FLock);
    parity = FParity[ch];
  }
  bool overrun = false;
  const std::vector<TIxLineChar> chars = ResolveMarks(marked, counted, parity, overrun);
  // Forwarding comes before the capture check, so the proxy forwards even while nothing is
  // captured.
  if (port.ForwardTo) {
    // The application and the device get the characters, not the marks; a break is not sent on.
    std::vector<uint8_t> plain;
    plain.reserve(chars.size());
    for (const TIxLineChar& c : chars)
      if (!c.Break) plain.push_back(c.Value);
    Forward(*port.ForwardTo, plain.data(), plain.size());
  }
  std::lock_guard lock(FLock);
  if (!FCapturing) return;
  // The whole read is dropped when it does not fit; FLost makes Peek or the next kept read report
  // an overrun. The +2 leaves room for that overrun word.
  if (port.ForwardTo && FInbox.size() + chars.size() + 2 > kMaxQueuedProxy) {
    FLost = true;
    return;
  }
  TIxBoxEvent e;
  e.Time = std::max(t, FLastTime);
  e.Line = static_cast<uint8_t>(port.Line);
  // An overrun, from the marks and counters or from an earlier dropped read, is reported before
  // the characters at the read's time.
  if (overrun || FLost) {
    e.Kind = TBoxEventKind::bekOverrun;
    Push(e);
    FLost = false;
  }
  // Characters are dated back from t so that the last one ends at t. For example, with three
  // characters and char_ns 500,000, the times are t-1,000,000, t-500,000 and t, each no earlier
  // than FLastTime. A break does not count and takes the time of the character after it.
  const int64_t char_ns = FCharNs[static_cast<size_t>(port.Line)];
  int64_t count = 0;
  for (const TIxLineChar& c : chars) count += c.Break ? 0 : 1;
  int64_t k = 0;
  for (const TIxLineChar& c : chars) {
    e.Time = std::max(t - (count - 1 - k) * char_ns, FLastTime);
    e.ParityError = c.ParityError;
    e.FramingError = c.FramingError;
    e.Value = c.Value;
    if (c.Break) {
      e.Kind = TBoxEventKind::bekBreakOn;
      Push(e);
      e.Kind = TBoxEventKind::bekBreakOff;
      Push(e);
    } else {
      e.Kind = TBoxEventKind::bekChar;
      Push(e);
      ++k;
    }
  }
  FNews.notify_all();
}

// Each report time already passed pushes one line-status event for channel 0 with its current
// bits. The wait to the next report is rounded up to whole ms and is at least 1: for example,
// 1,200,000 ns gives 2.
int TIxPortTraffic::ReportLevels(int64_t t) {
  std::lock_guard lock(FLock);
  if (!FCapturing) return -1;  // Start wakes the reader
  bool news = false;
  while (FLevelReports < kLevelReportsNs.size() && t >= FStartTime + kLevelReportsNs[FLevelReports]) {
    TIxBoxEvent e;
    e.Time = std::max(t, FLastTime);
    e.Kind = TBoxEventKind::bekLineStatus;
    e.Value = FChannelBits[0];
    Push(e);
    ++FLevelReports;
    news = true;
  }
  if (news) FNews.notify_all();
  if (FLevelReports == kLevelReportsNs.size()) return -1;
  const int64_t wait_ns = FStartTime + kLevelReportsNs[FLevelReports] - t;
  return static_cast<int>(std::max<int64_t>(1, (wait_ns + 999'999) / 1'000'000));
}

// A failed read keeps the port's previous bits. FChannelBits is updated even without capture, so
// InitialModemLines stays current, but an event is pushed only while capturing.
void TIxPortTraffic::CheckModemLines(int64_t t) {
  std::array<uint8_t, 2> bits{};
  for (const auto& p : FPorts) {
    int tiocm = 0;
    if (p->Modem && FModemReader(p->Path, p->Fd, tiocm))
      p->ModemBits = ChannelModemBits((p->Line & 1) == 0, tiocm);
    bits[static_cast<size_t>(p->Line >> 1)] |= p->ModemBits;
  }
  std::lock_guard lock(FLock);
  bool news = false;
  for (size_t ch = 0; ch < 2; ++ch) {
    if (bits[ch] == FChannelBits[ch]) continue;
    FChannelBits[ch] = bits[ch];
    if (!FCapturing) continue;
    TIxBoxEvent e;
    e.Time = std::max(t, FLastTime);
    e.Kind = TBoxEventKind::bekLineStatus;
    e.Line = static_cast<uint8_t>(ch);
    e.Value = bits[ch];
    Push(e);
    news = true;
  }
  if (news) FNews.notify_all();
}

}  // namespace ix
