#pragma once
// The link between the socket byte device and sentrova-boxsim: TCP on a loopback address,
// carrying frames of one type byte, a 16-bit little-endian length and the payload.
//   'H' box -> host  once after connecting: the box is there (payload kHelloText)
//   'D' both ways    bytes of the link, exactly as a USB link would carry them
//   'P' host -> box  purge with a 32-bit sequence number: the box discards its pending output
//   'p' box -> host  the purge with that number is done; data before it is stale
//   'B' box -> host  instead of 'H': the box serves another host (payload: a text saying so);
//                    the connection is closed after it
//   'F' box -> host  instead of 'H', or at any time after it: the box's traffic source failed
//                    (a port that cannot be opened or went away; payload: the reason, naming
//                    the port); the connection is closed after it
// A box that is absent closes the connection without 'H'; a link that dies closes it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ix::socklink {

constexpr uint8_t kHello = 'H';
constexpr uint8_t kData = 'D';
constexpr uint8_t kPurge = 'P';
constexpr uint8_t kPurged = 'p';
constexpr uint8_t kBusy = 'B';
constexpr uint8_t kFailed = 'F';
constexpr size_t kHeaderSize = 3;
constexpr size_t kMaxPayload = 0xFFFF;
constexpr const char* kHelloText = "SENTROVA-BOXSIM 1";
constexpr const char* kBusyText = "box busy: another host is connected to it";

void AppendFrame(std::string& out, uint8_t type, const void* payload, size_t n);
std::string SeqPayload(uint32_t seq);
uint32_t PayloadSeq(const std::string& payload);

// Collects received bytes and hands out whole frames.
class TIxFrameDecoder {
 public:
  void Feed(const uint8_t* data, size_t n);
  // The next complete frame, if any.
  bool Next(uint8_t& type, std::string& payload);
  // The same without copying: the payload stays valid until the next Feed or Next.
  bool NextView(uint8_t& type, const uint8_t*& payload, size_t& n);

 private:
  std::string FBuf;
  size_t FPos = 0;
};

// "HOST:PORT" (the last colon separates; "[::1]:PORT" for IPv6).
bool SplitHostPort(const std::string& text, std::string& host, std::string& port);
// Connected TCP socket with TCP_NODELAY, or -1 with the reason in `error`.
int ConnectTcp(const std::string& host, const std::string& port, int timeout_ms, std::string& error);
// Listening socket bound to host:port (0 = any free port; the port taken goes to `bound`).
int ListenTcp(const std::string& host, uint16_t port, uint16_t& bound, std::string& error);
// Sends everything, waiting at most timeout_ms in all; false on failure or time-out.
bool SendAll(int fd, const char* data, size_t n, int timeout_ms);

}  // namespace ix::socklink
