/*
 * Carries the box's bytes over a TCP connection in socklink frames. Open connects, waits for the
 * box's hello, then starts a reader thread that decodes frames and pushes data payloads into the
 * queue FRx. Read only pops from that queue against its time-out, while Write and Purge send
 * frames from the caller's thread. Fail records error text under a lock, because the reader thread
 * calls it too.
 */
#include "comm/IxCommDeviceSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/IxDebug.h"
#include "comm/IxSocketLink.h"

namespace ix {

TIxCommDeviceSocket::~TIxCommDeviceSocket() { Close(); }

void TIxCommDeviceSocket::SetPath(const std::string& dev_path) {
  Close();
  // An optional "tcp:" prefix is stripped, so "tcp:HOST:PORT" and "HOST:PORT" both give the path
  // "tcp:HOST:PORT".
  FHostPort = dev_path.rfind("tcp:", 0) == 0 ? dev_path.substr(4) : dev_path;
  FPath = "tcp:" + FHostPort;
}

int32_t TIxCommDeviceSocket::Fail(int32_t status, const std::string& text) {
  {
    // The reader thread can write the text while the caller's thread reads it through
    // LastErrorText.
    std::lock_guard g(FErrorLock);
    FLastError = text;
  }
  DebugOut("DSV " + FPath + " " + text + " (status " + std::to_string(status) + ")");
  return status;
}

std::string TIxCommDeviceSocket::LastErrorText() const {
  std::lock_guard g(FErrorLock);
  return FLastError;
}

// The box says hello first; an absent box closes the connection instead, and a box that
// serves another host says so.
int32_t TIxCommDeviceSocket::AwaitHello() {
  socklink::TIxFrameDecoder decoder;
  uint8_t buf[256];
  const auto no_box = [this] { return Fail(devstatus::kNotFound, "no box answers at " + FHostPort); };
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    // Only a complete frame decides. A hello with the expected text succeeds, a busy frame gives
    // kBusy, and any other frame gives kNotFound.
    if (decoder.Next(type, payload)) {
      if (type == socklink::kHello && payload == socklink::kHelloText) return 0;
      if (type == socklink::kBusy) return Fail(devstatus::kBusy, payload);
      if (type == socklink::kFailed) return Fail(devstatus::kNotFound, payload);
      return no_box();
    }
    pollfd p{FSocket, POLLIN, 0};
    // The time-out applies to each byte, not to the whole hello.
    if (poll(&p, 1, kConnectTimeoutMs) != 1) return no_box();
    // One byte at a time until the hello is complete, so that nothing after it is taken here.
    const ssize_t r = recv(FSocket, buf, 1, 0);
    // Zero means the peer closed the connection, which is how an absent box shows itself.
    if (r <= 0) return no_box();
    decoder.Feed(buf, static_cast<size_t>(r));
  }
}

int32_t TIxCommDeviceSocket::Open() {
  Close();
  std::string host, port, error;
  if (!socklink::SplitHostPort(FHostPort, host, port))
    return Fail(devstatus::kBadPath, "not a HOST:PORT address: " + FHostPort);
  FSocket = socklink::ConnectTcp(host, port, kConnectTimeoutMs, error);
  if (FSocket < 0) return Fail(devstatus::kNotFound, error);
  if (const int32_t status = AwaitHello(); status != 0) {
    close(FSocket);
    // Resetting the descriptor to -1 leaves the device counted as not open.
    FSocket = -1;
    return status;
  }
  // State from an earlier connection is reset before the thread starts, because the thread reads
  // FRx and these flags.
  FDead = false;
  FRx.Reset();
  FReceives = 0;
  FReceivedBytes = 0;
  FSourceFailed = false;
  FStopReader = false;
  FReader = std::thread([this] { ReaderLoop(); });
  return 0;
}

int32_t TIxCommDeviceSocket::Close() {
  if (FSocket < 0) return 0;
  // The order matters. The flag and FRx.Stop release a reader blocked in Push, and shutdown wakes
  // one blocked in recv, which then returns 0. Only after that is the thread joined and the
  // descriptor closed.
  FStopReader = true;
  FRx.Stop();
  shutdown(FSocket, SHUT_RDWR);
  if (FReader.joinable()) FReader.join();
  close(FSocket);
  FSocket = -1;
  return 0;
}

void TIxCommDeviceSocket::ReaderLoop() {
  socklink::TIxFrameDecoder decoder;
  std::vector<uint8_t> buf(65536);
  // The reader pushes under this generation. It moves to the current one only when the box
  // confirms the latest purge, so until then data sent before the purge is dropped.
  uint64_t accept = FRx.Generation();
  while (!FStopReader) {
    const ssize_t r = recv(FSocket, buf.data(), buf.size(), 0);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      if (!FStopReader) {
        // If the box already sent a failure frame, that more specific text is kept.
        if (!FSourceFailed)
          Fail(devstatus::kGone,
               r == 0 ? "link closed by the box" : std::string("link failed: ") + std::strerror(errno));
        // Read sees the error only once the buffered bytes are taken.
        FRx.SetError(devstatus::kGone);
      }
      return;
    }
    FReceives.fetch_add(1, std::memory_order_relaxed);
    FReceivedBytes.fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
    decoder.Feed(buf.data(), static_cast<size_t>(r));
    uint8_t type = 0;
    const uint8_t* payload = nullptr;
    size_t n = 0;
    while (decoder.NextView(type, payload, n)) {
      if (type == socklink::kData) {
        // Push fails only once the queue is stopped, which ends the thread.
        if (!FRx.Push(payload, n, accept)) return;
      } else if (type == socklink::kFailed) {
        // The box's source failed: the link closes next, and this says why.
        Fail(devstatus::kGone, std::string(reinterpret_cast<const char*>(payload), n));
        FSourceFailed = true;
      } else if (type == socklink::kPurged &&
                 socklink::PayloadSeq(std::string(reinterpret_cast<const char*>(payload), n)) ==
                     FPurgeSeq.load()) {
        // A purged frame with an older number answers an earlier purge and is ignored.
        accept = FRx.Generation();
      }
    }
  }
}

int32_t TIxCommDeviceSocket::Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) {
  bytes_written = 0;
  if (FSocket < 0) return Fail(devstatus::kNotOpen, "write on a closed device");
  if (FDead || FRx.Error() != 0) return Fail(devstatus::kGone, "link lost");
  std::string frames;
  for (uint32_t pos = 0; pos < wr_len;) {
    // The frames are all built first and then sent with one SendAll.
    const auto n = static_cast<uint32_t>(std::min<size_t>(wr_len - pos, socklink::kMaxPayload));
    socklink::AppendFrame(frames, socklink::kData, buf + pos, n);
    pos += n;
  }
  // A frame cut short would garble the link, so a write that cannot complete ends it.
  if (!socklink::SendAll(FSocket, frames.data(), frames.size(), static_cast<int>(FWriteTimeOut))) {
    // FDead makes later Writes and Purges fail with kGone, and Read too once the queue is empty.
    FDead = true;
    return Fail(devstatus::kGone, std::string("write failed: ") + std::strerror(errno));
  }
  // A write either sends everything or fails, so success reports the whole length.
  bytes_written = wr_len;
  return 0;
}

int32_t TIxCommDeviceSocket::Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) {
  bytes_returned = 0;
  if (FSocket < 0) return Fail(devstatus::kNotOpen, "read on a closed device");
  // A time-out of 0 gives a deadline that has already passed, so Pop returns with what is
  // buffered.
  const auto deadline = TIxByteFifo::Clock::now() + std::chrono::milliseconds(FReadTimeOut);
  bytes_returned = static_cast<uint32_t>(FRx.Pop(buf, rd_len, deadline));
  // Buffered bytes are still delivered with status 0 after the link failed; kGone comes only when
  // none are left.
  if (bytes_returned == 0 && (FRx.Error() != 0 || FDead)) return devstatus::kGone;
  return 0;
}

int32_t TIxCommDeviceSocket::SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) {
  FReadTimeOut = read_timeout;
  FWriteTimeOut = write_timeout;
  // The values are kept even when closed, so a later Open uses them, but the call still reports
  // kNotOpen.
  return FSocket < 0 ? Fail(devstatus::kNotOpen, "time-outs on a closed device") : 0;
}

int32_t TIxCommDeviceSocket::Purge() {
  if (FSocket < 0) return Fail(devstatus::kNotOpen, "purge on a closed device");
  if (FDead || FRx.Error() != 0) return Fail(devstatus::kGone, "link lost");
  // The local queue is cleared first, so the reader's old-generation pushes are dropped until the
  // box confirms.
  FRx.Clear();
  // fetch_add returns the old value, so an old value of 3 gives seq 4. This is the number the
  // reader expects back in the box's purged frame.
  const uint32_t seq = FPurgeSeq.fetch_add(1) + 1;
  std::string frame;
  const std::string payload = socklink::SeqPayload(seq);
  socklink::AppendFrame(frame, socklink::kPurge, payload.data(), payload.size());
  if (!socklink::SendAll(FSocket, frame.data(), frame.size(), static_cast<int>(FWriteTimeOut))) {
    FDead = true;
    return Fail(devstatus::kGone, "purge failed: link lost");
  }
  return 0;
}

}  // namespace ix
