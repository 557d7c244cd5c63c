/*
 * Implements the framing and TCP helpers of the box link. AppendFrame builds a frame, and
 * TIxFrameDecoder splits a byte stream into frames, holding any incomplete tail until more bytes
 * arrive. SeqPayload and PayloadSeq carry the purge sequence number as four little-endian bytes.
 * SplitHostPort turns an address text into the two strings ConnectTcp hands to the resolver.
 * ConnectTcp and ListenTcp try each resolved address in turn, and SendAll writes a whole buffer
 * under one deadline.
 */
#include "comm/IxSocketLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ix::socklink {

void AppendFrame(std::string& out, uint8_t type, const void* payload, size_t n) {
  // The header is the type byte, then the length low byte and high byte: a 3-byte data frame is
  // 'D' 03 00 followed by the three bytes. Only 16 length bits fit, so n stays at most
  // kMaxPayload.
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(n & 0xFF));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.append(static_cast<const char*>(payload), n);
}

std::string SeqPayload(uint32_t seq) {
  // Low byte first: 0x01020304 becomes 04 03 02 01.
  return {static_cast<char>(seq), static_cast<char>(seq >> 8), static_cast<char>(seq >> 16),
          static_cast<char>(seq >> 24)};
}

uint32_t PayloadSeq(const std::string& payload) {
  uint32_t v = 0;
  // Reads at most four bytes; a shorter payload gives zero high bytes, and extra bytes are
  // ignored.
  for (size_t i = 0; i < 4 && i < payload.size(); ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(payload[i])) << (8 * i);
  return v;
}

void TIxFrameDecoder::Feed(const uint8_t* data, size_t n) {
  // Consumed frames are dropped here, not in Next, so that a payload handed out by NextView
  // stays where it is until more bytes come.
  if (FPos == FBuf.size()) {
    FBuf.clear();
    FPos = 0;
  } else if (FPos > (1u << 16)) {
    FBuf.erase(0, FPos);
    FPos = 0;
  }
  FBuf.append(reinterpret_cast<const char*>(data), n);
}

bool TIxFrameDecoder::Next(uint8_t& type, std::string& payload) {
  const uint8_t* data = nullptr;
  size_t n = 0;
  if (!NextView(type, data, n)) return false;
  payload.assign(reinterpret_cast<const char*>(data), n);
  return true;
}

bool TIxFrameDecoder::NextView(uint8_t& type, const uint8_t*& payload, size_t& n) {
  // With too few bytes for a header, nothing is consumed and false tells the caller to Feed more.
  if (FBuf.size() - FPos < kHeaderSize) return false;
  const auto* h = reinterpret_cast<const uint8_t*>(FBuf.data() + FPos);
  const size_t len = h[1] | (static_cast<size_t>(h[2]) << 8);
  // Example: 'D' 05 00 'a' 'b' holds 5 bytes but the frame needs 8, so it waits, and FPos still
  // points at the header.
  if (FBuf.size() - FPos < kHeaderSize + len) return false;
  type = h[0];
  payload = h + kHeaderSize;
  n = len;
  // Advancing here marks the frame consumed, but its bytes stay in FBuf until the next Feed.
  FPos += kHeaderSize + len;
  return true;
}

bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  // The last colon is used so that an unbracketed IPv6 text such as ::1:8000 still splits into
  // "::1" and "8000".
  const size_t colon = text.rfind(':');
  // An empty host (":80") or an empty port ("host:") is rejected.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  // "[::1]:8000" yields host "::1"; the brackets are stripped only around a non-empty address.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Only digits are accepted, with no range check; host and port have already been assigned when
  // this returns false.
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return true;
}

namespace {

void SetNoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

int ConnectTcp(const std::string& host, const std::string& port, int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (gai != 0) {
    error = std::string("cannot resolve ") + host + ": " + gai_strerror(gai);
    return -1;
  }
  int fd = -1;
  error = "cannot connect to " + host + ":" + port;
  for (addrinfo* a = res; a; a = a->ai_next) {
    // The socket is non-blocking so that connect returns at once and poll can bound the wait; the
    // time-out applies per address, not to the whole call.
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, timeout_ms) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        // Once the socket is writable, SO_ERROR holds the result of the attempt, and 0 means
        // connected.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
        errno = err;
      } else {
        // Any poll result other than one ready socket, a time-out included, counts as failure for
        // this address.
        errno = ETIMEDOUT;
      }
    }
    if (r == 0) {
      // Blocking mode is restored for the caller; SendAll requests non-blocking behaviour per send
      // instead.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      SetNoDelay(fd);
      break;
    }
    // Only the reason for the last address tried is kept; the message set before the loop remains
    // when no socket could be created.
    error = "cannot connect to " + host + ":" + port + ": " + std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  return fd;
}

int ListenTcp(const std::string& host, uint16_t port, uint16_t& bound, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  const std::string port_text = std::to_string(port);
  const int gai = getaddrinfo(host.c_str(), port_text.c_str(), &hints, &res);
  if (gai != 0) {
    error = std::string("cannot resolve ") + host + ": " + gai_strerror(gai);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    // Lets the port be bound again while an earlier connection on it lingers in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 4) == 0) break;
    error = "cannot listen on " + host + ":" + port_text + ": " + std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  if (fd < 0) return -1;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // The port is read back from the socket because with port 0 the system picks it; the family
  // decides which address structure holds it.
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  bound = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

bool SendAll(int fd, const char* data, size_t n, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (n > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and MSG_DONTWAIT
    // keeps a single send from blocking past the deadline.
    const ssize_t r = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      data += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    // A full socket buffer or an interrupted call is waited out; any other error fails at once.
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // One deadline covers all sends together; with timeout_ms 0 the call succeeds only if the
    // socket takes everything without waiting.
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace ix::socklink
